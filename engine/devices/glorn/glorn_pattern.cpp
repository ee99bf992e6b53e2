/*
 * Turns held keys into timed note events on a grid where step i lies at the anchor plus i step
 * lengths. The block's configuration and clock calls come first, because key presses and steps
 * read the step length and restart indexes they leave in the shared GlornPattern. A key press
 * fills two note lists and starts the grid; glorn_seq_step then walks it, the sequencer or
 * arpeggiator step picks the pitch, and start_note decides how it joins the sounding note. Each
 * step also sets or cancels the gate time that ends its note.
 */
#include "engine/devices/glorn/glorn_pattern.hpp"

#include <algorithm>
#include <cstring>
#include <cmath>

#include "engine/devices/glorn/glorn_rows.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace glorn_pattern {

constexpr double kBeatsPerStep[7] = {1.0, 0.75, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
// Stands for a meter section with no end, so the index comparison in sequencer_step keeps counting
// from the section's start.
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

// Saturates because casting a double outside the integer's range is undefined behaviour.
std::int64_t round_index(double v) { return saturating_cast<std::int64_t>(std::round(v)); }

std::int64_t ceil_index(double v) { return saturating_cast<std::int64_t>(std::ceil(v)); }

// A repeated note keeps its place and first velocity, and a new note is dropped once the list is
// full, so a note appears at most once.
void add_entry(std::array<HeldNote, kGlornHeldNotes>& list, std::size_t& count, std::uint8_t note,
               std::uint8_t velocity) {
  if (count == kGlornHeldNotes) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (list[i].note == note) return;
  }
  list[count++] = {note, velocity};
}

// Shifting the later entries down keeps press order, which the Order mode and the sequencer's
// last-key choice depend on.
void remove_entry(std::array<HeldNote, kGlornHeldNotes>& list, std::size_t& count, std::uint8_t note) {
  for (std::size_t i = 0; i < count; ++i) {
    if (list[i].note != note) continue;
    for (std::size_t j = i + 1; j < count; ++j) list[j - 1] = list[j];
    --count;
    return;
  }
}

// The restart step indexes of the meter section on the current grid.
void update_restart(GlornPattern& p) {
  // Rounded to the nearest step because a section boundary converted from beats may miss the grid
  // by a fraction. With anchor 0 and 6000-sample steps, a section starting at 96000 restarts at
  // step 16.
  p.restart_from = p.section_start ? round_index((*p.section_start - p.anchor) / p.step_len) : 0;
  p.restart_until = p.section_end ? round_index((*p.section_end - p.anchor) / p.step_len) : kNoEnd;
}

// Puts step 0 at song sample 0 and resumes at the first step not before the position: 13000 with
// 6000-sample steps gives step 3. It needs the current step_len.
void anchor_to_song(GlornPattern& p, std::uint64_t position) {
  p.anchor = 0.0;
  p.next_step = ceil_index(static_cast<double>(position) / p.step_len);
}

bool playing_latch(const GlornPattern& p) { return p.seq_on ? p.seq_latch : p.arp_latch; }

PatternEvent note_off(std::uint8_t note, std::uint64_t time) {
  return {time, PatternEventKind::NoteOff, note, 0, false, false};
}

// Measured from the step's swung time: a 6000-sample step at fraction 0.5 ends its note 3000
// samples after u.
std::uint64_t gate_end(const GlornPattern& p, std::uint64_t u, float fraction) {
  return saturating_cast<std::uint64_t>(std::round(static_cast<double>(u) + p.step_len * fraction));
}

// A note that starts at u: straight on when nothing sounds or when it is legato, else
// the sounding note's off now and the note-on through the pending slot.
PatternEvent start_note(GlornPattern& p, std::uint64_t u, std::uint8_t pitch, std::uint8_t velocity, bool legato,
                        bool glide, bool accent) {
  PatternEvent on{u, PatternEventKind::NoteOn, pitch, velocity, glide, accent};
  PatternEvent out = on;
  if (p.sounding && legato) {
    out.kind = PatternEventKind::TiedNoteOn;
  } else if (p.sounding) {
    // Built before sounding_note takes the new pitch, so the off names the old note. The note-on
    // waits in pending for the next glorn_seq_step call.
    out = note_off(p.sounding_note, u);
    on.glide = false;
    p.pending = on;
  }
  p.sounding = true;
  p.sounding_note = pitch;
  return out;
}

