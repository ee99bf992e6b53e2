#include "engine/devices/voice/voice/voice_drive_kernels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brovane::kernels {
namespace {

using simd::f32x4;
using simd::i32x4;
// Two doubles: one SSE2 register, so compares and selects stay vector operations.
using f64x2 = double __attribute__((vector_size(16)));
using u64x2 = std::uint64_t __attribute__((vector_size(16)));
using i64x2 = std::int64_t __attribute__((vector_size(16)));

constexpr double kLn2 = 0.693147180559945309417;
// ln 2 in two parts, the first with trailing zero bits so that n ln2_hi is exact.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700;
// 1.5 x 2^52: adding it rounds to an integer kept in the low bits of the pattern.
constexpr double kRoundMagic = 6755399441055744.0;
constexpr std::uint64_t kRoundMagicBits = std::bit_cast<std::uint64_t>(kRoundMagic);
// e^-2|z| below e^-50 changes F by less than 1e-21.
constexpr double kExpFloor = -50.0;
constexpr double kSqrt2Minus1 = 0.41421356237309504880;
// 1 / k! for k = 0..10: e^r on |r| <= ln 2 / 2 within 3e-13.
constexpr double kExpTaylor[11] = {1.0,
                                   1.0,
                                   1.0 / 2.0,
                                   1.0 / 6.0,
                                   1.0 / 24.0,
                                   1.0 / 120.0,
                                   1.0 / 720.0,
                                   1.0 / 5040.0,
                                   1.0 / 40320.0,
                                   1.0 / 362880.0,
                                   1.0 / 3628800.0};
// atanh(s) / s = sum s^2k / (2k + 1), k = 0..6: 2 atanh s within 5e-13 for |s| <= 0.172.
constexpr double kAtanhSeries[7] = {1.0,       1.0 / 3.0,  1.0 / 5.0, 1.0 / 7.0,
                                    1.0 / 9.0, 1.0 / 11.0, 1.0 / 13.0};
constexpr double kSwitch = 1e-4;  // |x - xp| below it: tanh of the midpoint
constexpr float kLog2TenOver20 = 0.166096404744368117f;
constexpr std::size_t kVoiceDriveKernelsRun = 64;

inline f64x2 splat_d(double x) { return f64x2{x, x}; }
inline u64x2 splat_u(std::uint64_t x) { return u64x2{x, x}; }

// A constant as a double or in every lane.
template <class T>
T konst(double c);
template <>
inline double konst<double>(double c) {
  return c;
}
template <>
inline f64x2 konst<f64x2>(double c) {
  return splat_d(c);
}

// The two series by Estrin's scheme (short dependency chains), the same operations for one
// double or two lanes: e^r, and atanh(s) / s from s^2.
template <class T>
inline T exp_series(T r) {
  const double* c = kExpTaylor;
  const T r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
  const T p0 = konst<T>(c[0]) + konst<T>(c[1]) * r, p2 = konst<T>(c[2]) + konst<T>(c[3]) * r;
  const T p4 = konst<T>(c[4]) + konst<T>(c[5]) * r, p6 = konst<T>(c[6]) + konst<T>(c[7]) * r;
  const T p8 = konst<T>(c[8]) + konst<T>(c[9]) * r;
  const T q0 = p0 + p2 * r2, q4 = p4 + p6 * r2, q8 = p8 + konst<T>(c[10]) * r2;
  return (q0 + q4 * r4) + q8 * r8;
}
template <class T>
inline T atanh_series(T s2) {
  const double* c = kAtanhSeries;
  const T t2 = s2 * s2, t4 = t2 * t2;
  const T p0 = konst<T>(c[0]) + konst<T>(c[1]) * s2, p2 = konst<T>(c[2]) + konst<T>(c[3]) * s2;
  const T p4 = konst<T>(c[4]) + konst<T>(c[5]) * s2;
  return (p0 + p2 * t2) + (p4 + konst<T>(c[6]) * t2) * t4;
}

// a > b ? a : b lane by lane (a NaN in either gives b), one instruction on SSE2.
#if defined(__SSE2__)
inline f64x2 vmax_d(f64x2 a, f64x2 b) { return _mm_max_pd(a, b); }
#else
inline f64x2 vmax_d(f64x2 a, f64x2 b) { return a > b ? a : b; }
#endif

// F(z) two lanes at a time; the same operations as tanh_integral_scalar.
inline f64x2 tanh_integral2(f64x2 z) {
  const f64x2 a = (f64x2)((u64x2)z & splat_u(0x7fffffffffffffffull));
  const f64x2 t = vmax_d(splat_d(-2.0) * a, splat_d(kExpFloor));
  const f64x2 k = t * splat_d(kInvLn2) + splat_d(kRoundMagic);
  const f64x2 n = k - splat_d(kRoundMagic);
  const f64x2 r = (t - n * splat_d(kLn2Hi)) - n * splat_d(kLn2Lo);
  const f64x2 p = exp_series(r);
  const u64x2 scale = (((u64x2)k - splat_u(kRoundMagicBits)) + splat_u(1023)) << 52;
  const f64x2 u = p * (f64x2)scale;
  // log1p(u) - ln 2: of (1 + u) / 2 above sqrt 2 - 1, else of 1 + u, as 2 atanh s.
  const u64x2 high = (u64x2)(u > splat_d(kSqrt2Minus1));
  const f64x2 one = (f64x2)(high & (u64x2)splat_d(1.0));
  const f64x2 s = (u - one) / ((u + splat_d(2.0)) + one);
  const f64x2 s2 = s * s;
  const f64x2 q = atanh_series(s2);
  const f64x2 l = (s + s) * q;
  const f64x2 base = (f64x2)(~high & (u64x2)splat_d(-kLn2));
  return a + (l + base);
}

// The low and high pairs of four floats as doubles, and four doubles back as floats.
inline f64x2 widen_low(f32x4 v) { return f64x2{v[0], v[1]}; }
inline f64x2 widen_high(f32x4 v) { return f64x2{v[2], v[3]}; }
inline f32x4 narrow(f64x2 lo, f64x2 hi) {
  return f32x4{static_cast<float>(lo[0]), static_cast<float>(lo[1]), static_cast<float>(hi[0]),
               static_cast<float>(hi[1])};
}
inline f64x2 load_d2(const double* p) {
  f64x2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline f64x2 vabs_d(f64x2 v) { return (f64x2)((u64x2)v & splat_u(0x7fffffffffffffffull)); }

// One frame of drive_block_scalar.
inline float drive_frame(float w, float g, float k, float u, float& prev) {
  if (!(g > 0.0f)) {
    prev = 0.0f;
    return w;
  }
  const float x = g * w;
  const double dx = static_cast<double>(x) - static_cast<double>(prev);
  float y;
  if (std::fabs(dx) < kSwitch) {
    y = tanh_scalar((prev + x) * 0.5f);
  } else {
    y = static_cast<float>((tanh_integral_scalar(x) - tanh_integral_scalar(prev)) / dx);
  }
  prev = x;
  return w + (k * y - w) * u;
}

}  // namespace

double tanh_integral_scalar(double z) {
  const double a = std::bit_cast<double>(std::bit_cast<std::uint64_t>(z) & 0x7fffffffffffffffull);
  const double t2 = -2.0 * a;
  const double t = t2 > kExpFloor ? t2 : kExpFloor;
  const double k = t * kInvLn2 + kRoundMagic;
  const double n = k - kRoundMagic;
  const double r = (t - n * kLn2Hi) - n * kLn2Lo;
  const double p = exp_series(r);
  const std::uint64_t scale = ((std::bit_cast<std::uint64_t>(k) - kRoundMagicBits) + 1023) << 52;
  const double u = p * std::bit_cast<double>(scale);
  const bool high = u > kSqrt2Minus1;
  const double one = high ? 1.0 : 0.0;
  const double s = (u - one) / ((u + 2.0) + one);
  const double s2 = s * s;
  const double q = atanh_series(s2);
  const double l = (s + s) * q;
  const double base = high ? 0.0 : -kLn2;
  return a + (l + base);
}

void drive_coefficients(const float* drive_db, float* gain, float* makeup, float* blend,
                        std::size_t n) {
  using namespace simd;
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 d = load_at(drive_db, i, n);
    const i32x4 active = d > splat(kDriveFloorDb);
    const f32x4 g = exp2_4(d * splat(kLog2TenOver20));
    const f32x4 k = splat(0.25f) / tanh4(splat(0.25f) * g);
    const f32x4 u = vmin(d / splat(6.0f), splat(1.0f));
    store_at(gain, i, n, active ? g : splat(0.0f));
    store_at(makeup, i, n, active ? k : splat(1.0f));
    store_at(blend, i, n, active ? u : splat(0.0f));
  }
}

