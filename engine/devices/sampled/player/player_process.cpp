// Kesh's block: the instrument swap, the events at their frames, the voices between them,
// the output stage and the meter tap. Nothing here allocates, locks or frees.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/devices/sampled/player/player.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::sampled {
namespace {

std::array<float, 2> process_output_gains(const LoadedInstrument& inst, float blend) {
  if (inst.output_count <= 1) return {1.0f, 0.0f};
  const float a = blend * std::numbers::pi_v<float> * 0.5f;
  return {std::cos(a), std::sin(a)};
}

void process_reset_profiles(SampledPlayer& p) { fretted_reset(p.fretted); }

// Takes up a newly published instrument; the one it replaces keeps playing its voices
// for 12 ms. A swap waits a block when the release ring has no room for the instrument
// it would let go of.
void process_swap(SampledPlayer& p) {
  if (p.slot->instrument.holds(p.instrument.get())) return;
  // Asked before anything is changed, so a swap that cannot finish leaves the voices and both
  // instruments as they were and is tried again next block.
  if (p.previous && !p.slot->released.has_room()) return;
  SharedInstrument next = p.slot->instrument.load();
  if (next == p.instrument) return;  // the playing one is held here too
  VoiceBank& bank = p.voices;
  if (p.previous) {
    // Only one previous instrument is kept. Voices still fading from an earlier swap must stop
    // here, since render_sampled_voices would otherwise read them from the wrong instrument.
    for (SampledVoice& v : bank.voices) {
      if (v.old) v.active = false;
    }
    (void)p.slot->released.push(p.previous);
  }
  for (SampledVoice& v : bank.voices) {
    if (!v.active) continue;
    // The old mark makes rendering take the voice's data from previous, so it has to be set before
    // the playing instrument moves there.
    v.old = true;
    voice_fade(v, kSwapFade, bank.sample_rate);
  }
  p.previous = std::move(p.instrument);
  p.instrument = std::move(next);
  bank.rr_counters.fill(0);
  // The string slots and round robin counters belong to the replaced instrument, so they start
  // afresh before the profile is chosen by whether the new one has strings.
  process_reset_profiles(p);
  p.profile = p.instrument && p.instrument->string_count > 0 ? 1 : 0;
  // The articulation index pointed into the replaced instrument and has to be found again in the
  // new one.
  apply_articulation(p);
}

void process_event(SampledPlayer& p, const MidiEvent& e) {
  VoiceBank& bank = p.voices;
  const std::uint8_t kind = e.status & 0xF0;
  // MIDI all sound off (120) fades every voice quickly, while all notes off (123) below uses the
  // normal release time. Both come before the instrument test, so they work without one.
  if (kind == 0xB0 && e.data1 == 120) {
    for (SampledVoice& v : bank.voices) voice_fade(v, kStealFade, bank.sample_rate);
    process_reset_profiles(p);
    return;
  }
  if (kind == 0xB0 && e.data1 == 123) {
    for (SampledVoice& v : bank.voices) voice_release(v, p.settings.release_ms, bank.sample_rate);
    process_reset_profiles(p);
    return;
  }
  if (!p.instrument) return;
  const LoadedInstrument& inst = *p.instrument;
  // By the MIDI convention a note-on with velocity 0 is a note-off. For example 0x93 with velocity
  // 0 ends the key on channel 3, counted from 0.
  const bool on = kind == 0x90 && e.data2 > 0;
  const bool off = kind == 0x80 || (kind == 0x90 && e.data2 == 0);
  const std::uint8_t channel = e.status & 0x0F;
  if (on || off) {
    const std::int16_t ks = inst.keyswitch_map[e.data1 % 128];
    // A key switch key never sounds. Its note-off is swallowed too, so the profiles see no release
    // for a note they never got.
    if (ks >= 0) {
      if (on) p.articulation = static_cast<std::size_t>(ks);
      return;
    }
  } else if (kind != 0xB0) {
    return;
  }
  // The context carries the clock at this event's frame, which sampled_process has just set.
  ProfileContext ctx{inst, bank, p.settings, p.random, p.articulation, p.clock};
  const std::uint8_t key = e.data1 & 0x7F;
  if (on) {
    const std::uint8_t velocity = std::min<std::uint8_t>(e.data2, 127);
    if (p.profile == 1) fretted_note_on(p.fretted, ctx, channel, key, velocity);
    else generic_note_on(ctx, channel, key, velocity);
  } else if (off) {
    if (p.profile == 1) fretted_note_off(p.fretted, ctx, channel, key);
    else generic_note_off(ctx, channel, key);
  }
  // Other control changes: neither profile takes them.
}

// Slots 24..28 and 4 for the newest voice this event started.
void process_note_meter(SampledPlayer& p, std::uint64_t stamp_before) {
  const SampledVoice* newest = nullptr;
  for (const SampledVoice& v : p.voices.voices) {
    // Stamps above the one taken before the event pick out the voices it started. Noise and
    // release voices have no trigger key and are passed over, so they don't count as notes.
    if (!v.active || v.stamp <= stamp_before || v.trigger_key == kNoKey) continue;
    if (newest == nullptr || v.stamp > newest->stamp) newest = &v;
  }
  if (newest == nullptr) return;
  MeterTap& tap = *p.meter.tap;
  tap.set_level(24, newest->articulation);
  tap.set_level(25, newest->zone);
  tap.set_level(26, newest->layer_a);
  tap.set_level(27, newest->rr_a);
  // Wrapping at a million keeps the count exact as a float, which holds whole numbers up to
  // 16777216.
  p.note_counter = (p.note_counter + 1) % 1000000;
  tap.set_level(28, static_cast<float>(p.note_counter));
  const LoadedInstrument* inst = p.instrument.get();
  if (inst != nullptr && newest->string >= 0 && static_cast<std::uint64_t>(newest->string) < inst->string_count) {
    const std::uint8_t open = inst->string_notes[static_cast<std::size_t>(newest->string)];
    // An open string leaves slot 4 at the last fretted note.
    if (newest->note > open) tap.set_level(4, static_cast<float>(newest->note - open));
  }
}

// left and right times the level ramping from g0 to g1 over n frames (g1 at the last),
// from frame j on; returns the largest of `peak` and |x| of the result.
float process_level_ramp_scalar(float* left, float* right, std::size_t j, std::size_t n, float g0, float g1,
                                float peak) {
  const float nf = static_cast<float>(n);
  for (; j < n; ++j) {
    // n is the length of the whole ramp, not what is left after j, so a tail continues the same
    // line. From 0 to 1 over 4 frames the gains are 0.25, 0.5, 0.75 and 1.
    const float g = g0 + (g1 - g0) * (static_cast<float>(j + 1) / nf);
    left[j] *= g;
    right[j] *= g;
    peak = std::max({peak, std::fabs(left[j]), std::fabs(right[j])});
  }
  return peak;
}

// The same, eight frames at a time from frame 0.
[[gnu::always_inline]] inline float process_level_ramp_lanes_body(float* left, float* right, std::size_t n, float g0,
                                                            float g1) {
  simd::f32x8 top = simd::splat8(0.0f);
  const simd::f32x8 n8 = simd::splat8(static_cast<float>(n)), d8 = simd::splat8(g1 - g0), g8 = simd::splat8(g0);
  const simd::f32x8 counts = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    // Each lane gets the scalar formula's j + 1, so both paths follow the same ramp.
    const simd::f32x8 g = g8 + d8 * ((simd::splat8(static_cast<float>(j)) + counts) / n8);
    const simd::f32x8 l = simd::load8(left + j) * g, r = simd::load8(right + j) * g;
    simd::store8(left + j, l);
    simd::store8(right + j, r);
    top = simd::vmax8(top, simd::vmax8(simd::vabs8(l), simd::vabs8(r)));
  }
  float peak = 0.0f;
  for (int k = 0; k < 8; ++k) peak = std::max(peak, top[k]);
  // The scalar version finishes the frames that don't fill eight lanes: of 20 frames, 16 are done
  // above and 4 here.
  return process_level_ramp_scalar(left, right, j, n, g0, g1, peak);
}

