/*
 * Runs the monophonic instrument block by block: glorn_process cuts each block at MIDI and pattern
 * events, renders up to each cut with glorn_render_block, then applies the event. With no pattern
 * on, keys drive the held-note stack directly; with one on, they go to the pattern, whose own note
 * events drive that stack. Either way glorn_pick_note turns the stack into glide targets.
 * Parameter changes raise values_serial, which tells the pattern to reconfigure at the next block.
 * Meter slots are published at the end of the block.
 */
#include "engine/devices/glorn/glorn_synth.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/devices/glorn/glorn_rows.hpp"
#include "engine/dsp/denormal_scope.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace glorn_synth {

namespace R = glorn_row;
using glorn_row::index_of;

void remove_note(GlornSynth& s, std::uint8_t note, bool& found) {
  found = false;
  for (std::size_t i = 0; i < s.held_count; ++i) {
    if (s.held_notes[i].note != note) continue;
    // Closes the gap and keeps the order of pressing, which last-note priority, duo voicing and
    // the dropping of the oldest note rely on.
    std::copy(s.held_notes.begin() + static_cast<std::ptrdiff_t>(i + 1),
              s.held_notes.begin() + static_cast<std::ptrdiff_t>(s.held_count),
              s.held_notes.begin() + static_cast<std::ptrdiff_t>(i));
    --s.held_count;
    found = true;
    return;
  }
}

void push_note(GlornSynth& s, std::uint8_t note, std::uint8_t velocity) {
  bool found;
  // Removing the note first means a repeated key moves to the top instead of standing in the stack
  // twice.
  remove_note(s, note, found);
  // A full stack loses its oldest note, at index 0, to make room.
  if (s.held_count == kGlornHeldNotes) {
    std::copy(s.held_notes.begin() + 1, s.held_notes.end(), s.held_notes.begin());
    --s.held_count;
  }
  s.held_notes[s.held_count++] = {note, velocity};
}

void retrigger(GlornSynth& s) {
  glorn_envelope_start(s.filter_env);
  glorn_envelope_start(s.amp_env);
  if (s.values[R::lfo1_shape + R::lfo_retrig] > 0.5f) s.lfo[0].phase = 0.0;
  if (s.values[R::lfo2_shape + R::lfo_retrig] > 0.5f) s.lfo[1].phase = 0.0;
}

void release_all(GlornSynth& s) {
  glorn_envelope_release(s.filter_env);
  glorn_envelope_release(s.amp_env);
}

void key_press(GlornSynth& s, std::uint8_t note, std::uint8_t velocity) {
  // Taken before the push, so 0 means this key starts from an empty stack.
  const std::size_t h = s.held_count;
  push_note(s, note, velocity);
  s.velocity = static_cast<float>(velocity) / 127.0f;
  s.accent = 0.0f;
  const float glide_ms = s.values[R::glide_ms];
  const bool always = index_of(s.values[R::glide_mode], 1) == 0;
  glorn_pick_note(s, glide_ms > 0.0f && (h > 0 || always), glide_ms);
  const bool retrig = index_of(s.values[R::env_trigger], 1) == 0;
  // With env_trigger at 1, a key played over held ones keeps the envelopes running. An idle amp
  // envelope is started regardless, or the note would have no envelope running.
  if (h == 0 || retrig || s.amp_env.stage == EnvStage::Idle) retrigger(s);
  s.asleep = false;
  s.silent_samples = 0;
}

void key_release(GlornSynth& s, std::uint8_t note) {
  bool found;
  remove_note(s, note, found);
  // A note no longer in the stack, such as one dropped when it was full, must not release the
  // envelopes or move the pitch.
  if (!found) return;
  if (s.held_count == 0) {
    release_all(s);
  } else {
    const float glide_ms = s.values[R::glide_ms];
    // Returns to a remaining key without restarting the envelopes, and glides whatever glide_mode
    // says.
    glorn_pick_note(s, glide_ms > 0.0f, glide_ms);
  }
}

bool pattern_on(const GlornSynth& s) { return s.pattern.arp_on || s.pattern.seq_on; }

// All notes off, switching the pattern off, and switching it on over held keys: the
// stack is emptied and the envelopes release.
void release_stack(GlornSynth& s) {
  s.held_count = 0;
  release_all(s);
}

