#pragma once
// Bass enhancer: each channel is split at the crossover (fourth-order Linkwitz-Riley
// pairs); the mono low band, normalised by its envelope, drives Chebyshev polynomials
// that give its 2nd, 3rd and 4th harmonics, which are band-limited (high-pass at the
// crossover, low-pass at 6 x) and added to the high band and the level-adjusted low band.
//
// The four split cascades run in the four lanes of one vector; the harmonics chain is
// mono and sequential. The crossover glides and redesigns the filters at most once per
// run of 32 frames, only when it moved by more than 0.01 Hz.
#include <array>
#include <cstddef>
#include <limits>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/colour/bassenh/bassenh_settings.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/control_runs.hpp"
#include "engine/dsp/param_smoother.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Split lanes: left low, left high, right low, right high.
enum BassSplitLane : int { kBassLowL = 0, kBassHighL = 1, kBassLowR = 2, kBassHighR = 3 };

// Per-frame glides, in this order in `frame_glides`.
enum BassGlide : std::size_t { kBassHarmonics = 0, kBassLowGain = 1, kBassOutput = 2 };

// Per-run working arrays.
struct BassEnhancerScratch {
  alignas(16) std::array<simd::f32x4, kControlRun> bands{};   // the split, lanes as above
  alignas(16) std::array<simd::f32x4, kControlRun> glides{};  // harmonics, low gain, output
  alignas(16) std::array<float, kControlRun> mono{};          // the mono low band
  alignas(16) std::array<float, kControlRun> envelope{};      // its envelope
  alignas(16) std::array<float, kControlRun> harmonics{};     // h, then f
};

// Meter: long lanes 0 the input mid signal, 1 the output mid signal, 2 the harmonics
// signal. Level slots after each block: 0 the envelope, 1 the largest |harmonics|, 2 the
// largest |output|.
struct BassEnhancer {
  MeterTapWriter meter = meter_tap_new(0, 3);
  std::span<const ParamSpec> rows = bassenh_rows();
  ParamSmoother crossover{};                    // Hz, stepped once per run
  std::array<ParamSmoother, 3> frame_glides{};  // harmonics, low-band gain, output gain
  std::array<BiquadLanes, 2> split{};           // two sections in series, four lanes
  std::array<BiquadSection, 2> clean{};         // high-pass at the crossover
  std::array<BiquadSection, 2> limit{};         // low-pass at 6 x the crossover
  float sample_rate = 48000.0f;
  float envelope = 0.0f;
  float release = 0.999f;
  float designed = std::numeric_limits<float>::quiet_NaN();
  ControlRuns runs{};
  BassEnhancerScratch scratch{};

  BassEnhancer();
  BassEnhancer(const BassEnhancer&) = delete;
  BassEnhancer& operator=(const BassEnhancer&) = delete;
  BassEnhancer(BassEnhancer&&) noexcept = default;
  BassEnhancer& operator=(BassEnhancer&&) noexcept = default;
};

void bassenh_prepare(BassEnhancer& b, float sample_rate);
void bassenh_set(BassEnhancer& b, const BassEnhancerSettings& s);
void bassenh_set_params(BassEnhancer& b, const ParamMap& params);
// Clears every section state and the envelope.
void bassenh_reset(BassEnhancer& b);
// In place over the shorter of the two blocks.
void bassenh_process(BassEnhancer& b, std::span<float> left, std::span<float> right,
                     const ProcessContext& context);

}  // namespace brovane
