/*
 * Plays the kit for a block: MIDI events split it into runs, each run adds the sounding voices
 * into cleared channels, and the saturation then works on the finished mix before the meter reads
 * it. Settings are turned into gains and factors ahead of time, while voice plans are rebuilt for
 * every run, so a changed setting also reaches drums that are already ringing. Events need to come
 * in time order, since rendering moves only forward.
 */
#include "engine/devices/instruments/drums/drums.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/instruments/drums/drum_voices.hpp"
#include "engine/dsp/kernels/blend_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

float peak_envelope(const DrumVoice& v, const DrumSound& s) {
  return std::max({v.tone_env * s.tone_level, v.noise_env * s.noise_level, v.metal_env * s.metal_level});
}

}  // namespace

DrumSynth::DrumSynth() {
  // An empty map makes every setting take its row default.
  drums_set_params(*this, {});
  drums_reset(*this);
}

void drums_prepare(DrumSynth& d, float sample_rate) {
  d.sample_rate = sample_rate;
  tap_set_sample_rate(d.meter, sample_rate);
}

void drums_set(DrumSynth& d, const DrumsSettings& s) {
  const double kit = std::round(static_cast<double>(s.kit));
  const auto k = std::min<std::uint32_t>(saturating_cast<std::uint32_t>(kit), 3u);
  for (std::size_t i = 0; i < kDrumCount; ++i) d.sounds[i] = drum_recipe(PAD_ROLES[i].key, static_cast<DrumKit>(k));
  for (std::size_t f = 0; f < d.family_gain.size(); ++f) {
    // At -60 dB and below the gain is exactly 0 rather than 0.001, so the family is truly silent.
    d.family_gain[f] = s.family_db[f] <= -60.0f ? 0.0f : std::pow(10.0f, s.family_db[f] / 20.0f);
  }
  d.tune = std::exp2(s.tune_st / 12.0f);
  d.decay = s.decay;
  d.tone = s.tone;
  d.drive = s.drive;
  d.gain = s.gain_db <= -60.0f ? 0.0f : std::pow(10.0f, s.gain_db / 20.0f);
  d.stage_drive = 1.0f + 5.0f * d.drive;
  // Normalised so that an input of 1 leaves at 0.8 times the gain whatever the drive: at drive
  // 0.15, stage_drive is 1.75, tanh(1.4) is about 0.885 and the norm about 0.904 times the gain.
  d.stage_norm = d.gain / std::max(std::tanh(0.8f * d.stage_drive), 0.2f) * 0.8f;
}

void drums_set_params(DrumSynth& d, const ParamMap& params) { drums_set(d, read_drums_settings(params, d.rows)); }

void drums_reset(DrumSynth& d) {
  for (DrumVoice& v : d.voices) v = DrumVoice{};
}

void drums_trigger(DrumSynth& d, std::size_t k, std::uint8_t velocity) {
  DrumVoice& v = d.voices[k];
  // A hit on a sounding voice restarts it from zero, so its last sample is kept and ramped out
  // under the new hit. An inactive voice that is still declicking keeps its ramp.
  if (v.active) {
    v.declick = v.last;
    v.declick_left = kDrumDeclickSamples;
  }
  // The curve makes soft hits softer than linear: velocity 64 gives about 0.33, and 127 gives 1.
  v.velocity_gain = std::pow(static_cast<float>(velocity) / 127.0f, 1.6f);
  v.counter = 0;
  v.tone_phase = 0.0f;
  v.metal_phase = {};
  v.noise_ic1 = v.noise_ic2 = v.metal_ic1 = v.metal_ic2 = 0.0f;
  v.tone_env = v.noise_env = v.metal_env = 1.0f;
  v.pitch_env = 1.0f;
  v.last = 0.0f;
  v.fade = 1.0f;
  v.active = true;
  // Dropping just below 1 is what starts the choke; the renderer then shrinks the fade frame by
  // frame. The index 5 is tied to the order of PAD_ROLES.
  if (PAD_ROLES[k].key == "hat" && d.voices[5].active) d.voices[5].fade = 0.999f;
}

// Sounding voices four at a time in lanes, in voice order.
bool render_drum_voices(DrumSynth& d, float* left, float* right, std::size_t n) {
  const DrumRunShape shape = drum_run_shape(d);
  // plan_of points into this array, so it needs storage that does not move while it fills. Entries
  // are packed by count, not by drum number.
  std::array<DrumVoicePlan, kDrumCount> plans;
  std::array<DrumVoice*, kDrumCount> voices;
  std::array<const DrumVoicePlan*, kDrumCount> plan_of;
  std::size_t count = 0;
  for (std::size_t k = 0; k < kDrumCount; ++k) {
    DrumVoice& v = d.voices[k];
    if (!v.active && v.declick_left == 0) continue;
    plans[count] = drum_voice_plan(d, k);
    voices[count] = &v;
    plan_of[count] = &plans[count];
    ++count;
  }
  for (std::size_t g = 0; g < count; g += 4) {
    render_drum_voice_lanes(voices.data() + g, plan_of.data() + g, std::min<std::size_t>(4, count - g),
                            shape, left, right, n);
  }
  return count > 0;
}

