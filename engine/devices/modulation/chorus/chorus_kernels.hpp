#pragma once
// The chorus's block passes: vector forms and their one-frame-at-a-time `_scalar` twins,
// which give the same bits.
#include <cstddef>
#include <cstdint>

#include "engine/devices/modulation/chorus/chorus.hpp"

namespace brovane {

// What the read positions depend on.
struct ChorusDelay {
  float delay_ms;
  float depth_ms;
  float sample_rate;
  std::int32_t length;     // N, the line length
  std::int32_t write_pos;  // of the first frame (later frames count on, wrapping at N)
};

// For frame i with LFO phase phase[i], the left channel with LFO sin 2 pi phase and the
// right one with sin 2 pi (phase + 0.25): the delay min(max(delay_ms + depth_ms x LFO,
// 0.5) x 0.001 x rate, N - 2) samples (a NaN gives 0.5 ms, an infinity N - 2), and the
// read position (write_pos + N - delay) mod N split into index and frac. The remainder is
// one exact subtraction. n is at most kChorusChunk and at most N; the vector form fills
// whole groups of four in the scratch arrays.
void chorus_read_positions(const float* phase, const ChorusDelay& d, ChorusReads& left,
                           ChorusReads& right, std::size_t n);
void chorus_read_positions_scalar(const float* phase, const ChorusDelay& d, ChorusReads& left,
                                  ChorusReads& right, std::size_t n);

// wet = (1 - frac) x at_index + frac x at_next, and write = in + feedback x wet (0 when
// tiny or not finite), over n frames of one channel.
void chorus_wet_block(ChorusReads& reads, const float* in, float feedback, std::size_t n);
void chorus_wet_block_scalar(ChorusReads& reads, const float* in, float feedback,
                             std::size_t n);

struct ChorusMixResult {
  float peak;   // the largest max(|out left|, |out right|), at least the start value
  bool finite;  // every output finite
};

// out = in x dry + wet x mix, in place.
ChorusMixResult chorus_mix_block(float* left, float* right, const float* wet_left,
                                 const float* wet_right, float dry, float mix, float peak,
                                 std::size_t n);
ChorusMixResult chorus_mix_block_scalar(float* left, float* right, const float* wet_left,
                                        const float* wet_right, float dry, float mix,
                                        float peak, std::size_t n);

}  // namespace brovane
