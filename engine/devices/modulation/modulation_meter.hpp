#pragma once
// The meter tap the modulation effects share: lane 0 the larger input magnitude of the
// two channels, lane 1 the larger output magnitude, each lane keeping the peak of every
// period of about 1/120 s; value slots 0 and 1 the LFO phase at the end of the block
// and its rate in cycles per second.
#include <cstddef>

#include "engine/devices/modulation/lfo.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/tap.hpp"

namespace brovane {

inline constexpr std::size_t kModulationInputLane = 0;
inline constexpr std::size_t kModulationOutputLane = 1;

inline MeterTapWriter modulation_meter_new() { return meter_tap_new(2, 0); }

// Offers max(|left[i]|, |right[i]|) for m frames to `lane`; `scratch` holds m floats.
inline void offer_stereo_peaks(MeterTapWriter& meter, std::size_t lane, const float* left,
                               const float* right, float* scratch, std::size_t m) {
  kernels::stereo_abs_max_block(left, right, scratch, m);
  kernels::offer_run(meter, lane, scratch, m);
}

inline void write_lfo_slots(MeterTapWriter& meter, const LfoState& lfo, const LfoBlock& block) {
  meter.tap->set_level(0, static_cast<float>(lfo.phase));
  meter.tap->set_level(1, block.rate);
}

}  // namespace brovane
