/*
 * Runs one rack unit as a standalone processor. Creation finds the unit by id, pairs it with its
 * parameter rows and hands it the default values; setting parameters rewrites those values, and
 * processing passes them to the unit as settings with each chunk. The unit works in place on the
 * caller's buffers, so the input meter lane is filled before the chunk loop and the output lane
 * after it. Each block ends by publishing the unit's readout.
 */
#include "engine/devices/zarv/effect/fx_unit_effect.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/devices/zarv/fx/dist_unit.hpp"
#include "engine/devices/zarv/fx/dynamics_units.hpp"
#include "engine/devices/zarv/fx/pitch_units.hpp"
#include "engine/devices/zarv/fx/rhythm_units.hpp"
#include "engine/devices/zarv/fx/shimmer_unit.hpp"
#include "engine/devices/zarv/fx/tone_units.hpp"
#include "engine/dsp/denormal_scope.hpp"
#include "engine/dsp/kernels/blend_kernels.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/simd_path.hpp"

namespace brovane::zarv {
namespace {

// The same pitch goes into every chunk's FxContext; no event can change it, since the wrapper
// passes none on.
constexpr float kFxEffectNoteHz = 220.0f;

// Pushes the mono sum of left/right onto one long lane, 64 frames at a time.
void fx_effect_push_mono(FxUnitEffect& e, std::size_t lane, const float* left, const float* right,
                         std::size_t n) {
  MeterRing& ring = e.meter.tap->lane(lane);
  for (std::size_t at = 0; at < n; at += kFxMaxFrames) {
    // e.mono holds kFxMaxFrames samples, so a longer run must be split: 150 frames go out as 64,
    // 64 and 22.
    const std::size_t m = std::min(kFxMaxFrames, n - at);
    kernels::mid_block(left + at, right + at, e.mono.data(), m);
    ring.push_run(e.mono.data(), m);
  }
}

// A sidechain lane narrowed to one chunk (empty past its end).
std::span<const float> fx_effect_narrow(std::span<const float> lane, std::size_t at, std::size_t m) {
  // Clamping the start first keeps subspan within its precondition. A lane of 100 samples gives 36
  // at offset 64 and an empty span at offset 128.
  const std::size_t from = std::min(at, lane.size());
  return lane.subspan(from, std::min(m, lane.size() - from));
}

// x x 0 is 0 for every finite x and NaN otherwise, so the sums stay 0 exactly when every
// sample is finite. Four lanes at a time, the tail one at a time.
bool fx_effect_finite_scalar(const float* left, const float* right, std::size_t n) {
  float zero = 0.0f;
  // A NaN stays in the sum and compares unequal to 0, so one test at the end covers the run;
  // negative samples give -0, which still equals 0. This needs strict IEEE arithmetic, because a
  // fast-math build may fold x * 0 to 0.
  for (std::size_t i = 0; i < n; ++i) zero += left[i] * 0.0f + right[i] * 0.0f;
  return zero == 0.0f;
}

bool fx_effect_finite(const float* left, const float* right, std::size_t n) {
  if (simd_path() == SimdPath::Scalar) return fx_effect_finite_scalar(left, right, n);
  simd::f32x4 zero = simd::splat(0.0f);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) zero += simd::load4(left + i) * 0.0f + simd::load4(right + i) * 0.0f;
  // With n = 10 the loop covers eight frames and the scalar call the last two; when nothing is
  // left that call gets n = 0 and returns true.
  return zero[0] + zero[1] + zero[2] + zero[3] == 0.0f && fx_effect_finite_scalar(left + i, right + i, n - i);
}

void fx_effect_publish(FxUnitEffect& e) {
  // Zeroed first, so a slot that a unit's readout does not write is published as 0; DistUnit, for
  // one, fills just the first two.
  std::array<float, kFxReadoutCount> values{};
  e.unit->readout(values);
  for (std::size_t i = 0; i < kFxReadoutCount; ++i) e.meter.tap->set_level(i, values[i]);
  e.meter.tap->sample_rate.store(e.sample_rate, std::memory_order_relaxed);
}

std::unique_ptr<FxUnit> fx_effect_unit(std::string_view id) {
  if (id == "ott") return std::make_unique<OttUnit>();
  if (id == "pump") return std::make_unique<PumpUnit>();
  if (id == "gater") return std::make_unique<GateUnit>();
  if (id == "shimmer") return std::make_unique<ShimmerUnit>();
  if (id == "shifter") return std::make_unique<ShifterUnit>();
  if (id == "autowah") return std::make_unique<WahUnit>();
  if (id == "distortion") return std::make_unique<DistUnit>();
  return nullptr;
}

}  // namespace

