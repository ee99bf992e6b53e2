// The scheduler: queued notes, arpeggiator steps and auditioned progressions, sent in
// time order at their exact sample times across blocks.
#include <algorithm>
#include <cmath>

#include "engine/devices/tamrisk/proc/tamrisk_processor.hpp"
#include "engine/devices/tamrisk/readers.hpp"
#include "engine/numeric.hpp"

namespace brovane::tamrisk {
namespace {

// The host's tempo as the clock uses it: at least 1 BPM, 120 when it is not a number.
double tempo_of(const ProcessContext& context) {
  return std::isfinite(context.tempo_bpm) ? std::max(context.tempo_bpm, 1.0) : 120.0;
}

// Negative times become 0 and huge ones saturate, so the conversion to unsigned cannot wrap.
std::uint64_t sample_time(double t) { return saturating_cast<std::uint64_t>(std::max(t, 0.0)); }

std::uint8_t scaled_velocity(double factor, int v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(factor * v), 1.0, 127.0));
}

// What the earliest pending event is; advance_player finds one per pass and then acts on it.
enum class Due : std::uint8_t { None, Queue, Arp, StepStart, StepEnd };

}  // namespace

bool TamriskProcessor::any_arp_holder() const {
  return std::any_of(keys.begin(), keys.end(), [](const KeyEntry& e) { return e.active && e.arp; });
}

// Each step is placed from a fixed origin and rounded once, so rounding errors don't add up. At
// 120 BPM, 48000 Hz and a rate of 0.25 beats a step lasts 6000 samples; with the song at 48000,
// step 9 lies at 54000, 6000 samples into the block.
std::uint64_t TamriskProcessor::step_time(std::uint64_t step, const ProcessContext& context) const {
  const double beat_seconds = plan.arp_rate * 60.0 / tempo_of(context);
  if (arp_playing) {
    const double y = static_cast<double>(step) * beat_seconds;
    return sample_time(static_cast<double>(block_start) + std::round(sample_rate * y) -
                       static_cast<double>(context.position));
  }
  // Stopped, steps count from arp_origin at arp_start. The inner min keeps the unsigned difference
  // from wrapping.
  const double steps = static_cast<double>(step - std::min(step, arp_origin));
  return sample_time(static_cast<double>(arp_start) + std::round(steps * (sample_rate * beat_seconds)));
}

void TamriskProcessor::time_run(std::uint64_t until, const ProcessContext& context) {
  arp_playing = context.playing;
  arp_tempo = tempo_of(context);
  arp_origin = 0;
  arp_stepped = false;
  std::uint64_t g = arp_start;
  if (arp_playing) {
    // Signed: a run may start before this block.
    const double ahead = std::max(static_cast<double>(arp_start) - static_cast<double>(block_start), 0.0);
    const double beats = (ahead + static_cast<double>(context.position)) / sample_rate * arp_tempo / 60.0;
    // The first grid step at or after the start: at a rate of 0.25, beat 2 gives step 8 and beat
    // 2.08 gives step 9. The small subtraction keeps a start on the grid from slipping one step
    // through rounding.
    arp_step = sample_time(std::ceil(beats / plan.arp_rate - 1e-6));
    g = step_time(arp_step, context);
  } else {
    arp_step = 0;
  }
  // A grid step that rounds to just before the run's start is moved up to the start.
  arp_next = std::max(g, std::min(arp_start, until));
  arp_running = true;
}

void TamriskProcessor::retime_for_block(const ProcessContext& context) {
  if (!arp_running) return;
  const double tempo = tempo_of(context);
  // When the transport starts or stops, the run changes between song grid and free count. Clearing
  // arp_running makes advance_player time a new run from this block.
  if (context.playing != arp_playing) {
    arp_running = false;
    arp_start = block_start;
    return;
  }
  if (arp_playing) {
    const std::uint64_t p = context.position;
    const std::uint64_t e = expected_position;
    // One sample of drift is accepted as continuous play. The larger value is the one subtracted
    // from, as both are unsigned.
    const bool moved = !position_known || (p > e ? p - e : e - p) > 1;
    if (moved || tempo != arp_tempo) {
      // A loop, a jump or a new tempo: the run starts again on the song's grid.
      arp_running = false;
      arp_start = block_start;
      return;
    }
    // The next step under the present position, never before the last step.
    arp_next = std::max(step_time(arp_step, context), arp_stepped ? arp_last + 1 : 0);
    return;
  }
  if (tempo != arp_tempo) {
    // Stopped: steps go on from the last one at the new length.
    if (arp_stepped) {
      arp_start = arp_last;
      // The last step played becomes the origin. If step 4 fell at 24000 and the tempo halves from
      // 120 to 60 BPM, a 6000-sample step becomes 12000 and step 5 lands at 36000.
      arp_origin = arp_step - 1;
    }
    arp_tempo = tempo;
    arp_next = std::max(step_time(arp_step, context), arp_stepped ? arp_last + 1 : 0);
  }
}

