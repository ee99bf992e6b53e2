#pragma once
// Tube EQ: a passive-style program equaliser (low boost shelf, a cut shelf a little
// higher, a high bell of switchable width, a high cut shelf) followed by a tube stage
// whose square term adds even harmonics and whose cube softens the top, and a 5 Hz
// high-pass that takes the square term's offset away.
//
// Both channels run side by side in vector lanes. Band controls glide in runs of 32
// frames and redesign the sections only when one moved. The sections are all zero until
// the first prepare: the EQ is silent before it.
#include <array>
#include <cstddef>
#include <limits>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/colour/tubeeq/tubeeq_settings.hpp"
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/control_runs.hpp"
#include "engine/dsp/param_smoother.hpp"
#include "engine/dsp/stereo_biquad.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Band glides in the order of TubeEqBands, frequencies as log2 Hz.
inline constexpr std::size_t kTubeBands = 8;
enum TubeGlide : std::size_t { kTubeDrive = 0, kTubeOutput = 1 };

// Per-run working arrays.
struct TubeEqScratch {
  alignas(16) std::array<float, 2 * kControlRun> pairs{};  // left, right per frame
  alignas(16) std::array<float, 2 * kControlRun> drive{};  // per sample of `pairs`
  alignas(16) std::array<float, kControlRun> output{};
};

// Meter: long lanes 0 the input mid signal, 1 the output mid signal. Level slots after
// each block: 0 the largest |harmonics| added, 1 the largest |output|.
struct TubeEq {
  MeterTapWriter meter = meter_tap_new(0, 2);
  std::span<const ParamSpec> rows = tubeeq_rows();
  std::array<ParamSmoother, kTubeBands> bands{};
  std::array<ParamSmoother, 2> frame_glides{};  // drive, output gain
  // Low boost shelf, low cut shelf, high bell, high cut shelf.
  StereoCascade<4> sections{};
  BiquadLanes dc{};
  TubeEqBands designed{};
  float sample_rate = 48000.0f;
  ControlRuns runs{};
  TubeEqScratch scratch{};

  TubeEq();
  TubeEq(const TubeEq&) = delete;
  TubeEq& operator=(const TubeEq&) = delete;
  TubeEq(TubeEq&&) noexcept = default;
  TubeEq& operator=(TubeEq&&) noexcept = default;
};

void tubeeq_prepare(TubeEq& t, float sample_rate);
void tubeeq_set(TubeEq& t, const TubeEqSettings& s);
void tubeeq_set_params(TubeEq& t, const ParamMap& params);
// Clears every section state.
void tubeeq_reset(TubeEq& t);
// In place over the shorter of the two blocks.
void tubeeq_process(TubeEq& t, std::span<float> left, std::span<float> right,
                    const ProcessContext& context);

}  // namespace brovane
