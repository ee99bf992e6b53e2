// The slicer's one-knob controls turned into the parameter maps of its four built-in
// effects. The kept maps are overwritten in place once they hold their keys, so the audio
// thread allocates nothing here.
#include <cmath>

#include "engine/commands/command.hpp"
#include "engine/devices/snib/snib_engine.hpp"

namespace brovane::snib {
namespace {

// NaN on either side counts as a change, so such a value is sent on again at every call.
bool snib_changed(double now, double before) { return std::isnan(now) || std::isnan(before) || now != before; }

// The effect index follows the order the engine created them in: 0 ott, 1 compressor, 2 delay, 3
// reverb.
void snib_send(SnibEngine& e, std::size_t effect, std::initializer_list<ParamPair> pairs) {
  fill_param_map(e.effect_maps[effect], pairs);
  e.effects[effect]->set_params(e.effect_maps[effect]);
}

}  // namespace

void apply_snib_fx_settings(SnibEngine& e, const SnibValues& values) {
  // The old values must be copied before the next line overwrites them, as changed() compares
  // against this copy.
  const SnibValues before = e.params;
  e.params = values;
  const double slice = values[kSlice];
  // The selection is recomputed only when the slice value itself differs from the last one seen,
  // so moving other knobs leaves selected_slice alone.
  if (snib_changed(slice, e.last_slice_value)) {
    e.last_slice_value = slice;
    e.selected_slice = snib_choice(slice);
  }
  e.target_level = static_cast<float>(std::pow(10.0, values[kLevelDb] / 20.0));
  // Offsets part of the pre-gain in snib_drive: at drive 1 the pre-gain is 15 and this is 1 / 3.2
  // = 0.3125.
  e.drive_makeup = static_cast<float>(1.0 / (1.0 + 2.2 * values[kDrive]));
  const bool all = e.effects_dirty;
  auto changed = [&](std::initializer_list<Param> ids) {
    for (Param p : ids) {
      if (snib_changed(values[p], before[p])) return true;
    }
    return false;
  };
  if (all || changed({kSquash})) {
    const double s = values[kSquash];
    snib_send(e, 0, {{"amount", s}, {"attack_ms", 6.0}, {"release_ms", 90.0}, {"makeup_db", -2.0 * s}, {"mix", 1.0}});
  }
  if (all || changed({kComp})) {
    const double c = values[kComp];
    // At 0.5 the threshold is -18 dB, the ratio 5 and the makeup 3 dB.
    snib_send(e, 1,
              {{"threshold_db", -24.0 * c - 6.0}, {"ratio", 2.0 + 6.0 * c}, {"attack_ms", 3.0}, {"release_ms", 80.0},
               {"knee_db", 6.0}, {"makeup_db", 6.0 * c}, {"mix", 1.0}});
  }
  if (all || changed({kDelay, kDelaySync, kDelayFeedback})) {
    snib_send(e, 2,
              {{"sync", values[kDelaySync]}, {"feedback", values[kDelayFeedback]}, {"mix", 0.6 * values[kDelay]},
               {"style", 4.0}, {"ping_pong", 1.0}, {"low_cut", 250.0}, {"high_cut", 7000.0}, {"duck", 0.4}});
  }
  if (all || changed({kReverb, kReverbSize})) {
    const double z = values[kReverbSize];
    // At size 0.5 the algorithm is already 2, with size 0.6 and a decay of 2.8 s.
    snib_send(e, 3,
              {{"algo", z < 0.5 ? 1.0 : 2.0}, {"size", 0.3 + 0.6 * z}, {"decay_s", 0.8 + 4.0 * z},
               {"mix", 0.5 * values[kReverb]}, {"predelay_ms", 20.0}, {"low_cut", 250.0}, {"damping", 0.5}});
  }
  e.effects_dirty = false;
}

}  // namespace brovane::snib
