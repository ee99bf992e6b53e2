/*
 * Plays notes as on a fretted instrument, where each string sounds one note at a time. A note-on
 * picks a string by cost, then either plucks it or, in legato, moves its sounding note through
 * fretted_transition; a note-off returns to an older held note or lets the string go. Each
 * StringSlot refers to its voice by index and stamp, so any use of that voice goes through
 * fretted_live_voice first. The hand position and the last note time are shared by the strings and
 * steer later choices.
 */
#include "engine/devices/sampled/player/fretted.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace brovane::sampled {
namespace {

std::size_t fretted_string_count(const LoadedInstrument& inst) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(inst.string_count, kMaxStrings));
}

// Both ends count: an open note of 40 with 24 frets covers keys 40 to 64.
bool fretted_playable(const LoadedInstrument& inst, std::size_t s, int key) {
  const int open = inst.string_notes[s];
  return open <= key && key <= open + inst.frets;
}

// Removes held pair k; the later ones move down.
void fretted_drop_held(StringSlot& slot, std::size_t k) {
  // Shifting keeps the pairs in the order they were played, oldest first, which the pull-off and
  // the overflow rule depend on. k must be below held_count.
  for (std::size_t j = k; j + 1 < slot.held_count; ++j) slot.held_notes[j] = slot.held_notes[j + 1];
  --slot.held_count;
}

void fretted_empty(StringSlot& slot) {
  slot.voice = kNoVoice;
  slot.stamp = 0;
  slot.note = kNoKey;
  slot.held = false;
}

// The stamp is stored with the index because the bank can give the same voice to another note; a
// differing stamp then shows that it is no longer this string's.
void fretted_take_voice(StringSlot& slot, const VoiceBank& bank, std::optional<std::size_t> v) {
  slot.voice = v ? static_cast<std::uint16_t>(*v) : kNoVoice;
  slot.stamp = v ? bank.voices[*v].stamp : 0;
}

// The release of string i: a pull-off back to a note still held, or the string let go.
void fretted_release_string(FrettedProfile& p, ProfileContext& ctx, std::size_t i) {
  StringSlot& slot = p.strings[i];
  VoiceBank& bank = ctx.voices;
  if (ctx.settings.legato && slot.held_count > 0) {
    // Takes the most recently covered note. With 60, 62 and 64 held in turn on one string,
    // releasing 64 goes back to 62. If the string no longer sounds, the pair is dropped and the
    // string is let go.
    const auto pair = slot.held_notes[--slot.held_count];
    if (fretted_live_voice(p, bank, i) != nullptr && fretted_playable(ctx.instrument, i, pair[0])) {
      fretted_transition(p, ctx, i, pair[0], pair[1]);
      return;
    }
  }
  slot.held_count = 0;
  slot.held = false;
  SampledVoice* v = fretted_live_voice(p, bank, i);
  if (v == nullptr) return;
  v->held = false;
  // One-shots ring to their end, with neither a release fade nor release noise.
  if (one_shot_like(*v)) return;
  voice_release(*v, ctx.settings.release_ms, bank.sample_rate);
  // The selected articulation may have changed since the string was plucked, so the slot's own is
  // put in place for the release zones and restored afterwards.
  const std::size_t kept = ctx.articulation;
  ctx.articulation = slot.articulation;
  (void)trigger_zones(ctx, true, TriggerOn::none, slot.note, static_cast<std::uint8_t>(i), slot.velocity,
                      ctx.settings.release_noise);
  ctx.articulation = kept;
}

}  // namespace

SampledVoice* fretted_live_voice(FrettedProfile& p, VoiceBank& bank, std::size_t s) {
  const StringSlot& slot = p.strings[s];
  if (slot.voice >= kVoiceCount) return nullptr;
  SampledVoice& v = bank.voices[slot.voice];
  // A voice that is fading out counts as gone. One that is merely releasing still counts, so a
  // let-go string can be live while slot.held is false.
  if (!v.active || v.old || v.stamp != slot.stamp || v.fade != 1.0f || v.fade_rate > 0.0f) return nullptr;
  return &v;
}

