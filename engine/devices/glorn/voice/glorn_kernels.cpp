// The voice's vector kernels, each with its scalar twin: the smoothers as lanes, four
// exponentials at once and the half-band decimators' tap sums.
#include <cmath>

#include "engine/devices/glorn/voice/glorn_voice.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f64x2.hpp"

namespace brovane {

void glorn_smooth(GlornSmoothers& s, float c) {
  using namespace simd;
  const f32x4 cv = splat(c);
  for (std::size_t i = 0; i < kGlornSmoothed; i += 4) {
    const f32x4 t = load4(&s.target[i]);
    f32x4 a = load4(&s.s1[i]);
    f32x4 b = load4(&s.s2[i]);
    a += (t - a) * cv;
    b += (a - b) * cv;
    store4(&s.s1[i], a);
    store4(&s.s2[i], b);
  }
}

void glorn_smooth_scalar(GlornSmoothers& s, float c) {
  for (std::size_t i = 0; i < kGlornSmoothed; ++i) {
    s.s1[i] += (s.target[i] - s.s1[i]) * c;
    s.s2[i] += (s.s1[i] - s.s2[i]) * c;
  }
}

// tan(pi x) for x in (0, 0.5): a [7/6] Pade form of the angle or, past pi / 4, the
// reciprocal of it at the complement.
void glorn_ladder_steps(const float* fc, float rate, float k, LadderSteps& out) {
  using simd::f64x2;
  const double kd = k;
  for (std::size_t j = 0; j < 4; j += 2) {
    f64x2 x = {static_cast<double>(fc[j]) / rate, static_cast<double>(fc[j + 1]) / rate};
    x = x < 0.000001 ? f64x2{0.000001, 0.000001} : x;
    x = x > 0.49 ? f64x2{0.49, 0.49} : x;
    const f64x2 y = x * M_PI;
    const auto near = y <= M_PI / 4.0;
    const f64x2 w = near ? y : M_PI / 2.0 - y;
    const f64x2 w2 = w * w;
    const f64x2 n = w * (((-w2 + 378.0) * w2 - 17325.0) * w2 + 135135.0);
    const f64x2 d = ((-28.0 * w2 + 3150.0) * w2 - 62370.0) * w2 + 135135.0;
    const f64x2 t = (near ? n : d) / (near ? d : n);
    const f64x2 g = __builtin_convertvector(__builtin_convertvector(t, simd::f32x2), f64x2);
    const f64x2 H = 1.0 / (1.0 + g), G = g * H;
    const f64x2 G2 = G * G;
    simd::store2(&out.G[j], G);
    simd::store2(&out.H[j], H);
    simd::store2(&out.g3h[j], G2 * G * H);
    simd::store2(&out.g2h[j], G2 * H);
    simd::store2(&out.gh[j], G * H);
    simd::store2(&out.g2[j], G2);
    simd::store2(&out.g3[j], G2 * G);
    simd::store2(&out.g4[j], G2 * G2);
    simd::store2(&out.den[j], 1.0 + kd * (G2 * G2));
  }
}

void glorn_ladder_steps_scalar(const float* fc, float rate, float k, LadderSteps& out) {
  const double kd = k;
  for (std::size_t j = 0; j < 4; ++j) {
    double x = static_cast<double>(fc[j]) / rate;
    x = x < 0.000001 ? 0.000001 : x;
    x = x > 0.49 ? 0.49 : x;
    const double y = x * M_PI;
    const bool near = y <= M_PI / 4.0;
    const double w = near ? y : M_PI / 2.0 - y;
    const double w2 = w * w;
    const double n = w * (((-w2 + 378.0) * w2 - 17325.0) * w2 + 135135.0);
    const double d = ((-28.0 * w2 + 3150.0) * w2 - 62370.0) * w2 + 135135.0;
    const double t = (near ? n : d) / (near ? d : n);
    const double g = static_cast<float>(t);
    out.H[j] = 1.0 / (1.0 + g);
    out.G[j] = g * out.H[j];
    const double G = out.G[j], H = out.H[j], G2 = G * G;
    out.g3h[j] = G2 * G * H;
    out.g2h[j] = G2 * H;
    out.gh[j] = G * H;
    out.g2[j] = G2;
    out.g3[j] = G2 * G;
    out.g4[j] = G2 * G2;
    out.den[j] = 1.0 + kd * (G2 * G2);
  }
}

void glorn_exp2x4(const float* x, float* out) { simd::store4(out, kernels::exp2_4(simd::load4(x))); }
void glorn_exp2x4_scalar(const float* x, float* out) {
  for (std::size_t i = 0; i < 4; ++i) out[i] = kernels::exp2_scalar(x[i]);
}

HalfBandDecimator design_halfband() {
  auto bessel_i0 = [](double x) {
    double sum = 1.0, term = 1.0;
    const double q = (x / 2.0) * (x / 2.0);
    for (int j = 1; j < 50; ++j) {
      term = term * q / (static_cast<double>(j) * j);
      sum += term;
      if (term < 1e-12 * sum) break;
    }
    return sum;
  };
  HalfBandDecimator d;
  double c[16];
  double total = 0.0;
  const double i0_beta = bessel_i0(8.6);
  for (int k = 0; k < 16; ++k) {
    const double n = 2.0 * k + 1.0;
    const double r = n / 32.0;
    const double window = bessel_i0(8.6 * std::sqrt(1.0 - r * r)) / i0_beta;
    const double arg = n * M_PI / 2.0;
    c[k] = window * 0.5 * std::sin(arg) / arg;
    total += c[k];
  }
  for (int k = 0; k < 16; ++k) d.coefs[k] = static_cast<float>(c[k] / (0.5 + 2.0 * total));
  return d;
}

namespace glorn_kernels {

std::size_t push_pair(HalfBandDecimator& d, float x0, float x1) {
  d.history[d.pos] = x0;
  d.history[d.pos + 65] = x0;
  d.pos = d.pos == 64 ? 0 : d.pos + 1;
  d.history[d.pos] = x1;
  d.history[d.pos + 65] = x1;
  d.pos = d.pos == 64 ? 0 : d.pos + 1;
  return d.pos + 32;
}

}  // namespace glorn_kernels

// Lane l of group j sums tap 4j + l: history[c + 1 + 2(4j + l)] and history[c - 1 - 2(4j + l)].
float halfband_decimate(HalfBandDecimator& d, float x0, float x1) {
  using namespace simd;
  const std::size_t c = glorn_kernels::push_pair(d, x0, x1);
  const float* h = d.history.data();
  f32x4 acc = splat(0.0f);
  for (std::size_t j = 0; j < 4; ++j) {
    const f32x4 f0 = load4(h + c + 1 + 8 * j), f1 = load4(h + c + 5 + 8 * j);
    const f32x4 fwd = __builtin_shufflevector(f0, f1, 0, 2, 4, 6);
    const f32x4 b0 = load4(h + c - 8 - 8 * j), b1 = load4(h + c - 4 - 8 * j);
    const f32x4 bwd = __builtin_shufflevector(b0, b1, 7, 5, 3, 1);
    acc += load4(&d.coefs[4 * j]) * (fwd + bwd);
  }
  return 0.5f * h[c] + ((acc[0] + acc[1]) + (acc[2] + acc[3]));
}

float halfband_decimate_scalar(HalfBandDecimator& d, float x0, float x1) {
  const std::size_t c = glorn_kernels::push_pair(d, x0, x1);
  const float* h = d.history.data();
  float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (std::size_t j = 0; j < 4; ++j) {
    for (std::size_t l = 0; l < 4; ++l) {
      const std::size_t k = 4 * j + l;
      acc[l] += d.coefs[k] * (h[c + 1 + 2 * k] + h[c - 1 - 2 * k]);
    }
  }
  return 0.5f * h[c] + ((acc[0] + acc[1]) + (acc[2] + acc[3]));
}

}  // namespace brovane
