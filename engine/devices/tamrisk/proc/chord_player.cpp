// The chord player: input events to output notes, every output note counted, every
// holder sounding exactly the notes it records.
#include <algorithm>
#include <cmath>

#include "engine/devices/tamrisk/proc/tamrisk_processor.hpp"
#include "engine/devices/tamrisk/theory/notes.hpp"
#include "engine/dsp/tap.hpp"

namespace brovane::tamrisk {
namespace {

constexpr std::uint8_t kNoteOn = 144;
constexpr std::uint8_t kNoteOff = 128;

// Keyboard pitch class to white key 0-6 or black key 10-14.
constexpr std::array<int, 12> kKeyOfPitch = {0, 10, 1, 11, 2, 3, 12, 4, 13, 5, 14, 6};

// Three key ranges map to chords out of order: 36-42 give 0-6, 43-47 give 14-18 and 48-51 give
// 7-10. Key 45 gives 14 + 45 - 43 = 16; -1 means the key has no chord.
int pad_chord(int key) {
  if (key >= 36 && key <= 42) return key - 36;
  if (key >= 43 && key <= 47) return 14 + key - 43;
  if (key >= 48 && key <= 51) return 7 + key - 48;
  return -1;
}

// White keys give 0-6 and 7-13 over two octaves, black keys 14-18 and 19-23. With base 48, key 61
// is 13 above it: pitch 1 maps to 10, so the chord is 14 + 0 + 5 = 19.
int keyboard_chord(int key, int base) {
  const int o = key - base;
  if (o < 0 || o > 23) return -1;
  const bool upper = o >= 12;
  const int k = kKeyOfPitch[static_cast<std::size_t>(o % 12)];
  return k < 10 ? k + (upper ? 7 : 0) : 14 + (k - 10) + (upper ? 5 : 0);
}

// The floor is 1 because MIDI reads a note-on of velocity 0 as a note-off.
std::uint8_t midi_velocity(double x) { return static_cast<std::uint8_t>(std::clamp(std::round(x), 1.0, 127.0)); }

// Stable by offset; the list is nearly sorted already.
void sort_by_offset(std::span<MidiEvent> events) {
  for (std::size_t i = 1; i < events.size(); ++i) {
    const MidiEvent e = events[i];
    std::size_t j = i;
    // Strictly greater, so events at one offset keep the order they were sent in: a retriggered
    // note's off stays ahead of its new on.
    for (; j > 0 && events[j - 1].time > e.time; --j) events[j] = events[j - 1];
    events[j] = e;
  }
}

}  // namespace

// One xorshift step; the top 24 bits divided by 2^24 give a float from 0 up to but not including
// 1. The state must start nonzero, since zero would map to itself for good.
float TamriskProcessor::draw() {
  std::uint32_t x = rng;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  rng = x;
  return static_cast<float>(x >> 8) / 16777216.0f;
}

void TamriskProcessor::spill(const ScheduledNote& e) {
  if (!e.on) {
    // An off meeting a waiting on of its note: neither ever reaches the output.
    for (std::size_t i = spilled_len; i-- > 0;) {
      if (spilled[i].on && spilled[i].note == e.note) {
        spilled[i] = spilled[--spilled_len];
        return;
      }
    }
  }
  // At most one off and one on per note wait, so the reserve never overflows.
  if (spilled_len < spilled.size()) spilled[spilled_len++] = e;
}

void TamriskProcessor::send_spilled() {
  if (spilled_len == 0) return;
  std::array<ScheduledNote, 256> kept;
  std::size_t n = 0;
  bool full = false;
  // Offs go first. Where a note has both waiting, the off is the older one, because an off
  // arriving after an on would have cancelled it in spill.
  for (const bool on : {false, true}) {
    for (std::size_t i = 0; i < spilled_len; ++i) {
      const ScheduledNote& e = spilled[i];
      if (e.on != on) continue;
      // After the first refused push nothing more is tried, so what is kept stays in order for the
      // next block.
      if (!full) {
        full = !out_->push({0, on ? kNoteOn : kNoteOff, e.note, on ? e.velocity : std::uint8_t{0}, 3});
        if (!full) continue;
      }
      kept[n++] = e;
    }
  }
  std::copy_n(kept.begin(), n, spilled.begin());
  spilled_len = n;
}

void TamriskProcessor::emit_midi(std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::uint64_t time) {
  // An event dated before this block goes out at its first frame instead of wrapping below zero.
  const std::uint64_t offset = time > block_start ? time - block_start : 0;
  const MidiEvent e{static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, 0xFFFFFFFFu)), status, d1, d2, 3};
  // Behind anything already waiting, so a note's off never overtakes its on.
  if (spilled_len == 0 && out_ != nullptr && out_->push(e)) return;
  spill({time, d1, d2, 255, status == kNoteOn});
}