// A pattern note-on: tied notes replace the stack and keep the envelopes while the amp
// envelope sounds; the glide flag slides over glide_ms, or 70 ms when that is off.
void pattern_note_on(GlornSynth& s, const PatternEvent& e) {
  const bool tie = e.kind == PatternEventKind::TiedNoteOn;
  bool legato = true;
  // The stack is cut to the tied note alone, so the previous note's later note-off finds nothing
  // and cannot release the envelopes.
  if (tie) {
    s.held_count = 0;
    s.held_notes[s.held_count++] = {e.note, e.velocity};
  } else {
    legato = s.held_count > 0;
    push_note(s, e.note, e.velocity);
  }
  s.velocity = static_cast<float>(e.velocity) / 127.0f;
  s.accent = e.accent ? 1.0f : 0.0f;
  const float glide_ms = s.values[R::glide_ms];
  if (e.glide) {
    glorn_pick_note(s, true, glide_ms < 1.0f ? 70.0f : glide_ms);
  } else {
    const bool always = index_of(s.values[R::glide_mode], 1) == 0;
    glorn_pick_note(s, glide_ms > 0.0f && (legato || tie || always), glide_ms);
  }
  const bool amp_idle = s.amp_env.stage == EnvStage::Idle;
  const bool env_legato = index_of(s.values[R::env_trigger], 1) == 1;
  // A tie restarts the envelopes only when the amp envelope is idle; another note does so unless
  // it overlaps a held one, env_trigger is 1 and the amp envelope still runs.
  if (tie ? amp_idle : !(legato && env_legato && !amp_idle)) retrigger(s);
  s.asleep = false;
  s.silent_samples = 0;
}

void apply_pattern_event(GlornSynth& s, const PatternEvent& e) {
  if (e.kind == PatternEventKind::NoteOff) {
    key_release(s, e.note);
    s.asleep = false;
  } else {
    pattern_note_on(s, e);
  }
}

void apply_midi(GlornSynth& s, const MidiEvent& e, std::uint64_t time, bool playing) {
  const std::uint8_t kind = e.status >> 4;
  const std::uint8_t d1 = e.data1 & 0x7f, d2 = e.data2 & 0x7f;
  // A note-on with velocity 0 is a note-off in MIDI.
  if (kind == 0x8 || (kind == 0x9 && d2 == 0)) {
    if (!pattern_on(s)) {
      key_release(s, d1);
    } else if (const std::optional<std::uint8_t> sounding = glorn_pattern_key_up(s.pattern, d1)) {
      // The pattern may name a different note to stop than the key let go, or none at all.
      key_release(s, *sounding);
    }
  } else if (kind == 0x9) {
    ++s.note_count;
    s.last_note = d1;
    if (pattern_on(s)) {
      glorn_pattern_key_down(s.pattern, d1, d2, time, playing);
      s.asleep = false;
    } else {
      key_press(s, d1, d2);
    }
  } else if (kind == 0xB) {
    if (d1 == 1) {
      s.wheel_cc = static_cast<float>(d2) / 127.0f;
    } else if (d1 == 120 || d1 == 123) {
      // Controllers 120 and 123 are all sound off and all notes off. The pattern is cleared before
      // the stack is released.
      glorn_pattern_clear(s.pattern);
      release_stack(s);
    }
  } else if (kind == 0xD) {
    s.aftertouch = static_cast<float>(d1) / 127.0f;
  } else if (kind == 0xE) {
    // Fourteen bits centred on 8192: data 0 and 64 give 0, 0 and 0 give -1, and 127 and 127 give
    // 8191/8192, just under 1.
    s.bend = static_cast<float>((d1 + 128 * d2) - 8192) / 8192.0f;
  }
}

// The pattern's configuration and switches for this block, then its clock.
void start_pattern_block(GlornSynth& s, const ProcessContext& context, float tempo, std::size_t n) {
  if (s.pattern_values_serial != s.values_serial) {
    glorn_pattern_configure(s.pattern, s.values);
    s.pattern_values_serial = s.values_serial;
  }
  switch (glorn_pattern_switch(s.pattern)) {
    case PatternSwitch::TurnedOff: {
      // Copied before glorn_pattern_clear, because key_release needs the sounding note afterwards.
      const bool sounding = s.pattern.sounding;
      const std::uint8_t note = s.pattern.sounding_note;
      glorn_pattern_clear(s.pattern);
      if (sounding) key_release(s, note);  // glides back to a held note when glide is on
      release_stack(s);
      break;
    }
    case PatternSwitch::TurnedOn:
      // Keys held from before now end through the pattern only: let them go here.
      if (s.held_count > 0) release_stack(s);
      break;
    case PatternSwitch::Unchanged: break;
  }
  PatternClock clock;
  clock.sample_rate = s.sample_rate;
  clock.tempo_bpm = tempo;
  clock.playing = context.playing;
  clock.was_playing = s.was_playing;
  clock.position = context.position;
  clock.free_clock = s.free_clock;
  clock.frames = n;
  clock.timeline = context.tempo_map;
  glorn_pattern_clock(s.pattern, clock);
}

