#include "engine/assets/resample.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/assets/audio_decode.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kHalf = static_cast<int>(kResampleTaps / 2);

// The Blackman-Harris window squared at offset t in [-64, 64] from the kernel's centre:
// values at 1/128-frame steps, taken once per process, linearly interpolated.
double window_squared(double t) {
  constexpr std::size_t kSteps = kResampleTaps * kResamplePhases;
  static const std::vector<double> table = [] {
    std::vector<double> w(kSteps + 1);
    for (std::size_t i = 0; i <= kSteps; ++i) {
      const double u = static_cast<double>(i) / static_cast<double>(kSteps);
      const double bh = 0.35875 - 0.48829 * std::cos(2.0 * kPi * u) + 0.14128 * std::cos(4.0 * kPi * u) -
                        0.01168 * std::cos(6.0 * kPi * u);
      w[i] = bh * bh;
    }
    return w;
  }();
  const double x = (t / static_cast<double>(kResampleTaps) + 0.5) * static_cast<double>(kSteps);
  const auto i = static_cast<std::size_t>(x < 0.0 ? 0.0 : x);
  if (i >= kSteps) return table[kSteps];
  return table[i] + (x - static_cast<double>(i)) * (table[i + 1] - table[i]);
}

// Row p holds the kernel for a fractional position p / 128 (row 128 closes the last
// interval): tap m weighs input frame floor(s) - 63 + m for an output centred at s. The
// step to the next row is kept beside each row, so a read interpolates as row + a x step.
struct SincTable {
  std::vector<float> rows;   // (phases + 1) x taps
  std::vector<float> steps;  // phases x taps: row p + 1 minus row p

  explicit SincTable(double cutoff)
      : rows((kResamplePhases + 1) * kResampleTaps), steps(kResamplePhases * kResampleTaps) {
    // The window depends on the offset only; sin(pi c (t0 - m)) comes from the angle sum
    // with the sines and cosines of pi c m, taken once.
    std::array<double, kResampleTaps> sin_m{}, cos_m{};
    for (std::size_t m = 0; m < kResampleTaps; ++m) {
      sin_m[m] = std::sin(kPi * cutoff * static_cast<double>(m));
      cos_m[m] = std::cos(kPi * cutoff * static_cast<double>(m));
    }
    for (std::size_t p = 0; p <= kResamplePhases; ++p) {
      const double t0 = static_cast<double>(p) / static_cast<double>(kResamplePhases) + static_cast<double>(kHalf - 1);
      const double sin0 = std::sin(kPi * cutoff * t0);
      const double cos0 = std::cos(kPi * cutoff * t0);
      double sum = 0.0;
      std::array<double, kResampleTaps> h{};
      for (std::size_t m = 0; m < kResampleTaps; ++m) {
        const double t = t0 - static_cast<double>(m);  // in (-64, 64]
        const double x = cutoff * t;
        const double sin_x = sin0 * cos_m[m] - cos0 * sin_m[m];
        const double sinc = std::fabs(x) < 1e-12 ? 1.0 : sin_x / (kPi * x);
        h[m] = cutoff * sinc * window_squared(t);
        sum += h[m];
      }
      for (std::size_t m = 0; m < kResampleTaps; ++m) {
        rows[p * kResampleTaps + m] = static_cast<float>(h[m] / sum);  // unity gain at DC
      }
    }
    for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = rows[i + kResampleTaps] - rows[i];
  }
  const float* row(std::size_t p) const { return rows.data() + p * kResampleTaps; }
  const float* step(std::size_t p) const { return steps.data() + p * kResampleTaps; }
};

struct Plan {
  double ratio = 1.0;
  std::size_t expected = 0;
  std::size_t delay = 0;
};

// Whether the conversion runs, and its sizes.
bool make_plan(const std::vector<std::vector<float>>& channels, double from, double to, Plan& plan) {
  if (channels.empty() || std::fabs(from - to) < 0.5) return false;
  if (!std::isfinite(from) || !std::isfinite(to) || from <= 0.0 || to <= 0.0) return false;
  plan.ratio = to / from;
  if (plan.ratio < 1.0 / 64.0 || plan.ratio > 64.0) return false;
  const double frames = static_cast<double>(channels[0].size());
  const double expected = std::round(to * frames / from);
  if (!(expected <= static_cast<double>(kMaxDecodedFrames))) return false;
  plan.expected = static_cast<std::size_t>(expected);
  plan.delay = static_cast<std::size_t>(std::trunc(static_cast<double>(kResampleTaps) * plan.ratio / 2.0));
  return true;
}

// The 128 input frames from `first` of a channel that reads `frames` frames (zeros past
// its own end and outside [0, frames)): the channel itself where the window lies inside
// it, else a copy into `edge`.
const float* window(const std::vector<float>& ch, std::size_t frames, std::int64_t first, float* edge) {
  const std::size_t have = ch.size() < frames ? ch.size() : frames;
  if (first >= 0 && static_cast<std::size_t>(first) + kResampleTaps <= have) {
    return ch.data() + first;
  }
  for (std::size_t m = 0; m < kResampleTaps; ++m) {
    const std::int64_t k = first + static_cast<std::int64_t>(m);
    edge[m] = k >= 0 && static_cast<std::size_t>(k) < have ? ch[static_cast<std::size_t>(k)] : 0.0f;
  }
  return edge;
}

