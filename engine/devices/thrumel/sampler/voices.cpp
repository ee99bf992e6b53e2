// The pad strips, the drum voices' rendering and each sounding pad's chain.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/devices/sampled/player/voice_kernels.hpp"
#include "engine/devices/sampled/player/voice_read8.hpp"
#include "engine/devices/thrumel/sampler/sampler.hpp"
#include "engine/devices/thrumel/sampler/voice_controls.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/numeric.hpp"

namespace brovane::thrumel {
namespace voices_detail {

double limited(double v, const ParamSpec& row) { return std::isfinite(v) ? std::clamp(v, row.min, row.max) : row.default_value; }

// The state-variable filter of one channel: its output and new states.
struct SvfOut {
  float band, low;
};
inline SvfOut svf_step(float x, float g, float k, float& s1, float& s2) {
  const float h = 1.0f / (1.0f + g * (g + k));
  const float band = h * s1 + g * h * (x - s2);
  const float low = s2 + g * band;
  s1 = 2.0f * band - s1 + 1e-20f;
  s2 = 2.0f * low - s2 + 1e-20f;
  return {band, low};
}

float drive_curve(float y, std::uint8_t type) {
  switch (type) {
    case 1: return std::tanh(y + 0.25f) - 0.24491866f;
    case 2: return y >= 0.0f ? y / (1.0f + y) : y / (1.0f - 0.6f * y);
    case 3: return std::clamp(y, -1.0f, 1.0f);
    default: return std::tanh(y);
  }
}

void flush_pair(float& a, float& b, float limit) {
  if (std::fabs(a) < limit && std::fabs(b) < limit) a = b = 0.0f;
}

void pad_equaliser(ThrumelSampler& t, PadDsp& d, const PadStrip& s, std::span<float> l, std::span<float> r) {
  if (!s.eq_on && !d.eq_running) return;
  bool redesign = false;
  if (!d.eq_running) {
    d.eq_smoothed = s.eq;
    for (BiquadSection& b : d.eq) b.clear();
    redesign = true;
  } else {
    for (std::size_t i = 0; i < kPadEqValues; ++i) {
      const float target = s.eq[i];
      float& v = d.eq_smoothed[i];
      if (std::fabs(target - v) > 0.001f * std::max(std::fabs(target), 1.0f)) {
        v += (target - v) * 0.35f;
        redesign = true;
      } else if (v != target) {
        v = target;
        redesign = true;
      }
    }
  }
  const auto& e = d.eq_smoothed;
  if (redesign) {
    struct Band {
      BiquadKind kind;
      float hz, q, db;
    };
    const Band bands[4] = {{BiquadKind::LowShelf, e[0], 0.7f, e[1]},
                           {BiquadKind::Peak, e[2], e[4], e[3]},
                           {BiquadKind::Peak, e[5], e[7], e[6]},
                           {BiquadKind::HighShelf, e[8], 0.7f, e[9]}};
    for (std::size_t b = 0; b < 4; ++b) {
      const BiquadCoeffs c = std::fabs(bands[b].db) < 0.005f
                                 ? BiquadCoeffs{}
                                 : design_biquad(bands[b].kind, t.sample_rate, bands[b].hz, bands[b].q, bands[b].db);
      d.eq[b].c = c;
      d.eq[b + 4].c = c;
    }
  }
  run_four_bands(d.eq, l, r);
  d.eq_running = s.eq_on || std::fabs(e[1]) > 0.005f || std::fabs(e[3]) > 0.005f || std::fabs(e[6]) > 0.005f ||
                 std::fabs(e[9]) > 0.005f;
}

float peak_of(std::span<const float> l, std::span<const float> r) {
  float p = 0.0f;
  for (std::size_t i = 0; i < l.size(); ++i) p = std::max({p, std::fabs(l[i]), std::fabs(r[i])});
  return p;
}

void pad_drive(ThrumelSampler& t, PadDsp& d, const PadStrip& s, std::span<float> l, std::span<float> r) {
  if (s.drive <= 0.0005f) {
    d.drive_ready = false;
    return;
  }
  if (!d.drive_ready) {
    for (Oversampler& o : d.drive) {
      oversampler_set_rate(o, t.sample_rate, 2);
      for (BiquadSection& b : o.up) b.clear();
      for (BiquadSection& b : o.down) b.clear();
    }
    d.dc = {};
    d.drive_ready = true;
  }
  const float p = 1.0f + 7.0f * s.drive;
  const float wet = s.drive / std::sqrt(p), dry = 1.0f - s.drive;
  const float rdc = 1.0f - 16.0f * std::numbers::pi_v<float> / t.sample_rate;
  const bool blocked = s.sat_type == 1 || s.sat_type == 2;
  // In runs of 128 frames: the upsampled run, its curve in one pass (tanh in lanes), then
  // the downsampling; each filter sees the same values in the same order as frame by frame.
  // The two channels go side by side, their filter chains independent.
  constexpr std::size_t kRun = 128;
  float u[2][2 * kRun], y[2][2 * kRun];
  for (std::size_t start = 0; start < l.size(); start += kRun) {
    const std::size_t n = std::min(kRun, l.size() - start);
    float* xl = l.data() + start;
    float* xr = r.data() + start;
    const std::size_t m = 2 * n;
    oversampler_up_pair(d.drive[0], d.drive[1], xl, xr, n, 1.0f, u[0], u[1]);
    for (std::size_t c = 0; c < 2; ++c) {
      if (s.sat_type <= 1) {
        const float bias = s.sat_type == 1 ? 0.25f : 0.0f;
        for (std::size_t j = 0; j < m; ++j) y[c][j] = p * u[c][j] + bias;
        tanh_run(y[c], m, t.lane_reads);
        if (s.sat_type == 1) {
          for (std::size_t j = 0; j < m; ++j) y[c][j] -= 0.24491866f;
        }
      } else {
        for (std::size_t j = 0; j < m; ++j) y[c][j] = drive_curve(p * u[c][j], s.sat_type);
      }
    }
    // The blend into y, then the downsampling keeps each frame's second phase.
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::size_t j = 0; j < m; ++j) y[c][j] = y[c][j] * wet + u[c][j] * dry + 1e-20f;
    }
    oversampler_down_pair(d.drive[0], d.drive[1], y[0], y[1], n, 1, xl, xr);
    // The DC blocker after the biased and the asymmetric curves.
    for (std::size_t i = 0; blocked && i < n; ++i) {
      float* out[2] = {xl + i, xr + i};
      for (std::size_t c = 0; c < 2; ++c) {
        float& in_prev = d.dc[2 * c];
        float& out_prev = d.dc[2 * c + 1];
        const float v = *out[c] - in_prev + rdc * out_prev;
        in_prev = *out[c];
        out_prev = v;
        *out[c] = v;
      }
    }
  }
}