BROVANE_AVX2_DISPATCH(float, process_level_ramp_lanes, (float* left, float* right, std::size_t n, float g0, float g1),
                      (left, right, n, g0, g1))

float process_level_ramp(float* left, float* right, std::size_t n, float g0, float g1) {
  if (simd_path() == SimdPath::Scalar) return process_level_ramp_scalar(left, right, 0, n, g0, g1, 0.0f);
  return process_level_ramp_lanes(left, right, n, g0, g1);
}

// Level, tone and blend over one chunk of n frames; raises slot 3 with the chunk's peak. A
// silent chunk outside the tone filter stays silent: its frames are left as they are.
void process_output(SampledPlayer& p, float* left, float* right, std::size_t n, float tone_c, float blend_frames,
                    bool sounding) {
  const float target_gain = std::pow(10.0f, p.params[kLevelDb] / 20.0f);
  const float target_tone = p.params[kTone];
  const float g0 = p.gain, t0 = p.tone;
  const float nf = static_cast<float>(n);
  float peak = 0.0f;
  // Either end of the tone ramp being off zero takes the filter path, so a tone moving to 0 still
  // glides there. This path runs for silent chunks as well, which lets the filter's tail ring out.
  if (std::fabs(target_tone) > 0.0001f || std::fabs(t0) > 0.0001f) {
    float lp_l = p.tone_state[0], lp_r = p.tone_state[1];
    for (std::size_t j = 0; j < n; ++j) {
      const float pos = static_cast<float>(j + 1) / nf;
      const float g = g0 + (target_gain - g0) * pos;
      const float t = t0 + (target_tone - t0) * pos;
      // Tone tilts the sound around the low-pass: at 1 the highs gain 6 dB (about 2.0) and the
      // lows lose 6 dB (about 0.5); at -1 it is the reverse.
      const float up = std::pow(10.0f, 6.0f * t / 20.0f);
      const float down = std::pow(10.0f, -6.0f * t / 20.0f);
      // The tiny constant keeps the filter state from decaying into denormal numbers, which are
      // slow on many processors.
      lp_l = lp_l + (left[j] - lp_l) * tone_c + 1e-20f;
      lp_r = lp_r + (right[j] - lp_r) * tone_c + 1e-20f;
      left[j] = ((left[j] - lp_l) * up + lp_l * down) * g;
      right[j] = ((right[j] - lp_r) * up + lp_r * down) * g;
      peak = std::max({peak, std::fabs(left[j]), std::fabs(right[j])});
    }
    p.tone_state = {lp_l, lp_r};
  } else if (sounding) {
    peak = process_level_ramp(left, right, n, g0, target_gain);
    p.tone_state = {0.0f, 0.0f};
  } else {
    p.tone_state = {0.0f, 0.0f};
  }
  // The next chunk's ramp starts here. This also happens after silence, where there is nothing to
  // ramp.
  p.gain = target_gain;
  p.tone = target_tone;
  // Blend approaches its target by the chunk's share of 30 ms: 480 frames at 48 kHz are a third of
  // 1440, so a third of the distance is covered. The limit of 1 prevents overshoot on long chunks.
  p.blend += (p.params[kBlend] - p.blend) * std::min(nf / blend_frames, 1.0f);
  MeterTap& tap = *p.meter.tap;
  tap.raise_level(3, peak);
}