void TamriskProcessor::arp_step_at(std::uint64_t at, const ProcessContext& context) {
  std::array<std::uint8_t, 64> list{};
  std::size_t j = 0;
  // Holders sharing a note give it one place in the pattern; sorting then orders the list by pitch
  // rather than by holder.
  std::array<bool, 128> taken{};
  for (const KeyEntry& e : keys) {
    if (!e.active || !e.arp) continue;
    for (std::size_t n = 0; n < e.count && j < list.size(); ++n) {
      const std::uint8_t note = e.notes[n] & 127;
      if (taken[note]) continue;
      taken[note] = true;
      list[j++] = note;
    }
  }
  std::sort(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(j));
  const std::uint64_t q = arp_step++;
  // At least one sample on: at absurd tempos the steps still move forward.
  const std::uint64_t next = std::max(step_time(q + 1, context), at + 1);
  arp_next = next;
  arp_last = at;
  arp_stepped = true;
  // The clock has already moved on, so even an empty step leaves arp_next ahead of at.
  if (j == 0) return;

  const double length = static_cast<double>(next - at);
  const int v = plan.velocity != 0 ? plan.velocity : 100;
  const auto gate = std::max<std::uint64_t>(sample_time(std::round(plan.arp_gate * length)), 1);
  // A note sounds only with room for its off.
  auto play = [&](int note, int vel, std::uint64_t off_at) {
    // Checked before the on is sent: a note without a queued off would hang, because releasing an
    // arpeggiated holder sends no offs.
    if (queue_len >= queue.size()) return;
    const auto n = static_cast<std::uint8_t>(std::min(note, 127));
    send_note_on(n, vel, at);
    queue_push({off_at, n, 0, 255, false});
  };
  // The pattern runs over every listed note in each octave. With 60, 64, 67 and two octaves w is
  // 6, and position 4 is 64 + 12 = 76.
  const std::uint64_t w = j * plan.arp_octaves;
  if (plan.arp >= 1 && plan.arp <= 4) {
    std::uint64_t p = 0;
    if (plan.arp == 1) {
      p = q % w;
    } else if (plan.arp == 2) {
      p = w - 1 - q % w;
    } else if (plan.arp == 3) {
      // Up and down without repeating the ends: w = 4 has a period of 6 and gives 0, 1, 2, 3, 2,
      // 1. A single place would make the period 0, so it stays at 0 without the modulo.
      if (w >= 2) {
        const std::uint64_t u = q % (2 * w - 2);
        p = u < w ? u : 2 * w - 2 - u;
      }
    } else {
      p = static_cast<std::uint64_t>(static_cast<float>(w) * draw()) % w;
    }
    play(list[p % j] + 12 * static_cast<int>(p / j), v, at + gate);
  } else if (plan.arp == 5) {
    for (std::size_t i = 0; i < j; ++i) play(list[i], v, at + gate);
  } else if (plan.arp == 6) {
    const Rhythm& rhythm = RHYTHMS[std::min<std::uint64_t>(plan.arp_pattern, RHYTHMS.size() - 1)];
    // The step's beat within a four-beat pattern. It plays the first hit from half a step before
    // it up to half a step after: at a rate of 0.5, step 3 is beat 1.5 and covers 1.25 to 1.75.
    const double b = std::fmod(static_cast<double>(q) * plan.arp_rate, 4.0);
    const double h = plan.arp_rate / 2;
    for (const RhythmHit& hit : rhythm.hits) {
      const double d = hit.beat - b;
      if (!(-1e-9 - h <= d && d < h - 1e-9)) continue;
      // Hit lengths are in beats: a 12000-sample step at rate 0.5 makes a one-beat hit last 24000
      // samples.
      const auto hold = std::max<std::uint64_t>(sample_time(std::round(length * hit.length / plan.arp_rate)), 1);
      for (std::size_t i = 0; i < j; ++i) play(list[i], scaled_velocity(hit.velocity, v), at + hold);
      break;
    }
  }
}