// Resets only the string bookkeeping; voices in the bank keep sounding. A last_note_time of 0
// means no note yet.
void fretted_reset(FrettedProfile& p) {
  for (StringSlot& slot : p.strings) slot = StringSlot{};
  p.last_note_time = 0;
  p.hand = 3.0f;
}

void fretted_note_on(FrettedProfile& p, ProfileContext& ctx, std::uint8_t channel, std::uint8_t key,
                     std::uint8_t velocity) {
  const LoadedInstrument& inst = ctx.instrument;
  VoiceBank& bank = ctx.voices;
  const PlayerSettings& set = ctx.settings;
  const std::size_t count = fretted_string_count(inst);

  // Notes less than 30 ms apart form a chord: 1440 frames at 48000 Hz. The gap is measured from
  // the previous note, so a slow roll can last longer in total.
  const double window = 0.03 * static_cast<double>(bank.sample_rate);
  const std::uint64_t since = ctx.clock > p.last_note_time ? ctx.clock - p.last_note_time : 0;
  const bool chord = p.last_note_time != 0 && static_cast<double>(since) < window;
  // Never stores 0, which would read as no note yet when the clock is at 0.
  p.last_note_time = std::max<std::uint64_t>(ctx.clock, 1);

  std::optional<std::size_t> chosen;
  std::optional<std::size_t> forced;
  if (set.chan_strings && channel < count) {
    // Channels and string_lock count from the highest string index down: with six strings, channel
    // 0 or lock 1 gives index 5. A forced string that cannot reach the key is ignored and the cost
    // search decides.
    forced = count - 1 - channel;
  } else if (set.string_lock >= 1 && set.string_lock <= count) {
    forced = count - set.string_lock;
  }
  if (forced && fretted_playable(inst, *forced, key)) chosen = forced;
  if (!chosen) {
    float best = 0.0f;
    for (std::size_t s = 0; s < count; ++s) {
      if (!fretted_playable(inst, s, key)) continue;
      const int f = key - inst.string_notes[s];
      // Low frets near the hand are cheapest, and an open string costs a flat 1. With the hand at
      // 3, fret 3 costs 0.36, the open string 1 and fret 5 costs 0.6 + 2 = 2.6.
      float cost = 0.12f * static_cast<float>(f) + (f == 0 ? 1.0f : std::fabs(static_cast<float>(f) - p.hand));
      const StringSlot& slot = p.strings[s];
      if (fretted_live_voice(p, bank, s) != nullptr) {
        if (!slot.held) {
          cost += 0.5f;
        } else if (chord) {
          // Pushes chord notes onto separate strings, though a held string is still taken when no
          // other can play the key.
          cost += 50.0f;
        } else if (std::abs(static_cast<int>(key) - slot.note) <= 5 && set.legato && key != slot.note) {
          // Favours staying on the string for a legato step of up to five semitones.
          cost -= 2.0f;
        } else {
          cost += 6.0f;
        }
      }
      // The first candidate is taken unconditionally because costs can be negative while `best`
      // starts at 0. On a tie the lower index stays.
      if (!chosen || cost < best) {
        chosen = s;
        best = cost;
      }
    }
  }
  if (!chosen) {
    // No string reaches the key, so it sounds without a slot, as string -1; fretted_note_off finds
    // such voices in the bank.
    const auto zone = pick_zone(inst, ctx.articulation, key, std::nullopt, std::nullopt);
    if (!zone) return;
    const ShapedVelocity sv = shape_velocity(ctx, velocity, true);
    (void)sampled_voice_start(bank, inst, shaped_note(ctx.articulation, *zone, sv, key, -1));
    return;
  }
  const std::size_t s = *chosen;
  StringSlot& slot = p.strings[s];
  const bool art_one_shot = ctx.articulation < inst.articulations.size() &&
                            one_shot_like(inst.articulations[ctx.articulation].kind);
  SampledVoice* live = fretted_live_voice(p, bank, s);
  if (!art_one_shot && set.legato && live != nullptr && slot.held && slot.articulation == ctx.articulation &&
      !chord && key != slot.note && std::abs(static_cast<int>(key) - slot.note) <= 5) {
    if (slot.held_count == kHeldPerString) fretted_drop_held(slot, 0);
    // The old note must be saved before the transition, which overwrites slot.note. A full list
    // has just lost its oldest pair.
    slot.held_notes[slot.held_count++] = {slot.note, slot.velocity};
    fretted_transition(p, ctx, s, key, velocity);
    return;
  }
  slot.held_count = 0;
  if (live != nullptr) voice_fade(*live, kPluckFade, bank.sample_rate);
  const auto zone = pick_zone(inst, ctx.articulation, key, static_cast<std::uint8_t>(s), std::nullopt);
  if (!zone) {
    fretted_empty(slot);
    return;
  }
  const int f = key - inst.string_notes[s];
  const float jump = std::fabs(static_cast<float>(f) - p.hand);
  // Must run before p.hand is updated below. From 3 to fret 10 the jump is 7 and the noise reaches
  // its full 0.6 * fret_noise; open strings make none.
  if (f > 0 && jump >= 3.0f) {
    (void)trigger_zones(ctx, false, TriggerOn::shift, key, static_cast<std::uint8_t>(s), 64.0f,
                        std::min(jump / 7.0f, 1.0f) * set.fret_noise * 0.6f);
  }
  const ShapedVelocity sv = shape_velocity(ctx, velocity, true);
  const auto v =
      sampled_voice_start(bank, inst, shaped_note(ctx.articulation, *zone, sv, key, static_cast<std::int8_t>(s)));
  fretted_take_voice(slot, bank, v);
  slot.note = key;
  slot.velocity = velocity;
  slot.held = true;
  slot.articulation = static_cast<std::uint16_t>(ctx.articulation);
  if (f > 0) p.hand = static_cast<float>(f);
}

