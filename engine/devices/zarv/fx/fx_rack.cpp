/*
 * Runs a chain of effect units in place over stereo audio, with click-free switching and
 * reordering. rack_configure stores a new order, at once or as pending, and passes settings to the
 * units; rack_process then cuts the audio into steps of at most kFxMaxFrames. A step runs the
 * units in order, moving their levels towards on or off, and applies the order fade to the
 * finished output. A pending order replaces the current one only when that fade has reached 0.
 * Levels, fade and pending order live in FxRack, so a fade can span several steps and calls.
 */
#include "engine/devices/zarv/fx/fx_rack.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/devices/zarv/fx/fx_ramps.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::zarv {

namespace {

// Unit `unit`'s `_on` value among rows 362..494.
bool fx_rack_unit_on(std::span<const float> fx_values, std::size_t unit) {
  // A unit's bound is the index of its `_on` value within the effect rows; a NaN there compares
  // false and reads as off.
  return fx_values[kFxUnitBounds[unit]] > 0.5f;
}

// `scalar`: the context's path is the scalar one.
void fx_rack_blend(float* wet, const float* dry, float a, float b, std::size_t n, bool scalar) {
  if (scalar) {
    fx_blend_ramp_scalar(wet, dry, a, b, n);
  } else {
    fx_blend_ramp(wet, dry, a, b, n);
  }
}

void fx_rack_fade(float* io, float a, float b, std::size_t n, bool scalar) {
  if (scalar) {
    fx_gain_ramp_scalar(io, a, b, n);
  } else {
    fx_gain_ramp(io, a, b, n);
  }
}

// clamp(level + change, 0, 1), landing on a bound when within a hundredth of a step of it,
// so the rounding of many small steps never adds a step to a fade.
float fx_rack_advance(float level, float change) {
  const float l = std::clamp(level + change, 0.0f, 1.0f);
  // With 64 frames at 48 kHz a fade step is 64/384, a sixth. Six rounded additions may end just
  // short of 1; the snap lands on exactly 1, which the full-level test in fx_rack_step relies on,
  // and likewise exactly 0 for a unit that has faded out.
  const float near = 0.01f * std::fabs(change);
  if (l < near) return 0.0f;
  if (1.0f - l < near) return 1.0f;
  return l;
}

// Whether some unit is on or still fading out: the levels four at a time, the `_on` values
// gathered into vectors beside them.
[[gnu::always_inline]] inline bool fx_rack_busy(const std::array<float, kFxUnitCount>& level,
                                                std::span<const float> fx_values) {
  using simd::f32x4;
  const f32x4 zero = simd::splat(0.0f), half = simd::splat(0.5f);
  // The seventeenth unit does not fit the groups of four below, so it seeds the result.
  simd::i32x4 busy = (simd::splat(level[16]) > zero) | (simd::splat(fx_values[kFxUnitBounds[16]]) > half);
#pragma GCC unroll 4
  for (std::size_t u = 0; u < 16; u += 4) {
    const f32x4 on{fx_values[kFxUnitBounds[u]], fx_values[kFxUnitBounds[u + 1]], fx_values[kFxUnitBounds[u + 2]],
                   fx_values[kFxUnitBounds[u + 3]]};
    busy |= (simd::load4(level.data() + u) > zero) | (on > half);
  }
  return !simd::no_lanes(busy);
}

// Nothing on, nothing fading, no order fade: the output is the input (and stays so).
[[gnu::always_inline]] inline bool fx_rack_idle(const FxRack& rack, std::span<const float> fx_values) {
  // A pending order counts as work even with all units off, since the swap happens only inside a
  // step.
  return !rack.pending.has_value() && rack.order_fade >= 1.0f && !fx_rack_busy(rack.level, fx_values);
}

// One control step of n frames (1..kFxMaxFrames).
void fx_rack_step(FxRack& rack, std::span<const float> fx_values, float* left, float* right, std::size_t n,
                  const FxContext& context) {
  // Checked again here because a long run may finish its last fade in one step and have nothing
  // left to do in the next.
  if (fx_rack_idle(rack, fx_values)) return;
  // The share of the 8 ms fade that n frames cover: 64 frames at 48 kHz are 64/384, about 0.167.
  const auto step = static_cast<float>(static_cast<double>(n) / (0.008 * static_cast<double>(rack.sample_rate)));
  for (const std::uint8_t u : rack.order) {
    FxUnit* unit = rack.units[u].get();
    if (unit == nullptr) continue;
    const float l0 = rack.level[u];
    const bool on = fx_rack_unit_on(fx_values, u);
    if (!on && l0 <= 0.0f) continue;
    // Clears what the unit still holds from its last use. A unit switched back on during its
    // fade-out has a level above 0, so it keeps its state and fades up from there.
    if (on && l0 <= 0.0f) unit->reset();
    // A unit that is off but above level 0 still runs, so that its output can fade out.
    const float l1 = fx_rack_advance(l0, on ? step : -step);
    rack.level[u] = l1;
    const std::span<const float> settings = fx_unit_settings(fx_values, u);
    std::span<float> l(left, n), r(right, n);
    // Fully on from start to end of the step: no dry copy or blend is needed. The exact comparison
    // works because fx_rack_advance lands on the bounds.
    if (l0 == 1.0f && l1 == 1.0f) {
      unit->process(settings, l, r, context);
      continue;
    }
    // The dry signal is the output of the units before this one, not the rack's input. It must be
    // saved before process overwrites the buffers.
    std::memcpy(rack.dry_left.data(), left, n * sizeof(float));
    std::memcpy(rack.dry_right.data(), right, n * sizeof(float));
    unit->process(settings, l, r, context);
    fx_rack_blend(left, rack.dry_left.data(), l0, l1, n, fx_scalar_path(context));
    fx_rack_blend(right, rack.dry_right.data(), l0, l1, n, fx_scalar_path(context));
  }
  const bool pending = rack.pending.has_value();
  if (!pending && rack.order_fade >= 1.0f) return;
  const float f0 = rack.order_fade;
  const auto fade = static_cast<float>(static_cast<double>(n) / (0.004 * static_cast<double>(rack.sample_rate)));
  // Falls while an order is pending and rises otherwise, so dropping the pending order midway
  // turns the fade around from its present value. At 48 kHz the 4 ms are 192 frames, or three
  // steps of 64.
  const float f1 = fx_rack_advance(f0, pending ? -fade : fade);
  fx_rack_fade(left, f0, f1, n, fx_scalar_path(context));
  fx_rack_fade(right, f0, f1, n, fx_scalar_path(context));
  rack.order_fade = f1;
  // The units above have already run in the old order for this step; the new order first runs in
  // the next step, which fades up from 0.
  if (f1 <= 0.0f && pending) {
    rack.order = *rack.pending;
    rack.pending.reset();
  }
}

}  // namespace

