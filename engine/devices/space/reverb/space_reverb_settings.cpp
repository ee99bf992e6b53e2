/*
 * Builds the reverb's settings from a parameter map: the table pairs row keys with float members,
 * the shared row reader fills them, and two fix-ups follow for the algorithm and the decay.
 */
#include "engine/devices/space/reverb/space_reverb_settings.hpp"

#include <algorithm>

#include "engine/devices/row_settings.hpp"
#include "engine/devices/space/reverb/space_algos.hpp"

namespace brovane {
namespace {

// A new float setting needs an entry here to be filled by the row reader; algo is left out because
// it is an integer read separately.
constexpr RowField<SpaceReverbSettings> kSpaceReverbFields[] = {
    {"size", &SpaceReverbSettings::size},
    {"damping", &SpaceReverbSettings::damping},
    {"decay_s", &SpaceReverbSettings::decay_s},
    {"predelay_ms", &SpaceReverbSettings::predelay_ms},
    {"predelay_sync", &SpaceReverbSettings::predelay_sync},
    {"width", &SpaceReverbSettings::width},
    {"mix", &SpaceReverbSettings::mix},
    {"mod_depth", &SpaceReverbSettings::mod_depth},
    {"mod_rate", &SpaceReverbSettings::mod_rate},
    {"early", &SpaceReverbSettings::early},
    {"duck", &SpaceReverbSettings::duck},
    {"high_cut", &SpaceReverbSettings::high_cut},
    {"low_cut", &SpaceReverbSettings::low_cut},
};

}  // namespace

std::span<const ParamSpec> space_reverb_rows() { return device_rows("reverb"); }

SpaceReverbSettings read_space_reverb_settings(const ParamMap& params,
                                               std::span<const ParamSpec> rows) {
  SpaceReverbSettings s = read_row_settings(params, rows, kSpaceReverbFields);
  s.algo = space_algo_choice(param_or(params, "algo", 0.0));
  // The floor comes after the row values are read: 0.01 becomes 0.05.
  s.decay_s = std::max(s.decay_s, 0.05f);
  return s;
}

}  // namespace brovane
