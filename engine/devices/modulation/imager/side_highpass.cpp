#include "engine/devices/modulation/imager/side_highpass.hpp"

#include <algorithm>

#include "engine/dsp/kernels/state_guard.hpp"

namespace brovane {
namespace {

using simd::f32x4;
using simd::lane_splat;

// One frame of the two sections (the transposed direct form II of BiquadSection), in
// doubles: the matrices come from it.
struct Cascade {
  BiquadCoeffs a, b;

  double step(std::array<double, 4>& s, double x) const {
    const double ya = a.b0 * x + s[0];
    s[0] = a.b1 * x - a.a1 * ya + s[1];
    s[1] = a.b2 * x - a.a2 * ya;
    const double yb = b.b0 * ya + s[2];
    s[2] = b.b1 * ya - b.a1 * yb + s[3];
    s[3] = b.b2 * ya - b.a2 * yb;
    return yb;
  }

  // Four frames from state s with input x[0..4): the outputs into out, the state into s.
  void group(std::array<double, 4>& s, const std::array<double, 4>& x, f32x4& out) const {
    for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(step(s, x[k]));
  }
};

f32x4 to_f32x4(const std::array<double, 4>& v) {
  return f32x4{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
               static_cast<float>(v[3])};
}

// The four outputs of a group (m, t: out_state, out_input) or the state after it
// (next_state, next_input). Sums in a fixed order, so a group evaluated with some inputs
// still missing (0) gives the same leading outputs.
[[gnu::always_inline]] inline f32x4 group_sum(const std::array<f32x4, 4>& m,
                                              const std::array<f32x4, 4>& t, f32x4 s, f32x4 x) {
  const f32x4 from_state = (m[0] * lane_splat(s, 0) + m[1] * lane_splat(s, 1)) +
                           (m[2] * lane_splat(s, 2) + m[3] * lane_splat(s, 3));
  const f32x4 from_input = (t[0] * lane_splat(x, 0) + t[1] * lane_splat(x, 1)) +
                           (t[2] * lane_splat(x, 2) + t[3] * lane_splat(x, 3));
  return from_state + from_input;
}

[[gnu::always_inline]] inline f32x4 group_out(const SideHighpass& f, f32x4 s, f32x4 x) {
  return group_sum(f.out_state, f.out_input, s, x);
}

[[gnu::always_inline]] inline f32x4 group_next(const SideHighpass& f, f32x4 s, f32x4 x) {
  return group_sum(f.next_state, f.next_input, s, x);
}

// Counts a finished group; every kSideHighpassCheckGroups the state is checked.
[[gnu::always_inline]] inline bool check_due(SideHighpass& f) {
  if (++f.groups < kSideHighpassCheckGroups) return false;
  f.groups = 0;
  return true;
}

// The same sums for lane k alone.
float lane_sum(const std::array<f32x4, 4>& m, const float* s, int k) {
  return (m[0][k] * s[0] + m[1][k] * s[1]) + (m[2][k] * s[2] + m[3][k] * s[3]);
}

// A group cut short: its inputs so far are kept, the outputs they determine are written.
template <class Group, class Settle>
void partial_run(SideHighpass& f, const float* x, float* y, std::size_t k, Group&& group,
                 Settle&& settle) {
  const std::uint32_t first = f.filled;
  for (std::size_t t = 0; t < k; ++t) f.pending[first + t] = x[t];
  const f32x4 out = group(f.state, f.pending, false);
  for (std::size_t t = 0; t < k; ++t) y[t] = out[first + t];
  f.filled += static_cast<std::uint32_t>(k);
  if (f.filled == 4) {
    f.state = group(f.state, f.pending, true);
    if (check_due(f)) f.state = settle(f.state);
    f.pending = simd::splat(0.0f);
    f.filled = 0;
  }
}

}  // namespace

void SideHighpass::set(const BiquadCoeffs& first, const BiquadCoeffs& second) {
  const Cascade c{first, second};
  for (int j = 0; j < 4; ++j) {
    std::array<double, 4> s{};
    s[j] = 1.0;
    c.group(s, {}, out_state[j]);
    next_state[j] = to_f32x4(s);
    std::array<double, 4> x{};
    x[j] = 1.0;
    std::array<double, 4> z{};
    c.group(z, x, out_input[j]);
    next_input[j] = to_f32x4(z);
  }
}

void SideHighpass::clear() {
  state = simd::splat(0.0f);
  pending = simd::splat(0.0f);
  filled = 0;
  groups = 0;
}

void side_highpass_run(SideHighpass& f, const float* x, float* y, std::size_t n) {
  auto group = [&f](f32x4 s, f32x4 in, bool next) {
    return next ? group_next(f, s, in) : group_out(f, s, in);
  };
  std::size_t i = 0;
  while (i < n) {
    if (f.filled == 0 && n - i >= 4) {
      f32x4 s = f.state;
      for (; i + 4 <= n; i += 4) {
        const f32x4 in = simd::load4(x + i);
        simd::store4(y + i, group_out(f, s, in));
        s = group_next(f, s, in);
        if (check_due(f)) s = kernels::settle_state4(s);
      }
      f.state = s;
      continue;
    }
    const std::size_t k = std::min<std::size_t>(4 - f.filled, n - i);
    partial_run(f, x + i, y + i, k, group, kernels::settle_state4);
    i += k;
  }
}

void side_highpass_run_scalar(SideHighpass& f, const float* x, float* y, std::size_t n) {
  auto group = [&f](f32x4 s, f32x4 in, bool next) {
    const float sv[4] = {s[0], s[1], s[2], s[3]};
    const float xv[4] = {in[0], in[1], in[2], in[3]};
    const auto& m = next ? f.next_state : f.out_state;
    const auto& t = next ? f.next_input : f.out_input;
    f32x4 r;
    for (int k = 0; k < 4; ++k) r[k] = lane_sum(m, sv, k) + lane_sum(t, xv, k);
    return r;
  };
  auto settle = [](f32x4 s) {
    for (int k = 0; k < 4; ++k) s[k] = kernels::settle_state_scalar(s[k]);
    return s;
  };
  std::size_t i = 0;
  while (i < n) {
    const std::size_t k = std::min<std::size_t>(4 - f.filled, n - i);
    partial_run(f, x + i, y + i, k, group, settle);
    i += k;
  }
}

}  // namespace brovane