std::optional<PatternEvent> sequencer_step(GlornPattern& p, std::int64_t i, std::uint64_t u) {
  // Counts from the section's end once that is reached, else from its start; an index before the
  // start counts from itself and shows step 0. With restart_from 8 and length 4, index 13 plays
  // step 1.
  const std::int64_t o = i >= p.restart_until ? p.restart_until : std::min(p.restart_from, i);
  const auto len = static_cast<std::int64_t>(std::clamp<std::uint64_t>(p.length, 1, kGlornSteps));
  const std::int64_t k = ((i - o) % len + len) % len;
  p.shown_step = static_cast<std::int32_t>(k);
  const GlornStep& step = p.steps[static_cast<std::size_t>(k)];

  if (!step.on) {
    std::optional<PatternEvent> out;
    // A tie carries the note through one silent step. Clearing prev_tie below means a second
    // silent step ends it.
    if (!p.prev_tie) {
      if (p.sounding) out = note_off(p.sounding_note, u);
      p.sounding = false;
      p.gate_pending = false;
    }
    p.prev_tie = p.prev_glide = false;
    return out;
  }

  HeldNote base{60, 100};
  // The newest held key transposes the pattern; with no key down, a latched note stands in, and
  // failing that note 60.
  if (p.key_count > 0) {
    base = p.keys[p.key_count - 1];
  } else if (p.play_count > 0) {
    base = p.play[p.play_count - 1];
  }
  const auto pitch = static_cast<std::uint8_t>(std::clamp(base.note + step.note, 0, 127));
  const std::uint8_t velocity = step.accent ? 127 : std::min<std::uint8_t>(base.velocity, 100);
  // The previous step's tie or glide joins the notes, but only a glide makes the pitch slide. This
  // must be read before the flags are overwritten below.
  const bool legato = (p.prev_tie || p.prev_glide) && p.sounding;
  const PatternEvent out = start_note(p, u, pitch, velocity, legato, p.prev_glide && legato, step.accent);
  // A tied or gliding step sets no gate end, so its note lasts until a later step deals with it.
  p.gate_pending = !step.tie && !step.glide;
  if (p.gate_pending) p.gate_off_at = gate_end(p, u, std::clamp(p.gate, 0.05f, 1.0f));
  p.prev_tie = step.tie;
  p.prev_glide = step.glide;
  return out;
}

PatternEvent arpeggiator_step(GlornPattern& p, std::int64_t i, std::uint64_t u) {
  p.shown_step = static_cast<std::int32_t>(((i % 16) + 16) % 16);
  std::array<HeldNote, kGlornHeldNotes> order = p.play;
  const std::size_t count = p.play_count;
  const auto mode = static_cast<ArpMode>(std::min<std::uint64_t>(p.mode, 4));
  if (mode != ArpMode::Order) {
    for (std::size_t a = 1; a < count; ++a) {  // insertion sort: stable, no allocation
      const HeldNote x = order[a];
      std::size_t b = a;
      for (; b > 0 && order[b - 1].note > x.note; --b) order[b] = order[b - 1];
      order[b] = x;
    }
  }
  // At least 1, so that the modulo and division below never divide by zero.
  const std::uint64_t e = std::max<std::uint64_t>(count, 1);
  const std::uint64_t f = e * std::clamp<std::uint64_t>(p.octaves, 1, 4);
  const std::uint64_t c = p.arp_counter;
  std::uint64_t pos = 0;
  switch (mode) {
    case ArpMode::Up:
    case ArpMode::Order: pos = c % f; break;
    case ArpMode::Down: pos = f - 1 - (c % f); break;
    case ArpMode::UpDown:
      if (f > 1) {
        // The end notes are not repeated: f = 4 gives a period of 6 and positions 0, 1, 2, 3, 2,
        // 1.
        const std::uint64_t period = 2 * f - 2, r = c % period;
        pos = r < f ? r : period - r;
      }
      break;
    case ArpMode::Random:
      // A xorshift generator, whose state must never be zero or it would stay zero.
      p.rng ^= p.rng << 13;
      p.rng ^= p.rng >> 17;
      p.rng ^= p.rng << 5;
      pos = p.rng % f;
      break;
  }
  ++p.arp_counter;
  // The remainder picks the key and the quotient the octave: with three keys, position 4 is the
  // second key, 12 semitones up.
  const HeldNote entry = order[pos % e];
  const auto pitch = static_cast<std::uint8_t>(std::min<std::uint64_t>(entry.note + 12 * (pos / e), 127));
  // A practically full gate leaves the note open, so the next step ties to it and glides.
  const bool legato = p.gate >= 0.999f && p.sounding;
  const PatternEvent out = start_note(p, u, pitch, entry.velocity, legato, legato, false);
  p.gate_pending = p.gate < 0.999f;
  if (p.gate_pending) p.gate_off_at = gate_end(p, u, std::max(p.gate, 0.05f));
  return out;
}

}  // namespace glorn_pattern

