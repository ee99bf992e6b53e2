/*
 * Turns a meter lane into smoothed display bins. spectrum_view decides from the lane's write count
 * whether to analyse again or let the bins sink, then computes a target level per bin and moves
 * the kept bin towards it. The level comes from band_db, which takes the power summation as a
 * parameter: spectrum_band_db adds the powers directly, while spectrum_view uses running sums
 * built once per frame. The state in SpectrumDisplay must therefore stay with one lane from frame
 * to frame.
 */
#include "panels/widgets/spectrum_view.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {

namespace {

// The band value at f: the narrow-band interpolation, or the mean of the powers of FFT
// bins j0 .. j1 - 1 that power_sum(j0, j1) gives, in dB.
template <typename PowerSum>
float band_db(std::span<const float> s, float f, float w, const PowerSum& power_sum) {
  const std::size_t k = s.size();
  if (k == 0) return kSpectrumFloorDb;
  // Band edges counted in FFT bins. At f = 1000 and w = 5.859 they are 161.1 and 180.7, so bins
  // 161 to 180 are averaged.
  const float b0 = 0.944f * f / w;
  const float b1 = 1.059f * f / w;
  if (b1 - b0 < 1.5f) {
    // Held just short of the last bin, so that there is a next value to interpolate towards.
    const float p = std::clamp(f / w, 0.0f, static_cast<float>(k) - 1.001f);
    const std::size_t j = std::min(saturating_cast<std::size_t>(std::floor(p)), k - 1);
    const float next = s[std::min(j + 1, k - 1)];
    return s[j] + (p - static_cast<float>(j)) * (next - s[j]);
  }
  const std::size_t j0 = std::min(saturating_cast<std::size_t>(std::floor(b0)), k - 1);
  std::size_t j1 = std::min(saturating_cast<std::size_t>(std::ceil(b1)), k);
  // At least one bin remains, which keeps the divisor below from being zero.
  if (j1 <= j0) j1 = j0 + 1;
  const float mean = static_cast<float>(power_sum(j0, j1)) / static_cast<float>(j1 - j0);
  // The limit of 1e-14 corresponds to -140 dB and keeps silence out of the logarithm.
  return 10.0f * std::log10(std::max(mean, 1e-14f));
}

constexpr float kDbToLog2Power = 0.33219280948873623f;  // log2(10) / 10

// prefix[j] = the sum of the powers 10^(s / 10) of bins 0 .. j - 1 (prefix has k + 1 values).
void power_prefix(std::span<const float> s, std::vector<float>& powers, std::vector<double>& prefix) {
  const std::size_t k = s.size();
  powers.resize(k);
  prefix.resize(k + 1);
  for (std::size_t j = 0; j < k; j += 4) {
    // 10^(s / 10) is computed as a power of two: -20 dB becomes an exponent of -6.64 and a power
    // of 0.01.
    simd::store_at(powers.data(), j, k, kernels::exp2_4(simd::load_at(s.data(), j, k) * simd::splat(kDbToLog2Power)));
  }
  // Summed in double precision, because a quiet band is later the small difference of two large
  // sums.
  double sum = 0.0;
  prefix[0] = 0.0;
  for (std::size_t j = 0; j < k; ++j) {
    sum += static_cast<double>(powers[j]);
    prefix[j + 1] = sum;
  }
}

}  // namespace

float spectrum_band_db(std::span<const float> s, float f, float w) {
  return band_db(s, f, w, [&](std::size_t j0, std::size_t j1) {
    float sum = 0.0f;
    for (std::size_t j = j0; j < j1; ++j) sum += std::pow(10.0f, s[j] / 10.0f);
    return sum;
  });
}

SpectrumDisplay spectrum_display_new(std::size_t fft_size) {
  SpectrumDisplay d;
  d.analyzer = spectrum_analyzer_new(fft_size);
  return d;
}

std::span<const float> spectrum_view(SpectrumDisplay& d, const MeterRing& lane, float sample_rate,
                                     const FreqAxis& axis, std::size_t n, float dt, float tilt) {
  // A new bin count discards the smoothing history and starts again from the floor.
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
  // Capped at 1 so that a frame longer than 1/30 s reaches its target without overshooting. At 60
  // frames per second the weight is 0.5.
  const float attack = std::min(kSpectrumAttack * dt, 1.0f);
  if (d.stale_time >= kSpectrumStaleAfter) {
    for (float& v : d.bins) {
      // Tilt can leave bins below the floor; those rise to it while the others fall to it.
      v = v < kSpectrumFloorDb ? v + (-v + kSpectrumFloorDb) * attack : std::max(v - release, kSpectrumFloorDb);
    }
    return d.bins;
  }

  const float w = sample_rate / static_cast<float>(std::max<std::size_t>(d.analyzer.size, 1));
  const float low = static_cast<float>(axis.low);
  const float high = static_cast<float>(axis.high);
  const float fn = static_cast<float>(n);
  const std::span<const float> s = d.analyzer.out;
  // Each band's power sum from running sums: one power per FFT bin, however many bands
  // overlap it.
  power_prefix(s, d.powers, d.prefix);
  const auto power_sum = [&](std::size_t j0, std::size_t j1) { return d.prefix[j1] - d.prefix[j0]; };
  for (std::size_t i = 0; i < n; ++i) {
    // The centre of bin i on the logarithmic axis: from 20 to 20000 with three bins, the middle
    // one lies at about 632.
    const float f = low * std::pow(high / low, (static_cast<float>(i) + 0.5f) / fn);
    const float q = w > 0.0f ? band_db(s, f, w, power_sum) : kSpectrumFloorDb;
    // With a tilt of 4.5, a band at 2000 Hz gains 4.5 dB and one at 500 Hz loses as much.
    const float t = q + tilt * std::log2(std::max(f / 1000.0f, 0.001f));
    float& v = d.bins[i];
    if (t > v) {
      v += (t - v) * attack;
    } else if (std::isnan(t)) {
      // A NaN target needs its own branch, since std::max(t, ...) would return the NaN and it
      // would stay in the bin.
      v -= release;
    } else {
      v = std::max(t, v - release);
    }
  }
  // The result views d.bins, so a later call changes its contents, and one with another n may
  // invalidate it.
  return d.bins;
}

}  // namespace brovane
