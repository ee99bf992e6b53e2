/*
 * Input samples pass an anti-alias filter, are summed in groups of `decimation`, lose their DC
 * offset and land in a ring. Once enough ring samples have arrived, analyse copies the newest
 * stretch into a linear frame, correlates it with itself over a range of lags and updates the
 * period, the clarity and the tracking state. That state feeds back into the lag range, the
 * window, the thresholds and the wait until the next analysis. The sample-wise and block-wise
 * entries share decimate and analyse and must stay equivalent.
 */
#include "engine/devices/voice/pitch_detector.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/devices/voice/voice_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

using kernels::dot_product;

// Stops at 255, because a wrap to 0 would make a long run look like a new one.
void saturating_increment(std::uint8_t& v) {
  if (v < 255) ++v;
}

// The states are flushed once per decimated sample: the input offset keeps them out of the
// subnormal range, and an overflow must not stay.
void settle(BiquadSection& f) {
  f.z1 = kernels::settle_state_scalar(f.z1);
  f.z2 = kernels::settle_state_scalar(f.z2);
}

// Clearing prev_period makes the next voiced analysis count as the first of its run.
void unvoiced(PitchDetector& d) {
  saturating_increment(d.unvoiced_hops);
  d.voiced_hops = 0;
  d.prev_period = 0.0f;
  if (d.tracking) {
    if (d.unvoiced_hops >= 2) {
      d.tracking = false;
      d.period = 0.0f;
    }
    // A first unvoiced analysis keeps the period.
  } else {
    d.period = 0.0f;
  }
}

struct Peak {
  float lag;
  float height;
};