// Pattern events before `limit` (absolute), each rendered up to and then applied.
void run_pattern(GlornSynth& s, std::span<float> left, std::span<float> right, std::size_t& at, std::size_t end,
                 std::uint64_t base, float tempo) {
  while (const std::optional<PatternEvent> e = glorn_seq_step(s.pattern, base + end)) {
    // An event older than the block counts as its start, and the clamp never goes back over
    // rendered frames. With base 48000, at 64 and end 256, time 48100 renders frames 64 to 99 and
    // applies at 100; time 47990 applies at 64.
    const std::uint64_t p = std::max(e->time, base) - base;
    const std::size_t to = static_cast<std::size_t>(std::clamp<std::uint64_t>(p, at, end));
    if (to > at) glorn_render_block(s, left.subspan(at, to - at), right.subspan(at, to - at), tempo);
    at = to;
    apply_pattern_event(s, *e);
  }
}

void set_slot(GlornSynth& s, std::size_t slot, float v) { s.meter.tap->set_level(slot, v); }

}  // namespace glorn_synth

using glorn_row::index_of;

// Starts from the table's defaults, read from an empty map, with the smoothers already at those
// values.
GlornSynth::GlornSynth() {
  values = glorn_read_values({});
  glorn_smoother_targets(*this);
  glorn_prime(smoothers);
}

void glorn_prime_smoothers(GlornSynth& s) {
  glorn_smoother_targets(s);
  glorn_prime(s.smoothers);
}

void glorn_set_sample_rate(GlornSynth& s, float rate) {
  s.sample_rate = rate;
  build_tape_delay(s.delay, rate);
  glorn_build_delay_lines(s.spring, rate);
  tap_set_sample_rate(s.meter, rate);
  // Comes last, so the effects are cleared after being built for the new rate.
  glorn_reset(s);
}

void glorn_set_params(GlornSynth& s, const ParamMap& params) {
  s.values = glorn_read_values(params);
  ++s.values_serial;
  // The first parameter set is taken at once, without sliding from the defaults; later sets leave
  // the smoothers to move.
  if (!s.smoothers_primed) {
    glorn_prime_smoothers(s);
    s.smoothers_primed = true;
  }
}

// Returns true in every case; a row past the table or a value glorn_stored_value refuses changes
// nothing.
bool glorn_set_param(GlornSynth& s, std::uint64_t row, double value) {
  if (row < kGlornParamCount) {
    if (const std::optional<float> v = glorn_stored_value(static_cast<std::size_t>(row), value)) {
      s.values[row] = *v;
      ++s.values_serial;
    }
  }
  return true;
}

void glorn_reset(GlornSynth& s) {
  s.ladder.fill(0.0);
  s.last_y4 = 0.0f;
  for (GlornEnvelope* e : {&s.filter_env, &s.amp_env}) {
    e->stage = EnvStage::Idle;
    e->level = 0.0f;
  }
  halfband_clear(s.dec1);
  halfband_clear(s.dec2);
  glorn_clear_fx(s.delay, s.spring);
  glorn_pattern_clear(s.pattern);
  s.held_count = 0;
  // The next note then lands directly on its pitch instead of gliding from one played before the
  // reset.
  s.has_played = false;
  s.bend = s.wheel_cc = s.aftertouch = 0.0f;
  s.asleep = true;
  s.silent_samples = 0;
  glorn_prime_smoothers(s);
  // Asleep from here until a note starts: a panel reads it before the first block.
  glorn_synth::set_slot(s, 14, 1.0f);
}

void glorn_pick_note(GlornSynth& s, bool glide_wanted, float glide_ms) {
  if (s.held_count == 0) return;
  float lower, upper;
  // Duo voicing takes the two newest notes whatever the priority: with 60, 72, 48, 64 held,
  // glide_a aims at 48 and glide_b at 64.
  if (index_of(s.values[glorn_row::voicing], 1) == 1 && s.held_count >= 2) {
    const float a = s.held_notes[s.held_count - 1].note, b = s.held_notes[s.held_count - 2].note;
    lower = std::min(a, b);
    upper = std::max(a, b);
  } else {
    // Priority 0 is the newest note, 1 the lowest and 2 the highest: 60, 72, 48, 64 held gives 64,
    // 48 or 72.
    const std::size_t priority = index_of(s.values[glorn_row::priority], 2);
    std::uint8_t pick = s.held_notes[s.held_count - 1].note;
    for (std::size_t i = 0; i < s.held_count && priority != 0; ++i) {
      const std::uint8_t n = s.held_notes[i].note;
      if (i == 0 || (priority == 1 ? n < pick : n > pick)) pick = n;
    }
    lower = upper = pick;
  }
  s.key_note = lower;
  s.glide_a.target = lower;
  s.glide_b.target = upper;
  if (glide_ms > 0.0f && glide_wanted && s.has_played) {
    // 70 ms at 48 kHz is 3360 frames; at least one keeps the division below valid.
    const float length = std::max(glide_ms * 0.001f * s.sample_rate, 1.0f);
    const bool exponential = index_of(s.values[glorn_row::glide_curve], 1) == 1;
    for (GlideChannel* g : {&s.glide_a, &s.glide_b}) {
      g->exponential = exponential;
      if (exponential) {
        // Raised to the power `length`, this factor is 0.01, so applying it once a frame leaves
        // one percent of the distance.
        g->coef = std::exp(-4.60517f / length);
      } else {
        // Starts from the current pitch, so a new note in mid-glide causes no jump.
        g->start = g->pitch;
        g->steps_left = g->steps_total = saturating_cast<std::uint32_t>(std::round(length));
      }
    }
  } else {
    for (GlideChannel* g : {&s.glide_a, &s.glide_b}) {
      g->pitch = g->target;
      g->steps_left = 0;
    }
  }
  s.has_played = true;
}

