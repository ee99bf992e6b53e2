#pragma once
// A drum voice's sample reads: each microphone buffer of a layer read at the voice's
// times and added, weighted, to a stretch's sums, and an unfiltered stretch panned into
// the pad's scratch; each with its eight-frame vector form, the same bits.
#include <cstddef>

#include "engine/assets/pcm/pcm_buffer.hpp"

namespace brovane::thrumel::voices_detail {

// One microphone buffer of one layer read at the voice's times and added, weighted, to
// the stretch's sums.
struct MicRun {
  const PcmBuffer* buffer;
  const double* when;  // the position, negated in reverse
  double flip;         // the hit's duration in reverse, else 0
  double back;         // 1 in reverse, else 0
  float gain_l, gain_r, weight;
};

void add_mic_run(const MicRun& r, float* sum_l, float* sum_r, std::size_t first, std::size_t last);

// An unfiltered stretch into the pad's scratch, each frame's (x * amplitude) * pan; the
// pan gains per frame, or (gl null) held at held_l and held_r.
struct PanRun {
  const float *x, *y, *amp, *gl, *gr;
  float *out_l, *out_r;
  float held_l, held_r;
};

void add_panned(const PanRun& p, std::size_t first, std::size_t last);
void add_panned_lanes(const PanRun& p, std::size_t first, std::size_t last);

// add_mic_run through the eight-frame reads: `fresh` writes the sums rather than adding
// to them, and with `pan` a lone unfiltered run is panned straight into the scratch.
void add_mic_run_vector(const MicRun& r, float* sum_l, float* sum_r, std::size_t first, std::size_t last, bool fresh,
                        const PanRun* pan);

}  // namespace brovane::thrumel::voices_detail