void TamriskProcessor::send_note_on(std::uint8_t note, int vel, std::uint64_t time) {
  std::uint8_t& c = out_count[note & 127];
  // A note already sounding is ended before it is struck again, so the output never stacks two ons
  // of one note. The count still rises, as each holder owes its own release.
  if (c != 0) emit_midi(kNoteOff, note, 0, time);
  c = static_cast<std::uint8_t>(std::min(c + 1, 255));
  emit_midi(kNoteOn, note, static_cast<std::uint8_t>(std::clamp(vel, 1, 127)), time);
}

void TamriskProcessor::send_note_off(std::uint8_t note, std::uint64_t time) {
  std::uint8_t& c = out_count[note & 127];
  if (c == 0) return;
  // Only the last release is heard: with two holders on note 60 the count goes 2, 1, 0, and the
  // off leaves at 0.
  if (--c == 0) emit_midi(kNoteOff, note, 0, time);
}

bool TamriskProcessor::queue_push(const ScheduledNote& note) {
  if (queue_len >= queue.size()) return false;
  queue[queue_len++] = note;
  return true;
}

void TamriskProcessor::release_key(std::size_t holder, std::uint64_t time, bool forced) {
  KeyEntry& e = keys[holder];
  if (!e.active) return;
  // Under latch an ordinary release only marks arpeggiated notes, pad or keyboard chords and
  // anything of several notes. Plain single notes still end with their key.
  if (!forced && plan.latch && (e.arp || e.chord >= 0 || e.count > 1)) {
    e.released = true;
    return;
  }
  e.active = false;
  e.released = false;
  if (e.arp) return;  // the arpeggiator's own offs end what it started
  for (std::size_t n = 0; n < e.count; ++n) {
    const std::uint8_t note = e.notes[n];
    // A strummed note may still be waiting in the queue. It was never counted in out_count, so its
    // on is removed and no off is sent; an off here would take away another holder's count.
    bool pending = false;
    for (std::size_t i = 0; i < queue_len; ++i) {
      const ScheduledNote& q = queue[i];
      if (q.on && q.holder == holder && q.note == note) {
        queue[i] = queue[--queue_len];
        pending = true;
        break;
      }
    }
    if (!pending) send_note_off(note, time);
  }
}

void TamriskProcessor::handle_single_note(std::size_t holder, int vel, std::uint64_t time, int note, bool snap) {
  if (keys[holder].active) release_key(holder, time, true);
  if (snap) {
    // Searches outward for the nearest scale note, the lower one winning a tie. Six steps each way
    // reach all twelve pitch classes; with a C major mask, key 61 misses at distance 0 and becomes
    // 60 at distance 1.
    for (int d = 0; d <= 6; ++d) {
      if ((plan.scale_mask >> mod12(note - d)) & 1u) {
        note -= d;
        break;
      }
      if ((plan.scale_mask >> mod12(note + d)) & 1u) {
        note += d;
        break;
      }
    }
    note = std::clamp(note, 0, 127);
  }
  send_note_on(static_cast<std::uint8_t>(note), vel, time);
  KeyEntry& e = keys[holder];
  e = KeyEntry{};
  e.active = true;
  e.notes[0] = static_cast<std::uint8_t>(note);
  e.count = 1;
}