void glorn_process(GlornSynth& s, std::span<float> left, std::span<float> right, const ProcessContext& context) {
  using namespace glorn_synth;
  // Asleep with no events and no pattern, the block stays asleep: zeros, and no load to time.
  const bool idle = s.asleep && context.events.empty() && !s.pattern.was_on && !s.pattern.pattern_running &&
                    !(s.values[glorn_row::arp_on] > 0.5f) && !(s.values[glorn_row::seq_on] > 0.5f);
  const auto started = idle ? std::chrono::steady_clock::time_point{} : std::chrono::steady_clock::now();
  std::optional<DenormalScope> denormals;
  if (!idle) denormals.emplace();
  const std::size_t n = std::min(left.size(), right.size());
  const float tempo = std::isfinite(context.tempo_bpm) && context.tempo_bpm > 0.0
                          ? static_cast<float>(context.tempo_bpm)
                          : 120.0f;
  start_pattern_block(s, context, tempo, n);
  // Updated only after the pattern clock has been given the previous block's value.
  s.was_playing = context.playing;
  // Pattern time is the host position while playing and the synth's own frame count while stopped;
  // the clock, run_pattern and apply_midi must share it.
  const std::uint64_t base = context.playing ? context.position : s.free_clock;
  std::size_t at = 0;
  for (const MidiEvent& e : context.events) {
    // A time past the block applies at its end, and one earlier than the last event applies where
    // rendering stands, so `at` never moves back.
    const std::size_t t = std::clamp<std::size_t>(e.time, at, n);
    run_pattern(s, left, right, at, t, base, tempo);
    if (t > at) glorn_render_block(s, left.subspan(at, t - at), right.subspan(at, t - at), tempo);
    at = t;
    apply_midi(s, e, base + t, context.playing);
  }
  // Renders what follows the last MIDI event, or the whole block when there was none.
  run_pattern(s, left, right, at, n, base, tempo);
  if (n > at) glorn_render_block(s, left.subspan(at, n - at), right.subspan(at, n - at), tempo);
  if (!context.playing) s.free_clock += n;

  if (!s.asleep) {
    MeterRing& scope = s.meter.tap->lane(0);
    for (std::size_t i = 0; i < n; ++i) scope.push((left[i] + right[i]) * 0.5f);
  }
  set_slot(s, 2, s.amp_env.level);
  set_slot(s, 3, s.filter_env.level);
  set_slot(s, 5, s.pattern.pattern_running ? static_cast<float>(s.pattern.shown_step) : -1.0f);
  set_slot(s, 6, static_cast<float>(s.note_count));
  set_slot(s, 7, static_cast<float>(s.last_note));
  set_slot(s, 8, s.held_count > 0 ? 1.0f : 0.0f);
  const bool duo = index_of(s.values[glorn_row::voicing], 1) == 1 && s.held_count >= 2;
  set_slot(s, 15, s.held_count == 0 ? 0.0f : (duo ? 2.0f : 1.0f));
  set_slot(s, 16, s.pattern.pattern_running ? 1.0f : 0.0f);
  set_slot(s, 14, s.asleep ? 1.0f : 0.0f);

  const double elapsed =
      idle ? 0.0 : std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Load is the time spent over the time the block lasts: 1 ms for 256 frames at 48 kHz (5.33 ms)
  // is about 0.19. An empty block counts as one frame to avoid dividing by zero.
  const double r = elapsed / (static_cast<double>(std::max<std::size_t>(n, 1)) / s.sample_rate);
  // Moves a twentieth of the way per block, so one slow block barely shows.
  s.cpu_load += (static_cast<float>(r) - s.cpu_load) * 0.05f;
  set_slot(s, 0, s.cpu_load);
}

}  // namespace brovane