// Sum of the 128 products in eight running lanes, folded as the vector path folds them.
float dot_scalar(const float* kernel, const float* x) {
  float lanes[8] = {};
  for (std::size_t m = 0; m < kResampleTaps; ++m) lanes[m % 8] += kernel[m] * x[m];
  float acc[4];
  for (int k = 0; k < 4; ++k) acc[k] = lanes[k] + lanes[k + 4];
  return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

// Eight running lanes: two SSE registers on the baseline, one AVX register in the AVX2
// clone of the loop below.
using simd::f32x8;
using simd::load8;

[[gnu::always_inline]] inline float fold8(f32x8 lanes) {
  float acc[4];
  for (int k = 0; k < 4; ++k) acc[k] = lanes[k] + lanes[k + 4];
  return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

// Where output o reads: its first input frame, the table row and the fraction.
struct Tap {
  std::int64_t first;
  std::size_t row;
  float fraction;
};
Tap tap_of(const Plan& plan, std::size_t o) {
  const double s = static_cast<double>(o + plan.delay) / plan.ratio - kHalf;
  const double base = std::floor(s);
  const double pos = (s - base) * static_cast<double>(kResamplePhases);
  const auto p = static_cast<std::size_t>(pos);
  return {static_cast<std::int64_t>(base) - (kHalf - 1), p, static_cast<float>(pos - static_cast<double>(p))};
}

// Output o + delay is centred on input position (o + delay) / ratio - 64 (the kernel's
// own delay). Channels go in pairs beside one interpolation of the kernel.
[[gnu::always_inline]] inline void convert_vector_body(const SincTable& table, const Plan& plan,
                                                       const std::vector<std::vector<float>>& channels,
                                                       std::vector<std::vector<float>>& out) {
  const std::size_t frames = channels[0].size();
  alignas(32) float edge0[kResampleTaps];
  alignas(32) float edge1[kResampleTaps];
  for (std::size_t c = 0; c < channels.size(); c += 2) {
    const bool pair = c + 1 < channels.size();
    for (std::size_t o = 0; o < plan.expected; ++o) {
      const Tap t = tap_of(plan, o);
      const float* r = table.row(t.row);
      const float* d = table.step(t.row);
      f32x8 av;
      for (int k = 0; k < 8; ++k) av[k] = t.fraction;
      const float* x0 = window(channels[c], frames, t.first, edge0);
      const float* x1 = pair ? window(channels[c + 1], frames, t.first, edge1) : x0;
      f32x8 acc0 = {}, acc1 = {};
      for (std::size_t m = 0; m < kResampleTaps; m += 8) {
        const f32x8 k = load8(r + m) + av * load8(d + m);
        acc0 += k * load8(x0 + m);
        acc1 += k * load8(x1 + m);
      }
      out[c].push_back(fold8(acc0));
      if (pair) out[c + 1].push_back(fold8(acc1));
    }
  }
}
BROVANE_AVX2_DISPATCH(void, convert_vector,
                      (const SincTable& table, const Plan& plan,
                       const std::vector<std::vector<float>>& channels, std::vector<std::vector<float>>& out),
                      (table, plan, channels, out))

void convert_scalar(const SincTable& table, const Plan& plan, const std::vector<std::vector<float>>& channels,
                    std::vector<std::vector<float>>& out) {
  const std::size_t frames = channels[0].size();
  float kernel[kResampleTaps];
  float edge[kResampleTaps];
  for (std::size_t o = 0; o < plan.expected; ++o) {
    const Tap t = tap_of(plan, o);
    const float* r = table.row(t.row);
    const float* d = table.step(t.row);
    for (std::size_t m = 0; m < kResampleTaps; ++m) kernel[m] = r[m] + t.fraction * d[m];
    for (std::size_t c = 0; c < channels.size(); ++c) {
      out[c].push_back(dot_scalar(kernel, window(channels[c], frames, t.first, edge)));
    }
  }
}

template <bool Vector>
std::vector<std::vector<float>> convert(const std::vector<std::vector<float>>& channels, double from,
                                        double to) {
  Plan plan;
  if (!make_plan(channels, from, to, plan)) return channels;
  try {
    const SincTable table(0.95 * (plan.ratio < 1.0 ? plan.ratio : 1.0));
    std::vector<std::vector<float>> out(channels.size());
    for (auto& o : out) o.reserve(plan.expected);  // filled in order, never zeroed first
    if constexpr (Vector) {
      convert_vector(table, plan, channels, out);
    } else {
      convert_scalar(table, plan, channels, out);
    }
    return out;
  } catch (const std::bad_alloc&) {
    return channels;
  }
}

}  // namespace

std::vector<std::vector<float>> resample_channels(const std::vector<std::vector<float>>& channels,
                                                  double from_rate, double to_rate) {
  return convert<true>(channels, from_rate, to_rate);
}

std::vector<std::vector<float>> resample_channels_scalar(
    const std::vector<std::vector<float>>& channels, double from_rate, double to_rate) {
  return convert<false>(channels, from_rate, to_rate);
}

}  // namespace brovane
