// The synthesizer's notes: voice allocation and stealing, mono and legato from a stack of
// held keys, glide, the sustain pedal and the controller and per-channel values.
#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/voice/voice_random.hpp"
#include "engine/devices/zarv/zarv_synth.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {
namespace {

// Rows the note code reads at each key, resolved by name once and indexed afterwards.
struct NoteRows {
  std::size_t mode = 0, voices = 0, glide_ms = 0, glide_legato = 0;
};
const NoteRows& note_rows() {
  static const NoteRows rows = [] {
    const auto at = [](std::string_view n) { return param_index(n).value_or(0); };
    return NoteRows{at("mode"), at("voices"), at("glide_ms"), at("glide_legato")};
  }();
  return rows;
}

// LFO row offsets within an LFO's 25 rows.
constexpr std::size_t kNoteLfoShape = 0, kNoteLfoRate = 1, kNoteLfoRetrig = 3, kNoteLfoPhase = 5, kNoteLfoFade = 6, kNoteLfoSmooth = 7,
                      kNoteLfoSteps = 8, kNoteLfoValues = 9;
// Oscillator row offsets.
constexpr std::size_t kNoteOscPhase = 8, kNoteOscPhaseRand = 9;

// A 32-bit xorshift that changes x and returns it: 1 becomes 270369. A state of 0 would stay 0 for
// ever, which is why seeds made from its results are passed on with the lowest bit set.
std::uint32_t note_step(std::uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// Wraps to 0 up to but not including 1: 1.25 gives 0.25 and -0.25 gives 0.75. A tiny negative p
// can round to exactly 1, which becomes 0 here so that the later scaling by 2^32 still fits 32
// bits.
float note_wrap(float p) {
  const float w = p - std::floor(p);
  return w >= 0.0f && w < 1.0f ? w : 0.0f;
}

// Times up to 0.5 ms count as no glide, which also keeps zero out of the divisions by the glide
// time.
bool note_glide_on(const ZarvSynth& s) { return s.effective[note_rows().glide_ms] > 0.5f; }

// Modes 1 and 2 play on voice 0 alone: 1 restarts the envelopes at every key, 2 only when the
// voice is not held. Other values are polyphonic.
std::uint64_t note_mode(const ZarvSynth& s) { return saturating_cast<std::uint64_t>(s.plain[note_rows().mode]); }

bool note_lfo_retrig(const ZarvSynth& s, std::size_t lfo) {
  return s.plain[kLfoFirstRow + lfo * kLfoRowCount + kNoteLfoRetrig] > 0.5f;
}

// Keeps each note at most once, with the newest last. The old entry goes before the check for a
// full stack, so pressing a stacked key again pushes no other key out; otherwise the oldest is
// dropped.
void note_push_held(ZarvSynth& s, std::uint8_t note, std::uint8_t channel, float velocity) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < s.held_count; ++i) {
    if (s.held[i].note != note) s.held[kept++] = s.held[i];
  }
  s.held_count = kept;
  if (s.held_count == kHeldStack) {
    std::move(s.held.begin() + 1, s.held.end(), s.held.begin());
    --s.held_count;
  }
  s.held[s.held_count++] = {note, channel, velocity};
}

void note_remove_held(ZarvSynth& s, std::uint8_t note) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < s.held_count; ++i) {
    if (s.held[i].note != note) s.held[kept++] = s.held[i];
  }
  s.held_count = kept;
}

// The first envelope's level times the steal fade, used to choose the least audible voice to take
// over.
float note_loudness(const ZarvVoice& v) { return v.envelopes[0].value * v.steal_fade; }

