/*
 * Ties parameter names to the members of TuneSettings in one table and hands it, with the device's
 * rows, to the shared row reader.
 */
#include "engine/devices/voice/tune/tune_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// A name here must match its parameter's name. Limits, unit conversions and the 0.5 threshold of
// the switches are applied later, in tune_set_params.
constexpr RowField<TuneSettings> kTuneFields[] = {
    {"voice", &TuneSettings::voice},
    {"hard_tune", &TuneSettings::hard_tune},
    {"speed_ms", &TuneSettings::speed_ms},
    {"humanize", &TuneSettings::humanize},
    {"vibrato", &TuneSettings::vibrato},
    {"amount", &TuneSettings::amount},
    {"vib_depth", &TuneSettings::vib_depth},
    {"vib_rate_hz", &TuneSettings::vib_rate_hz},
    {"vib_delay_ms", &TuneSettings::vib_delay_ms},
    {"tolerance", &TuneSettings::tolerance},
    {"transpose", &TuneSettings::transpose},
    {"fine", &TuneSettings::fine},
    {"reference_hz", &TuneSettings::reference_hz},
    {"detune", &TuneSettings::detune},
    {"formant", &TuneSettings::formant},
    {"formant_follow", &TuneSettings::formant_follow},
    {"mix", &TuneSettings::mix},
    {"output_db", &TuneSettings::output_db},
    {"midi_target", &TuneSettings::midi_target},
    {"range_low", &TuneSettings::range_low},
    {"range_high", &TuneSettings::range_high},
};

}  // namespace

std::span<const ParamSpec> tune_rows() { return device_rows("tune"); }

// The rows come from the caller, since Tune looks them up once at construction and reuses them on
// each parameter change.
TuneSettings read_tune_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kTuneFields);
}

}  // namespace brovane
