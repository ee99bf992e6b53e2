#pragma once
// The equalizer's band filters: each band is a cascade of up to eight trapezoidal
// state-variable sections, designed and run in 64-bit floats with the pre-warp
// g = tan(pi f / rate). The processor runs what eq_band_filter designs; the panel
// designs its own copies to draw the curve with eq_response_at.
#include <array>
#include <cstddef>
#include <cstdint>

namespace brovane {

enum class EqBandType : std::uint8_t {
  Bell = 0,
  LowShelf = 1,
  HighShelf = 2,
  LowCut = 3,
  HighCut = 4,
  Notch = 5,
  BandPass = 6,
  Tilt = 7,
};

enum class EqPlace : std::uint8_t { Stereo = 0, Left = 1, Right = 2, Mid = 3, Side = 4 };

inline constexpr std::size_t kEqMaxSections = 8;

// The settings of one band.
struct EqBand {
  double freq = 1000.0;  // Hz
  double gain = 0.0;     // dB (bell, shelves, tilt)
  double q = 1.0;
  double slope = 12.0;   // dB per octave (cuts): 6, 12, 18, 24, 36, 48, 72 or 96
  double dyn_thresh = -30.0;
  double dyn_range = 0.0;  // 0 = static band
  EqBandType type = EqBandType::Bell;
  EqPlace place = EqPlace::Stereo;
  bool on = false;
  bool bypass = false;
};

// One filter section. In a one-pole section k holds G = g / (1 + g) and a1..a3 are 0.
struct SvfSection {
  double g = 0.0;
  double k = 0.0;
  double m0 = 0.0, m1 = 0.0, m2 = 0.0;
  double a1 = 0.0, a2 = 0.0, a3 = 0.0;
  bool one_pole = false;
};

// The two state words of a running section on one channel (a one-pole uses s1 only).
struct SvfState {
  double s1 = 0.0;
  double s2 = 0.0;
};

struct EqBandFilter {
  std::array<SvfSection, kEqMaxSections> sections{};
  std::uint64_t count = 0;  // valid sections, 0 .. 8
};

// Types that take no gain: the cuts, the notch and the band-pass.
constexpr bool eq_type_takes_gain(EqBandType t) {
  return !(t == EqBandType::LowCut || t == EqBandType::HighCut || t == EqBandType::Notch ||
           t == EqBandType::BandPass);
}

// The nearest of 6, 12, 18, 24, 36, 48, 72, 96 (a tie keeps the smaller; NaN gives 6).
double eq_snap_slope(double slope);

// Designs the band at `sample_rate` (above 5 / 0.49 Hz) with `gain_db` in place of the
// band's own gain into the first sections; returns how many (1 .. 8). Sections past the
// count are left as they were.
std::uint64_t eq_band_filter(const EqBand& band, double sample_rate, double gain_db,
                             SvfSection* sections);

// The single section that isolates the region a band of `type` acts on: a low-pass for
// low shelves and high cuts, a high-pass for high shelves, low cuts and tilts, a unity
// band-pass (Q 0.5 .. 12) for the rest.
SvfSection eq_focus_filter(EqBandType type, double freq, double q, double sample_rate);

// The power gain |H|^2 of the cascade at pre-warped x, floored at 1e-30 (1 when empty).
double eq_power_at(const EqBandFilter& filter, double x);

// Magnitude in dB of the cascade at the frequency whose pre-warped value is
// x = tan(pi f / rate), rate being the design rate; 0 for an empty filter.
double eq_response_at(const EqBandFilter& filter, double x);

// One sample through one section.
inline double svf_tick(const SvfSection& s, SvfState& st, double x) {
  if (s.one_pole) {
    const double v = (x - st.s1) * s.k;
    const double low = st.s1 + v;
    st.s1 = low + v;
    return s.m0 * (x - low) + s.m2 * low;
  }
  const double t = x - st.s2;
  const double band = s.a1 * st.s1 + s.a2 * t;
  const double low = st.s2 + s.a2 * st.s1 + s.a3 * t;
  st.s1 = 2.0 * band - st.s1;
  st.s2 = 2.0 * low - st.s2;
  return s.m0 * x + s.m1 * band + s.m2 * low;
}

}  // namespace brovane
