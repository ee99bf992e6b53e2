#pragma once
// The synthesizer filter: ten stereo types (state-variable low/high/band/notch/peak, a
// four-pole ladder, a tuned comb and a three-formant vowel filter) behind an optional
// soft-clipping input stage and a dry/wet mix, with every setting ramped across a call.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/devices/zarv/voice/filter_response.hpp"

namespace brovane::zarv {

// The one-voice filter's last inputs to tan and the damping, and what they gave: a pure
// cache, so held settings skip the polynomials (0 is no argument a call passes).
struct ZarvFilterMemo {
  float g_arg = 0.0f, g = 0.0f;
  std::uint64_t type = ~std::uint64_t{0};  // with res: no call yet
  float res = 0.0f, k = 0.0f;
  std::array<float, 3> f_arg{}, gf{};  // formant
};

struct ZarvFilterState {
  std::vector<float> comb_memory;  // 2N: left in [0, N), right in [N, 2N)
  std::array<std::array<float, 6>, 2> svf{};
  std::array<std::array<float, 4>, 2> ladder{};
  std::uint64_t comb_write = 0;
  std::array<float, 2> comb_damp{};
  float sample_rate = 0.0f;
  float prev_g = 0.0f;
  float prev_k = 0.0f;
  float prev_drive = 0.0f;
  float prev_mix = 0.0f;
  float prev_cutoff = 0.0f;
  bool primed = false;
  ZarvFilterMemo memo;
};

// Comb memory per channel at a rate: next_power_of_two(floor(rate / 25) + 8).
std::size_t zarv_comb_length(float sample_rate);

// Stores the rate (below 35 Hz it counts as 35), sizes and clears the comb memory, clears
// the other states. Allocates: call from prepare.
void zarv_filter_set_sample_rate(ZarvFilterState& state, float sample_rate);
// Clears every state and the comb memory; the next call jumps to its settings.
void zarv_filter_reset(ZarvFilterState& state);

// Filters both slices in place over left.size() frames (right must be as long). A state
// that has no comb memory yet passes the audio through untouched.
void zarv_filter(ZarvFilterState& state, const ZarvFilterSettings& settings, std::span<float> left,
                 std::span<float> right);

inline constexpr std::size_t kZarvFilterLanes = 8;

// One voice's share of the lane pass.
struct ZarvFilterVoice {
  ZarvFilterState* state;
  ZarvFilterSettings settings;
  float* left;
  float* right;
};

// Up to eight voices whose settings share `filter_type`, all over n frames, in vector
// lanes; each voice gets exactly the samples zarv_filter would give it.
void zarv_filter_lanes(std::span<const ZarvFilterVoice> voices, std::size_t n);

}  // namespace brovane::zarv
