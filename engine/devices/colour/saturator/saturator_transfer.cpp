/*
 * Builds the static input-to-output curve from settings and measures the harmonics it adds to a
 * sine. Decibels become linear factors once, and the resulting object is then called per sample.
 * The harmonic analysis passes one sine period through it, and the distortion figure is computed
 * from those levels.
 */
#include "engine/devices/colour/saturator/saturator_transfer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/devices/colour/saturator/saturator.hpp"
#include "engine/devices/colour/saturator/saturator_settings.hpp"
#include "engine/dsp/saturation.hpp"

namespace brovane {
namespace {

constexpr std::size_t kN = kSaturatorHarmonicSamples;

struct UnitTables {
  std::array<float, kN> cos{};
  std::array<float, kN> sin{};
};

// The tables are built on the first call, under the language's thread-safe static initialisation,
// and only read afterwards.
const UnitTables& unit_tables() {
  static const UnitTables t = [] {
    UnitTables u;
    for (std::size_t j = 0; j < kN; ++j) {
      const double p = 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(kN);
      u.cos[j] = static_cast<float>(std::cos(p));
      u.sin[j] = static_cast<float>(std::sin(p));
    }
    return u;
  }();
  return t;
}

}  // namespace

float SaturatorTransfer::operator()(float x) const {
  return (saturation_curve(mode, drive * x) * compensation * mix + (1.0f - mix) * x) * output;
}

SaturatorTransfer saturator_transfer(float mode, float drive_db, bool punish, bool auto_gain, float mix,
                                     float output_db) {
  SaturatorTransfer t;
  t.mode = saturator_mode_index(mode);
  // Punish adds its 18 dB before the conversion: 6 dB with punish gives 10^(24/20) = 15.8. The
  // compensation below depends on this drive and on the mode index, so both must be set first.
  t.drive = std::pow(10.0f, (drive_db + (punish ? 18.0f : 0.0f)) / 20.0f);
  t.compensation = saturator_auto_gain(t.mode, t.drive, auto_gain);
  t.mix = mix;
  t.output = std::pow(10.0f, output_db / 20.0f);
  return t;
}

std::array<float, kSaturatorHarmonics + 1> saturator_harmonic_levels(const SaturatorTransfer& t, float a) {
  const UnitTables& u = unit_tables();
  std::array<float, kN> y{};
  for (std::size_t j = 0; j < kN; ++j) y[j] = t(u.sin[j] * a);
  std::array<float, kSaturatorHarmonics + 1> out{};
  for (std::size_t k = 1; k <= kSaturatorHarmonics; ++k) {
    // cos(k theta_j) and sin(k theta_j) are the tables at k j mod 512.
    double re = 0.0, im = 0.0;
    for (std::size_t j = 0; j < kN; ++j) {
      // The mask equals a modulo only because kN is a power of two: k = 3 and j = 200 give 600,
      // which wraps to 88.
      const std::size_t i = (k * j) & (kN - 1);
      re += static_cast<double>(u.cos[i] * y[j]);
      im += static_cast<double>(u.sin[i] * y[j]);
    }
    // The 2/kN scale makes a level equal the sine's amplitude: an unchanged unit sine sums to 256,
    // and 2 * 256 / 512 = 1.
    out[k] = static_cast<float>(2.0 * std::sqrt(re * re + im * im) / static_cast<double>(kN));
  }
  return out;
}

float saturator_thd_percent(const std::array<float, kSaturatorHarmonics + 1>& levels) {
  // The floor avoids dividing by zero on silence. With A_1 = 1, A_2 = 0.03 and A_3 = 0.04 the
  // result is 5 percent.
  const float a1 = std::max(levels[1], 1e-9f);
  float sum = 0.0f;
  for (std::size_t k = 2; k <= kSaturatorHarmonics; ++k) {
    const float r = levels[k] / a1;
    sum += r * r;
  }
  return 100.0f * std::sqrt(sum);
}

}  // namespace brovane