void analyse(PitchDetector& d) {
  const float T = d.period;
  std::uint64_t lo_lag = d.min_lag, hi_lag = d.max_lag;
  std::uint64_t window = std::max<std::uint64_t>(48, d.max_lag);
  // While tracking, the range reaches a little past an octave either way, so a jump to half or
  // double the period stays visible. With T = 60 the lags are 27 to 132 and the window is 75, as
  // far as the configured range allows.
  if (d.tracking && T > 0.0f) {
    lo_lag = std::max(d.min_lag, saturating_cast<std::uint64_t>(0.45f * T));
    hi_lag = std::min(d.max_lag, saturating_cast<std::uint64_t>(std::ceil(2.2f * T)));
    window = std::clamp(saturating_cast<std::uint64_t>(1.25f * T), std::uint64_t{48},
                        std::max<std::uint64_t>(48, d.max_lag));
  }
  // One extra lag on each side gives the outermost wanted lags both neighbours for the peak test.
  // The cap of 260, with a window of at most 258, keeps the frame to 518 samples, within
  // kFrameLength.
  const std::uint64_t lo = std::max<std::uint64_t>(2, lo_lag > 0 ? lo_lag - 1 : 0);
  const std::uint64_t hi = std::min<std::uint64_t>(260, std::max(hi_lag + 1, lo + 3));

  const std::uint64_t n = hi + window;
  // Soon after a reset this wraps below zero. The ring length is a power of two, so the mask still
  // finds the right slots, which hold the zeros of the reset.
  const std::uint64_t first = d.write_pos - n;
  // At most two runs of the ring.
  const std::uint64_t start = first & (PitchDetector::kRingLength - 1);
  const std::uint64_t head = std::min<std::uint64_t>(n, PitchDetector::kRingLength - start);
  std::memcpy(d.frame.data(), d.ring.data() + start, head * sizeof(float));
  std::memcpy(d.frame.data() + head, d.ring.data(), (n - head) * sizeof(float));
  // x is the newest window; the segment for a lag starts that many samples earlier, at frame + hi
  // - lag.
  const float* x = d.frame.data() + hi;

  const float e0 = dot_product(x, x, window);
  const float ms = e0 / static_cast<float>(window);
  // The reference level falls 2 % per analysis. std::max would keep a NaN held in its first
  // argument, hence the test.
  d.peak_power = std::isnan(d.peak_power) ? ms : std::max(d.peak_power * 0.98f, ms);
  // The gate closes at a mean square of about -66 dB, or about 36 dB below the recent peak.
  if (ms <= 2.5e-7f || ms <= 2.5e-4f * d.peak_power) {
    d.clarity = 0.0f;
    unvoiced(d);
    return;
  }

  const std::uint64_t count = hi - lo + 1;
  kernels::correlate_lags(x, d.frame.data(), hi, lo, count, window, d.corr.data());
  // The energy of each lagged segment, slid one sample a lag; then the normalisation.
  std::array<float, PitchDetector::kCorrLength> energy;
  float el = 0.0f;
  for (std::uint64_t lag = lo; lag <= hi; ++lag) {
    const float* seg = d.frame.data() + (hi - lag);
    if (lag == lo) {
      el = dot_product(seg, seg, window);
    } else {
      // Going one lag further back takes in the sample at the front and drops the one just past
      // the end. The limit at 0 catches a slightly negative result of rounding.
      const float in = seg[0];
      const float out = seg[window];
      el = std::max(0.0f, el + in * in - out * out);
    }
    energy[lag - lo] = el;
  }
  kernels::normalise_lags(d.corr.data(), energy.data(), e0, count);
  const float* r = d.corr.data();

  // The highest local peak (on noise a peak is a coin toss: no branch on it).
  const float S = kernels::highest_peak(r, count);
  if (count < 3 || S <= 0.2f) {
    d.clarity = 0.0f;
    unvoiced(d);
    return;
  }

  bool has_key = false, has_near = false;
  Peak key{0.0f, 0.0f}, near{0.0f, 0.0f};
  float near_dev = 0.0f;
  // Only peaks of at least the lower of the two thresholds can be taken.
  const float least = d.tracking && T > 0.0f ? 0.85f * S : 0.9f * S;
  for (std::uint64_t k = 1; k + 1 < count; ++k) {
    const float a = r[k - 1], b = r[k], c = r[k + 1];
    // Strict on the left only, so a flat top of two equal values counts once. The single & joins
    // the three tests without a branch for each.
    if (!((b > a) & (b >= c) & (b >= least))) continue;
    const float curv = a - 2.0f * b + c;
    // The vertex of the parabola through the three points: for 0.6, 0.9 and 0.8, curv is -0.4,
    // delta 0.25 and the height 0.9125. A nearly straight run keeps the whole lag.
    const float delta = std::fabs(curv) > 1e-9f ? std::clamp(0.5f * (a - c) / curv, -0.5f, 0.5f)
                                                 : 0.0f;
    const Peak p{static_cast<float>(lo + k) + delta, b - 0.25f * (a - c) * delta};
    // The earliest strong peak wins, since a periodic signal also peaks at multiples of its period
    // and the highest peak may be one of those.
    if (!has_key && b >= 0.9f * S) {
      has_key = true;
      key = p;
    }
    if (d.tracking && T > 0.0f && b >= 0.85f * S) {
      const float dev = std::fabs(p.lag / T - 1.0f);
      if (dev < 0.2f && (!has_near || dev < near_dev)) {
        has_near = true;
        near = p;
        near_dev = dev;
      }
    }
  }

  float P = 0.0f, H = 0.0f;
  if (d.tracking && has_near) {
    P = near.lag;
    H = near.height;
    d.jump_hops = 0;
  } else if (!d.tracking) {
    P = key.lag;
    H = key.height;
  } else {
    H = key.height;
    // A far lag must stay within 8 % of its first sighting; a different one restarts the count.
    // Until the third sighting the old period is kept, although H already comes from the far peak.
    if (d.jump_hops > 0 && std::fabs(key.lag / d.jump_candidate - 1.0f) < 0.08f) {
      saturating_increment(d.jump_hops);
      P = d.jump_hops > 2 ? key.lag : T;
    } else {
      d.jump_candidate = key.lag;
      d.jump_hops = 1;
      P = T;
    }
  }
  d.clarity = H;
  // Hysteresis: a pitch needs 0.8 to be picked up but only 0.55 to be held. Without a usable peak,
  // P or H is 0 and the test fails.
  const bool voiced = P > 0.0f && (d.tracking ? H >= 0.55f : H >= 0.8f);
  if (!voiced) {
    unvoiced(d);
    return;
  }
  if (!d.tracking) {
    // Each analysis is compared with the one before, within 10 %. The period is already reported
    // during this count, before tracking begins.
    if (d.prev_period > 0.0f && std::fabs(P / d.prev_period - 1.0f) < 0.1f) {
      saturating_increment(d.voiced_hops);
      if (d.voiced_hops >= 3) {
        d.tracking = true;
        d.jump_hops = 0;
      }
    } else {
      d.voiced_hops = 1;
    }
  } else {
    saturating_increment(d.voiced_hops);
  }
  d.prev_period = P;
  d.unvoiced_hops = 0;
  d.period = P;
}

}  // namespace