void process_meter(SampledPlayer& p) {
  MeterTap& tap = *p.meter.tap;
  tap.lane(0).push_run(p.key_peaks.data(), p.key_peaks.size());
  p.key_peaks.fill(0.0f);
  std::array<float, kMaxStrings> frets{}, levels{};
  float active = 0.0f;
  if (const LoadedInstrument* inst = p.instrument.get()) {
    for (const SampledVoice& v : p.voices.voices) {
      if (!v.active) continue;
      active += 1.0f;
      // Only plain notes of the playing instrument on a known string count here; a voice that has
      // begun to fade no longer represents its string.
      if (v.old || v.trigger_key == kNoKey || v.string < 0 ||
          static_cast<std::uint64_t>(v.string) >= inst->string_count || v.fade != 1.0f) {
        continue;
      }
      const auto s = static_cast<std::size_t>(v.string);
      if (v.level >= levels[s]) {
        // The small floor keeps a string with a voice at level 0 apart from one with no voice.
        levels[s] = std::max(v.level, 0.000001f);
        const std::uint8_t open = inst->string_notes[s];
        // One is added so that 0 can mean a silent string: note 43 on a string open at 40 shows 4,
        // the open note shows 1.
        frets[s] = static_cast<float>(v.note > open ? v.note - open : 0) + 1.0f;
      }
    }
  }
  tap.set_level(1, active);
  for (std::size_t s = 0; s < kMaxStrings; ++s) {
    tap.set_level(8 + s, frets[s]);
    tap.set_level(16 + s, levels[s]);
  }
  tap.set_level(2, static_cast<float>(p.articulation));
  const std::uint64_t key = p.slot->load_key.load(std::memory_order_relaxed);
  float status = 0.0f;
  // The status is 1 when the playing instrument is the one last asked for, 0.5 while it is not
  // yet, and 0 when none is wanted.
  if (key != 0) status = p.instrument && p.instrument->load_key == key ? 1.0f : 0.5f;
  tap.set_level(0, status);
}

}  // namespace