// Equaliser, compressor, transient shaper and drive on one pad's stretch; the reduction
// the compressor made, in dB.
float run_pad_chain(ThrumelSampler& t, std::uint8_t note, std::span<float> l, std::span<float> r,
                    const ProcessContext& context) {
  PadDsp& d = t.pad_dsp[note];
  const PadStrip& s = t.strips[note];
  pad_equaliser(t, d, s, l, r);
  float reduction = 0.0f;
  if (s.comp_on) {
    const float before = peak_of(l, r);
    compressor_process(d.compressor, l, r, context);
    const float after = peak_of(l, r);
    if (before > 1e-5f) {
      const float makeup = std::pow(10.0f, s.comp_makeup_db / 20.0f);
      reduction = std::max(0.0f, 20.0f * std::log10(std::max(before, 1e-9f)) -
                                     20.0f * std::log10(std::max(after / makeup, 1e-9f)));
    }
  }
  if (s.trans_attack_db != 0.0f || s.trans_sustain_db != 0.0f) transient_process(d.transient, l, r);
  pad_drive(t, d, s, l, r);
  return reduction;
}

// Both channels of a buffer at a fractional frame, the cubic weights shared: the same
// values as pcm_read_interpolated of each channel (a mono buffer gives its one twice).
inline void read_stereo(const PcmBuffer& b, double position, float& left, float& right) {
  if (b.channels < 2) {
    left = right = pcm_read_interpolated(b, 0, position);
    return;
  }
  const double biased = position + (0x1p52 - 0.5);
  const std::size_t first = std::bit_cast<std::uint64_t>(biased) - (std::bit_cast<std::uint64_t>(0x1p52) + 1);
  const std::size_t limit = std::max(b.frames, std::size_t{3}) - 3;
  const std::size_t j = first % kPcmBlock;
  if (first >= limit || j > kPcmBlock - 4) [[unlikely]] {
    left = pcm_read_interpolated(b, 0, position);
    right = pcm_read_interpolated(b, 1, position);
    return;
  }
  const simd::f32x4 w = pcm_cubic_weights(static_cast<float>(position - (biased - 0x1p52)), 0x1p-16f);
  const std::size_t block = first / kPcmBlock;
  left = pcm_lane_sum(w * pcm_load4_shifted(b.samples.data() + first)) * b.gains[block];
  right = pcm_lane_sum(w * pcm_load4_shifted(b.samples.data() + b.frames + first)) * b.gains[b.blocks + block];
}

// One microphone buffer of one layer read at the voice's times and added, weighted, to
// the stretch's sums.
struct MicRun {
  const PcmBuffer* buffer;
  const double* when;  // the position, negated in reverse
  double flip;         // the hit's duration in reverse, else 0
  double back;         // 1 in reverse, else 0
  float gain_l, gain_r, weight;
};

void add_mic_run(const MicRun& r, float* sum_l, float* sum_r, std::size_t first, std::size_t last) {
  const PcmBuffer& b = *r.buffer;
  const double rate = b.sample_rate;
  for (std::size_t i = first; i < last; ++i) {
    float left, right;
    read_stereo(b, rate * (r.flip + r.when[i]) - r.back, left, right);
    sum_l[i] += left * r.gain_l * r.weight;
    sum_r[i] += right * r.gain_r * r.weight;
  }
}

// An unfiltered stretch into the pad's scratch, each frame's (x * amplitude) * pan; the
// pan gains per frame, or (gl null) held at held_l and held_r.
struct PanRun {
  const float *x, *y, *amp, *gl, *gr;
  float *out_l, *out_r;
  float held_l, held_r;
};

void add_panned(const PanRun& p, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) {
    p.out_l[i] += p.x[i] * p.amp[i] * (p.gl ? p.gl[i] : p.held_l);
    p.out_r[i] += p.y[i] * p.amp[i] * (p.gl ? p.gr[i] : p.held_r);
  }
}