FxRack new_fx_rack(FxUnits units) {
  FxRack rack;
  rack.units = std::move(units);
  // A default order is all zeros, which would run unit 0 in every slot, so it is filled with the
  // identity.
  for (std::size_t u = 0; u < kFxUnitCount; ++u) rack.order[u] = static_cast<std::uint8_t>(u);
  return rack;
}

FxRack new_fx_rack() {
  FxUnits units;
  for (std::size_t u = 0; u < kFxUnitCount; ++u) units[u] = make_fx_unit(u);
  return new_fx_rack(std::move(units));
}

FxOrder fx_order_insert(std::span<const float> plain) {
  std::array<double, kFxUnitCount> pos{};
  // `plain` holds all the parameter rows, hence the offset by kFxFirstRow; `_pos` is the row right
  // after `_on`.
  for (std::size_t u = 0; u < kFxUnitCount; ++u) pos[u] = plain[kFxFirstRow + kFxUnitBounds[u] + 1];
  return fx_order_of_positions(pos);
}

std::span<const float> fx_unit_settings(std::span<const float> fx_values, std::size_t unit) {
  const std::size_t first = kFxUnitBounds[unit] + 2;
  // The next unit's bound ends the range, so kFxUnitBounds needs an entry past the last unit.
  // Bounds of 10 and 17, for example, would give the five values at 12 to 16.
  return fx_values.subspan(first, kFxUnitBounds[unit + 1] - first);
}

void rack_set_sample_rate(FxRack& rack, float sample_rate, std::size_t max_block) {
  rack.sample_rate = sample_rate;
  for (auto& unit : rack.units) {
    if (unit) unit->set_sample_rate(sample_rate, max_block);
  }
  // Comes after the units have their new rate, so they reset in that configuration and no fade
  // continues from the old one.
  rack_reset(rack);
}

void rack_reset(FxRack& rack) {
  for (auto& unit : rack.units) {
    if (unit) unit->reset();
  }
  // Units that are on fade in again from 0 at the next process.
  rack.level.fill(0.0f);
  rack.order_fade = 1.0f;
  // With the fade put back to 1 there is no fade-out left to wait for, so the waiting order takes
  // effect here.
  if (rack.pending) {
    rack.order = *rack.pending;
    rack.pending.reset();
  }
}

void rack_configure(FxRack& rack, std::span<const float> plain, const FxOrder& order, bool defer) {
  if (order == rack.order) {
    rack.pending.reset();  // back to the order in use: nothing to swap, the fade recovers
  } else {
    if (defer) {
      // Replaces an order already waiting; the fade-out goes on from where it is, and only the
      // latest order is swapped in.
      rack.pending = order;
    } else {
      rack.order = order;
      rack.pending.reset();
    }
  }
  const std::span<const float> fx_values = plain.subspan(kFxFirstRow, kFxRowCount);
  for (std::size_t u = 0; u < kFxUnitCount; ++u) {
    // Units that are off are configured too, so their settings are in place when they are switched
    // on.
    if (rack.units[u]) rack.units[u]->configure(fx_unit_settings(fx_values, u));
  }
}

void rack_process(FxRack& rack, std::span<const float> fx_values, std::span<float> left, std::span<float> right,
                  const ProcessContext& context, float note_hz) {
  const std::size_t n = std::min(left.size(), right.size());
  // An idle rack returns before any step is set up.
  if (fx_rack_idle(rack, fx_values)) return;
  // A run that fits one step uses the caller's context as it is, events included.
  if (n <= kFxMaxFrames) {
    const FxContext fx{context, rack.sample_rate, note_hz};
    if (n > 0) fx_rack_step(rack, fx_values, left.data(), right.data(), n, fx);
    return;
  }
  // Longer runs go in steps, each with the transport and sidechain of its own frames.
  for (std::size_t at = 0; at < n; at += kFxMaxFrames) {
    // Copied afresh from the caller's context for each step, so the offsets below count from the
    // start of the run and do not add up.
    ProcessContext step = context;
    step.events = {};
    step.position = context.position + at;
    // Clamping the offset gives an empty span when the sidechain is shorter than the audio, where
    // subspan past the end would be undefined.
    if (step.sidechain_left) step.sidechain_left = step.sidechain_left->subspan(std::min(at, step.sidechain_left->size()));
    if (step.sidechain_right) {
      step.sidechain_right = step.sidechain_right->subspan(std::min(at, step.sidechain_right->size()));
    }
    const FxContext fx{step, rack.sample_rate, note_hz};
    fx_rack_step(rack, fx_values, left.data() + at, right.data() + at, std::min(kFxMaxFrames, n - at), fx);
  }
}

}  // namespace brovane::zarv
