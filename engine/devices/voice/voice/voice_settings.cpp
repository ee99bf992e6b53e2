/*
 * Fills a plain struct of floats from a parameter map, using one constant table that ties each row
 * key to its struct member; the caller hands in both the map and the rows.
 */
#include "engine/devices/voice/voice/voice_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// A new member needs its entry here too, since this table is all the reader is told about the
// struct.
constexpr RowField<VoiceSettings> kVoiceFields[] = {
    {"pitch", &VoiceSettings::pitch},
    {"formant", &VoiceSettings::formant},
    {"quantize", &VoiceSettings::quantize},
    {"follow_project", &VoiceSettings::follow_project},
    {"key", &VoiceSettings::key},
    {"scale", &VoiceSettings::scale},
    {"robot", &VoiceSettings::robot},
    {"robot_note", &VoiceSettings::robot_note},
    {"drive_db", &VoiceSettings::drive_db},
    {"mix", &VoiceSettings::mix},
    {"output_db", &VoiceSettings::output_db},
    {"mode", &VoiceSettings::mode},
    {"voice", &VoiceSettings::voice},
};

}  // namespace

std::span<const ParamSpec> voice_rows() { return device_rows("voice"); }

VoiceSettings read_voice_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kVoiceFields);
}

}  // namespace brovane
