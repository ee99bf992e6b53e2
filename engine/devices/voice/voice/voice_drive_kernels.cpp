#include "engine/devices/voice/voice/voice_drive_kernels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

// Without AVX, GCC notes that 32-byte vectors passed by value change the calling
// convention; every function taking them is inline within this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace brovane::kernels {
namespace {

using simd::f32x4;
using simd::i32x4;
using f64x4 = double __attribute__((vector_size(32)));
using u64x4 = std::uint64_t __attribute__((vector_size(32)));
using i64x4 = std::int64_t __attribute__((vector_size(32)));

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
// 1 / k! for k = 0..11: e^r on |r| <= ln 2 / 2 within 1e-14.
constexpr double kExpTaylor[12] = {1.0,
                                   1.0,
                                   1.0 / 2.0,
                                   1.0 / 6.0,
                                   1.0 / 24.0,
                                   1.0 / 120.0,
                                   1.0 / 720.0,
                                   1.0 / 5040.0,
                                   1.0 / 40320.0,
                                   1.0 / 362880.0,
                                   1.0 / 3628800.0,
                                   1.0 / 39916800.0};
// atanh(s) / s = sum s^2k / (2k + 1), k = 0..7, for |s| <= 0.172.
constexpr double kAtanhSeries[8] = {1.0,        1.0 / 3.0,  1.0 / 5.0,  1.0 / 7.0,
                                    1.0 / 9.0,  1.0 / 11.0, 1.0 / 13.0, 1.0 / 15.0};
constexpr double kSwitch = 1e-4;  // |x - xp| below it: tanh of the midpoint
constexpr float kLog2TenOver20 = 0.166096404744368117f;
constexpr std::size_t kRun = 64;

inline f64x4 splat_d(double x) { return f64x4{x, x, x, x}; }
inline u64x4 splat_u(std::uint64_t x) { return u64x4{x, x, x, x}; }

// F(z) four lanes at a time; the same operations as tanh_integral_scalar.
inline f64x4 tanh_integral4(f64x4 z) {
  const f64x4 a = (f64x4)((u64x4)z & splat_u(0x7fffffffffffffffull));
  f64x4 t = splat_d(-2.0) * a;
  t = t < splat_d(kExpFloor) ? splat_d(kExpFloor) : t;
  const f64x4 k = t * splat_d(kInvLn2) + splat_d(kRoundMagic);
  const f64x4 n = k - splat_d(kRoundMagic);
  const f64x4 r = (t - n * splat_d(kLn2Hi)) - n * splat_d(kLn2Lo);
  f64x4 p = splat_d(kExpTaylor[11]);
  for (int j = 10; j >= 0; --j) p = p * r + splat_d(kExpTaylor[j]);
  const u64x4 scale = (((u64x4)k - splat_u(kRoundMagicBits)) + splat_u(1023)) << 52;
  const f64x4 u = p * (f64x4)scale;
  // log1p(u) - ln 2: of (1 + u) / 2 above sqrt 2 - 1, else of 1 + u, as 2 atanh s.
  const i64x4 high = u > splat_d(kSqrt2Minus1);
  const f64x4 num = high ? u - splat_d(1.0) : u;
  const f64x4 den = high ? u + splat_d(3.0) : u + splat_d(2.0);
  const f64x4 s = num / den;
  const f64x4 s2 = s * s;
  f64x4 q = splat_d(kAtanhSeries[7]);
  for (int j = 6; j >= 0; --j) q = q * s2 + splat_d(kAtanhSeries[j]);
  const f64x4 l = (s + s) * q;
  const f64x4 base = high ? splat_d(0.0) : splat_d(-kLn2);
  return a + (l + base);
}

inline f64x4 widen(f32x4 v) { return __builtin_convertvector(v, f64x4); }
inline f64x4 load_d4(const double* p) {
  f64x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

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
  double t = -2.0 * a;
  t = t < kExpFloor ? kExpFloor : t;
  const double k = t * kInvLn2 + kRoundMagic;
  const double n = k - kRoundMagic;
  const double r = (t - n * kLn2Hi) - n * kLn2Lo;
  double p = kExpTaylor[11];
  for (int j = 10; j >= 0; --j) p = p * r + kExpTaylor[j];
  const std::uint64_t scale = ((std::bit_cast<std::uint64_t>(k) - kRoundMagicBits) + 1023) << 52;
  const double u = p * std::bit_cast<double>(scale);
  const bool high = u > kSqrt2Minus1;
  const double num = high ? u - 1.0 : u;
  const double den = high ? u + 3.0 : u + 2.0;
  const double s = num / den;
  const double s2 = s * s;
  double q = kAtanhSeries[7];
  for (int j = 6; j >= 0; --j) q = q * s2 + kAtanhSeries[j];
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
  for (std::size_t start = 0; start < n; start += kRun) {
    const std::size_t c = std::min(kRun, n - start);
    const float* w = wet + start;
    const float* g = gain + start;
    // xs[j] is the pre-gained input of frame j - 1 (xs[0] the one before the run), fs[j]
    // its F; past the run both hold zeros, read only by lanes that are not stored.
    float xs[kRun + 8];
    double fs[kRun + 8];
    xs[0] = prev;
    for (std::size_t i = 0; i < c; i += 4) {
      const f32x4 g4 = load_at(g, i, c);
      store_at(xs + 1, i, c, g4 > splat(0.0f) ? g4 * load_at(w, i, c) : splat(0.0f));
    }
    std::fill(xs + c + 1, xs + kRun + 8, 0.0f);
    const std::size_t last = (c - 1) & ~std::size_t{3};
    for (std::size_t j = 0; j <= last + 4; j += 4) {
      const f64x4 f = tanh_integral4(widen(load4(xs + j)));
      std::memcpy(fs + j, &f, sizeof f);
    }
    for (std::size_t i = 0; i < c; i += 4) {
      const f32x4 x = load4(xs + i + 1), xp = load4(xs + i);
      const f64x4 dx = widen(x) - widen(xp);
      const f64x4 q = (load_d4(fs + i + 1) - load_d4(fs + i)) / dx;
      const f64x4 adx = (f64x4)((u64x4)dx & splat_u(0x7fffffffffffffffull));
      const i32x4 small = __builtin_convertvector(adx < splat_d(kSwitch), i32x4);
      f32x4 y = __builtin_convertvector(q, f32x4);
      if (small[0] | small[1] | small[2] | small[3]) {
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