void configure_pitch_detector(PitchDetector& d, float sample_rate, float lowest_hz,
                              float highest_hz) {
  // 48000 Hz gives 4 and a rate of 12000 Hz; 44100 Hz also rounds to 4, for 11025 Hz.
  d.decimation = std::max<std::uint64_t>(
      1, saturating_cast<std::uint64_t>(round_half_away(sample_rate / 12000.0f)));
  d.rate = sample_rate / static_cast<float>(d.decimation);
  d.anti_alias.c = design_biquad(BiquadKind::LowPass, sample_rate, 2600.0f, 0.707f, 0.0f);
  d.dc_block.c = design_biquad(BiquadKind::HighPass, d.rate, 45.0f, 0.707f, 0.0f);
  // 4 ms between analyses, 2 ms while tracking.
  auto hop = [&d](double seconds) {
    return std::max<std::uint64_t>(1, saturating_cast<std::uint64_t>(seconds * static_cast<double>(d.rate)));
  };
  d.hop_searching = hop(0.004);
  d.hop_tracking = hop(0.002);
  // The lag range is derived from d.rate, so this must follow its assignment.
  set_pitch_range(d, lowest_hz, highest_hz);
  reset_pitch_detector(d);
}

void set_pitch_range(PitchDetector& d, float lowest_hz, float highest_hz) {
  // Rounded outwards so that both end frequencies stay inside: at 12000 Hz, 90 to 720 Hz gives
  // lags 16 to 134.
  d.min_lag = std::max<std::uint64_t>(3, saturating_cast<std::uint64_t>(std::floor(d.rate / highest_hz)));
  d.max_lag = std::min<std::uint64_t>(258, saturating_cast<std::uint64_t>(std::ceil(d.rate / lowest_hz)));
}

void reset_pitch_detector(PitchDetector& d) {
  d.ring.fill(0.0f);
  d.anti_alias.clear();
  d.dc_block.clear();
  d.decim_sum = 0.0f;
  d.decim_count = 0;
  d.write_pos = 0;
  d.hop_count = 0;
  d.period = 0.0f;
  d.clarity = 0.0f;
  d.peak_power = 0.0f;
  d.prev_period = 0.0f;
  d.tracking = false;
  d.voiced_hops = 0;
  d.unvoiced_hops = 0;
  // jump_candidate may keep its old value, as it is read only while jump_hops is above 0.
  d.jump_hops = 0;
}

namespace {

// One decimated sample from the anti-alias sum (its filter already settled): the DC block
// and the ring; true when it is time for an analysis.
[[gnu::always_inline]] inline bool decimate(PitchDetector& d, float sum) {
  // The offset changes sign each time because the DC block would remove a constant one, and its
  // states would then decay towards the subnormal range in silence.
  const float v = sum / static_cast<float>(d.decimation) - d.denormal_offset;
  d.denormal_offset = -d.denormal_offset;
  const float w = d.dc_block.process(v);
  settle(d.dc_block);
  d.decim_sum = 0.0f;
  d.decim_count = 0;
  d.ring[d.write_pos & (PitchDetector::kRingLength - 1)] = w;
  ++d.write_pos;
  ++d.hop_count;
  if (d.hop_count < (d.tracking ? d.hop_tracking : d.hop_searching)) return false;
  d.hop_count = 0;
  return true;
}

}  // namespace

bool detector_decimated(PitchDetector& d) {
  settle(d.anti_alias);
  if (!decimate(d, d.decim_sum)) return false;
  analyse(d);
  return true;
}

std::size_t detect_pitch_run(PitchDetector& d, const float* x, std::size_t n, bool& analysed) {
  analysed = false;
  // The filter stays in registers: settled by a branch that is nearly never taken, which
  // keeps the settling off its recursion.
  BiquadSection f = d.anti_alias;
  float sum = d.decim_sum;
  std::uint64_t count = d.decim_count;
  for (std::size_t k = 0; k < n; ++k) {
    const float v = std::isfinite(x[k]) ? x[k] : 0.0f;
    sum += f.process(v + 1e-15f);
    if (++count < d.decimation) continue;
    f.z1 = kernels::settle_state_rare_scalar(f.z1);
    f.z2 = kernels::settle_state_rare_scalar(f.z2);
    const bool due = decimate(d, sum);
    sum = 0.0f;
    count = 0;
    if (due) {
      // decimate has already cleared the stored sum and count, so the filter is the only local
      // state to write back here.
      d.anti_alias = f;
      analyse(d);
      analysed = true;
      return k + 1;
    }
  }
  // An unfinished group is stored, so the next call continues it and block sizes do not affect the
  // result.
  d.anti_alias = f;
  d.decim_sum = sum;
  d.decim_count = count;
  return n;
}

}  // namespace brovane
