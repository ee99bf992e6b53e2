/*
 * Turns amp settings into linear gains and biquad coefficients, then runs audio blocks through the
 * kernel chain and publishes the meters. A rate change takes two steps: amp_set_sample_rate stores
 * it, and the next amp_set finds it different from the design key and redesigns every section.
 * amp_process works from these prepared values, so a set has to follow a rate change before audio
 * runs at the new rate.
 */
#include "engine/devices/colour/amp/amp.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/colour/amp/amp_kernels.hpp"
#include "engine/devices/colour/amp/amp_tone_stages.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

constexpr float kVoicePeakHz = 750.0f;
constexpr float kVoicePeakQ = 0.6f;
constexpr float kButterworthQ = 0.707f;

void design(AmpSim& a, std::size_t slot, const BiquadCoeffs& c) {
  a.sections[slot].set_lane(0, c);
  a.sections[slot].set_lane(1, c);
}

void design_voicing(AmpSim& a, const AmpModel& m) {
  const float rate = a.sample_rate;
  design(a, kAmpInputHighPass,
         design_biquad(BiquadKind::HighPass, rate, m.input_high_pass_hz, kButterworthQ, 0.0f));
  design(a, kAmpVoicePeak,
         design_biquad(BiquadKind::Peak, rate, kVoicePeakHz, kVoicePeakQ, m.peak_db));
  design(a, kAmpHighPass160,
         design_biquad(BiquadKind::HighPass, rate, 160.0f, kButterworthQ, 0.0f));
  design(a, kAmpBandLowPass,
         design_biquad(BiquadKind::LowPass, rate, m.band_low_pass_hz, kButterworthQ, 0.0f));
  design(a, kAmpHighPass60, design_biquad(BiquadKind::HighPass, rate, 60.0f, kButterworthQ, 0.0f));
}

}  // namespace

void amp_set_sample_rate(AmpSim& a, float sample_rate) {
  a.sample_rate = sample_rate;
  tap_set_sample_rate(a.meter, sample_rate);
}

void amp_set(AmpSim& a, const AmpSettings& s) {
  // A model of 1.5 rounds to 2, while 2.6 rounds to 3 and is clamped to 2, so the index stays
  // inside kAmpModels.
  const float rounded = std::clamp(static_cast<float>(round_half_away(s.model)), 0.0f, 2.0f);
  a.model = saturating_cast<std::uint8_t>(rounded);
  a.pre_gain = std::pow(10.0f, s.gain_db / 20.0f);
  a.level = std::pow(10.0f, s.level_db / 20.0f);
  a.cab_on = s.cab;

  // Only what changed is designed again (parameter maps arrive every 16 frames while a
  // host automates).
  const bool new_rate = a.designed.sample_rate != a.sample_rate;
  if (new_rate || a.designed.model != a.model) design_voicing(a, kAmpModels[a.model]);
  // The cabinet stages are requested even when s.cab is off: chain_run leaves those sections out
  // by itself, so switching the cabinet on later needs no design.
  const ToneStages stages = amp_tone_stages(s.bass, s.mid, s.treble, s.presence, true);
  for (std::size_t k = 0; k < stages.size(); ++k) {
    const bool tone = k < kToneStackStages;
    // At an unchanged rate the fixed cabinet stages are skipped and a tone stage is designed only
    // when its gain differs from the key, so moving bass alone redesigns one section.
    if (!new_rate && (!tone || a.designed.tone[k] == stages[k].gain_db)) continue;
    design(a, kAmpToneStack + k, design_tone_stage(stages[k], a.sample_rate));
    if (tone) a.designed.tone[k] = stages[k].gain_db;
  }
  a.designed.sample_rate = a.sample_rate;
  a.designed.model = a.model;
}

void amp_set_params(AmpSim& a, const ParamMap& params) {
  amp_set(a, read_amp_settings(params, a.rows));
}

void amp_reset(AmpSim& a) {
  for (BiquadLanes& s : a.sections) s.clear();
}

void amp_process(AmpSim& a, std::span<float> left, std::span<float> right, const ProcessContext&) {
  const std::size_t n = std::min(left.size(), right.size());
  MeterRing& lane = a.meter.tap->lane(0);
  float in_peak = 0.0f;
  float pre_peak = 0.0f;
  float out_peak = 0.0f;
  bool finite = true;
  for (std::size_t start = 0; start < n;) {
    const std::size_t m = std::min(n - start, kAmpChunk);
    float* l = left.data() + start;
    float* r = right.data() + start;
    // Measured before chain_run overwrites the chunk; passing in_peak back in carries the maximum
    // across chunks, such as 256, 256 and 88 frames for a block of 600.
    in_peak = amp_kernels::stereo_abs_peak(l, r, m, in_peak);
    pre_peak = std::max(pre_peak, amp_kernels::chain_run(a, l, r, m));
    out_peak = amp_kernels::stereo_abs_peak(l, r, m, out_peak);
    finite = finite && amp_kernels::all_finite(l, r, m);
    for (std::size_t i = 0; i < m; ++i) tap_push(lane, (l[i] + r[i]) * 0.5f);
    start += m;
  }
  a.meter.tap->set_level(0, in_peak);
  a.meter.tap->set_level(1, pre_peak);
  a.meter.tap->set_level(2, out_peak);
  if (!finite) [[unlikely]]
    amp_reset(a);
}

}  // namespace brovane
