/*
 * Runs the voice through the shifter block by block and finishes its output with mix, gain and
 * meters. While the shifter is idle, samples pass in dry runs; while the engine runs steadily they
 * pass in rendered runs; the samples on which something changes are stepped singly. The run paths
 * are shortcuts that have to agree with the single-sample path in output, glides and meter counts.
 * The shifter calls the correction law during these steps, and the meters then read the law's
 * latest values, so finishing comes after shifting.
 */
#include "engine/devices/voice/tune/tune.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/devices/voice/key_scale.hpp"

namespace brovane {
namespace {

// Share of the remaining distance covered per sample: 250 samples close about 63 percent of a gap,
// roughly 5 ms at 48 kHz. The glide time therefore scales with the sample rate.
constexpr float kSmoothing = 0.004f;

const VoiceRange& mid_voice() { return VOICE_RANGES[kMidVoice]; }

void write_meters(Tune& t, bool active, float mono_in) {
  const CorrectionLaw& law = t.law;
  tap_offer(t.meter, 0, active ? law.sung : 0.0f);
  tap_offer(t.meter, 1, active ? law.sung + law.total_shift : 0.0f);
  tap_offer(t.meter, 2, active ? law.target_pitch : 0.0f);
  tap_offer(t.meter, 3, std::fabs(mono_in));
}

// Runs once per block, after the last sample. The law keeps its last pitch when the engine stops,
// so each pitch is gated by voiced. A target of 0 means left as sung and gives 0 cents, not the
// distance to pitch zero. Slot 5 is set in tune_set_params instead.
void publish_slots(Tune& t) {
  MeterTap& tap = *t.meter.tap;
  const CorrectionLaw& law = t.law;
  const bool voiced = t.shifter.active && law.sung > 0.0f;
  tap.set_level(0, voiced ? law.sung : 0.0f);
  tap.set_level(1, voiced ? law.target_pitch : 0.0f);
  tap.set_level(2, voiced && law.target_pitch > 0.0f ? (law.sung - law.target_pitch) * 100.0f : 0.0f);
  tap.set_level(3, voiced ? 1.0f : 0.0f);
  tap.raise_level(4, t.output_peak);
  tap.set_level(6, voiced ? law.shift * 100.0f : 0.0f);
  tap.set_level(7, voiced ? law.sung + law.total_shift : 0.0f);
  tap.set_level(8, static_cast<float>(t.held.class_bits()));
  tap.set_level(9, t.shifter.detector.clarity);
}

}  // namespace

MeterTapWriter Tune::make_tune_meter() {
  MeterTapWriter w = meter_tap_new(4, 0);
  // The pitch lanes report their latest value, because a maximum would hide a falling pitch; lane
  // 3 keeps the maximum and so shows the peak.
  for (std::size_t lane = 0; lane < 3; ++lane) tap_hold_latest(w, lane);
  return w;
}

Tune::Tune() {
  // The law keeps a pointer into this same record, so it stays valid only while the record stays
  // where it is.
  law.held = &held;
  law.clear();
  tune_prepare(*this, 48000.0f);
}

// The look-ahead in samples is worked out from this rate in tune_set_params, so a change of rate
// needs that call afterwards.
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
  // Hard tune overrides four settings: with speed and humanize at 0 the law jumps to the full
  // correction each period, and no sung vibrato is kept.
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
  // Cents become semitones here, as the law works in semitones throughout.
  c.tolerance = std::max(0.0f, v.tolerance) / 100.0f;
  c.transpose = v.transpose + v.fine / 100.0f;
  // A reference of 432 Hz gives about -0.32 semitones. The law subtracts this offset before it
  // looks for a note and adds it back for the target it reports.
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
  // The glides start at their settings, so a reset is not followed by a fade from old values.
  t.mix_smoothed = t.mix;
  t.gain_smoothed = t.output_gain;
}