void drive_coefficients_scalar(const float* drive_db, float* gain, float* makeup,
                               float* blend, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float d = drive_db[i];
    const bool active = d > kDriveFloorDb;
    const float g = exp2_scalar(d * kLog2TenOver20);
    const float k = 0.25f / tanh_scalar(0.25f * g);
    const float u = simd::smin(d / 6.0f, 1.0f);
    gain[i] = active ? g : 0.0f;
    makeup[i] = active ? k : 1.0f;
    blend[i] = active ? u : 0.0f;
  }
}

void drive_block(const float* wet, const float* gain, const float* makeup, const float* blend,
                 float* out, std::size_t n, float& prev) {
  using namespace simd;
  for (std::size_t start = 0; start < n; start += kVoiceDriveKernelsRun) {
    const std::size_t c = std::min(kVoiceDriveKernelsRun, n - start);
    const float* w = wet + start;
    const float* g = gain + start;
    // xs[j] is the pre-gained input of frame j - 1 (xs[0] the one before the run), fs[j]
    // its F; past the run both hold zeros, read only by lanes that are not stored.
    float xs[kVoiceDriveKernelsRun + 8];
    double fs[kVoiceDriveKernelsRun + 8];
    xs[0] = prev;
    for (std::size_t i = 0; i < c; i += 4) {
      const f32x4 g4 = load_at(g, i, c);
      store_at(xs + 1, i, c, g4 > splat(0.0f) ? g4 * load_at(w, i, c) : splat(0.0f));
    }
    std::fill(xs + c + 1, xs + kVoiceDriveKernelsRun + 8, 0.0f);
    const std::size_t last = (c - 1) & ~std::size_t{3};
    for (std::size_t j = 0; j <= last + 4; j += 4) {
      const f32x4 x = load4(xs + j);
      const f64x2 lo = tanh_integral2(widen_low(x)), hi = tanh_integral2(widen_high(x));
      std::memcpy(fs + j, &lo, sizeof lo);
      std::memcpy(fs + j + 2, &hi, sizeof hi);
    }
    for (std::size_t i = 0; i < c; i += 4) {
      const f32x4 x = load4(xs + i + 1), xp = load4(xs + i);
      const f64x2 dx_lo = widen_low(x) - widen_low(xp), dx_hi = widen_high(x) - widen_high(xp);
      const f64x2 q_lo = (load_d2(fs + i + 1) - load_d2(fs + i)) / dx_lo;
      const f64x2 q_hi = (load_d2(fs + i + 3) - load_d2(fs + i + 2)) / dx_hi;
      const i64x2 small_lo = vabs_d(dx_lo) < splat_d(kSwitch), small_hi = vabs_d(dx_hi) < splat_d(kSwitch);
      f32x4 y = narrow(q_lo, q_hi);
      if ((small_lo[0] | small_lo[1] | small_hi[0] | small_hi[1]) != 0) {
        const i32x4 small = {static_cast<std::int32_t>(small_lo[0]), static_cast<std::int32_t>(small_lo[1]),
                             static_cast<std::int32_t>(small_hi[0]), static_cast<std::int32_t>(small_hi[1])};
        y = small ? tanh4((xp + x) * splat(0.5f)) : y;
      }
      const f32x4 w4 = load_at(w, i, c);
      const f32x4 shaped = w4 + (load_at(makeup + start, i, c) * y - w4) * load_at(blend + start, i, c);
      store_at(out + start, i, c, load_at(g, i, c) > splat(0.0f) ? shaped : w4);
    }
    prev = xs[c];
  }
}

void drive_block_scalar(const float* wet, const float* gain, const float* makeup,
                        const float* blend, float* out, std::size_t n, float& prev) {
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = drive_frame(wet[i], gain[i], makeup[i], blend[i], prev);
  }
}

}  // namespace brovane::kernels
