/*
 * Turns the voice and a carrier into the vocoded output, in place, in runs of at most 16 samples.
 * For each sample the mono voice drives the pitch detector, the consonant measure and the gate,
 * and one carrier sample is mixed; the bank then filters the whole run, and the result passes the
 * all-passes and is blended with the dry signal. The control tick does the slower work on the same
 * record: notes, synthesizer, band layout, gains and meters. Layout depends on the settings and
 * sample rate, so both must be set before processing, as the constructor does.
 */
#include "engine/devices/voice/vocoder/vocoder.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/devices/voice/vocoder/vocoder_kernels.hpp"
#include "engine/devices/voice/vocoder/vocoder_notes.hpp"
#include "engine/devices/dynamics/sidechain_key.hpp"
#include "engine/dsp/kernels/state_guard.hpp"

namespace brovane {
namespace {

constexpr std::size_t kLaneFrame = kVocoderMaxBands;
constexpr float kAllpassHz[kVocoderAllpasses] = {240.0f, 610.0f, 1500.0f, 3300.0f, 6400.0f};
constexpr float kAllpassQ[kVocoderAllpasses] = {0.9f, 1.1f, 1.3f, 1.5f, 1.7f};

// The share of the remaining distance that a smoother covers in one sample: 0.01 s at 48000 Hz
// gives 1 - exp(-1/480), about 0.0021.
float one_pole(float seconds, float rate) { return 1.0f - std::exp(-1.0f / (seconds * rate)); }

// The pair is cleared only when both values settle to zero: one state can pass through zero while
// the other still carries the filter's ringing.
void vocoder_settle(BiquadSection& f) {
  if (kernels::settle_state_scalar(f.z1) == 0.0f && kernels::settle_state_scalar(f.z2) == 0.0f) {
    f.z1 = f.z2 = 0.0f;
  }
}

void settle_scalar(float& x) { x = kernels::settle_state_scalar(x); }

// Per-block coefficients from the sample rate.
struct BlockRates {
  float consonant, power, gate_open, gate_close, mix, band_fade, carrier_release, threshold;
};

// The two gate rates hold the share kept per sample, unlike the one_pole values, which hold the
// share moved; that is why the gate step uses 1 - coeff. A gate_db of -40 gives a threshold of
// 0.01, on the scale of an RMS level.
BlockRates block_rates(const Vocoder& v) {
  const float sr = v.sample_rate;
  return {one_pole(0.005f, sr),
          one_pole(0.01f, sr),
          std::exp(-1.0f / (0.002f * sr)),
          std::exp(-1.0f / (0.08f * sr)),
          one_pole(0.015f, sr),
          one_pole(0.0015f, sr),
          one_pole(0.04f, sr),
          std::pow(10.0f, v.settings.gate_db / 20.0f)};
}

// The arrays start at zero and only bands in use are copied, so a frame has 32 values whatever the
// band count.
void push_tap_frames(Vocoder& v) {
  MeterTap& tap = *v.meter.tap;
  std::array<float, kLaneFrame> envelopes{}, peaks{};
  for (std::uint32_t b = 0; b < v.bands_in_use; ++b) {
    envelopes[b] = v.bank.voice_env[b] * v.gate;
    peaks[b] = v.bank.peak[b];
  }
  v.bank.peak.fill(0.0f);
  tap.lane(0).push_run(envelopes.data(), kLaneFrame);
  tap.lane(1).push_run(peaks.data(), kLaneFrame);
}

// Pairs of states both under the guard are flushed at control ticks, whose places do not
// depend on the block sizes.
void settle_pair_states(Vocoder& v) {
  vocoder_settle(v.consonant_high);
  vocoder_settle(v.consonant_low);
  for (BiquadSection& f : v.allpass_left) vocoder_settle(f);
  for (BiquadSection& f : v.allpass_right) vocoder_settle(f);
}

// Everything that runs once every 16 samples, before that sample.
void control_tick(Vocoder& v) {
  v.clock += kVocoderTick;
  // Notes come first, because the synthesizer then renders the 16 samples that vocoder_process
  // reads through tick_counter.
  vocoder_control_voices(v);
  kernels::carrier_synth_run(v.voices, v.unison, v.settings.wave, v.normaliser * 0.4f,
                             v.synth.data(), kVocoderTick);
  const VocoderSettings& s = v.settings;
  if (s.bands != v.built_bands) {
    // A new count is only marked here, since it would move the bands under a sounding signal.
    // Until the fade has finished, layouts go on using built_bands.
    v.band_change_pending = true;
  } else if (s.low_hz != v.built_low_hz || s.high_hz != v.built_high_hz ||
             s.sharpness != v.built_sharpness) {
    layout_vocoder_bands(v, v.built_bands);
  }
  if (std::fabs(v.formant - s.formant) > 0.0001f) {
    // A tick is 16 samples, so this step limits the formant to 60 semitones per second at any
    // rate: 0.02 per tick at 48000 Hz, or 0.2 s for an octave. The bank is laid out again at each
    // step of the glide.
    const float step = 960.0f / v.sample_rate;
    v.formant += std::clamp(s.formant - v.formant, -step, step);
    if (std::fabs(v.formant - v.built_formant) > 0.0001f) layout_vocoder_bands(v, v.built_bands);
  }
  // Recursive states stay out of the subnormal range and drop a NaN.
  kernels::settle_vocoder_bands(v.bank);
  for (float* x : {&v.env_high, &v.env_low, &v.consonant, &v.power, &v.gate}) settle_scalar(*x);
  settle_pair_states(v);
  // Runs after any layout above, so the gains follow the tilts just written.
  kernels::vocoder_band_gains(v.bank, v.bands_in_use, s.clarity, v.norm);

  MeterTap& tap = *v.meter.tap;
  tap.set_level(0, static_cast<float>(v.bands_in_use));
  tap.set_level(1, v.sung_note);
  tap.set_level(4, v.consonant);
  tap.set_level(7, v.gate);
  if (++v.tap_ticks >= v.tap_period) {
    v.tap_ticks = 0;
    push_tap_frames(v);
  }
}

}  // namespace

// The settings are read before the rate is set, because setting the rate lays out the bank from
// them; the empty map yields the row defaults.
Vocoder::Vocoder() {
  detector = new_pitch_detector();
  settings = read_vocoder_settings({}, rows);
  vocoder_set_sample_rate(*this, 48000.0f);
}

void layout_vocoder_bands(Vocoder& v, std::uint32_t bands) {
  const VocoderSettings& s = v.settings;
  const VocoderBankShape shape =
      vocoder_bank_shape(bands, s.low_hz, s.high_hz, s.sharpness, v.sample_rate);
  write_vocoder_bands(v.bank, shape,
                      {s.low_hz, v.formant, s.tilt_db, s.width, v.sample_rate});
  v.bands_in_use = shape.bands;
  v.norm = shape.norm;
  v.built_bands = std::clamp<std::uint32_t>(bands, 8, 32);
  v.built_low_hz = s.low_hz;
  v.built_high_hz = s.high_hz;
  v.built_sharpness = s.sharpness;
  v.built_formant = v.formant;
  // The floor of 0.01 ms keeps the divisor positive; at 48000 Hz it gives a coefficient of about
  // 0.875, close to an immediate jump.
  v.attack_coeff = one_pole(std::max(s.attack_ms, 0.01f) * 0.001f, v.sample_rate);
  v.release_coeff = one_pole(std::max(s.release_ms, 0.01f) * 0.001f, v.sample_rate);
}

void vocoder_set_sample_rate(Vocoder& v, float sample_rate) {
  v.sample_rate = sample_rate;
  configure_pitch_detector(v.detector, sample_rate, 65.0f, 1000.0f);
  v.consonant_high.c = design_biquad(BiquadKind::HighPass, sample_rate, 4500.0f, 0.7071068f, 0.0f);
  v.consonant_low.c = design_biquad(BiquadKind::LowPass, sample_rate, 1200.0f, 0.7071068f, 0.0f);
  for (std::size_t k = 0; k < kVocoderAllpasses; ++k) {
    const float f = std::min(kAllpassHz[k], 0.4f * sample_rate);
    const float w = 2.0f * std::numbers::pi_v<float> * f / sample_rate;
    const float alpha = std::sin(w) / (2.0f * kAllpassQ[k]);
    BiquadCoeffs c;
    // The numerator is the denominator mirrored, so the section passes all frequencies at equal
    // level and changes only their phase. Limiting the frequency to 0.4 of the rate keeps it below
    // half the rate: at 8000 Hz, 6400 becomes 3200.
    c.b0 = c.a2 = (1.0f - alpha) / (1.0f + alpha);
    c.b1 = c.a1 = -2.0f * std::cos(w) / (1.0f + alpha);
    c.b2 = 1.0f;
    v.allpass_left[k] = {c, 0.0f, 0.0f};
    v.allpass_right[k] = {c, 0.0f, 0.0f};
  }
  // Whole ticks per fiftieth of a second: 48000 Hz gives 960 / 16 = 60, while 44100 Hz gives
  // 55.125, cut to 55. The lane rate below is computed from the cut value, so it states the true
  // frame rate.
  const auto per_tick = static_cast<std::uint32_t>(std::floor(sample_rate / 50.0f) / kVocoderTick);
  v.tap_period = std::max<std::uint32_t>(1, per_tick);
  MeterTap& tap = *v.meter.tap;
  tap.sample_rate.store(sample_rate, std::memory_order_relaxed);
  tap.lane_rate.store(sample_rate / static_cast<float>(kVocoderTick * v.tap_period),
                      std::memory_order_relaxed);
  // The formant jumps to its setting instead of gliding, and must do so before the layout that
  // uses it.
  v.formant = v.settings.formant;
  layout_vocoder_bands(v, v.settings.bands);
  vocoder_reset(v);
}

void vocoder_set_params(Vocoder& v, const ParamMap& params) {
  v.settings = read_vocoder_settings(params, v.rows);
  // This layout is what brings in tilt, width and envelope times, as the control tick compares
  // only count, range, sharpness and formant. With a new count, the rebuild after the fade picks
  // them up.
  if (v.settings.bands == v.built_bands) layout_vocoder_bands(v, v.built_bands);
}

void vocoder_reset(Vocoder& v) {
  reset_pitch_detector(v.detector);
  v.bank.clear_running();
  v.consonant_high.clear();
  v.consonant_low.clear();
  v.env_high = v.env_low = v.consonant = v.power = v.gate = 0.0f;
  v.sung_note = 0.0f;
  for (BiquadSection& f : v.allpass_left) f.clear();
  for (BiquadSection& f : v.allpass_right) f.clear();
  v.has_note = false;
  v.follow_offset = 0.0f;
  v.clock = v.snapped_change = v.held_change = 0;
  v.last_snapped = kNoSnappedNote;
  v.voices.level.fill(0.0f);
  v.voices.target_level.fill(0.0f);
  v.voices.midi_note.fill(kNoMidiNote);
  v.fade = 1.0f;
  v.band_change_pending = false;
  v.mix = v.settings.mix;
  v.output_gain = v.settings.output_gain;
  // At zero the next sample starts with a control tick, which fills the synthesizer buffer before
  // it is read. It also marks a band change again if the count still differs.
  v.tick_counter = 0;
}

void vocoder_process(Vocoder& v, std::span<float> left, std::span<float> right,
                     const ProcessContext& context) {
  const std::size_t n = std::min(left.size(), right.size());
  const VocoderSettings& s = v.settings;
  const bool sidechain = s.carrier == 1 && sidechain_covers(context, n);
  MeterTap& tap = *v.meter.tap;
  tap.set_level(8, sidechain ? 1.0f : 0.0f);
  const BlockRates rates = block_rates(v);
  const std::span<const MidiEvent> events = context.events;
  std::size_t next_event = 0;
  float in_peak = 0.0f, out_peak = 0.0f;

  alignas(32) std::array<float, kVocoderTick> voice{}, carrier{}, wet_l{}, wet_r{};
  std::array<float, kVocoderTick> gate{}, fade{}, mix{}, gain{};
  std::size_t i = 0;
  while (i < n) {
    // One run: up to the next control tick, or to a band rebuild.
    std::size_t len = 0;
    bool rebuild = false;
    // A run never crosses a tick, so gains and layout are constant while the bank filters it. With
    // tick_counter at 10 and 100 samples left, room is 6.
    const std::size_t room = std::min<std::size_t>(kVocoderTick - v.tick_counter, n - i);
    while (len < room && !rebuild) {
      const std::size_t at = i + len;
      // Events due at this sample are applied before a control tick on the same sample, so that
      // tick already sees the new notes.
      while (next_event < events.size() && events[next_event].time <= at) {
        vocoder_midi_event(v, events[next_event++]);
      }
      if (v.tick_counter == 0) control_tick(v);
      const float m = (left[at] + right[at]) * 0.5f - v.offset;
      v.offset = -v.offset;
      if (detect_pitch(v.detector, m)) vocoder_follow_pitch(v);
      const float hi = v.consonant_high.process(m);
      const float lo = v.consonant_low.process(m);
      v.env_high += (std::fabs(hi) - v.env_high) * rates.consonant;
      v.env_low += (std::fabs(lo) - v.env_low) * rates.consonant;
      // High-band energy counts three times: envelopes of 0.1 and 0.1 give 0.2 / 0.4 = 0.5, and a
      // low envelope above three times the high one gives 0. The small constant avoids 0 / 0 in
      // silence.
      const float ratio = std::clamp(
          (3.0f * v.env_high - v.env_low) / (v.env_low + 3.0f * v.env_high + 0.000001f), 0.0f, 1.0f);
      v.consonant += (ratio - v.consonant) * rates.consonant;
      v.power += (m * m - v.power) * rates.power;
      // Freeze holds the gate open, so a held spectrum keeps sounding when the voice stops.
      const float target = s.freeze || std::sqrt(v.power) > rates.threshold ? 1.0f : 0.0f;
      const float coeff = target > v.gate ? rates.gate_open : rates.gate_close;
      v.gate += (target - v.gate) * (1.0f - coeff);

      float source, activity;
      if (sidechain) {
        source = ((*context.sidechain_left)[at] + (*context.sidechain_right)[at]) * 0.5f;
        activity = 1.0f;
      } else {
        source = v.synth[v.tick_counter];
        activity = v.activity;
      }
      // A xorshift step never leaves zero, so noise_state must start nonzero. The top 24 bits fit
      // a float exactly and map to -1 up to just under 1.
      std::uint32_t x = v.noise_state;
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      v.noise_state = x;
      const float white = static_cast<float>(x >> 8) / 8388608.0f - 1.0f;
      const float k = v.consonant * s.consonants * 0.7f;
      voice[len] = m;
      // Noise replaces the source as k grows: a full consonant at full setting, with s.noise at 0,
      // gives 0.7 noise and 0.3 source. Activity scales only the noise here.
      carrier[len] = activity * (k + 0.5f * s.noise) * white + (1.0f - k) * (1.0f - s.noise) * source +
                     v.offset;

      const float fade_target = v.band_change_pending ? 0.0f : 1.0f;
      v.fade += (fade_target - v.fade) * rates.band_fade;
      // From 1 the fade needs about 6.9 time constants of 1.5 ms, some 10 ms, to fall below 0.001.
      // The run then ends early, so that the following samples meet the new bank.
      rebuild = v.band_change_pending && v.fade < 0.001f;
      v.mix += (s.mix - v.mix) * rates.mix;
      v.output_gain += (s.output_gain - v.output_gain) * rates.mix;
      gate[len] = v.gate;
      fade[len] = v.fade;
      mix[len] = v.mix;
      gain[len] = v.output_gain;
      in_peak = std::max(in_peak, std::fabs(m));
      v.tick_counter = (v.tick_counter + 1) % kVocoderTick;
      ++len;
    }

    kernels::vocoder_bank_run(v.bank, v.bands_in_use, voice.data(), carrier.data(), len,
                              {v.attack_coeff, v.release_coeff, rates.carrier_release}, s.freeze,
                              wet_l.data(), wet_r.data());
    for (std::size_t j = 0; j < len; ++j) {
      float wl = wet_l[j], wr = wet_r[j];
      for (std::size_t f = 0; f < kVocoderAllpasses; ++f) {
        wl = v.allpass_left[f].process(wl);
        wr = v.allpass_right[f].process(wr);
      }
      // Fade and gate act on the wet part only; a closed gate at full mix is silent, while at half
      // mix the dry half remains.
      const float w = fade[j] * gate[j] * mix[j];
      const float dry = 1.0f - mix[j];
      float& l = left[i + j];
      float& r = right[i + j];
      // A wet path closed by the gate would otherwise leave subnormal products.
      l = kernels::settle_state_scalar((wl * w + l * dry) * gain[j]);
      r = kernels::settle_state_scalar((wr * w + r * dry) * gain[j]);
      out_peak = std::max({out_peak, std::fabs(l), std::fabs(r)});
    }
    if (rebuild) {
      // The old states belong to other centre frequencies and would ring through the new
      // coefficients. The fade then climbs back from near zero.
      v.bank.clear_running();
      layout_vocoder_bands(v, s.bands);
      v.band_change_pending = false;
    }
    i += len;
  }
  // Events left past the block's end.
  while (next_event < events.size()) vocoder_midi_event(v, events[next_event++]);
  tap.raise_level(5, in_peak);
  tap.raise_level(6, out_peak);
}

}  // namespace brovane