FxUnitEffect new_fx_unit_effect(std::unique_ptr<FxUnit> unit, std::span<const ParamSpec> params) {
  FxUnitEffect e;
  e.unit = std::move(unit);
  // This is a view of the caller's table, not a copy, so the rows must outlive the effect. The cut
  // to kFxEffectMaxRows keeps each row index inside e.values.
  e.params = params.first(std::min(params.size(), kFxEffectMaxRows));
  for (std::size_t i = 0; i < e.params.size(); ++i) e.values[i] = static_cast<float>(e.params[i].default_value);
  e.meter = meter_tap_new(0, 2);
  e.unit->configure(std::span<const float>(e.values.data(), e.params.size()));
  return e;
}

void fx_effect_prepare(FxUnitEffect& e, float sample_rate, std::uint32_t max_block) {
  e.sample_rate = sample_rate;
  e.unit->set_sample_rate(sample_rate, max_block);
  e.unit->restart();
  tap_set_sample_rate(e.meter, sample_rate);
  // The fresh unit's readout, so the tap rests at what it reads for nothing heard.
  fx_effect_publish(e);
}

void fx_effect_set_params(FxUnitEffect& e, const ParamMap& params) {
  for (std::size_t i = 0; i < e.params.size(); ++i) {
    const ParamSpec& row = e.params[i];
    double v = param_or(params, row.id, row.default_value);
    // Tested after the cast to float: 1e300 is a finite double but an infinite float, so it takes
    // the default and not row.max. NaN has to be caught here too, as std::clamp would return it
    // unchanged.
    if (!std::isfinite(static_cast<float>(v))) v = row.default_value;
    e.values[i] = static_cast<float>(std::clamp(v, row.min, row.max));
  }
  e.unit->configure(std::span<const float>(e.values.data(), e.params.size()));
}

void fx_effect_process(FxUnitEffect& e, std::span<float> left, std::span<float> right,
                       const ProcessContext& context) {
  const std::size_t n = std::min(left.size(), right.size());
  if (n > 0) {
    const DenormalScope denormals;
    fx_effect_push_mono(e, 0, left.data(), right.data(), n);
    const std::span<const float> settings(e.values.data(), e.params.size());
    for (std::size_t at = 0; at < n; at += kFxMaxFrames) {
      const std::size_t m = std::min(kFxMaxFrames, n - at);
      ProcessContext chunk = context;
      chunk.events = {};
      // Moves the position along with the chunk, so a block of 150 frames at 1000 is seen by the
      // unit as 1000, 1064 and 1128.
      chunk.position = context.position + at;
      if (context.sidechain_left) chunk.sidechain_left = fx_effect_narrow(*context.sidechain_left, at, m);
      if (context.sidechain_right) chunk.sidechain_right = fx_effect_narrow(*context.sidechain_right, at, m);
      const FxContext fx{chunk, e.sample_rate, kFxEffectNoteHz};
      float* l = left.data() + at;
      float* r = right.data() + at;
      e.unit->process(settings, {l, m}, {r, m}, fx);
      // The reset matters as much as the silence: a NaN left in a filter or follower would spoil
      // the chunks after this one. Earlier chunks of the block keep their output.
      if (!fx_effect_finite(l, r, m)) [[unlikely]] {
        std::fill(l, l + m, 0.0f);
        std::fill(r, r + m, 0.0f);
        e.unit->reset();
      }
    }
    fx_effect_push_mono(e, 1, left.data(), right.data(), n);
  }
  // Outside the n > 0 test, so an empty block still refreshes the levels.
  fx_effect_publish(e);
}

void fx_effect_reset(FxUnitEffect& e) { e.unit->restart(); }

std::unique_ptr<Processor> create_fx_unit_processor(std::string_view id) {
  std::unique_ptr<FxUnit> unit = fx_effect_unit(id);
  // The spec is looked up just for a known unit; if there is none, the unit is freed on return.
  // The effect keeps a span into spec->params.
  const BuiltinSpec* spec = unit ? find_builtin_spec(id) : nullptr;
  if (spec == nullptr) return nullptr;
  return std::make_unique<FxUnitProcessor>(new_fx_unit_effect(std::move(unit), spec->params));
}

}  // namespace brovane::zarv