// The same through the shared eight-frame reads, in pieces: the positions in the
// buffer's frames four at a time (each lane the scalar sum and product), both channels
// read at once, then the weighted sums eight frames at a time. With `fresh` the sums are
// set (0 + the weighted read, as added to cleared sums); with `pan` (a voice's one run,
// unfiltered) 0 + the weighted read is panned into the pad's scratch at once, the sums
// left untouched.
[[gnu::always_inline]] inline void add_mic_run_lanes_body(const MicRun& r, float* sum_l, float* sum_r,
                                                          std::size_t first, std::size_t last, bool fresh,
                                                          const PanRun* pan) {
  using f64x4 = double __attribute__((vector_size(32)));
  using simd::f32x8;
  using simd::load8;
  using simd::store8;
  const double rate = r.buffer->sample_rate;
  const f64x4 rate4 = {rate, rate, rate, rate}, flip4 = {r.flip, r.flip, r.flip, r.flip},
              back4 = {r.back, r.back, r.back, r.back};
  const f32x8 gl = simd::splat8(r.gain_l), gr = simd::splat8(r.gain_r), wt = simd::splat8(r.weight);
  const f32x8 zero = simd::splat8(0.0f);
  constexpr std::size_t kPiece = 128;
  double pos[kPiece];
  float read_l[kPiece], read_r[kPiece];
  for (std::size_t start = first; start < last; start += kPiece) {
    const std::size_t m = std::min(kPiece, last - start);
    const double* when = r.when + start;
    std::size_t i = 0;
    for (; i + 4 <= m; i += 4) {
      f64x4 w;
      std::memcpy(&w, when + i, sizeof w);
      const f64x4 p = rate4 * (flip4 + w) - back4;
      std::memcpy(pos + i, &p, sizeof p);
    }
    for (; i < m; ++i) pos[i] = rate * (r.flip + when[i]) - r.back;
    // Forward, the positions rise with the read times (the rate is positive).
    (r.back == 0.0 ? sampled::voice_read_rising_run : sampled::voice_read_run)(*r.buffer, pos, m, read_l, read_r);
    if (pan) {
      const float* amp = pan->amp + start;
      float* out_l = pan->out_l + start;
      float* out_r = pan->out_r + start;
      const f32x8 held_l = simd::splat8(pan->held_l), held_r = simd::splat8(pan->held_r);
      for (i = 0; i + 8 <= m; i += 8) {
        const f32x8 a = load8(amp + i);
        const f32x8 x = zero + load8(read_l + i) * gl * wt, y = zero + load8(read_r + i) * gr * wt;
        const f32x8 pl = pan->gl ? load8(pan->gl + start + i) : held_l;
        const f32x8 pr = pan->gl ? load8(pan->gr + start + i) : held_r;
        store8(out_l + i, load8(out_l + i) + x * a * pl);
        store8(out_r + i, load8(out_r + i) + y * a * pr);
      }
      for (; i < m; ++i) {
        const float x = 0.0f + read_l[i] * r.gain_l * r.weight, y = 0.0f + read_r[i] * r.gain_r * r.weight;
        out_l[i] += x * amp[i] * (pan->gl ? pan->gl[start + i] : pan->held_l);
        out_r[i] += y * amp[i] * (pan->gl ? pan->gr[start + i] : pan->held_r);
      }
      continue;
    }
    float* out_l = sum_l + start;
    float* out_r = sum_r + start;
    for (i = 0; i + 8 <= m; i += 8) {
      const f32x8 was_l = fresh ? zero : load8(out_l + i), was_r = fresh ? zero : load8(out_r + i);
      store8(out_l + i, was_l + load8(read_l + i) * gl * wt);
      store8(out_r + i, was_r + load8(read_r + i) * gr * wt);
    }
    for (; i < m; ++i) {
      out_l[i] = (fresh ? 0.0f : out_l[i]) + read_l[i] * r.gain_l * r.weight;
      out_r[i] = (fresh ? 0.0f : out_r[i]) + read_r[i] * r.gain_r * r.weight;
    }
  }
}

void add_mic_run_lanes(const MicRun& r, float* sum_l, float* sum_r, std::size_t first, std::size_t last, bool fresh,
                       const PanRun* pan);
BROVANE_AVX2_DISPATCH(void, add_mic_run_lanes,
                      (const MicRun& r, float* sum_l, float* sum_r, std::size_t first, std::size_t last, bool fresh,
                       const PanRun* pan),
                      (r, sum_l, sum_r, first, last, fresh, pan))

#if !defined(__clang__)
// How add_mic_run_near leaves its reads: weighted into the sums, or panned into the pad's
// scratch with pan gains per frame or held.
enum class NearOut { Sums, Pan, HeldPan };

