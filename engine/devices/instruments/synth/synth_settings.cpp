/*
 * Ties the synthesizer's parameter keys to its settings: kSynthFields pairs each key with the
 * SynthSettings member it fills, and read_synth_settings hands that table to read_row_settings
 * along with the caller's map and rows.
 */
#include "engine/devices/instruments/synth/synth_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<SynthSettings> kSynthFields[] = {
    {"wave", &SynthSettings::wave},           {"attack_ms", &SynthSettings::attack_ms},
    {"decay_ms", &SynthSettings::decay_ms},   {"sustain", &SynthSettings::sustain},
    {"release_ms", &SynthSettings::release_ms}, {"cutoff", &SynthSettings::cutoff},
    {"resonance", &SynthSettings::resonance}, {"gain_db", &SynthSettings::gain_db},
};

}  // namespace

std::span<const ParamSpec> synth_rows() { return device_rows("synth"); }

SynthSettings read_synth_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kSynthFields);
}

}  // namespace brovane