bool render_drum_voices_scalar(DrumSynth& d, float* left, float* right, std::size_t n) {
  const DrumRunShape shape = drum_run_shape(d);
  bool sounded = false;
  for (std::size_t k = 0; k < kDrumCount; ++k) {
    DrumVoice& v = d.voices[k];
    if (!v.active && v.declick_left == 0) continue;
    sounded = true;
    render_drum_voice_scalar(v, drum_voice_plan(d, k), shape, left, right, n);
  }
  return sounded;
}

// Built for AVX2 too (chosen at run time): the same lane-by-lane operations. Vectors
// whose lanes all fall on one side of the saturation's split work out only that side,
// as quiet tails mostly do.
[[gnu::always_inline]] inline void drums_output_stage_body(const DrumSynth& d, float* left, float* right,
                                                           std::size_t n) {
  const float h = d.stage_drive;
  const float norm = d.stage_norm;
  for (float* ch : {left, right}) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      simd::store4(ch + i, kernels::tanh_split4(simd::load4(ch + i) * h * 0.8f) * norm);
    }
    // Takes the frames left after the groups of four: with n = 10, the last two.
    for (; i < n; ++i) ch[i] = kernels::tanh_scalar(ch[i] * h * 0.8f) * norm;
  }
}
BROVANE_AVX2_DISPATCH(void, drums_output_stage,
                      (const DrumSynth& d, float* left, float* right, std::size_t n), (d, left, right, n))

void drums_output_stage_scalar(const DrumSynth& d, float* left, float* right, std::size_t n) {
  const float h = d.stage_drive;
  const float norm = d.stage_norm;
  for (float* ch : {left, right}) {
    for (std::size_t i = 0; i < n; ++i) ch[i] = kernels::tanh_scalar(ch[i] * h * 0.8f) * norm;
  }
}

void drums_process(DrumSynth& d, std::span<float> left, std::span<float> right, const ProcessContext& context) {
  const std::size_t n = left.size(), m = right.size();
  std::fill(left.begin(), left.end(), 0.0f);
  std::fill(right.begin(), right.end(), 0.0f);
  // With unequal channels only the shared length is rendered; the rest of the longer one stays
  // zero.
  const std::size_t frames = std::min(n, m);
  std::size_t at = 0;
  bool sounded = false;  // an all-zero block skips the output stage, which maps 0 to 0
  auto render_to = [&](std::size_t t) {
    if (t > at) {
      // The render call must stand before the ||, or short-circuiting would skip every run after
      // the first that sounded.
      sounded = render_drum_voices(d, left.data() + at, right.data() + at, t - at) || sounded;
      at = t;
    }
  };
  for (const MidiEvent& e : context.events) {
    // Frames before the event are rendered with the old state. An event timed past the block is
    // applied after its last frame and is heard from the next block on.
    render_to(std::min<std::size_t>(e.time, frames));
    const std::uint8_t kind = e.status & 0xf0;
    // A note-on with velocity 0 is a note-off in MIDI. Note-offs are ignored, so drums ring out
    // through their own envelopes.
    if (kind == 0x90 && e.data2 > 0) {
      if (const auto k = drum_for_note(e.data1)) drums_trigger(d, *k, static_cast<std::uint8_t>(std::min<int>(e.data2, 127)));
    } else if (kind == 0xb0 && (e.data1 == 120 || e.data1 == 123)) {
      for (DrumVoice& v : d.voices) {
        // All sound off and all notes off fade the voices instead of cutting them; min keeps a
        // voice already fading from jumping back up.
        if (v.active) v.fade = std::min(v.fade, 0.999f);
      }
    }
  }
  render_to(frames);
  if (sounded) drums_output_stage(d, left.data(), right.data(), frames);

  MeterRing& lane = d.meter.tap->lane(0);
  float mean[256];
  for (std::size_t at = 0; at < frames; at += 256) {
    const std::size_t len = std::min<std::size_t>(256, frames - at);
    kernels::mid_block(left.data() + at, right.data() + at, mean, len);
    lane.push_run(mean, len);
  }
  for (std::size_t k = 0; k < kDrumCount; ++k) {
    const DrumVoice& v = d.voices[k];
    // The level is the loudest envelope at the end of the block, not a measured signal peak, and a
    // voice with only its declick ramp left shows 0.
    const float a = v.active ? std::min(1.0f, peak_envelope(v, d.sounds[k]) * v.velocity_gain * v.fade) : 0.0f;
    d.meter.tap->set_level(k, a);
  }
}

}  // namespace brovane