void note_on(ZarvSynth& s, std::uint8_t note, std::uint8_t channel, std::uint8_t velocity) {
  // Pressure left by an earlier note on this channel must not colour the new one. Channel 0 has
  // its pressure in aftertouch_target instead.
  if (channel != 0) s.channel_pressure[channel] = 0.0f;
  s.idle = false;
  s.silent_frames = 0;
  ++s.note_counter;
  const std::uint32_t seed = note_step(s.rng);
  const float vel = static_cast<float>(velocity) / 127.0f;
  const std::uint64_t mode = note_mode(s);
  const bool glide = note_glide_on(s);
  const bool glide_legato = s.plain[note_rows().glide_legato] > 0.5f;
  if (mode == 1 || mode == 2) {
    note_push_held(s, note, channel, vel);
    ZarvVoice& v = s.voices[0];
    if (v.state == VoiceState::Free) {
      retrigger_global_lfos(s);
      // Glides from the last note, unless glide is for legato only, since a free voice has no
      // sounding note to connect to.
      const float start = glide && !glide_legato ? static_cast<float>(s.last_note) : static_cast<float>(note);
      start_voice(s, v, note, channel, vel, start, s.note_counter, seed);
    } else if (v.state != VoiceState::Held || mode == 1) {
      retrigger_global_lfos(s);
      retarget_voice(s, v, note, vel, true, s.note_counter);
    } else {
      // Legato: the pitch moves while envelopes, LFOs and velocity carry on.
      retarget_voice(s, v, note, vel, false, s.note_counter);
    }
  } else {
    float start = static_cast<float>(note);
    // keys_down does not yet include this key, so 0 means no other key is down and a legato-only
    // glide is skipped.
    if (glide && !(glide_legato && s.keys_down == 0)) start = static_cast<float>(s.last_note);
    retrigger_global_lfos(s);
    std::uint64_t limit = std::min<std::uint64_t>(saturating_cast<std::uint64_t>(s.plain[note_rows().voices]), 32);
    if (limit == 0) limit = 1;
    // Only held and released voices count against the limit; stolen ones are already on their way
    // out.
    std::size_t busy = 0;
    ZarvVoice* oldest_released = nullptr;
    ZarvVoice* oldest_held = nullptr;
    for (ZarvVoice& v : s.voices) {
      if (v.state == VoiceState::Released) {
        ++busy;
        if (!oldest_released || v.age < oldest_released->age) oldest_released = &v;
      } else if (v.state == VoiceState::Held) {
        ++busy;
        if (!oldest_held || v.age < oldest_held->age) oldest_held = &v;
      }
    }
    if (busy >= limit) {
      // The oldest released voice goes before the oldest held one. It is only marked here, and the
      // new note takes a free voice if there is one.
      ZarvVoice* victim = oldest_released ? oldest_released : oldest_held;
      if (victim) victim->state = VoiceState::Stolen;
    }
    ZarvVoice* chosen = nullptr;
    for (ZarvVoice& v : s.voices) {
      if (v.state == VoiceState::Free) {
        chosen = &v;
        break;
      }
    }
    if (!chosen) {
      // With none free, the quietest stolen voice is taken over; failing that, the quietest of the
      // whole pool, so chosen is set in the end.
      for (ZarvVoice& v : s.voices) {
        if (v.state == VoiceState::Stolen && (!chosen || note_loudness(v) < note_loudness(*chosen))) chosen = &v;
      }
    }
    if (!chosen) {
      for (ZarvVoice& v : s.voices) {
        if (!chosen || note_loudness(v) < note_loudness(*chosen)) chosen = &v;
      }
    }
    start_voice(s, *chosen, note, channel, vel, start, s.note_counter, seed);
    // Without this, a key struck again under the pedal and still down would be released when the
    // pedal comes up.
    s.sustained[note] = false;
  }
  s.last_note = note;
  ++s.keys_down;
}

void note_off(ZarvSynth& s, std::uint8_t note) {
  if (s.keys_down > 0) --s.keys_down;
  const std::uint64_t mode = note_mode(s);
  if (mode == 1 || mode == 2) {
    note_remove_held(s, note);
    ZarvVoice& v = s.voices[0];
    // If another note is sounding, letting go of this key only changes the stack.
    if (v.state != VoiceState::Held || v.note != note) return;
    if (s.held_count > 0) {
      ++s.note_counter;
      // Falls back to the newest key still down: with 60 then 64 held, releasing 64 returns to 60
      // at the velocity 60 was played with.
      const HeldNote& top = s.held[s.held_count - 1];
      retarget_voice(s, v, top.note, top.velocity, mode == 1, s.note_counter);
      s.last_note = top.note;
    } else if (s.sustain) {
      s.sustained[note] = true;
    } else {
      release_voice(v);
    }
    return;
  }
  if (s.sustain) {
    // The voice stays held and the note is only flagged; note_pedal releases it later.
    s.sustained[note] = true;
    return;
  }
  // The same note may sound on several voices, so the search does not stop at the first.
  for (ZarvVoice& v : s.voices) {
    if (v.state == VoiceState::Held && v.note == note) release_voice(v);
  }
}

void note_pedal(ZarvSynth& s, std::uint8_t value) {
  // Only a change from down to up releases, and only flagged notes; keys still pressed play on.
  if (value < 64 && s.sustain) {
    for (ZarvVoice& v : s.voices) {
      if (v.state == VoiceState::Held && s.sustained[v.note]) release_voice(v);
    }
    s.sustained = {};
  }
  s.sustain = value >= 64;
}