void TamriskProcessor::handle_chord(std::size_t holder, int vel, std::uint64_t time, const ChordTones& tones,
                                    std::uint8_t kind, int chord_index) {
  if (keys[holder].active) release_key(holder, time, true);
  if (plan.latch) {
    // A new chord replaces those that only latch keeps sounding; chords whose keys are still down
    // stay.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].active && keys[i].released) release_key(i, time, true);
    }
  }
  VoicingSettings settings = plan.voicing_settings;
  settings.kind = static_cast<VoicingKind>(std::min<std::uint8_t>(kind, 6));
  const Voicing voicing = voice_chord(tones, settings, prev_voicing);
  // Only the notes and their count carry over as the reference for voicing the next chord.
  prev_voicing = Voicing{};
  prev_voicing.notes = voicing.notes;
  prev_voicing.count = voicing.count;
  const SoundingNotes notes = voicing_notes(voicing);
  if (chord_index >= 0) last_chord = static_cast<std::uint32_t>(chord_index);
  KeyEntry& e = keys[holder];
  e.active = true;
  e.arp = plan.arp != 0;
  e.released = false;
  e.notes = notes.notes;
  e.count = notes.count;
  e.chord = static_cast<std::int8_t>(chord_index);
  if (e.arp) {
    // Arpeggiated chords are recorded but not struck. The first one sets where the run begins, and
    // advance_player times it from there; later chords join the run already going.
    if (!arp_running) {
      arp_start = time;
      arp_step = 0;
    }
    return;
  }
  strike(holder, vel, time, notes, voicing.bass != 0);
}

void TamriskProcessor::strike(std::size_t holder, int vel, std::uint64_t time, const SoundingNotes& notes,
                              bool has_bass) {
  const int base = plan.velocity != 0 ? plan.velocity : vel;
  bool down = plan.strum_dir == 1;
  // Alternating strums flip direction once per struck chord, not per note.
  if (plan.strum_dir == 2) {
    down = strum_alt;
    strum_alt = !strum_alt;
  }
  const float step_length = sample_rate * plan.strum_ms / 1000.0f;
  const std::size_t m = notes.count;
  // The bass stays on the beat and takes no strum step. With a bass and three upper notes, an up
  // strum gives the uppers steps 0, 1, 2 and a down strum 2, 1, 0; at 48000 Hz and 20 ms a step is
  // 960 samples.
  const std::size_t voices = has_bass && m > 0 ? m - 1 : m;
  for (std::size_t i = 0; i < m; ++i) {
    const bool bass = has_bass && i == 0;
    // For the bass this subtraction wraps, but the next line then picks step 0 without reading it.
    const std::size_t rank = has_bass ? i - 1 : i;
    const std::size_t step = step_length <= 0 || bass ? 0 : (down ? voices - 1 - rank : rank);
    std::uint64_t at = time + static_cast<std::uint64_t>(std::round(static_cast<double>(step) * step_length));
    double x = base;
    if (plan.accent > 0) {
      // At base 100 and accent 1 the bass gets 90, the last note 118 and the others 80.
      const double f = bass ? -0.1 : (i + 1 == m ? 0.18 : -0.2);
      x = base * (1.0 + plan.accent * f);
    }
    // Humanizing can only delay a note, since draw is never negative; velocity moves both ways, by
    // up to 20 at full depth.
    if (plan.humanize_ms > 0) at += static_cast<std::uint64_t>(sample_rate * plan.humanize_ms * draw() / 1000.0f);
    if (plan.humanize_vel > 0) x += plan.humanize_vel * (2.0 * draw() - 1.0) * 20.0;
    const std::uint8_t v = midi_velocity(x);
    // A note that finds the queue full is struck now rather than lost from its holder.
    if (at > time && queue_push({at, notes.notes[i], v, static_cast<std::uint8_t>(holder), true})) continue;
    send_note_on(notes.notes[i], v, time);
  }
}

