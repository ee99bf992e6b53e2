/*
 * Decides which pitches the carrier voices play and turns them into levels and oscillator
 * increments. MIDI events write voice targets directly, while the pitch follower only updates a
 * held note, which the control tick then expands into a chord in the follow and harmony modes. The
 * tick moves levels and pitches towards their targets and works out the increments that the
 * oscillators read. Timing decisions compare sample positions on the vocoder's clock.
 */
#include "engine/devices/voice/vocoder/vocoder_notes.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/voice/vocoder/vocoder_chords.hpp"

namespace brovane {
namespace {

// Below this level, about -60 dB, a voice counts as silent and may take a new pitch at once.
constexpr float kAudible = 0.001f;

// Only the target drops to 0: the level fades over later control ticks, and the pitch is kept so
// that the tail stays in tune.
void release(CarrierVoices& voices, std::size_t k) {
  voices.midi_note[k] = kNoMidiNote;
  voices.target_level[k] = 0.0f;
}

void note_on(Vocoder& v, std::uint8_t note, std::uint8_t velocity) {
  CarrierVoices& voices = v.voices;
  // Rising numbers order the voices by age for oldest_voice.
  ++v.note_on_counter;
  std::size_t chosen = kCarrierVoices;
  // The choice falls through four stages: a voice already on this note, a free silent one, a free
  // one still fading, and last the oldest. kCarrierVoices stands for "none yet", and each loop
  // stops once a voice is chosen.
  for (std::size_t k = 0; k < kCarrierVoices && chosen == kCarrierVoices; ++k) {
    if (voices.midi_note[k] == note) chosen = k;
  }
  for (std::size_t k = 0; k < kCarrierVoices && chosen == kCarrierVoices; ++k) {
    if (voices.midi_note[k] == kNoMidiNote && voices.level[k] < kAudible) chosen = k;
  }
  for (std::size_t k = 0; k < kCarrierVoices && chosen == kCarrierVoices; ++k) {
    if (voices.midi_note[k] == kNoMidiNote) chosen = k;
  }
  if (chosen == kCarrierVoices) chosen = oldest_voice(voices);
  voices.midi_note[chosen] = note;
  voices.note_on[chosen] = v.note_on_counter;
  voices.target_pitch[chosen] = note;
  if (voices.level[chosen] < kAudible) voices.glided_pitch[chosen] = note;
  // Velocity 127 gives 1.0 and velocity 1 about 0.504. The target is never 0 for a sounding note,
  // because 0 marks a released voice.
  voices.target_level[chosen] = 0.5f + 0.5f * static_cast<float>(velocity) / 127.0f;
}

float elapsed_ms(const Vocoder& v, std::uint64_t since) {
  // The difference is unsigned, so `since` must not lie after the clock. At 48000 Hz, 4800 samples
  // are 100 ms.
  return static_cast<float>(v.clock - since) * 1000.0f / v.sample_rate;
}

bool holds_class(const ChordNotes& c, std::int32_t pc) {
  for (std::uint32_t j = 0; j < c.count; ++j) {
    if (pitch_class_of(c.notes[j]) == pc) return true;
  }
  return false;
}

// The pitch class of the best triad of the key holding pitch class p.
std::int32_t choose_harmony(const Vocoder& v, std::int32_t p) {
  const VocoderSettings& s = v.settings;
  const auto triad = static_cast<std::uint32_t>(ChordShape::Triad);
  std::array<std::int32_t, 12> candidates{};
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < 12; ++i) {
    // Starts at the key, so that an index into `candidates` is a scale degree: key 0 with the
    // major mask gives 0, 2, 4, 5, 7, 9, 11.
    const std::int32_t pc = static_cast<std::int32_t>((s.key + i) % 12);
    if (s.mask[pc] != 0) candidates[count++] = pc;
  }
  // With fewer than five or more than eight scale notes no triad is rated, and the sung class
  // itself becomes the root.
  if (count < 5 || count > 8) return p;
  ChordNotes present;
  if (v.has_note) present = build_chord(v.held_note, triad, s.mask);
  std::int32_t chosen = p;
  float best = -1.0f;
  for (std::uint32_t d = 0; d < count; ++d) {
    const ChordNotes t = build_chord(candidates[d], triad, s.mask);
    if (!holds_class(t, p)) continue;
    // Six semitones between the outer notes mark a diminished triad, which gets a low fixed rating
    // in place of its degree's weight.
    float rating = t.notes[2] - t.notes[0] == 6 ? 0.1f : harmony_degree_weight(d);
    // Each note shared with the held chord adds 0.05, at most 0.15 for a triad, which favours
    // chords close to the present one.
    for (std::uint32_t j = 0; j < t.count; ++j) {
      if (holds_class(present, pitch_class_of(t.notes[j]))) rating += 0.05f;
    }
    // A strict comparison, so equal ratings keep the earlier degree.
    if (rating > best) {
      best = rating;
      chosen = candidates[d];
    }
  }
  return chosen;
}

void follow_harmony(Vocoder& v, std::int32_t snapped, float t1, float t2) {
  const VocoderSettings& s = v.settings;
  v.follow_offset = 0.0f;
  const std::int32_t p = pitch_class_of(snapped);
  if (v.has_note) {
    const ChordNotes present =
        build_chord(v.held_note, static_cast<std::uint32_t>(ChordShape::Triad), s.mask);
    // The chord stays while it contains the sung class. Otherwise the snapped note must have
    // lasted 140 ms and the chord 450 ms: 200 ms and 300 ms still change nothing.
    if (holds_class(present, p) || t1 < 140.0f || t2 < 450.0f) return;
  }
  const std::int32_t pc = choose_harmony(v, p);
  // Places the new root within -5 to +6 semitones of the set root: with root 48 and class 9 the
  // sum is 57, above 54, so 45 is taken.
  std::int32_t h = s.root + pitch_class_of(pc - s.root);
  if (h > s.root + 6) h -= 12;
  v.held_note = h;
  v.has_note = true;
  v.held_change = v.clock;
}

void follow_note(Vocoder& v, std::int32_t snapped, float sung, float t1) {
  if (v.has_note && v.held_note != snapped) {
    const std::int32_t jump = std::abs(snapped - v.held_note);
    // Leaps of nine semitones or more must last 120 ms, so a short octave slip in the detected
    // pitch does not move the held note.
    const float wait = jump >= 9 ? 120.0f : 45.0f;
    const float to_held = std::fabs(sung - static_cast<float>(v.held_note));
    const float to_new = std::fabs(sung - static_cast<float>(snapped));
    // The new note must be nearer by more than 0.2 semitones, which stops flicker at the midpoint.
    // Between 60 and 61 a sung 60.55 stays on 60, while 60.65 moves to 61.
    if (t1 >= wait && to_held > to_new + 0.2f) {
      v.held_note = snapped;
      v.held_change = v.clock;
    }
  } else if (!v.has_note) {
    v.held_note = snapped;
    v.has_note = true;
    v.held_change = v.clock;
  }
  // Snap 1 gives no offset and snap 0 restores the sung pitch in full; at 0.5 a sung 60.4 over a
  // held 60 gives 0.2.
  v.follow_offset = (1.0f - v.settings.snap) * (sung - static_cast<float>(v.held_note));
}

float vocoder_notes_time_coeff(float seconds, float rate) {
  // The coefficient of a one-pole step taken once per kVocoderTick samples; after `seconds` about
  // 37% of the gap is left. `seconds` must be above 0.
  return 1.0f - std::exp(-1.0f / (seconds * rate / static_cast<float>(kVocoderTick)));
}

// Target pitches and levels of the chord modes.
void assign_chord(Vocoder& v) {
  const VocoderSettings& s = v.settings;
  CarrierVoices& voices = v.voices;
  std::int32_t base = 0;
  float offset = 0.0f;
  bool valid = true;
  switch (static_cast<VocoderNotes>(s.notes)) {
    case VocoderNotes::Follow:
      base = v.held_note;
      offset = v.follow_offset;
      valid = v.has_note;
      break;
    case VocoderNotes::Chord:
      // Chord shapes numbered from Triad to Open start from the root snapped to the scale; the
      // others use the root as set.
      base = s.chord >= static_cast<std::uint32_t>(ChordShape::Triad) &&
                     s.chord <= static_cast<std::uint32_t>(ChordShape::Open)
                 ? snap_to_scale(static_cast<float>(s.root), s.mask)
                 : s.root;
      break;
    default:  // harmony
      base = v.held_note;
      valid = v.has_note;
      break;
  }
  ChordNotes notes;
  if (valid) notes = build_chord(base, s.chord, s.mask);
  for (std::size_t k = 0; k < kCarrierVoices; ++k) {
    // Clears MIDI ownership, so that these voices count as free if the mode changes to MIDI.
    voices.midi_note[k] = kNoMidiNote;
    if (k >= notes.count) {
      voices.target_level[k] = 0.0f;
      continue;
    }
    voices.target_pitch[k] =
        static_cast<float>(notes.notes[k]) + offset + 12.0f * static_cast<float>(s.octave);
    // A voice starting from silence begins on its new pitch instead of gliding from an old one.
    // The test needs the previous target, so it must come before the target is set to 1.
    if (voices.level[k] < kAudible && voices.target_level[k] == 0.0f) {
      voices.glided_pitch[k] = voices.target_pitch[k];
    }
    voices.target_level[k] = 1.0f;
  }
}

}  // namespace