void glorn_pattern_configure(GlornPattern& p, std::span<const float> values) {
  namespace R = glorn_row;
  using glorn_row::index_of;
  const float* v = values.data();
  p.arp_on = v[R::arp_on] > 0.5f;
  p.seq_on = v[R::seq_on] > 0.5f;
  p.arp_latch = v[R::arp_latch] > 0.5f;
  p.seq_latch = v[R::seq_latch] > 0.5f;
  p.mode = index_of(v[R::arp_mode], 4);
  p.octaves = std::max<std::uint64_t>(index_of(v[R::arp_octaves], 4), 1);
  // When both modes are on the sequencer wins, here and for gate and swing.
  p.beats_per_step = glorn_pattern::kBeatsPerStep[index_of(v[p.seq_on ? R::seq_rate : R::arp_rate], 6)];
  p.gate = v[p.seq_on ? R::seq_gate : R::arp_gate];
  p.swing = v[p.seq_on ? R::seq_swing : R::arp_swing];
  p.length = std::clamp<std::uint64_t>(index_of(v[R::seq_length], 16), 1, 16);
  const float* rows = v + R::seq_s1_note;
  // Must stay last, since an unchanged block returns here. The step rows are compared as one run
  // of five floats per step, so they have to be contiguous in the table.
  if (p.steps_read && std::memcmp(rows, p.step_rows.data(), sizeof p.step_rows) == 0) return;
  std::memcpy(p.step_rows.data(), rows, sizeof p.step_rows);
  p.steps_read = true;
  for (std::size_t i = 0; i < kGlornSteps; ++i) {
    const float* s = rows + 5 * i;
    p.steps[i] = glorn_step_from(s[kStepNote], s[kStepOn], s[kStepTie], s[kStepAccent], s[kStepGlide]);
  }
}

// Uses up the change by updating was_on, so call it once per block. Swapping one mode for the
// other counts as Unchanged.
PatternSwitch glorn_pattern_switch(GlornPattern& p) {
  const bool on = p.arp_on || p.seq_on;
  const PatternSwitch out =
      on == p.was_on ? PatternSwitch::Unchanged : (on ? PatternSwitch::TurnedOn : PatternSwitch::TurnedOff);
  p.was_on = on;
  return out;
}

// Leaves sounding_note alone, because glorn_pattern_key_up still reads it after clearing.
void glorn_pattern_clear(GlornPattern& p) {
  p.shown_step = -1;
  p.gate_pending = false;
  p.pending.reset();
  p.key_count = p.play_count = 0;
  p.latched_released = false;
  p.pattern_running = false;
  p.sounding = false;
}

void glorn_pattern_clock(GlornPattern& p, const PatternClock& clock) {
  using namespace glorn_pattern;
  const double len = std::max(clock.sample_rate * p.beats_per_step * 60.0 / std::max(clock.tempo_bpm, 1.0), 1.0);
  if (p.pattern_running && std::fabs(len - p.step_len) > 1e-9) {
    // With anchor 0 and step 4 next, going from 6000 to 3000 samples moves the anchor to 12000,
    // and step 4 stays at 24000.
    p.anchor += static_cast<double>(p.next_step) * (p.step_len - len);  // the next step keeps its time
  }
  p.step_len = len;

  if (p.pattern_running) {
    if (!clock.timeline || !clock.playing) {
      if (clock.playing != clock.was_playing) {
        if (clock.playing) {
          if (p.anchor != 0.0) anchor_to_song(p, clock.position);
        } else {
          // The song position no longer advances, so the grid restarts at step 0 on the
          // free-running clock.
          p.anchor = static_cast<double>(clock.free_clock);
          p.next_step = 0;
        }
      }
    } else if (!clock.was_playing && p.anchor != 0.0) {
      anchor_to_song(p, clock.position);
    }
    // A loop or a jump: the grid follows the song from here and the sounding note ends
    // now, instead of waiting a loop for its step or playing every skipped step at once.
    if (clock.playing && clock.was_playing && p.song_next &&
        (clock.position + 1 < *p.song_next || clock.position > *p.song_next + 1)) {
      anchor_to_song(p, clock.position);
      p.pending.reset();
      if (p.sounding) {
        // Forces an off through the gate path; the re-anchored next step is not before this
        // position, so the off comes out first.
        p.gate_pending = true;
        p.gate_off_at = clock.position;
      }
    }
  }
  // Set after the jump test, which needs the previous block's value, and also while no pattern
  // runs, so a later key does not meet a stale one.
  p.song_next = clock.playing ? std::optional<std::uint64_t>(clock.position + clock.frames) : std::nullopt;

  // The meter section of the song position, on the grid as it stands after the transport.
  p.section_start.reset();
  p.section_end.reset();
  if (clock.playing && clock.timeline && clock.timeline->meters.size() >= 2) {
    const TempoMap& map = *clock.timeline;
    const double beat = seconds_to_beat(map, static_cast<double>(clock.position) / clock.sample_rate);
    // Ends as the first meter change after the beat, making next - 1 the current section. The
    // small slack counts a position that rounding left just short of a change as having reached
    // it.
    std::size_t next = 0;
    while (next < map.meters.size() && map.meters[next].beat <= beat + 1e-9) ++next;
    if (next > 0) p.section_start = beat_to_seconds(map, map.meters[next - 1].beat) * clock.sample_rate;
    if (next < map.meters.size()) p.section_end = beat_to_seconds(map, map.meters[next].beat) * clock.sample_rate;
  }
  update_restart(p);
}