void TamriskProcessor::advance_player(std::uint64_t until, const ProcessContext& context) {
  const double beat = sample_rate * (60.0 / std::max(prog_tempo, 1.0));
  // One event per pass, then a fresh search, since sending it can change the queue, the holders or
  // the next step. Comparisons are strict, so at equal times the queue goes before the arpeggiator
  // and that before the progression; a full-length gate's off thus precedes the next step.
  for (;;) {
    std::uint64_t best = until;
    Due due = Due::None;
    std::size_t which = 0;
    for (std::size_t i = 0; i < queue_len; ++i) {
      if (queue[i].time < best) {
        best = queue[i].time;
        due = Due::Queue;
        which = i;
      }
    }
    if (plan.arp != 0 && any_arp_holder()) {
      if (!arp_running) time_run(until, context);
      if (arp_next < best) {
        best = arp_next;
        due = Due::Arp;
      }
    } else {
      // With no holder left the run ends, and the next arpeggiated chord starts a new one.
      arp_running = false;
    }
    if (prog_playing && prog_len > 0) {
      for (std::size_t i = 0; i < prog_len; ++i) {
        if (prog_released[i]) continue;
        const ProgressionStep& s = prog_steps[i];
        // A step waits first for its start and, once sounded, for its end. At 120 BPM and 48000
        // Hz, start 2 and length 1.5 fall 48000 and 84000 samples after prog_start.
        const float beats = prog_sounded[i] ? s.start + s.length : s.start;
        const std::uint64_t t = prog_start + sample_time(std::round(beats * beat));
        if (t < best) {
          best = t;
          due = prog_sounded[i] ? Due::StepEnd : Due::StepStart;
          which = i;
        }
      }
    }
    switch (due) {
      case Due::None:
        return;
      case Due::Queue: {
        // Copied out first, because the last entry then fills its place; the queue is unordered.
        const ScheduledNote n = queue[which];
        queue[which] = queue[--queue_len];
        if (n.on) {
          send_note_on(n.note, n.velocity, n.time);
        } else {
          send_note_off(n.note, n.time);
        }
        break;
      }
      case Due::Arp:
        arp_step_at(best, context);
        break;
      case Due::StepStart: {
        prog_sounded[which] = true;
        const ProgressionStep& s = prog_steps[which];
        // Every step has its own holder, so overlapping steps can sound together and end
        // separately.
        handle_chord(kStepHolder + which, std::max<int>(s.velocity, 1), best, s.tones,
                     static_cast<std::uint8_t>(plan.voicing_settings.kind), -1);
        break;
      }
      case Due::StepEnd: {
        prog_released[which] = true;
        // Forced, or latch would keep the step's chord sounding.
        release_key(kStepHolder + which, best, true);
        const bool all = std::all_of(prog_released.begin(), prog_released.begin() + static_cast<std::ptrdiff_t>(prog_len),
                                     [](bool r) { return r; });
        if (all) prog_playing = false;
        break;
      }
    }
  }
}

void TamriskProcessor::stop_progression(std::uint64_t time) {
  for (std::size_t i = 0; i < kProgressionSteps; ++i) release_key(kStepHolder + i, time, true);
  prog_len = 0;
  prog_playing = false;
}

void TamriskProcessor::take_auditions(const ProcessContext& context) {
  const std::uint64_t t = block_start;
  while (std::optional<AuditionCommand> c = auditions.pop()) {
    const int vel = std::max<int>(c->velocity, 1);
    switch (c->kind) {
      case AuditionKind::PlaySlot: {
        const std::size_t slot = std::min<std::size_t>(c->slot, ChordPlan::kChords - 1);
        if (c->on) {
          handle_chord(kSlotHolder + slot, vel, t, plan.chords[slot], plan.kinds[slot], static_cast<int>(slot));
        } else {
          // Not forced, so under latch an auditioned slot is held like a played chord.
          release_key(kSlotHolder + slot, t, false);
        }
        break;
      }
      case AuditionKind::PlayChord:
        if (c->on) {
          handle_chord(kChordHolder, vel, t, c->tones, static_cast<std::uint8_t>(plan.voicing_settings.kind), -1);
        } else {
          release_key(kChordHolder, t, false);
        }
        break;
      case AuditionKind::AddStep:
        // A step added during playback ends the running progression and begins a new list; steps
        // beyond the 32nd are dropped.
        if (prog_playing) stop_progression(t);
        if (prog_len < kProgressionSteps) {
          prog_steps[prog_len++] = {c->tones, c->start, c->length, c->velocity};
        }
        break;
      case AuditionKind::StartProgression:
        prog_playing = true;
        prog_start = t;
        // The tempo is taken once, so a host tempo change leaves a running progression's timing
        // alone.
        prog_tempo = tempo_of(context);
        prog_sounded.fill(false);
        prog_released.fill(false);
        break;
      case AuditionKind::StopAll:
        stop_progression(t);
        // Begins past the 128 input keys, so notes held on the keyboard go on.
        for (std::size_t i = kSlotHolder; i < kHolders; ++i) release_key(i, t, true);
        break;
    }
  }
}

}  // namespace brovane::tamrisk
