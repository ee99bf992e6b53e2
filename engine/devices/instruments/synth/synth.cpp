/*
 * Turns a block's MIDI events into sound: synth_process splits the block at the event times, lets
 * each event change voice stages, and has the voice groups add the stretches between into the left
 * channel. All state sits in the SimpleSynth record. synth_prepare must come before synth_set,
 * since the envelope steps and filter coefficients are worked out from the stored sample rate and
 * synth_prepare does not refresh them.
 */
#include "engine/devices/instruments/synth/synth.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dsp/biquad.hpp"

namespace brovane {
namespace {

// Leaves the filter memory z1 and z2 alone, so synth_set can redesign a voice while it sounds.
void design_voice(SimpleSynth& s, std::size_t k) {
  const BiquadCoeffs c = design_biquad(BiquadKind::LowPass, s.sample_rate, s.cutoff, s.resonance, 0.0f);
  s.voices.b0[k] = c.b0;
  s.voices.b1[k] = c.b1;
  s.voices.b2[k] = c.b2;
  s.voices.a1[k] = c.a1;
  s.voices.a2[k] = c.a2;
}

void note_on(SimpleSynth& s, std::uint8_t note, std::uint8_t velocity) {
  SynthVoices& v = s.voices;
  ++s.note_ons;
  std::size_t k = kSynthVoices;
  for (std::size_t i = 0; i < kSynthVoices && k == kSynthVoices; ++i) {
    if (v.stage[i] == kIdle) k = i;
  }
  if (k == kSynthVoices) {  // the oldest note; ties to the lowest index
    // start_order holds the running note count, so the smallest value marks the oldest note.
    k = 0;
    for (std::size_t i = 1; i < kSynthVoices; ++i) {
      if (v.start_order[i] < v.start_order[k]) k = i;
    }
  }
  v.note[k] = note;
  v.velocity[k] = static_cast<float>(velocity) / 127.0f;
  // Cycles per sample, with note 69 at 440 Hz: note 81 at a rate of 48000 gives 880 / 48000, about
  // 0.0183.
  v.increment[k] = 440.0f * std::exp2((static_cast<float>(note) - 69.0f) / 12.0f) / s.sample_rate;
  v.inverse[k] = 1.0f / v.increment[k];
  v.phase[k] = 0.0f;
  v.level[k] = 0.0f;
  v.stage[k] = kAttack;
  v.start_order[k] = s.note_ons;
  design_voice(s, k);
  v.z1[k] = v.z2[k] = 0.0f;
}

// An idle voice keeps its last note number, so the stage test stops a note-off from waking it.
void release_where(SimpleSynth& s, bool every, std::uint8_t note) {
  SynthVoices& v = s.voices;
  for (std::size_t k = 0; k < kSynthVoices; ++k) {
    const std::int32_t st = v.stage[k];
    if (every ? st != kIdle : (v.note[k] == note && st >= kAttack && st <= kSustain)) v.stage[k] = kRelease;
  }
}

void apply(SimpleSynth& s, const MidiEvent& e) {
  const std::uint8_t kind = e.status & 0xf0;
  // A note-on with velocity 0 falls to the next branch and counts as a note-off.
  if (kind == 0x90 && e.data2 > 0) {
    note_on(s, e.data1 & 0x7f, e.data2 & 0x7f);
  } else if (kind == 0x80 || kind == 0x90) {
    release_where(s, false, e.data1);
  } else if (kind == 0xb0 && (e.data1 == 120 || e.data1 == 123)) {
    release_where(s, true, 0);
  }
}

template <bool Vector>
void render(SimpleSynth& s, std::span<float> out) {
  for (std::size_t g = 0; g < kSynthGroups; ++g) {
    if (Vector) {
      synth_render_group(s.voices, g, s.shape, out.data(), out.size());
    } else {
      synth_render_group_scalar(s.voices, g, s.shape, out.data(), out.size());
    }
  }
}

}  // namespace

void synth_prepare(SimpleSynth& s, float sample_rate) {
  s.sample_rate = sample_rate;
  tap_set_sample_rate(s.meter, sample_rate);
}

void synth_set(SimpleSynth& s, const SynthSettings& in) {
  const float sr = s.sample_rate;
  const float wave = std::round(in.wave);
  s.shape.wave = static_cast<std::uint8_t>(std::clamp(wave, 0.0f, 255.0f));
  s.shape.attack_step = 1.0f / std::max(in.attack_ms * 0.001f * sr, 1.0f);
  // The time constant is a quarter of decay_ms, so after decay_ms about 1.8 percent (e^-4) of the
  // distance to sustain remains.
  s.shape.decay_coeff = std::exp(-1.0f / (std::max(in.decay_ms * 0.25f, 0.01f) * 0.001f * sr));
  s.shape.sustain = in.sustain;
  // e^-6.9 is about 0.001, so the level falls by 60 dB in release_ms.
  s.shape.release_coeff = std::exp(-1.0f / (std::max(in.release_ms / 6.9f, 0.01f) * 0.001f * sr));
  s.cutoff = in.cutoff;
  s.resonance = in.resonance;
  s.shape.gain = std::pow(10.0f, in.gain_db / 20.0f);
  for (std::size_t k = 0; k < kSynthVoices; ++k) design_voice(s, k);
}

void synth_set_params(SimpleSynth& s, const ParamMap& params) { synth_set(s, read_synth_settings(params, s.rows)); }

// Phase and filter memory can stay, as note_on clears them.
void synth_reset(SimpleSynth& s) {
  s.voices.stage.fill(kIdle);
  s.voices.level.fill(0.0f);
}

void synth_render(SimpleSynth& s, std::span<float> out) { render<true>(s, out); }
void synth_render_scalar(SimpleSynth& s, std::span<float> out) { render<false>(s, out); }

void synth_process(SimpleSynth& s, std::span<float> left, std::span<float> right, const ProcessContext& context) {
  const std::size_t n = std::min(left.size(), right.size());
  // The voices add into the buffer, so it must start from zero.
  std::fill(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
  std::size_t at = 0;
  for (const MidiEvent& e : context.events) {
    // An event past the block's end is applied after the last sample. With n = 256 and events at 0
    // and 100, the runs are 0..100 and 100..256.
    const std::size_t t = std::min<std::size_t>(e.time, n);
    if (t > at) {
      synth_render(s, left.subspan(at, t - at));
      at = t;
    }
    apply(s, e);
  }
  if (n > at) synth_render(s, left.subspan(at, n - at));
  std::copy(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n), right.begin());

  MeterRing& lane = s.meter.tap->lane(0);
  for (std::size_t i = 0; i < n; ++i) tap_push(lane, left[i]);
  float sounding = 0.0f, loudest = 0.0f;
  for (std::size_t k = 0; k < kSynthVoices; ++k) {
    if (s.voices.stage[k] == kIdle) continue;
    sounding += 1.0f;
    loudest = std::max(loudest, s.voices.level[k]);
  }
  s.meter.tap->set_level(0, sounding);
  s.meter.tap->set_level(1, loudest);
}

}  // namespace brovane