std::uint64_t glorn_step_time(const GlornPattern& p, std::int64_t i) {
  const double t = std::round(p.anchor + static_cast<double>(i) * p.step_len +
                              ((i & 1) != 0 ? static_cast<double>(p.swing) * p.step_len : 0.0));
  // The anchor can go negative when the tempo slows, so early steps are held at 0.
  return t > 0.0 ? saturating_cast<std::uint64_t>(t) : 0;
}

void glorn_pattern_key_down(GlornPattern& p, std::uint8_t note, std::uint8_t velocity, std::uint64_t time,
                            bool host_playing) {
  using namespace glorn_pattern;
  if (playing_latch(p) && (p.key_count == 0 || p.latched_released)) {
    p.play_count = 0;  // a new chord replaces the latched one
    p.latched_released = false;
  }
  add_entry(p.keys, p.key_count, note, velocity);
  add_entry(p.play, p.play_count, note, velocity);
  if (p.pattern_running) return;
  p.pattern_running = true;
  p.prev_tie = p.prev_glide = false;
  p.arp_counter = 0;
  if (host_playing) {
    p.anchor = 0.0;  // the next grid step at or after the key
    // The tiny offset keeps a key exactly on a step from being rounded to the next one: with
    // 6000-sample steps, time 12000 gives step 2 and 12001 gives step 3.
    p.next_step = std::max<std::int64_t>(ceil_index((static_cast<double>(time) - 0.000001) / p.step_len), 0);
  } else {
    p.anchor = static_cast<double>(time);
    p.next_step = 0;
  }
  update_restart(p);
}

std::optional<std::uint8_t> glorn_pattern_key_up(GlornPattern& p, std::uint8_t note) {
  using namespace glorn_pattern;
  remove_entry(p.keys, p.key_count, note);
  // With latch on only the held list shrinks; the play list keeps the pattern going until a new
  // chord replaces it.
  if (playing_latch(p)) {
    if (p.key_count == 0) p.latched_released = true;
    return std::nullopt;
  }
  remove_entry(p.play, p.play_count, note);
  if (p.play_count > 0) return std::nullopt;
  const bool sounding = p.sounding;
  glorn_pattern_clear(p);
  if (sounding) return p.sounding_note;
  return std::nullopt;
}

std::optional<PatternEvent> glorn_seq_step(GlornPattern& p, std::uint64_t limit) {
  using namespace glorn_pattern;
  if (!p.pattern_running) return std::nullopt;
  // Goes out before anything else, since its note-off has already been returned for the same time.
  if (p.pending) {
    const PatternEvent e = *p.pending;
    p.pending.reset();
    return e;
  }
  for (;;) {
    const std::uint64_t u = glorn_step_time(p, p.next_step);
    // Checked before the step so that an off and a note-on at one sample come in that order. A
    // gate end later than the step is left to the step itself.
    if (p.gate_pending && p.gate_off_at <= u && p.gate_off_at < limit) {
      p.gate_pending = false;
      p.sounding = false;
      return note_off(p.sounding_note, p.gate_off_at);
    }
    if (u >= limit) return std::nullopt;
    const std::int64_t i = p.next_step++;
    if (!p.seq_on) return arpeggiator_step(p, i, u);
    // A step that yields no event does not end the search; the loop moves on to the next step
    // until the limit.
    if (std::optional<PatternEvent> e = sequencer_step(p, i, u)) return e;
  }
}

}  // namespace brovane
