/*
 * Resamples with a table of windowed-sinc phases: inputs go into a ring, and an output is the
 * weighted sum of the 2 half inputs around its position. A bridge joins two such converters, host
 * to model and model to host, with offsets chosen together so that the round trip takes a whole
 * number of host samples. Positions are recomputed from the produced counter for each output, so
 * rounding does not pile up over time.
 */
#include "engine/devices/dolvek/neural/rate_converter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/numeric.hpp"

namespace brovane::dolvek {
namespace rate_converter_detail {

// I0 by its series, term after term until a term is no larger than 1e-12 of the sum.
double bessel_i0(double z) {
  double sum = 1.0, term = 1.0;
  for (int j = 1; j < 500; ++j) {
    const double q = z / (2.0 * j);
    term *= q * q;
    sum += term;
    if (!(term > 1e-12 * sum)) break;
  }
  return sum;
}

// Rounds up to a power of two so that a mask can replace the modulo: half 16 needs 72 samples and
// gets 128.
std::uint64_t ring_length_for(std::uint64_t half) {
  std::uint64_t n = 1;
  while (n < 4 * half + 8) n *= 2;
  return n;
}

RateConverter new_converter(double ratio, double offset) {
  RateConverter c;
  c.table = build_sinc_table(ratio);
  c.history.assign(ring_length_for(c.table.half), 0.0f);
  c.mask = c.history.size() - 1;
  c.ratio = ratio;
  c.offset = offset;
  return c;
}

// The input position of the next output and its integer part (0 for a NaN position).
std::int64_t converter_index(const RateConverter& c, double& pos) {
  pos = static_cast<double>(c.produced) * c.ratio - c.offset;
  return saturating_cast<std::int64_t>(std::floor(pos));
}

}  // namespace rate_converter_detail

using namespace rate_converter_detail;

SincTable build_sinc_table(double ratio) {
  // Above 1 the converter lowers the rate, and stretching the sinc by d brings its cutoff down to
  // the output's Nyquist limit.
  const double d = std::max(ratio, 1.0);
  SincTable t;
  t.half = saturating_cast<std::uint64_t>(std::ceil(16.0 * d));
  const std::uint64_t taps = 2 * t.half;
  const double half = static_cast<double>(t.half);
  const double i0_beta = bessel_i0(9.0);
  t.taps.resize(kSincPhases * taps);
  std::vector<double> phase(taps);
  for (std::size_t p = 0; p < kSincPhases; ++p) {
    double sum = 0.0;
    for (std::uint64_t k = 0; k < taps; ++k) {
      // Distance of tap k from the output position, which lies p/256 past tap half - 1. Phase 256
      // is a whole sample on, so that phase 255 has an upper neighbour to blend with.
      const double x = static_cast<double>(k) - half + 1.0 - static_cast<double>(p) / 256.0;
      const double r = x / half;
      const double w = std::fabs(r) < 1.0 ? bessel_i0(9.0 * std::sqrt(1.0 - r * r)) / i0_beta : 0.0;
      const double a = std::numbers::pi * x / d;
      const double s = std::fabs(x / d) < 1e-9 ? 1.0 : std::sin(a) / a;
      phase[k] = w * s / d;
      sum += phase[k];
    }
    for (std::uint64_t k = 0; k < taps; ++k) t.taps[p * taps + k] = static_cast<float>(phase[k] / sum);
  }
  return t;
}

RateBridge new_rate_bridge(float host_rate, float model_rate) {
  const double host = host_rate, model = model_rate;
  RateBridge b;
  b.to_model = new_converter(host / model, 0.0);
  // Starts half inputs early, so the first model sample is ready after a single push.
  b.to_model.offset = static_cast<double>(b.to_model.table.half);
  b.from_model = new_converter(model / host, 0.0);
  const double half_in = static_cast<double>(b.to_model.table.half);
  const double half_out = static_cast<double>(b.from_model.table.half);
  // At host 96000 and model 48000, half_in is 32 and half_out 16: latency is ceil(17 * 2 + 32) =
  // 66, and the offset below is (66 - 32) * 0.5 = 17 model samples.
  b.latency = saturating_cast<std::uint64_t>(std::ceil((half_out + 1.0) * host / model + half_in));
  b.from_model.offset = (static_cast<double>(b.latency) - half_in) * model / host;
  return b;
}

void converter_push(RateConverter& c, float x) {
  c.history[c.written & c.mask] = x;
  c.written += 1;
}

bool converter_ready(const RateConverter& c) {
  double pos = 0.0;
  const std::int64_t i = converter_index(c, pos);
  // The last tap reads input i + half, which must already be written.
  return i + static_cast<std::int64_t>(c.table.half) < static_cast<std::int64_t>(std::min<std::uint64_t>(c.written, INT64_MAX));
}

float converter_pull(RateConverter& c) {
  if (!converter_ready(c)) return 0.0f;
  double pos = 0.0;
  const std::int64_t i = converter_index(c, pos);
  const double ph = (pos - static_cast<double>(i)) * 256.0;
  // Capped at 255 so that hi is at most phase 256, the last in the table.
  const std::size_t k0 = std::min<std::size_t>(saturating_cast<std::size_t>(ph), 255);
  const float f = static_cast<float>(ph - static_cast<double>(k0));
  const std::int64_t half = static_cast<std::int64_t>(c.table.half);
  const std::size_t taps = 2 * c.table.half;
  const float* lo = c.table.taps.data() + k0 * taps;
  const float* hi = lo + taps;
  const std::int64_t first = i - half + 1;
  // Inputs before the first count as silence.
  const std::size_t start = first < 0 ? static_cast<std::size_t>(std::min<std::int64_t>(-first, static_cast<std::int64_t>(taps))) : 0;
  float sum = 0.0f;
  for (std::size_t k = start; k < taps; ++k) {
    const float coef = (hi[k] - lo[k]) * f + lo[k];
    sum += coef * c.history[static_cast<std::uint64_t>(first + static_cast<std::int64_t>(k)) & c.mask];
  }
  c.produced += 1;
  return sum;
}

void reset_bridge(RateBridge& b) {
  for (RateConverter* c : {&b.to_model, &b.from_model}) {
    std::fill(c->history.begin(), c->history.end(), 0.0f);
    c->written = 0;
    c->produced = 0;
  }
}

void copy_bridge_state(RateBridge& d, const RateBridge& s) {
  const RateConverter* src[2] = {&s.to_model, &s.from_model};
  RateConverter* dst[2] = {&d.to_model, &d.from_model};
  for (int k = 0; k < 2; ++k) {
    // Positions are masked by ring length, so a history only makes sense in a ring of equal size;
    // otherwise the destination keeps its own.
    if (dst[k]->history.size() != src[k]->history.size()) continue;
    std::copy(src[k]->history.begin(), src[k]->history.end(), dst[k]->history.begin());
    dst[k]->written = src[k]->written;
    dst[k]->produced = src[k]->produced;
  }
}

}  // namespace brovane::dolvek