// Voices are released, not cut, so their release stages still run. Clearing the stack and counter
// keeps later note-offs from bringing back an old key.
void note_all_off(ZarvSynth& s) {
  for (ZarvVoice& v : s.voices) {
    if (v.state == VoiceState::Held) release_voice(v);
  }
  s.sustain = false;
  s.sustained = {};
  s.held_count = 0;
  s.keys_down = 0;
}

}  // namespace

void note_rows_warm() { (void)note_rows(); }

// A view into s.plain, not a copy: rows 9 to 24, the last 16 of the LFO's 25.
std::span<const float, 16> lfo_step_values(const ZarvSynth& s, std::size_t lfo) {
  return std::span<const float, 16>(s.plain.data() + kLfoFirstRow + lfo * kLfoRowCount + kNoteLfoValues, 16);
}

// Only the rate comes from the smoothed values; the rest is read as set. Tempo sync is not applied
// here.
ZarvLfoSettings lfo_settings_of(const ZarvSynth& s, std::size_t lfo) {
  const float* r = s.plain.data() + kLfoFirstRow + lfo * kLfoRowCount;
  ZarvLfoSettings l;
  l.shape = zarv_whole(r[kNoteLfoShape]);
  l.steps = zarv_whole(r[kNoteLfoSteps]);
  l.rate_hz = s.effective[kLfoFirstRow + lfo * kLfoRowCount + kNoteLfoRate];
  l.phase = r[kNoteLfoPhase];
  l.fade_ms = r[kNoteLfoFade];
  l.smooth = r[kNoteLfoSmooth];
  return l;
}

void refresh_lfo_settings(ZarvSynth& s) {
  for (std::size_t i = 0; i < 4; ++i) s.shared_lfo_settings[i] = lfo_settings_of(s, i);
}

// All settings are refreshed first, because the control steps skip unused LFOs. Those without
// retrigger keep their phase.
void retrigger_global_lfos(ZarvSynth& s) {
  refresh_lfo_settings(s);
  for (std::size_t i = 0; i < 4; ++i) {
    if (!note_lfo_retrig(s, i)) continue;
    const std::uint32_t g = note_step(s.rng);
    lfo_restart(s.shared_lfos[i], s.shared_lfo_settings[i], g | 1u);
  }
}

// Sets up a voice whatever it was doing before, as it may be taken over while sounding. The random
// draws have a fixed order, so the same seed and settings give the same start; adding or moving a
// draw changes all later ones.
void start_voice(ZarvSynth& s, ZarvVoice& v, std::uint8_t note, std::uint8_t channel, float velocity,
                 float start_pitch, std::uint64_t age, std::uint32_t seed) {
  v.state = VoiceState::Held;
  v.note = note;
  v.channel = channel;
  v.velocity = velocity;
  v.age = age;
  v.target_pitch = static_cast<float>(note);
  v.pitch = start_pitch;
  const float glide_ms = s.effective[note_rows().glide_ms];
  // Semitones per millisecond, so each interval takes the whole glide time: 60 to 72 in 100 ms is
  // 0.12.
  v.glide_rate = note_glide_on(s) ? std::fabs(v.target_pitch - start_pitch) / glide_ms : 0.0f;
  v.rng = seed | 1u;
  v.note_random = zarv_random(v.rng);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint32_t step = note_step(v.rng);
    lfo_restart(v.lfos[i], lfo_settings_of(s, i), step | 1u);
    v.lfos[i].out = 0.0f;
  }
  for (std::size_t o = 0; o < kOscCount; ++o) {
    const float phase = s.plain[kOscFirstRow + o * kOscRowCount + kNoteOscPhase];
    const float spread = s.plain[kOscFirstRow + o * kOscRowCount + kNoteOscPhaseRand];
    ZarvOscState& osc = v.oscillators[o];
    // Phases are drawn for the full unison count whatever the setting, so the number of draws
    // stays constant.
    for (std::size_t c = 0; c < kZarvMaxUnison; ++c) {
      const std::uint32_t u = note_step(v.rng);
      // The top 24 bits give a value from 0 to just below 1 that a float holds exactly.
      const float r = static_cast<float>(u >> 8) * 0x1p-24f;
      osc.phases[c] = static_cast<std::uint32_t>(static_cast<double>(note_wrap(phase + r * spread)) * 4294967296.0);
    }
    osc.mod_phase = 0;
    osc.fresh = true;
  }
  const std::uint32_t u = note_step(v.rng);
  const std::uint32_t mixed = u * 0x9E3779B9u;
  const std::uint32_t rotated = (mixed << 13) | (mixed >> 19);
  // Both noise seeds come from one draw and end up odd, so neither can be zero.
  zarv_noise_start(v.noise, u | 1u, (rotated & ~1u) ^ 0x5BD1E995u);
  for (ZarvEnvelope& e : v.envelopes) e = ZarvEnvelope{0.0f, 0.0f, 0.0f, EnvStage::Attack};
  for (ZarvFilterState& f : v.filters) zarv_filter_reset(f);
  v.sub.phase = 0;
  // Clears only the rows that were written, which relies on touched_rows listing each of them.
  for (std::size_t i = 0; i < v.touched_count; ++i) v.mod_offsets[v.touched_rows[i]] = 0.0f;
  v.touched_count = 0;
  v.sources = {};
  v.steal_fade = 1.0f;
  v.fresh = true;
}