std::size_t oldest_voice(const CarrierVoices& v) {
  std::size_t oldest = 0;
  for (std::size_t k = 1; k < kCarrierVoices; ++k) {
    // On equal numbers the lowest voice index wins.
    if (v.note_on[k] < v.note_on[oldest]) oldest = k;
  }
  return oldest;
}

void vocoder_midi_event(Vocoder& v, const MidiEvent& e) {
  if (static_cast<VocoderNotes>(v.settings.notes) != VocoderNotes::Midi) return;
  const std::uint8_t kind = e.status & 0xF0;
  // A note-on with velocity 0 fails this test and is handled as a note-off by the next branch.
  if (kind == 0x90 && e.data2 > 0) {
    note_on(v, e.data1 & 0x7F, e.data2);
  } else if (kind == 0x80 || kind == 0x90) {
    for (std::size_t k = 0; k < kCarrierVoices; ++k) {
      if (v.voices.midi_note[k] == (e.data1 & 0x7F)) release(v.voices, k);
    }
  } else if (kind == 0xB0 && (e.data1 == 120 || e.data1 == 123)) {
    for (std::size_t k = 0; k < kCarrierVoices; ++k) release(v.voices, k);
  }
}

void vocoder_follow_pitch(Vocoder& v) {
  const float period = detector_period_samples(v.detector);
  // The negated comparison also catches a NaN period. The held note and its timers are left alone,
  // so the chord goes on through unvoiced sound.
  if (!v.detector.tracking || !(period > 0.0f)) {
    v.sung_note = 0.0f;
    return;
  }
  // The MIDI note number of the frequency: 440 Hz gives 69 and 220 Hz gives 57.
  const float sung = 69.0f + 12.0f * std::log2(v.sample_rate / period / 440.0f);
  v.sung_note = sung;
  const std::int32_t snapped = snap_to_scale(sung, v.settings.mask);
  if (snapped != v.last_snapped) {
    v.last_snapped = snapped;
    v.snapped_change = v.clock;
  }
  const float t1 = elapsed_ms(v, v.snapped_change);
  const float t2 = elapsed_ms(v, v.held_change);
  if (static_cast<VocoderNotes>(v.settings.notes) == VocoderNotes::Harmony) {
    follow_harmony(v, snapped, t1, t2);
  } else {
    follow_note(v, snapped, sung, t1);
  }
}

