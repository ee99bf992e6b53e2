#include "engine/devices/thrumel/sampler/voice_mic_reads.hpp"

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
// position's "- back"); 0 + w (the flip, 0 forward) differs from w only at w = -0, and a
// position's zero sign is lost in the biased frame and fraction it gives; x times a gain
// of exactly 1 is x (kUnit: both microphone gains, the weight and any held pan gains are
// 1), and 0 + x differs from x only at x = -0, whose product added to the pad's scratch
// leaves it as +0 would (the scratch starts at +0, and adding to it never makes -0).
template <NearOut kOut, bool kUnit>
BROVANE_TARGET_AVX2 std::size_t add_mic_run_near(const MicRun& r, float* sum_l, float* sum_r, std::size_t first,
                                                 std::size_t last, bool fresh, const PanRun* pan) {
  using f64x4 = double __attribute__((vector_size(32)));
  using simd::f32x8;
  using simd::load8;
  using simd::store8;
  const PcmBuffer& b = *r.buffer;
  if (b.frames < 20 || b.frames >= (std::size_t{1} << 31) || r.flip != 0.0) return first;
  const sampled::VoiceNearBuffer nb = sampled::voice_near_buffer(b);
  const double rate = b.sample_rate;
  const f64x4 rate4 = {rate, rate, rate, rate};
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
    p0 = rate4 * w0;
    p1 = rate4 * w1;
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
  // Reads a frame apart come from a step near 1: then each piece's samples are converted
  // once into a window, and each octet is tried as one whose reads all run a frame apart
  // inside it first. Either way the run stops at the first octet that is not near.
  std::size_t i = first;
  f32x8 x, y;
  if (last - first >= 8 && std::fabs(rate * (when[first + 1] - when[first]) - 1.0) < 0.01) {
    constexpr std::size_t kPiece = 256, kWindow = kPiece + 24;
    alignas(32) float window[2][kWindow];
    while (i + 8 <= last) {
      const std::size_t end = std::min(last, i + kPiece);
      positions(i);
      sampled::VoiceWindow win{window[0], nb.stereo ? window[1] : window[0], 0, 0};
      win.from = std::bit_cast<std::uint64_t>(p0[0] + (0x1p52 - 0.5)) - (std::bit_cast<std::uint64_t>(0x1p52) + 1);
      if (win.from < b.frames) {
        win.count = std::min({kWindow, end - i + 24, b.frames - win.from});
        sampled::voice_window8(nb.s0 + win.from, win.count, window[0]);
        if (nb.stereo) sampled::voice_window8(nb.s1 + win.from, win.count, window[1]);
      }
      for (; i + 8 <= end; i += 8) {
        positions(i);
        if (!sampled::voice_read_window8(nb, win, p0, p1, x, y) && !sampled::voice_read_near8(nb, p0, p1, x, y)) {
          return i;
        }
        mix(i, x, y);
      }
    }
    return i;
  }
  for (; i + 8 <= last; i += 8) {
    positions(i);
    if (!sampled::voice_read_near8(nb, p0, p1, x, y)) break;
    mix(i, x, y);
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

BROVANE_AVX2_DISPATCH(void, add_panned_lanes, (const PanRun& p, std::size_t first, std::size_t last), (p, first, last))

}  // namespace voices_detail
}  // namespace brovane::thrumel