void retarget_voice(ZarvSynth& s, ZarvVoice& v, std::uint8_t note, float velocity, bool retrigger, std::uint64_t age) {
  v.note = note;
  v.age = age;
  v.target_pitch = static_cast<float>(note);
  if (note_glide_on(s)) {
    // Starts from the current pitch, so a key pressed in mid-glide continues without a jump.
    v.glide_rate = std::fabs(v.target_pitch - v.pitch) / s.effective[note_rows().glide_ms];
  } else {
    v.pitch = v.target_pitch;
  }
  if (!retrigger && v.state == VoiceState::Held) return;
  v.velocity = velocity;
  v.state = VoiceState::Held;
  for (ZarvEnvelope& e : v.envelopes) {
    e.stage = EnvStage::Attack;
    e.phase = 0.0f;
    // The new attack rises from the present level instead of 0, which avoids a click.
    e.start_level = e.value;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (!note_lfo_retrig(s, i)) continue;
    const std::uint32_t step = note_step(v.rng);
    lfo_restart(v.lfos[i], lfo_settings_of(s, i), step | 1u);
  }
}

void release_voice(ZarvVoice& v) {
  v.state = VoiceState::Released;
  for (ZarvEnvelope& e : v.envelopes) {
    // An envelope already releasing is left alone, so a second release does not start it over. The
    // others fall from the level they have now, even in mid-attack.
    if (e.stage == EnvStage::Idle || e.stage == EnvStage::Release) continue;
    e.stage = EnvStage::Release;
    e.phase = 0.0f;
    e.start_level = e.value;
  }
}

void zarv_midi_event(ZarvSynth& s, const MidiEvent& event) {
  const std::uint8_t status = event.status & 0xF0;
  // Stray data bytes and system messages are ignored.
  if (event.status < 0x80 || event.status >= 0xF0) return;
  const std::uint8_t channel = event.status & 0x0F;
  // Seven bits keep the note within 0 to 127, as it later indexes the sustained flags.
  const std::uint8_t d1 = event.data1 & 0x7F;
  const std::uint8_t d2 = event.data2 & 0x7F;
  switch (status) {
    case 0x80:
      note_off(s, d1);
      break;
    case 0x90:
      // A note-on with velocity 0 is a note-off in MIDI.
      if (d2 == 0) {
        note_off(s, d1);
      } else {
        note_on(s, d1, channel, d2);
      }
      break;
    case 0xA0:
      s.aftertouch_target = static_cast<float>(d2) / 127.0f;
      break;
    case 0xB0:
      if (d1 == 1) {
        s.modwheel_target = static_cast<float>(d2) / 127.0f;
      } else if (d1 == 64) {
        note_pedal(s, d2);
      } else if (d1 == 74) {
        s.channel_slide[channel] = static_cast<float>(d2) / 127.0f;
      } else if (d1 == 120 || d1 == 123) {
        note_all_off(s);
      }
      break;
    case 0xD0:
      // Channel 0 drives the whole instrument; other channels keep their own value. Pitch bend
      // below is split the same way.
      if (channel == 0) {
        s.aftertouch_target = static_cast<float>(d1) / 127.0f;
      } else {
        s.channel_pressure[channel] = static_cast<float>(d1) / 127.0f;
      }
      break;
    case 0xE0: {
      // 14 bits centred on 8192: bytes 0 and 64 give 0, 0 and 0 give -1, and 127 and 127 give 8191
      // / 8192, just under 1.
      const float bend = static_cast<float>(static_cast<int>(d1) + 128 * static_cast<int>(d2) - 8192) / 8192.0f;
      if (channel == 0) {
        s.bend_target = bend;
      } else {
        s.channel_bend[channel] = bend;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace brovane::zarv
