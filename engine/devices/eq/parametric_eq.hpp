#pragma once
// The 24-band parametric equalizer: bands in series, each a cascade of state-variable
// sections placed on both channels, one channel, the mid or the side, optionally
// dynamic (its gain moves with the level inside its own region). Settings glide; a
// change of type, slope or placement, and switching a band, crossfade it over 6 ms.
// Global controls: output trim, auto gain, a scale of every gain and range, and a solo
// that listens to one band's region. No latency.
//
// Meter tap: long lane 0 the input (L + R) / 2, long lane 1 the output; level slots
// 0 .. 23 each band's dynamic offset in dB (0 when static), slot 24 the auto gain in dB.
#include <array>
#include <cstddef>
#include <limits>
#include <span>

#include "engine/devices/eq/eq_band_state.hpp"
#include "engine/devices/eq/eq_settings.hpp"
#include "engine/devices/eq/eq_wave.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

inline constexpr std::size_t kEqAutoGainPoints = 40;
inline constexpr std::size_t kEqAutoGainSlot = 24;

// The power terms one band adds to the auto-gain analysis, and what they were computed
// for (so that an unchanged band is not designed again).
struct EqPowerTerms {
  EqBand band;
  double sample_rate = 0.0;
  double scale = 0.0;
  bool valid = false;
  std::array<double, kEqAutoGainPoints> terms{};
};

struct ParametricEq {
  MeterTapWriter meter = meter_tap_new(0, 2);
  double sample_rate = 48000.0;
  double output_db = 0.0;
  double auto_gain_db = 0.0;
  bool auto_gain = false;
  double scale_target = 1.0, scale_now = 1.0;
  double out_gain = 1.0;
  unsigned solo_target = 0, solo_now = 0;
  double solo_mix = 0.0;
  SvfSection solo_filter;
  SvfState solo_a, solo_b;
  EqPlace solo_place = EqPlace::Stereo;  // decided at the start of each chunk
  double solo_mix_target = 0.0;
  std::array<EqBandState, kEqBandCount> bands{};
  bool initialised = false;

  std::size_t chunk_pos = 0;  // frames of the current chunk already processed
  EqRowValues rows{};
  std::array<EqPowerTerms, kEqBandCount> power{};
  std::array<double, kEqAutoGainPoints> analysis_x{};  // pre-warped analysis points
  double analysis_rate = 0.0;                          // the rate they are for
  // What a block works out from the rate and the output level, kept for the values they
  // are for: the fade step, the output glide, the chunk glide and activity coefficients.
  struct Consts {
    double rate = 0.0;
    double fade_step = 0.0, c_out = 0.0, c = 0.0, c_act = 0.0;
    double out_db = std::numeric_limits<double>::quiet_NaN();
    double out_target = 1.0;
  } consts{};
  struct Chunk {
    alignas(32) double wet_l[kEqChunk], wet_r[kEqChunk], dry_l[kEqChunk], dry_r[kEqChunk];
  } chunk{};
  EqWave wave{};  // the bands' lanes while a block runs as one wavefront
  // The bands the wave last ran, saved at that block's end, and their edit counts then:
  // while they run again unedited, and no block ran chunk by chunk since, the lanes still
  // hold their coefficients, states and mixes.
  struct WaveKept {
    bool valid = false;
    std::size_t width = 0, count = 0;
    std::array<std::size_t, kEqBandCount> index{};
    std::array<std::uint64_t, kEqBandCount> edits{};
  } wave_kept{};

  ParametricEq();
  // One writer per tap: a copy would share it.
  ParametricEq(const ParametricEq&) = delete;
  ParametricEq& operator=(const ParametricEq&) = delete;
};

// Stores the rate and sets the tap's; the next set_params snaps every band at that rate.
void eq_prepare(ParametricEq& eq, double sample_rate);

// Reads the whole map (missing or non-finite values take the row defaults).
void eq_set_params(ParametricEq& eq, const ParamMap& params);

// Processes the common length of left and right in place.
void eq_process(ParametricEq& eq, std::span<float> left, std::span<float> right);

// Snaps every glide to its target, clears every filter state and redesigns every band.
void eq_reset(ParametricEq& eq);

// The loudness change in dB of the switched-on bands at `scale`: the mean power gain over
// forty frequencies from 40 Hz to 12 kHz (a band off the stereo pair counts half).
double eq_auto_gain_db(std::span<const EqBand, kEqBandCount> bands, double sample_rate,
                       double scale);

}  // namespace brovane
