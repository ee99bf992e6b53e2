// Description rows of zarv, the wavetable synthesizer (its rows live with the synthesizer).
#include <array>

#include "engine/catalog/spec_families.hpp"
#include "engine/devices/zarv/zarv_params.hpp"

namespace brovane::specs {
namespace {

constexpr std::string_view kZarvDescription =
    "Polyphonic wavetable synthesizer with three unison oscillators, two filters, a 32-slot "
    "modulation matrix and a rack of 17 effects. Each oscillator plays one of 160 built-in "
    "wavetables or three custom ones (position sweeps the frames), with up to 16 detuned unison "
    "copies and ten warp modes; a sub oscillator and a noise source join them, routed into "
    "filter1, filter2, both or direct. mode 0 poly (voices sets the polyphony), 1 mono, 2 legato; "
    "routing 0 serial, 1 parallel. Four envelopes (env1 shapes the level), four LFOs with tempo "
    "sync and drawn steps, four macros and MPE per-note pressure and slide feed the matrix. The "
    "effects (dist, filter, chorus, phaser, flanger, eq, comp, delay, reverb, shimmer, dimension, "
    "shifter, resonator, gate, tape, wah, pump) switch with fx_<unit>_on and reorder with "
    "fx_<unit>_pos. Program it with synth_patch (preset, params, mods, fx_order; the reply "
    "describes the sound) and save sounds with synth_preset_save.";

}  // namespace

std::span<const BuiltinSpec> zarv_specs() {
  // Built on first use: the row points at its table in another file.
  static const std::array<BuiltinSpec, 1> specs = {{
      {"zarv", "Zarv", kZarvDescription, zarv::param_rows(), true},
  }};
  return specs;
}

}  // namespace brovane::specs