// add_mic_run_lanes for a forward run (back 0), from `first` while each octet's reads lie
// close together: the positions worked out and both channels read in registers
// (sampled::voice_read_near8), then weighted into the sums or panned, each frame with
// add_mic_run_lanes' operations but those that cannot change a bit: x - 0 is x (the
// position's "- back"), x times a gain of exactly 1 is x (kUnit: both microphone gains,
// the weight and any held pan gains are 1), and 0 + x differs from x only at x = -0, whose
// product added to the pad's scratch leaves it as +0 would (the scratch starts at +0, and
// adding to it never makes -0).
template <NearOut kOut, bool kUnit>
BROVANE_TARGET_AVX2 std::size_t add_mic_run_near(const MicRun& r, float* sum_l, float* sum_r, std::size_t first,
                                                 std::size_t last, bool fresh, const PanRun* pan) {
  using f64x4 = double __attribute__((vector_size(32)));
  using simd::f32x8;
  using simd::load8;
  using simd::store8;
  const PcmBuffer& b = *r.buffer;
  if (b.frames < 20 || b.frames >= (std::size_t{1} << 31)) return first;
  const sampled::VoiceNearBuffer nb = sampled::voice_near_buffer(b);
  const double rate = b.sample_rate;
  const f64x4 rate4 = {rate, rate, rate, rate}, flip4 = {r.flip, r.flip, r.flip, r.flip};
  const f32x8 gl = simd::splat8(r.gain_l), gr = simd::splat8(r.gain_r), wt = simd::splat8(r.weight);
  const f32x8 zero = simd::splat8(0.0f);
  const double* when = r.when;
  // The pan's arrays in locals: the stores below cannot alias them.
  const float* amp = kOut == NearOut::Sums ? nullptr : pan->amp;
  const float* pan_l = kOut == NearOut::Pan ? pan->gl : nullptr;
  const float* pan_r = kOut == NearOut::Pan ? pan->gr : nullptr;
  float* out_l = kOut == NearOut::Sums ? sum_l : pan->out_l;
  float* out_r = kOut == NearOut::Sums ? sum_r : pan->out_r;
  const f32x8 held_l = simd::splat8(kOut == NearOut::HeldPan ? pan->held_l : 0.0f);
  const f32x8 held_r = simd::splat8(kOut == NearOut::HeldPan ? pan->held_r : 0.0f);
  f64x4 p0, p1;
  auto positions = [&](std::size_t at) __attribute__((always_inline)) {
    f64x4 w0, w1;
    std::memcpy(&w0, when + at, sizeof w0);
    std::memcpy(&w1, when + at + 4, sizeof w1);
    p0 = rate4 * (flip4 + w0);
    p1 = rate4 * (flip4 + w1);
  };
  auto mix = [&](std::size_t at, f32x8 x, f32x8 y) __attribute__((always_inline)) {
    if constexpr (!kUnit) {
      x = x * gl * wt;
      y = y * gr * wt;
    }
    if constexpr (kOut == NearOut::Sums) {
      store8(out_l + at, (fresh ? zero : load8(out_l + at)) + x);
      store8(out_r + at, (fresh ? zero : load8(out_r + at)) + y);
    } else {
      const f32x8 a = load8(amp + at);
      x = x * a;
      y = y * a;
      if constexpr (kOut == NearOut::Pan) {
        x = x * load8(pan_l + at);
        y = y * load8(pan_r + at);
      } else if constexpr (!kUnit) {
        x = x * held_l;
        y = y * held_r;
      }
      store8(out_l + at, load8(out_l + at) + x);
      store8(out_r + at, load8(out_r + at) + y);
    }
  };
  // Common octets are worked out one ahead: the next one's weights are under way while
  // this one's samples are read. Any other octet is read by voice_read_near8, and the run
  // stops at the first that is not near.
  std::size_t i = first;
  f32x8 x, y;
  // Reads a frame apart come from a step near 1; at other steps every octet is read alone.
  if (last - first < 16 || !(std::fabs(rate * (when[first + 1] - when[first]) - 1.0) < 0.01)) {
    for (; i + 8 <= last; i += 8) {
      positions(i);
      if (!sampled::voice_read_near8(nb, p0, p1, x, y)) break;
      mix(i, x, y);
    }
    return i;
  }
  // The two octets in hand take turns in `octets` (no copies between them).
  sampled::VoiceStepOctet octets[2];
  std::size_t now = 0;
  bool ready = false;  // octets[now] holds octet i
  if (i + 8 <= last) {
    positions(i);
    ready = sampled::voice_step_octet8(nb, p0, p1, octets[now]);
  }
  while (i + 8 <= last) {
    if (ready) {
      bool next_ready = false;
      if (i + 16 <= last) {
        positions(i + 8);
        next_ready = sampled::voice_step_octet8(nb, p0, p1, octets[now ^ 1]);
      }
      sampled::voice_read_step_octet8(nb, octets[now], x, y);
      mix(i, x, y);
      now ^= next_ready ? 1 : 0;
      ready = next_ready;
    } else {
      positions(i);
      if (!sampled::voice_read_near8(nb, p0, p1, x, y)) break;
      mix(i, x, y);
      if (i + 16 <= last) {
        positions(i + 8);
        ready = sampled::voice_step_octet8(nb, p0, p1, octets[now]);
      }
    }
    i += 8;
  }
  return i;
}
#endif

