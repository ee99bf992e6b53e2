#pragma once
// The limits and coefficients the synthesizer filter and its drawn response share, for
// 32-bit (the filter) and 64-bit (the response) arithmetic.
#include <array>
#include <cmath>
#include <cstddef>

namespace brovane::zarv::filter_coeffs {

// min(hi, max(lo, x)): a NaN gives lo and a crossed range its upper bound. Written as
// the selects the filter's vector lanes make, so lanes and one voice agree on every bit.
// Always inlined, so a wider build's lanes never cross into the baseline one.
template <class T>
[[gnu::always_inline]] inline T limit(T x, T lo, T hi) {
  const T m = x > lo ? x : lo;
  return m < hi ? m : hi;
}

// Rates below 35 Hz count as 35 Hz, where 0.46 x rate reaches the 16 Hz floor.
template <class T>
T rate(T fs) {
  return std::fmax(fs, T(35));
}

template <class T>
T cutoff(T hz, T fs) {
  return limit(hz, T(16), T(0.46) * fs);
}

template <class T>
T unit(T x) {
  return limit(x, T(0), T(1));
}

// Damping factor of the state-variable types, Q 0.707 at res 0 to 28.28 at res 1:
// 1 / (0.707 x 40^res), from 40^res = 2^(res log2 40).
inline constexpr double kLog2Of40 = 5.321928094887362;
template <class T>
T svf_k_of(T power_of_40) {
  return T(1) / (T(0.707) * power_of_40);
}
template <class T>
T svf_k(T res) {
  return svf_k_of(std::pow(T(40), res));
}
template <class T>
T ladder_k(T res) {
  return T(3.9) * res;
}
template <class T>
T comb_feedback(T res) {
  return T(0.985) * res;
}
// Comb damping low-pass factor.
template <class T>
T comb_damping(T morph) {
  return T(0.9) * morph;
}
// Formant damping, Q 4 to 20.
template <class T>
T formant_k(T res) {
  return T(1) / (T(16) * res + T(4));
}

// Formants (Hz) of the vowels a, e, i, o, u.
inline constexpr std::array<std::array<double, 3>, 5> kVowels = {{
    {730.0, 1090.0, 2440.0},
    {530.0, 1840.0, 2480.0},
    {270.0, 2290.0, 3010.0},
    {570.0, 840.0, 2410.0},
    {300.0, 870.0, 2240.0},
}};

// Formant j (0..2) for the vowel position 4 x morph, scaled by cutoff / 1000, limited
// to 30 Hz .. 0.45 x rate.
template <class T>
T formant_hz(std::size_t j, T morph, T cutoff_hz, T fs) {
  const T position = T(4) * morph;
  const T vf = std::fmin(std::floor(position), T(3));
  const auto v = static_cast<std::size_t>(vf);
  const T t = position - vf;
  const T a = static_cast<T>(kVowels[v][j]);
  const T b = static_cast<T>(kVowels[v + 1][j]);
  return limit((a + (b - a) * t) * cutoff_hz / T(1000), T(30), T(0.45) * fs);
}

// Weights of the three formant band-passes.
inline constexpr std::array<double, 3> kFormantWeights = {2.0, 1.2, 0.7};

}  // namespace brovane::zarv::filter_coeffs
