#pragma once
// What the equalizer keeps for one band while it runs.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/devices/eq/eq_filter.hpp"

namespace brovane {

// Frames per chunk: glides, dynamics and redesigns step once per chunk. Chunks sit on a
// fixed grid of the frames processed, so results do not depend on the block sizes.
inline constexpr std::size_t kEqChunk = 16;

struct EqBandState {
  EqBand target;   // the settings last read (on = switched on and not bypassed)
  EqBand running;  // the gliding settings the band runs with
  std::array<SvfSection, kEqMaxSections> sections{};
  std::uint64_t count = 0;
  std::array<SvfState, kEqMaxSections> state_a{}, state_b{};
  SvfSection detector;
  SvfState det_a, det_b;
  double mix = 0.0;  // 0 .. 1: how much of the filtered signal replaces the input
  std::uint64_t edits = 0;  // counts the redesigns and state clears
  double designed_freq = 0.0, designed_gain = 0.0, designed_q = 0.0;
  double env = 0.0;            // detector envelope (linear peak)
  double dyn_offset_db = 0.0;  // dynamic gain change now applied
  double activity = 0.0;       // 0 .. 1, slow average of the offset against its range

  // Decided at the start of each chunk.
  bool runs = false;        // the band is processed in this chunk
  double mix_target = 0.0;  // where mix fades to
  double env_coeff = 0.0;   // envelope release per frame
  bool dynamic_now = false; // the detector runs in this chunk
};

// One frame of a crossfade towards `target` (0 or 1) by `step`.
inline void eq_step_mix(double& mix, double target, double step) {
  if (mix == target) return;
  mix = target > mix ? (mix + step < 1.0 ? mix + step : 1.0) : (mix - step > 0.0 ? mix - step : 0.0);
}

// Cuts, the notch and the band-pass are never dynamic; the others are once their range
// exceeds 0.05 dB.
inline bool eq_band_dynamic(const EqBand& b) {
  return eq_type_takes_gain(b.type) && (b.dyn_range > 0.05 || b.dyn_range < -0.05);
}

}  // namespace brovane