// add_mic_run_lanes, its forward octets read in registers on the AVX2 path.
void add_mic_run_vector(const MicRun& r, float* sum_l, float* sum_r, std::size_t first, std::size_t last, bool fresh,
                        const PanRun* pan) {
  std::size_t done = first;
#if !defined(__clang__)
  if (r.back == 0.0 && simd_path() >= SimdPath::Avx2) {
    const bool unit = r.gain_l == 1.0f && r.gain_r == 1.0f && r.weight == 1.0f;
    if (!pan) {
      done = unit ? add_mic_run_near<NearOut::Sums, true>(r, sum_l, sum_r, first, last, fresh, pan)
                  : add_mic_run_near<NearOut::Sums, false>(r, sum_l, sum_r, first, last, fresh, pan);
    } else if (pan->gl) {
      done = unit ? add_mic_run_near<NearOut::Pan, true>(r, sum_l, sum_r, first, last, fresh, pan)
                  : add_mic_run_near<NearOut::Pan, false>(r, sum_l, sum_r, first, last, fresh, pan);
    } else {
      done = unit && pan->held_l == 1.0f && pan->held_r == 1.0f
                 ? add_mic_run_near<NearOut::HeldPan, true>(r, sum_l, sum_r, first, last, fresh, pan)
                 : add_mic_run_near<NearOut::HeldPan, false>(r, sum_l, sum_r, first, last, fresh, pan);
    }
  }
#endif
  if (done < last) add_mic_run_lanes(r, sum_l, sum_r, done, last, fresh, pan);
}

// The same eight frames at a time.
[[gnu::always_inline]] inline void add_panned_lanes_body(const PanRun& p, std::size_t first, std::size_t last) {
  using simd::load8;
  std::size_t i = first;
  if (!p.gl) {
    const simd::f32x8 gl = simd::splat8(p.held_l), gr = simd::splat8(p.held_r);
    for (; i + 8 <= last; i += 8) {
      const simd::f32x8 a = load8(p.amp + i);
      simd::store8(p.out_l + i, load8(p.out_l + i) + load8(p.x + i) * a * gl);
      simd::store8(p.out_r + i, load8(p.out_r + i) + load8(p.y + i) * a * gr);
    }
  }
  for (; i + 8 <= last; i += 8) {
    const simd::f32x8 a = load8(p.amp + i);
    simd::store8(p.out_l + i, load8(p.out_l + i) + load8(p.x + i) * a * load8(p.gl + i));
    simd::store8(p.out_r + i, load8(p.out_r + i) + load8(p.y + i) * a * load8(p.gr + i));
  }
  add_panned(p, i, last);
}

void add_panned_lanes(const PanRun& p, std::size_t first, std::size_t last);
BROVANE_AVX2_DISPATCH(void, add_panned_lanes, (const PanRun& p, std::size_t first, std::size_t last), (p, first, last))

// False, the voice stopped, when its kit, pad, layers or hits are gone.
bool voice_reads(const ThrumelSampler& t, DrumVoice& v, VoiceReads& r) {
  const LoadedKit* kit = v.previous_kit ? t.previous.get() : t.playing.get();
  if (!kit || v.pad >= kit->pads.size()) {
    v.active = false;
    return false;
  }
  const LoadedPad& pad = kit->pads[v.pad];
  r.layers = std::min<std::size_t>(v.layers_in_play, 2);
  for (std::size_t i = 0; i < r.layers; ++i) {
    const std::uint16_t li = i == 0 ? v.layer1 : v.layer2, hi = i == 0 ? v.hit1 : v.hit2;
    if (li >= pad.layers.size() || hi >= pad.layers[li].hits.size()) {
      v.active = false;
      return false;
    }
    const LoadedHit& h = pad.layers[li].hits[hi];
    r.hit[i] = &h;
    r.weight[i] = (i == 0 ? v.weight1 : v.weight2) * h.gain;
  }
  r.mics = std::min(kit->mic_ids.size(), kMaxKitMics);
  return true;
}

void flush_voice_filters(DrumVoice& v) {
  for (std::size_t ch = 0; ch < 4; ch += 2) {
    flush_pair(v.lowpass_state[ch], v.lowpass_state[ch + 1], 1e-18f);
    flush_pair(v.highpass_state[ch], v.highpass_state[ch + 1], 1e-18f);
  }
}

