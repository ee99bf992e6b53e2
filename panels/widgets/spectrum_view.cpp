#include "panels/widgets/spectrum_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/numeric.hpp"

namespace brovane {

namespace {

// Where a display band falls on the FFT bins: a point to interpolate at (narrow bands),
// or the bins j0 .. j1 to average.
struct BandBins {
  bool interpolate = false;
  float p = 0.0f;
  std::size_t j0 = 0;
  std::size_t j1 = 0;
};

BandBins band_bins(std::size_t k, float f, float w) {
  BandBins b;
  const float b0 = 0.944f * f / w;
  const float b1 = 1.059f * f / w;
  if (b1 - b0 < 1.5f) {
    b.interpolate = true;
    b.p = std::clamp(f / w, 0.0f, static_cast<float>(k) - 1.001f);
    return b;
  }
  b.j0 = std::min(saturating_cast<std::size_t>(std::floor(b0)), k - 1);
  b.j1 = std::min(saturating_cast<std::size_t>(std::ceil(b1)), k);
  if (b.j1 <= b.j0) b.j1 = b.j0 + 1;
  return b;
}

float interpolated(std::span<const float> s, float p) {
  const std::size_t k = s.size();
  const std::size_t j = std::min(saturating_cast<std::size_t>(std::floor(p)), k - 1);
  const float next = s[std::min(j + 1, k - 1)];
  return s[j] + (p - static_cast<float>(j)) * (next - s[j]);
}

float bin_power(float db) { return std::pow(10.0f, db / 10.0f); }

float mean_db(float sum, const BandBins& b) {
  const float mean = sum / static_cast<float>(b.j1 - b.j0);
  return 10.0f * std::log10(std::max(mean, 1e-14f));
}

}  // namespace

float spectrum_band_db(std::span<const float> s, float f, float w) {
  const std::size_t k = s.size();
  if (k == 0) return kSpectrumFloorDb;
  const BandBins b = band_bins(k, f, w);
  if (b.interpolate) return interpolated(s, b.p);
  float sum = 0.0f;
  for (std::size_t j = b.j0; j < b.j1; ++j) sum += bin_power(s[j]);
  return mean_db(sum, b);
}

float spectrum_band_db(std::span<const float> s, std::span<const float> powers, float f, float w) {
  const std::size_t k = s.size();
  if (k == 0 || powers.size() != k) return kSpectrumFloorDb;
  const BandBins b = band_bins(k, f, w);
  if (b.interpolate) return interpolated(s, b.p);
  float sum = 0.0f;
  for (std::size_t j = b.j0; j < b.j1; ++j) sum += powers[j];
  return mean_db(sum, b);
}

SpectrumDisplay spectrum_display_new(std::size_t fft_size) {
  SpectrumDisplay d;
  d.analyzer = spectrum_analyzer_new(fft_size);
  return d;
}

std::span<const float> spectrum_view(SpectrumDisplay& d, const MeterRing& lane, float sample_rate,
                                     const FreqAxis& axis, std::size_t n, float dt, float tilt) {
  if (d.bins.size() != n) d.bins.assign(n, kSpectrumFloorDb);

  const std::uint64_t count = lane.write_count();
  if (count == d.last_write_count) {
    d.stale_time += dt;
    if (d.stale_time < kSpectrumStaleAfter) tap_spectrum(d.analyzer, lane);
  } else {
    d.stale_time = 0.0f;
    d.last_write_count = count;
    tap_spectrum(d.analyzer, lane);
  }

  const float release = kSpectrumRelease * dt;
  const float attack = std::min(kSpectrumAttack * dt, 1.0f);
  if (d.stale_time >= kSpectrumStaleAfter) {
    for (float& v : d.bins) {
      v = v < kSpectrumFloorDb ? v + (-v + kSpectrumFloorDb) * attack : std::max(v - release, kSpectrumFloorDb);
    }
    return d.bins;
  }

  const float w = sample_rate / static_cast<float>(std::max<std::size_t>(d.analyzer.size, 1));
  const float low = static_cast<float>(axis.low);
  const float high = static_cast<float>(axis.high);
  const float fn = static_cast<float>(n);
  const std::span<const float> s = d.analyzer.out;
  d.powers.resize(s.size());
  for (std::size_t j = 0; j < s.size(); ++j) d.powers[j] = bin_power(s[j]);
  for (std::size_t i = 0; i < n; ++i) {
    const float f = low * std::pow(high / low, (static_cast<float>(i) + 0.5f) / fn);
    const float q = w > 0.0f ? spectrum_band_db(s, d.powers, f, w) : kSpectrumFloorDb;
    const float t = q + tilt * std::log2(std::max(f / 1000.0f, 0.001f));
    float& v = d.bins[i];
    if (t > v) {
      v += (t - v) * attack;
    } else if (std::isnan(t)) {
      v -= release;
    } else {
      v = std::max(t, v - release);
    }
  }
  return d.bins;
}

}  // namespace brovane