// Moves string s to `key`, with slot.note still holding the note being left. It prefers a linked
// legato zone, then gliding the live voice, then a softer new start. Saving the old note is the
// caller's job.
void fretted_transition(FrettedProfile& p, ProfileContext& ctx, std::size_t s, std::uint8_t key,
                        std::uint8_t velocity) {
  const LoadedInstrument& inst = ctx.instrument;
  VoiceBank& bank = ctx.voices;
  const PlayerSettings& set = ctx.settings;
  StringSlot& slot = p.strings[s];
  const int d = static_cast<int>(key) - static_cast<int>(slot.note);
  // Going from 60 to 62 is a hammer, from 60 to 58 a pull, and anything beyond two semitones a
  // slide.
  const LegatoVia wanted = d > 0 && d <= 2 ? LegatoVia::hammer : (d >= -2 && d <= 0 ? LegatoVia::pull : LegatoVia::slide);
  const int fret = static_cast<int>(key) - inst.string_notes[s];
  if (fret >= 1 && fret <= inst.frets) p.hand = static_cast<float>(fret);
  const auto string_byte = static_cast<std::uint8_t>(s);

  std::optional<std::size_t> via_art, via_zone;
  int best_rank = 0;
  if (slot.articulation < inst.legato_links.size()) {
    for (const std::size_t a : inst.legato_links[slot.articulation]) {
      const auto zone = pick_zone(inst, a, key, string_byte, slot.note);
      if (!zone) continue;
      const LegatoVia via = inst.articulations[a].via;
      int rank;
      // Lower rank wins: the exact kind, then an unspecified one, then hammer and pull standing in
      // for each other, then any other mismatch. Equal ranks keep the earlier link.
      if (via == wanted) {
        rank = 0;
      } else if (via == LegatoVia::none) {
        rank = 1;
      } else if (wanted != LegatoVia::slide && via != LegatoVia::slide) {
        rank = 2;
      } else {
        rank = 3;
      }
      if (!via_art || rank < best_rank) {
        via_art = a;
        via_zone = zone;
        best_rank = rank;
      }
    }
  }
  SampledVoice* live = fretted_live_voice(p, bank, s);
  if (via_art) {
    if (live != nullptr) voice_fade(*live, kLegatoFade, bank.sample_rate);
    ShapedVelocity sv = shape_velocity(ctx, velocity, false);
    NoteRequest r = shaped_note(*via_art, *via_zone, sv, key, static_cast<std::int8_t>(s));
    r.attack_ms = 2.0f;
    const auto v = sampled_voice_start(bank, inst, r);
    if (wanted == LegatoVia::slide) {
      (void)trigger_zones(ctx, false, TriggerOn::slide, key, string_byte, 64.0f, set.fret_noise * 0.5f);
    }
    fretted_take_voice(slot, bank, v);
  } else if (live != nullptr && set.slide_ms >= 1.0f) {
    const double target = live->step * std::exp2((static_cast<double>(key) - live->note) / 12.0);
    const double m = std::max(static_cast<double>(set.slide_ms), 1.0) * 0.001 * bank.sample_rate;
    live->target_step = target;
    // A per-frame factor: 100 ms at 48000 Hz gives m = 4800, and the factor to that power is
    // target / step. The same voice goes on, so the slot's index and stamp stay valid.
    live->glide = std::pow(target / live->step, 1.0 / m);
    live->note = key;
    live->trigger_key = key;
    if (wanted == LegatoVia::slide) {
      (void)trigger_zones(ctx, false, TriggerOn::slide, key, string_byte, 64.0f, set.fret_noise * 0.5f);
    }
  } else {
    if (live != nullptr) voice_fade(*live, kLegatoFade, bank.sample_rate);
    const auto zone = pick_zone(inst, slot.articulation, key, string_byte, std::nullopt);
    if (!zone) return;
    ShapedVelocity sv = shape_velocity(ctx, velocity, false);
    // Without a legato zone or a glide the note starts anew, at 0.8 of the gain and with a gentler
    // 8 ms attack.
    sv.gain *= 0.8f;
    NoteRequest r = shaped_note(slot.articulation, *zone, sv, key, static_cast<std::int8_t>(s));
    r.offset_ms = 25.0f;
    r.attack_ms = 8.0f;
    fretted_take_voice(slot, bank, sampled_voice_start(bank, inst, r));
  }
  slot.note = key;
  slot.velocity = velocity;
  slot.held = true;
}

// Goes through the strings first and stops at the first match, so a key held on two strings needs
// two note-offs. A covered note is just forgotten, without a change in sound.
void fretted_note_off(FrettedProfile& p, ProfileContext& ctx, std::uint8_t, std::uint8_t key) {
  const LoadedInstrument& inst = ctx.instrument;
  const std::size_t count = fretted_string_count(inst);
  for (std::size_t i = 0; i < count; ++i) {
    StringSlot& slot = p.strings[i];
    if (slot.held && slot.note == key) {
      fretted_release_string(p, ctx, i);
      return;
    }
    for (std::size_t k = 0; k < slot.held_count; ++k) {
      if (slot.held_notes[k][0] != key) continue;
      fretted_drop_held(slot, k);
      return;
    }
  }
  VoiceBank& bank = ctx.voices;
  for (SampledVoice& v : bank.voices) {
    // Voices on a string are skipped, since their slots decide when they end.
    if (!voice_belongs_to(v, key) || !v.held || v.string >= 0) continue;
    v.held = false;
    if (!v.releasing && !one_shot_like(v)) voice_release(v, ctx.settings.release_ms, bank.sample_rate);
  }
}

}  // namespace brovane::sampled