// One voice's frames [first, last) into the pad's scratch from its control values: the
// microphones' sum of each layer, filtered, times the amplitude and pan gains.
void voice_output(ThrumelSampler& t, DrumVoice& v, const VoiceRates& q, const VoiceReads& reads,
                  const VoiceControls& given, bool held_pans, std::size_t first, std::size_t last, float* out_l,
                  float* out_r) {
  VoiceControls c = given;
  if (held_pans) c.gl = c.gr = nullptr;
  const PadStrip& s = t.strips[v.note];
  float* sum_l = t.voice_l.data();
  float* sum_r = t.voice_r.data();
  // The microphone runs of each layer, in the order they add up (only the first `count`
  // are set).
  std::array<MicRun, 2 * kMaxKitMics> runs;
  std::size_t count = 0;
  for (std::size_t li = 0; li < reads.layers; ++li) {
    const LoadedHit& h = *reads.hit[li];
    const float weight = reads.weight[li];
    const double flip = q.reverse ? h.duration_s : 0.0;
    const std::size_t hit_mics = std::min(h.buffers.size(), reads.mics);
    for (std::size_t m = 0; m < hit_mics; ++m) {
      const PcmBuffer* b = h.buffers[m].get();
      const auto& g = t.kit_mic_gains[m];
      if (!b || (g[0] == 0.0f && g[1] == 0.0f)) continue;
      runs[count++] = MicRun{b, c.when, flip, q.reverse ? 1.0 : 0.0, g[0], g[1], weight};
    }
  }
  const bool filtered = s.lowpass_hz < 19990.0f || v.lowpass_g < q.lp_open || s.highpass_hz > 20.5f ||
                        v.highpass_g > q.hp_open;
  const PanRun pan{sum_l, sum_r, c.amp, c.gl, c.gr, out_l, out_r, v.pan_gains[0], v.pan_gains[1]};
  if (t.lane_reads && count > 0) {
    // The sums set by the first run (no clearing), or one run panned straight out.
    const bool direct = count == 1 && !filtered;
    for (std::size_t k = 0; k < count; ++k) {
      add_mic_run_vector(runs[k], sum_l, sum_r, first, last, k == 0, direct ? &pan : nullptr);
    }
    // The filters' states are flushed after every filtered stretch and left alone in an
    // unfiltered one, so flushing them again would change nothing.
    if (direct) return;
  } else {
    std::fill(sum_l + first, sum_l + last, 0.0f);
    std::fill(sum_r + first, sum_r + last, 0.0f);
    for (std::size_t k = 0; k < count; ++k) add_mic_run(runs[k], sum_l, sum_r, first, last);
  }
  if (!filtered) {
    if (t.lane_reads) {
      add_panned_lanes(pan, first, last);
    } else {
      add_panned(pan, first, last);
    }
  }
  const float k = q.damping;
  for (std::size_t i = first; filtered && i < last; ++i) {
    float x = sum_l[i], y = sum_r[i];
    const bool lp_on = s.lowpass_hz < 19990.0f || v.lowpass_g < q.lp_open;
    const bool hp_on = s.highpass_hz > 20.5f || v.highpass_g > q.hp_open;
    if (lp_on || hp_on) {
      v.lowpass_g += (q.lp_target - v.lowpass_g) * 0.002f;
      v.highpass_g += (q.hp_target - v.highpass_g) * 0.002f;
      if (hp_on) {
        const SvfOut a = svf_step(x, v.highpass_g, k, v.highpass_state[0], v.highpass_state[1]);
        x = x - k * a.band - a.low;
        const SvfOut b = svf_step(y, v.highpass_g, k, v.highpass_state[2], v.highpass_state[3]);
        y = y - k * b.band - b.low;
      }
      if (lp_on) {
        x = svf_step(x, v.lowpass_g, k, v.lowpass_state[0], v.lowpass_state[1]).low;
        y = svf_step(y, v.lowpass_g, k, v.lowpass_state[2], v.lowpass_state[3]).low;
      }
    }
    out_l[i] += x * c.amp[i] * (c.gl ? c.gl[i] : v.pan_gains[0]);
    out_r[i] += y * c.amp[i] * (c.gl ? c.gr[i] : v.pan_gains[1]);
  }
  if (filtered) flush_voice_filters(v);
}

inline constexpr std::uint8_t kNoSlot = 0xFF;
inline constexpr std::uint8_t kSilent = 0xFE;  // stopped before its controls: its kit or hits are gone
// Slots 0..3 hold a lane group's voices, slot 4 a voice worked out alone.
inline constexpr std::size_t kAloneSlot = kControlLanes;

VoiceControls control_slot(ThrumelSampler& t, std::size_t slot) {
  const std::size_t at = slot * kThrumelChunk;
  return {t.voice_time.data() + at, t.voice_amp.data() + at, t.voice_pan_l.data() + at, t.voice_pan_r.data() + at};
}

// The control values of voice j of the plan: in lanes with the next steady voices not yet
// worked out (their frames after the lanes stop one by one), or alone.
void work_out_controls(ThrumelSampler& t, VoicePlan& p, std::size_t j, std::size_t n) {
  DrumVoice& v = *p.voice[j];
  if (!t.lane_reads || !steady_voice(v, *p.rates[j])) {
    const VoiceControls c = control_slot(t, kAloneSlot);
    const std::size_t first = std::min<std::size_t>(v.delay, n);
    v.delay -= static_cast<std::uint32_t>(first);
    p.slot[j] = kAloneSlot;
    p.held_pans[j] = false;
    p.first[j] = static_cast<std::uint32_t>(first);
    p.last[j] = static_cast<std::uint32_t>(control_frames(v, *p.rates[j], c, first, n, p.loudest[j]));
    return;
  }
  std::array<std::size_t, kControlLanes> member{};
  std::array<DrumVoice*, kControlLanes> voices{};
  std::array<const VoiceRates*, kControlLanes> rates{};
  std::array<VoiceControls, kControlLanes> c{};
  std::array<float, kControlLanes> loudest{};
  std::size_t count = 0;
  for (std::size_t m = j; m < p.count && count < kControlLanes; ++m) {
    if (p.slot[m] != kNoSlot || !steady_voice(*p.voice[m], *p.rates[m])) continue;
    member[count] = m;
    voices[count] = p.voice[m];
    rates[count] = p.rates[m];
    c[count] = control_slot(t, count);
    ++count;
  }
  bool held = false;
  const std::size_t done = control_lanes(voices.data(), rates.data(), c.data(), count, n, loudest.data(), held);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t m = member[k];
    p.slot[m] = static_cast<std::uint8_t>(k);
    p.held_pans[m] = held;
    p.first[m] = 0;
    // With every frame done in lanes there is nothing left for control_frames to change.
    const std::size_t last = done == n ? n : control_frames(*voices[k], *rates[k], c[k], done, n, loudest[k]);
    p.last[m] = static_cast<std::uint32_t>(last);
    p.loudest[m] = loudest[k];
  }
}

