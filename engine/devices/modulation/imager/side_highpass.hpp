#pragma once
// The imager's side high-pass: two biquad sections in series, run four frames at a time
// as one linear recursion. A group of four outputs is the group's start state and inputs
// times fixed matrices, and the state four frames on is the same; so there is no
// frame-to-frame chain, only one per group. Groups follow the running frame count, and a
// group cut by a block end keeps its start state and inputs so far: every output is the
// same arithmetic wherever blocks begin.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/dsp/biquad.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

struct SideHighpass {
  // Column j of each matrix: what state j (or input frame j of a group) contributes to
  // the four outputs (out_*) and to the state after the group (next_*). The state is
  // z1, z2 of the first section, then z1, z2 of the second.
  std::array<simd::f32x4, 4> out_state{};
  std::array<simd::f32x4, 4> out_input{};
  std::array<simd::f32x4, 4> next_state{};
  std::array<simd::f32x4, 4> next_input{};
  simd::f32x4 state{};    // at the start of the current group
  simd::f32x4 pending{};  // the group's inputs so far, 0 after them
  std::uint32_t filled = 0;
  std::uint32_t groups = 0;  // groups since the last state check

  SideHighpass() { set(BiquadCoeffs{}, BiquadCoeffs{}); }

  // New coefficients (first section, then second); the state and a cut group stay.
  void set(const BiquadCoeffs& first, const BiquadCoeffs& second);
  void clear();
};

// Groups between two state checks.
inline constexpr std::uint32_t kSideHighpassCheckGroups = 4;

// Filters x[0..n) into y[0..n) (y may be x). Tiny state values (below the denormal guard)
// and non-finite ones are cleared after every kSideHighpassCheckGroups groups of the
// running count (off the recursion's chain in between).
void side_highpass_run(SideHighpass& f, const float* x, float* y, std::size_t n);
// The same, one lane at a time (the same bits).
void side_highpass_run_scalar(SideHighpass& f, const float* x, float* y, std::size_t n);

}  // namespace brovane