bool render_sampled_voices(SampledPlayer& p, float* left, float* right, std::size_t n) {
  if (n == 0) return false;
  bool sounded = false;
  const std::array<float, 2> now =
      p.instrument ? process_output_gains(*p.instrument, p.blend) : std::array<float, 2>{1.0f, 0.0f};
  const std::array<float, 2> before =
      p.previous ? process_output_gains(*p.previous, p.blend) : std::array<float, 2>{1.0f, 0.0f};
  VoiceBank& bank = p.voices;
  for (std::size_t i = 0; i < kVoiceCount; ++i) {
    SampledVoice& v = bank.voices[i];
    if (!v.active) continue;
    const LoadedInstrument* inst = v.old ? p.previous.get() : p.instrument.get();
    // With no instrument to read from, the voice is ended rather than rendered.
    if (inst == nullptr) {
      v.active = false;
      v.level = 0.0f;
      continue;
    }
    sampled_voice_render(bank, i, *inst, v.old ? before : now, left, right, n);
    // Peaks build up over all the stretches between events and are cleared by process_meter at the
    // block's end.
    float& peak = p.key_peaks[v.note % 128];
    peak = std::max(peak, v.level);
    sounded = true;
  }
  return sounded;
}

void sampled_process(SampledPlayer& p, std::span<float> left, std::span<float> right, const ProcessContext& c) {
  p.started = true;
  const std::size_t frames = std::min(left.size(), right.size());
  std::fill(left.begin(), left.end(), 0.0f);
  std::fill(right.begin(), right.end(), 0.0f);
  process_swap(p);
  // Coefficient of a one-pole low-pass at 700 Hz, about 0.088 at 48 kHz.
  const float tone_c = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 700.0f / p.sample_rate);
  const float blend_frames = 0.03f * p.sample_rate;
  const std::uint64_t start_clock = p.clock;
  std::size_t next_event = 0;
  for (std::size_t s = 0; s < frames; s += kMaxChunk) {
    const std::size_t n = std::min(kMaxChunk, frames - s);
    const bool last_chunk = s + n >= frames;
    float* l = left.data() + s;
    float* r = right.data() + s;
    std::size_t done = 0;
    bool sounding = false;
    for (; next_event < c.events.size(); ++next_event) {
      const MidiEvent& e = c.events[next_event];
      const std::size_t offset = e.time > s ? e.time - s : 0;
      // An event beyond this chunk waits for its own: time 5000 in a block of 8192 breaks off the
      // first chunk and lands at offset 904 of the second. In the last chunk a late event is taken
      // at the block's end.
      if (!last_chunk && offset >= n) break;
      const std::size_t to = std::min(offset, n);
      // Events at the same frame, or out of order, render nothing more, so time never runs
      // backwards.
      if (to > done) {
        sounding |= render_sampled_voices(p, l + done, r + done, to - done);
        done = to;
      }
      p.clock = start_clock + s + done;
      const std::uint64_t stamp_before = p.voices.stamp_counter;
      process_event(p, e);
      process_note_meter(p, stamp_before);
    }
    sounding |= render_sampled_voices(p, l + done, r + done, n - done);
    process_output(p, l, r, n, tone_c, blend_frames, sounding);
  }
  p.clock = start_clock + frames;
  process_meter(p);
}

}  // namespace brovane::sampled