// A pad's stretch into the output and, with `sends`, times its send into the room.
struct PadMix {
  const float *l, *r;
  float *out_l, *out_r, *room_l, *room_r;
  float send;
};

void mix_pad(const PadMix& m, std::size_t first, std::size_t n, bool sends) {
  for (std::size_t i = first; i < n; ++i) {
    m.out_l[i] += m.l[i];
    m.out_r[i] += m.r[i];
  }
  for (std::size_t i = first; sends && i < n; ++i) {
    m.room_l[i] += m.l[i] * m.send;
    m.room_r[i] += m.r[i] * m.send;
  }
}

// The same eight frames at a time.
[[gnu::always_inline]] inline void mix_pad_lanes_body(const PadMix& m, std::size_t n, bool sends) {
  using simd::load8;
  using simd::store8;
  const simd::f32x8 send = simd::splat8(m.send);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const simd::f32x8 l = load8(m.l + i), r = load8(m.r + i);
    store8(m.out_l + i, load8(m.out_l + i) + l);
    store8(m.out_r + i, load8(m.out_r + i) + r);
    if (sends) {
      store8(m.room_l + i, load8(m.room_l + i) + l * send);
      store8(m.room_r + i, load8(m.room_r + i) + r * send);
    }
  }
  mix_pad(m, i, n, sends);
}

void mix_pad_lanes(const PadMix& m, std::size_t n, bool sends);
BROVANE_AVX2_DISPATCH(void, mix_pad_lanes, (const PadMix& m, std::size_t n, bool sends), (m, n, sends))

}  // namespace voices_detail

namespace voices_detail {

[[gnu::always_inline]] inline void tanh_lanes_body(float* v, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) simd::store8(v + i, kernels::tanh8(simd::load8(v + i)));
  for (; i < n; ++i) v[i] = kernels::tanh_scalar(v[i]);
}

void tanh_lanes(float* v, std::size_t n);
BROVANE_AVX2_DISPATCH(void, tanh_lanes, (float* v, std::size_t n), (v, n))

}  // namespace voices_detail

void tanh_run(float* v, std::size_t n, bool lanes) {
  if (lanes) return voices_detail::tanh_lanes(v, n);
  for (std::size_t i = 0; i < n; ++i) v[i] = kernels::tanh_scalar(v[i]);
}

void run_four_bands(std::array<BiquadSection, 8>& sections, std::span<float> left, std::span<float> right) {
  for (std::size_t i = 0; i < left.size(); ++i) {
    float x = left[i], y = right[i];
    for (std::size_t b = 0; b < 4; ++b) x = sections[b].process(x);
    for (std::size_t b = 4; b < 8; ++b) y = sections[b].process(y);
    left[i] = x;
    right[i] = y;
  }
  for (BiquadSection& b : sections) voices_detail::flush_pair(b.z1, b.z2, 1e-20f);
}

PadValues limit_pad_values(const PadValues& values) {
  PadValues out;
  for (std::size_t i = 0; i < kPadControlCount; ++i) out[i] = voices_detail::limited(values[i], PAD_CONTROLS[i]);
  return out;
}

MicValues limit_mic_values(const MicValues& values) {
  MicValues out;
  for (std::size_t i = 0; i < kMicControlCount; ++i) out[i] = voices_detail::limited(values[i], MIC_CONTROLS[i]);
  return out;
}

PadStrip build_pad_strip(const PadValues& given) {
  const PadValues v = limit_pad_values(given);
  PadStrip s;
  s.pitch = std::pow(2.0, (v[2] + v[3] / 100.0) / 12.0);
  s.start = v[4] / 1000.0;
  for (std::size_t i = 0; i < kPadEqValues; ++i) s.eq[i] = static_cast<float>(v[20 + i]);
  s.trans_attack_db = static_cast<float>(v[35]);
  s.trans_sustain_db = static_cast<float>(v[36]);
  s.gain = static_cast<float>(std::pow(10.0, v[0] / 20.0));
  const double a = (v[1] + 1.0) * std::numbers::pi / 4.0;
  s.pan_left = static_cast<float>(std::cos(a) * std::numbers::sqrt2);
  s.pan_right = static_cast<float>(std::sin(a) * std::numbers::sqrt2);
  s.attack = static_cast<float>(v[5] / 1000.0);
  s.hold = static_cast<float>(v[6] / 1000.0);
  s.decay = v[7] >= 9999.5 ? INFINITY : static_cast<float>(v[7] / 1000.0);
  s.release = static_cast<float>(v[8] / 1000.0);
  s.lowpass_hz = static_cast<float>(v[10]);
  s.highpass_hz = static_cast<float>(v[11]);
  s.damping = static_cast<float>(std::max(1.414 - 1.33 * v[12], 0.06));
  s.drive = static_cast<float>(v[13]);
  s.vel_sens = static_cast<float>(v[14]);
  s.choke = saturating_cast<std::int32_t>(round_half_away(v[16]));
  s.room = static_cast<float>(v[19]);
  s.comp_threshold_db = static_cast<float>(v[30]);
  s.comp_ratio = static_cast<float>(v[31]);
  s.comp_attack_ms = static_cast<float>(v[32]);
  s.comp_release_ms = static_cast<float>(v[33]);
  s.comp_makeup_db = static_cast<float>(v[34]);
  s.sat_type = static_cast<std::uint8_t>(std::clamp(round_half_away(v[37]), 0.0, 3.0));
  s.hit = static_cast<std::uint8_t>(std::clamp(round_half_away(v[38]), 0.0, 8.0));
  s.gated = v[9] > 0.5;
  s.reverse = v[15] > 0.5;
  s.mute = v[17] > 0.5;
  s.solo = v[18] > 0.5;
  s.eq_on = std::fabs(v[21]) > 0.01 || std::fabs(v[23]) > 0.01 || std::fabs(v[26]) > 0.01 || std::fabs(v[29]) > 0.01;
  s.comp_on = v[31] > 1.001;
  return s;
}