void vocoder_control_voices(Vocoder& v) {
  const VocoderSettings& s = v.settings;
  CarrierVoices& voices = v.voices;
  const bool midi = static_cast<VocoderNotes>(s.notes) == VocoderNotes::Midi;
  // In MIDI mode the targets already come from events, and assign_chord would overwrite them.
  if (!midi) assign_chord(v);

  const float rate = v.sample_rate;
  const float glide = vocoder_notes_time_coeff(std::max(s.glide_ms, 0.01f) * 0.001f, rate);
  std::uint32_t unison = 1;
  float spread = 22.0f * s.detune;
  if (static_cast<VocoderWave>(s.wave) == VocoderWave::Super) {
    unison = 5;
    spread = 44.0f * s.detune + 6.0f;
  } else if (s.detune > 0.01f) {
    unison = 3;
  }
  v.unison = unison;
  std::array<float, kMaxUnison> ratio{};
  for (std::uint32_t j = 0; j < unison; ++j) {
    // Spreads the oscillators evenly in cents around the pitch: three with a spread of 6.6 get
    // -6.6, 0 and 6.6.
    const float cents =
        unison == 1 ? 0.0f
                    : (static_cast<float>(j) / static_cast<float>(unison - 1) - 0.5f) * 2.0f * spread;
    ratio[j] = std::exp2(cents / 1200.0f);
  }
  const float attack = vocoder_notes_time_coeff(0.004f, rate);
  const float release_c = vocoder_notes_time_coeff(midi ? 0.03f : 0.12f, rate);
  // The chord modes have the octave in their target pitch already, so adding it here as well would
  // shift them twice.
  const float octave_shift = midi ? 12.0f * static_cast<float>(s.octave) : 0.0f;

  float squares = 0.0f, loudest = 0.0f;
  float lowest = 0.0f;
  bool any = false;
  std::uint32_t classes = 0;
  for (std::size_t k = 0; k < kCarrierVoices; ++k) {
    float& level = voices.level[k];
    const float target = voices.target_level[k];
    level += (target - level) * (target > level ? attack : release_c);
    // The exponential fade approaches 0 without a clear end; exact 0 is what lets the oscillators
    // skip the voice.
    if (target == 0.0f && level < 1e-5f) level = 0.0f;
    squares += level * level;
    loudest = std::max(loudest, level);
    if (target == 0.0f && level == 0.0f) continue;
    float& glided = voices.glided_pitch[k];
    if (midi) {
      glided = voices.target_pitch[k];
    } else {
      glided += (voices.target_pitch[k] - glided) * glide;
    }
    const float pitch = glided + octave_shift;
    const float freq = 440.0f * std::exp2((pitch - 69.0f) / 12.0f);
    for (std::uint32_t j = 0; j < unison; ++j) {
      // The cap keeps the increment under half a cycle per sample, as the saw's edge smoothing and
      // its single phase wrap need.
      const float inc = std::min(freq * ratio[j] / rate, 0.45f);
      voices.increment[j][k] = inc;
      voices.inv_increment[j][k] = 1.0f / inc;
    }
    if (target > 0.0f) {
      lowest = any ? std::min(lowest, pitch) : pitch;
      any = true;
      const auto rounded = static_cast<std::int32_t>(std::round(voices.target_pitch[k]));
      // One bit per pitch class: notes 60, 64 and 67 set bits 0, 4 and 7, which is 145.
      classes |= 1u << pitch_class_of(rounded);
    }
  }
  // Moves 5% per tick towards equal-power scaling: three voices at level 1 with three oscillators
  // each aim for 1 / sqrt(9) = 1/3. The lower limit of 1 keeps quiet voices from being boosted.
  v.normaliser +=
      (1.0f / std::sqrt(static_cast<float>(unison) * std::max(squares, 1.0f)) - v.normaliser) *
      0.05f;
  v.activity = std::clamp(loudest, 0.0f, 1.0f);
  MeterTap& tap = *v.meter.tap;
  tap.set_level(2, lowest);
  tap.set_level(3, static_cast<float>(classes));
}

}  // namespace brovane