void TamriskProcessor::trigger(int key, int vel, std::uint64_t time) {
  // The input key is its own holder number, so its release finds the entry whatever notes it
  // turned into.
  const auto holder = static_cast<std::size_t>(key);
  if (plan.mode) {
    handle_single_note(holder, vel, time, key, true);
    return;
  }
  const int index = plan.layout ? pad_chord(key) : keyboard_chord(key, plan.base_note);
  if (index >= 0) {
    const auto i = static_cast<std::size_t>(index);
    handle_chord(holder, vel, time, plan.chords[i], plan.kinds[i], index);
  } else if (plan.outside != 0) {
    // Keys without a chord are silent at 0, play as they are at 1 and snap to the scale at 2.
    handle_single_note(holder, vel, time, key, plan.outside == 2);
  }
}

void TamriskProcessor::all_notes_off(std::uint64_t time) {
  for (std::size_t k = 0; k < out_count.size(); ++k) {
    if (out_count[k] == 0) continue;
    // One off ends the note however many holders counted it. The queue is emptied below too, so no
    // waiting strum note sounds later.
    out_count[k] = 0;
    emit_midi(kNoteOff, static_cast<std::uint8_t>(k), 0, time);
  }
  keys.fill(KeyEntry{});
  queue_len = 0;
  arp_running = false;
  prog_playing = false;
}

void TamriskProcessor::handle_event(const MidiEvent& in, std::uint64_t time) {
  const std::uint8_t s = in.status;
  const int kind = s >> 4;
  const bool note_message = kind == 8 || kind == 9;
  const auto key = static_cast<std::uint8_t>(in.data1 & 127);
  const bool on = kind == 9 && in.data2 > 0;
  // Channel 16 bypasses chords and holders: its notes play as given, yet still count in out_count
  // beside the chord notes.
  if (note_message && (s & 15) == 15) {
    if (on) {
      send_note_on(key, in.data2, time);
    } else {
      send_note_off(key, time);
    }
    return;
  }
  // Controllers 120 and 123 are MIDI's all sound off and all notes off; the message itself is
  // passed on afterwards.
  if (kind == 11 && (in.data1 == 120 || in.data1 == 123)) all_notes_off(time);
  if (!note_message) {
    MidiEvent e = in;
    e.time = static_cast<std::uint32_t>(time - block_start);
    out_->push(e);
  } else if (on) {
    trigger(key, in.data2, time);
  } else {
    release_key(key, time, false);
  }
}

void TamriskProcessor::process_notes(std::uint32_t frames, const ProcessContext& context,
                                     std::span<const MidiEvent> input, bool, MidiEventSink& output) {
  out_ = &output;
  send_spilled();
  if (latch_seen && !plan.latch) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].active && keys[i].released) release_key(i, block_start, true);
    }
  }
  latch_seen = plan.latch;
  retime_for_block(context);
  take_auditions(context);
  for (const MidiEvent& e : input) {
    // An event past the block's end is pulled to its last frame: with 64 frames, time 80 becomes
    // 63.
    const std::uint64_t t = block_start + (frames == 0 ? 0 : std::min(e.time, frames - 1));
    // Whatever falls due before the event is sent first, so a release or new chord acts on the
    // queue as it stands at that moment.
    advance_player(t, context);
    handle_event(e, t);
  }
  advance_player(block_start + frames, context);
  sort_by_offset(output.items());
  block_start += frames;
  expected_position = context.position + frames;
  position_known = true;
  publish_board();
  // Outside a block there is no output list, and emit_midi spills instead.
  out_ = nullptr;
}

}  // namespace brovane::tamrisk