void update_mic_gains(ThrumelSampler& t) {
  for (auto& g : t.kit_mic_gains) g = {1.0f, 1.0f};
  if (!t.playing) return;
  const auto& ids = t.playing->mic_ids;
  for (std::size_t m = 0; m < std::min(ids.size(), kMaxKitMics); ++m) {
    for (std::size_t e = 0; e < t.mic_count; ++e) {
      if (t.mic_table[e].id == ids[m]) {
        t.kit_mic_gains[m] = {t.mic_table[e].left, t.mic_table[e].right};
        break;
      }
    }
  }
}

bool render_thrumel_voices(ThrumelSampler& t, std::span<float> left, std::span<float> right, std::size_t offset,
                           const ProcessContext& context) {
  using namespace voices_detail;
  const std::size_t n = left.size();
  // The sounding voices in slot order with their notes, and the notes in the order they
  // first sound.
  std::array<std::uint8_t, kThrumelVoices> sounding, sounding_note;
  std::size_t voices = 0;
  std::array<bool, 128> seen{};
  std::array<std::uint8_t, 128> notes;
  std::size_t count = 0;
  for (std::size_t i = 0; i < kThrumelVoices; ++i) {
    const DrumVoice& v = t.voices[i];
    if (!v.active) continue;
    sounding_note[voices] = v.note;
    sounding[voices++] = static_cast<std::uint8_t>(i);
    if (!seen[v.note]) {
      seen[v.note] = true;
      notes[count++] = v.note;
    }
  }
  // The voices pad by pad, each pad's in slot order, and each pad's end in that order.
  std::array<std::size_t, kThrumelVoices> pad_end;
  VoicePlan& plan = *t.voice_plan;
  plan.count = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t note = notes[k];
    if (plan.note_generation[note] != t.strips_generation) {
      plan.note_rates[note] = voice_rates(t.strips[note], t.any_solo, t.sample_rate);
      plan.note_generation[note] = t.strips_generation;
    }
    for (std::size_t i = 0; i < voices; ++i) {
      if (sounding_note[i] != note) continue;
      DrumVoice& v = t.voices[sounding[i]];
      const std::size_t j = plan.count++;
      plan.voice[j] = &v;
      plan.rates[j] = &plan.note_rates[note];
      plan.loudest[j] = 0.0f;
      plan.slot[j] = voice_reads(t, v, plan.reads[j]) ? kNoSlot : kSilent;
    }
    pad_end[k] = plan.count;
  }
  float* pl = t.pad_l.data();
  float* pr = t.pad_r.data();
  const bool room_on = t.bus[kBusRoom] > 0.0005f && !t.raw;
  std::size_t j = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t note = notes[k];
    std::fill_n(pl, n, 0.0f);
    std::fill_n(pr, n, 0.0f);
    float loudest = 0.0f;
    for (; j < pad_end[k]; ++j) {
      DrumVoice& v = *plan.voice[j];
      if (plan.slot[j] == kSilent) continue;
      if (plan.slot[j] == kNoSlot) work_out_controls(t, plan, j, n);
      voice_output(t, v, *plan.rates[j], plan.reads[j], control_slot(t, plan.slot[j]), plan.held_pans[j],
                   plan.first[j], plan.last[j], pl, pr);
      loudest = std::max(loudest, plan.loudest[j]);
    }
    float reduction = 0.0f;
    if (!t.raw) reduction = voices_detail::run_pad_chain(t, note, {pl, n}, {pr, n}, context);
    const PadStrip& s = t.strips[note];
    const bool sends = room_on && s.room > 0.0f;
    const PadMix mix{pl, pr, left.data(), right.data(), t.room_l.data() + offset, t.room_r.data() + offset, s.room};
    if (t.lane_reads) {
      mix_pad_lanes(mix, n, sends);
    } else {
      mix_pad(mix, 0, n, sends);
    }
    t.pad_reduction[note] = std::max(t.pad_reduction[note], reduction);
    t.pad_peaks[note] = std::max(t.pad_peaks[note], loudest * std::min(s.gain, 1.5f));
  }
  if (t.previous && std::none_of(t.voices.begin(), t.voices.end(),
                                 [](const DrumVoice& v) { return v.active && v.previous_kit; })) {
    retire_kit(t, t.previous);
  }
  return count > 0;
}

}  // namespace brovane::thrumel