namespace {

// The output gain, glided toward its setting.
float next_gain(Tune& t) {
  // The glide ends by snapping to the setting within 1e-6. The run paths use the same test to
  // decide that the gain is constant.
  if (std::fabs(t.output_gain - t.gain_smoothed) <= 1e-6f) {
    t.gain_smoothed = t.output_gain;
  } else {
    t.gain_smoothed += kSmoothing * (t.output_gain - t.gain_smoothed);
  }
  return t.gain_smoothed;
}

// One shifted sample through the mix and the output gain into left and right.
void finish_pair(Tune& t, const ShiftedSample& s, float& left, float& right, float& peak) {
  float out_l = s.dry_l, out_r = s.dry_r;
  // The mix glide moves only on samples where the wet pair can differ from the dry one. Purely dry
  // samples leave it alone, just as finish_dry does.
  if (s.dry_share < 1.0f || s.grain_sounded) {
    t.mix_smoothed += kSmoothing * (t.mix - t.mix_smoothed);
    // The wet pair already contains the dry share, so a mix of 1 is the shifter's full output.
    // With dry 0.8, wet 0.4 and a mix of 0.25 the result is 0.7.
    out_l = s.dry_l + t.mix_smoothed * (s.wet_l - s.dry_l);
    out_r = s.dry_r + t.mix_smoothed * (s.wet_r - s.dry_r);
  }
  const float g = next_gain(t);
  out_l *= g;
  out_r *= g;
  left = out_l;
  right = out_r;
  peak = std::max(peak, std::max(std::fabs(out_l), std::fabs(out_r)));
}

// finish_pair and the meters (the input pair l, r for the meters).
void finish_sample(Tune& t, const ShiftedSample& s, float l, float r, float& left, float& right,
                   float& peak) {
  // The inputs l and r are copies because callers pass the same samples as left and right, which
  // are overwritten here before the meters read the input.
  finish_pair(t, s, left, right, peak);
  write_meters(t, t.shifter.active, (l + r) / 2.0f);
}

// The meters of `count` samples whose lanes 0 to 2 are offered v[0], v[1], v[2], their
// mono input read back from the shifter's ring from time `start`. Offers that complete no
// period in any lane are taken in bulk; the others one by one.
void offer_meters(Tune& t, std::uint64_t start, std::size_t count, const float (&v)[3]) {
  const InputRings& rings = t.shifter.rings;
  std::vector<LaneAccumulator>& acc = t.meter.accumulators;
  std::size_t k = 0;
  while (k < count) {
    std::size_t room = count - k;
    for (std::size_t lane = 0; lane < 4; ++lane) {
      // Counts the offers that fit before the one completing the period: with count 5 and period
      // 8, two go in bulk and the third through tap_offer. The comparison comes first so that the
      // unsigned subtraction cannot wrap.
      const std::uint32_t left_in_period = acc[lane].count + 1 < acc[lane].period
                                               ? acc[lane].period - acc[lane].count - 1
                                               : 0;
      room = std::min<std::size_t>(room, left_in_period);
    }
    if (room > 0) {
      for (std::size_t lane = 0; lane < 3; ++lane) {
        LaneAccumulator& a = acc[lane];
        // The pitch lanes are offered one constant value, so a single update stands for the whole
        // stretch.
        if (a.hold_latest() || v[lane] > a.value) a.value = v[lane];
      }
      LaneAccumulator& a = acc[3];
      const bool hold = a.hold_latest();
      float value = a.value;
      for (std::size_t j = 0; j < room; ++j) {
        const float m = std::fabs(rings.mono[(start + k + j) & rings.mask]);
        if (hold || m > value) value = m;
      }
      a.value = value;
      // The counts have to advance by the bulk length, or the periods would end later than with
      // single offers.
      for (std::size_t lane = 0; lane < 4; ++lane) acc[lane].count += static_cast<std::uint32_t>(room);
      k += room;
    }
    if (k < count) {
      for (std::size_t lane = 0; lane < 3; ++lane) tap_offer(t.meter, lane, v[lane]);
      tap_offer(t.meter, 3, std::fabs(rings.mono[(start + k) & rings.mask]));
      ++k;
    }
  }
}

// A run of the shifter (its input from time `start`) through the mix, the gain and
// the meters. With the mix glide at rest and the gain settled, no sample moves either.
void finish_run(Tune& t, const ShiftedRun& run, std::size_t count, float* left, float* right,
                std::uint64_t start, float& peak) {
  const float mix_next = t.mix_smoothed + kSmoothing * (t.mix - t.mix_smoothed);
  // Compares bits with the next step, not with the setting: rounding can stall the glide just
  // short of its goal. A step that changes nothing will change nothing for the rest of the run
  // either.
  const bool mix_rests = std::bit_cast<std::uint32_t>(mix_next) == std::bit_cast<std::uint32_t>(t.mix_smoothed);
  if (mix_rests && std::fabs(t.output_gain - t.gain_smoothed) <= 1e-6f) {
    const float m = t.mix_smoothed;
    const float g = t.gain_smoothed = t.output_gain;
    const bool dry_whole = run.dry_share >= 1.0f;
    for (std::size_t k = 0; k < count; ++k) {
      float out_l = run.dry_l[k], out_r = run.dry_r[k];
      if (!dry_whole || run.sounded[k] != 0) {
        out_l = run.dry_l[k] + m * (run.wet_l[k] - run.dry_l[k]);
        out_r = run.dry_r[k] + m * (run.wet_r[k] - run.dry_r[k]);
      }
      out_l *= g;
      out_r *= g;
      left[k] = out_l;
      right[k] = out_r;
      peak = std::max(peak, std::max(std::fabs(out_l), std::fabs(out_r)));
    }
  } else {
    for (std::size_t k = 0; k < count; ++k) finish_pair(t, run.at(k), left[k], right[k], peak);
  }
  const CorrectionLaw& law = t.law;
  const bool active = t.shifter.active;
  // The controller is not asked within a run, so the law's values hold for all its samples.
  const float lanes[3] = {active ? law.sung : 0.0f, active ? law.sung + law.total_shift : 0.0f,
                          active ? law.target_pitch : 0.0f};
  offer_meters(t, start, count, lanes);
}

// `count` samples passed dry (in place) by an idle shifter: the output gain and the meters.
void finish_dry(Tune& t, float* left, float* right, std::size_t count, std::uint64_t start,
                float& peak) {
  std::size_t k = 0;
  // A settled gain stays: no glide to follow per sample.
  if (std::fabs(t.output_gain - t.gain_smoothed) <= 1e-6f) {
    const float g = t.gain_smoothed = t.output_gain;
    for (; k < count; ++k) {
      const float out_l = left[k] * g, out_r = right[k] * g;
      left[k] = out_l;
      right[k] = out_r;
      peak = std::max(peak, std::max(std::fabs(out_l), std::fabs(out_r)));
    }
  }
  // Does nothing after the settled branch, which has already taken k to count.
  for (; k < count; ++k) {
    const float g = next_gain(t);
    const float out_l = left[k] * g, out_r = right[k] * g;
    left[k] = out_l;
    right[k] = out_r;
    peak = std::max(peak, std::max(std::fabs(out_l), std::fabs(out_r)));
  }
  offer_meters(t, start, count, {0.0f, 0.0f, 0.0f});
}

}  // namespace

