#include "engine/devices/voice/tune/tune.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/voice/key_scale.hpp"

namespace brovane {
namespace {

constexpr float kSmoothing = 0.004f;

const VoiceRange& mid_voice() { return VOICE_RANGES[kMidVoice]; }

void write_meters(Tune& t, float mono_in) {
  const bool active = t.shifter.active;
  const CorrectionLaw& law = t.law;
  tap_offer(t.meter, 0, active ? law.sung : 0.0f);
  tap_offer(t.meter, 1, active ? law.sung + law.total_shift : 0.0f);
  tap_offer(t.meter, 2, active ? law.target_pitch : 0.0f);
  tap_offer(t.meter, 3, std::fabs(mono_in));
}

void publish_slots(Tune& t) {
  MeterTap& tap = *t.meter.tap;
  const CorrectionLaw& law = t.law;
  const bool voiced = t.shifter.active && law.sung > 0.0f;
  tap.set_level(0, voiced ? law.sung : 0.0f);
  tap.set_level(1, voiced ? law.target_pitch : 0.0f);
  tap.set_level(2, voiced && law.target_pitch > 0.0f ? (law.sung - law.target_pitch) * 100.0f : 0.0f);
  tap.set_level(3, voiced ? 1.0f : 0.0f);
  if (t.output_peak > tap.level(4)) tap.set_level(4, t.output_peak);
  tap.set_level(6, voiced ? law.shift * 100.0f : 0.0f);
  tap.set_level(7, voiced ? law.sung + law.total_shift : 0.0f);
  tap.set_level(8, static_cast<float>(t.held.class_bits()));
  tap.set_level(9, t.shifter.detector.clarity);
}

}  // namespace

MeterTapWriter Tune::make_tune_meter() {
  MeterTapWriter w = meter_tap_new(4, 0);
  for (std::size_t lane = 0; lane < 3; ++lane) tap_hold_latest(w, lane);
  return w;
}

Tune::Tune() {
  law.held = &held;
  law.clear();
  tune_prepare(*this, 48000.0f);
}

void tune_prepare(Tune& t, float sample_rate) {
  t.sample_rate = sample_rate;
  shifter_prepare(t.shifter, sample_rate, mid_voice().lowest_hz, mid_voice().highest_hz);
  tap_set_sample_rate(t.meter, sample_rate);
  tune_reset(t);
}

void tune_set_params(Tune& t, const ParamMap& params) {
  const TuneSettings v = read_tune_settings(params, t.rows);
  CorrectionSettings& c = t.law.settings;
  const bool hard = v.hard_tune > 0.5f;
  const KeyScale ks = resolve_key_scale(params);
  c.note_mask = scale_mask(ks.key, ks.scale, params);
  if (hard) {
    c.speed_ms = 0.0f;
    c.humanize = 0.0f;
    c.vibrato_keep = 0.0f;
    c.amount = 1.0f;
  } else {
    c.speed_ms = std::max(0.0f, v.speed_ms);
    c.humanize = std::clamp(v.humanize, 0.0f, 1.0f);
    c.vibrato_keep = std::clamp(v.vibrato, 0.0f, 1.0f);
    c.amount = std::clamp(v.amount, 0.0f, 1.0f);
  }
  c.vib_depth = std::max(0.0f, v.vib_depth);
  c.vib_rate_hz = v.vib_rate_hz;
  c.vib_delay_ms = v.vib_delay_ms;
  c.tolerance = std::max(0.0f, v.tolerance) / 100.0f;
  c.transpose = v.transpose + v.fine / 100.0f;
  c.grid_offset = 12.0f * std::log2(std::clamp(v.reference_hz, 400.0f, 480.0f) / 440.0f) +
                  v.detune / 100.0f;
  c.formant_ratio = std::exp2(std::clamp(v.formant, -12.0f, 12.0f) / 12.0f);
  c.formant_follow = v.formant_follow > 0.5f;
  t.mix = std::clamp(v.mix, 0.0f, 1.0f);
  t.output_gain = std::pow(10.0f, v.output_db / 20.0f);
  c.midi_target = v.midi_target > 0.5f;
  c.range_low = v.range_low;
  c.range_high = v.range_high;

  const VoiceRange& range = VOICE_RANGES[static_cast<std::size_t>(read_voice_range(params))];
  shifter_set_range(t.shifter, range.lowest_hz, range.highest_hz);

  const std::uint64_t lookahead = lookahead_samples(params, t.sample_rate);
  shifter_set_lookahead(t.shifter, lookahead);
  t.meter.tap->set_level(5, static_cast<float>(lookahead));
}

void tune_reset(Tune& t) {
  shifter_reset(t.shifter);
  t.law.clear();
  t.mix_smoothed = t.mix;
  t.gain_smoothed = t.output_gain;
}

void tune_process(Tune& t, std::span<float> left, std::span<float> right,
                  const ProcessContext& context) {
  apply_midi(t.held, context.events);
  const std::size_t n = std::min(left.size(), right.size());
  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float l = left[i], r = right[i];
    const ShiftedSample s = shifter_step(t.shifter, l, r, t.law);
    float out_l = s.dry_l, out_r = s.dry_r;
    if (s.dry_share < 1.0f || s.grain_sounded) {
      t.mix_smoothed += kSmoothing * (t.mix - t.mix_smoothed);
      out_l = s.dry_l + t.mix_smoothed * (s.wet_l - s.dry_l);
      out_r = s.dry_r + t.mix_smoothed * (s.wet_r - s.dry_r);
    }
    if (std::fabs(t.output_gain - t.gain_smoothed) <= 1e-6f) {
      t.gain_smoothed = t.output_gain;
    } else {
      t.gain_smoothed += kSmoothing * (t.output_gain - t.gain_smoothed);
    }
    out_l *= t.gain_smoothed;
    out_r *= t.gain_smoothed;
    left[i] = out_l;
    right[i] = out_r;
    peak = std::max(peak, std::max(std::fabs(out_l), std::fabs(out_r)));
    write_meters(t, (l + r) / 2.0f);
  }
  t.output_peak = std::max(t.output_peak, peak);
  publish_slots(t);
}

}  // namespace brovane