void tune_process(Tune& t, std::span<float> left, std::span<float> right,
                  const ProcessContext& context) {
  // The whole block's events are applied before its first sample, whatever their position within
  // the block.
  apply_midi(t.held, context.events);
  const std::size_t n = std::min(left.size(), right.size());
  float peak = 0.0f;
  std::size_t i = 0;
  while (i < n) {
    if (shifter_idle(t.shifter)) {
      const std::uint64_t start = t.shifter.rings.now;
      // The meters read the run's mono input back from the ring: a run never wraps it.
      const std::size_t most = std::min(n - i, t.shifter.rings.length() / 2);
      const IdleRun run = shifter_run_idle(t.shifter, left.data() + i, right.data() + i, most, t.law);
      finish_dry(t, left.data() + i, right.data() + i, run.count, start, peak);
      i += run.count;
      if (run.stepped) {
        finish_sample(t, run.last, left[i], right[i], left[i], right[i], peak);
        ++i;
      }
      continue;
    }
    // The clock is read before the run advances it, since offer_meters needs the time of the run's
    // first input.
    const std::uint64_t start = t.shifter.rings.now;
    const std::size_t quiet = shifter_run(t.shifter, left.data() + i, right.data() + i, n - i, t.law, t.run);
    if (quiet > 0) {
      finish_run(t, t.run, quiet, left.data() + i, right.data() + i, start, peak);
      i += quiet;
      continue;
    }
    // Both inputs are saved first because the output is written over them.
    const float l = left[i], r = right[i];
    finish_sample(t, shifter_step(t.shifter, l, r, t.law), l, r, left[i], right[i], peak);
    ++i;
  }
  t.output_peak = std::max(t.output_peak, peak);
  publish_slots(t);
}

}  // namespace brovane
