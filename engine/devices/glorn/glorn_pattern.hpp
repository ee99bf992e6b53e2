#pragma once
// Glorn's pattern generator: one tempo-locked clock shared by the arpeggiator (held keys
// one at a time, up, down, up_down, in played order or at random over up to four
// octaves) and the 16-step sequencer (a held key plays the pattern transposed to it).
// Times are absolute samples on the processor's time base: the song position while the
// host plays, else the free-running clock.
//
// Per block the processor configures it, applies the switch rule and runs the clock;
// then it feeds keys in and asks glorn_seq_step for events up to each point of the block.
// One call returns at most one event; a note-off and the next note-on at one step take
// two calls through the pending slot. Nothing here allocates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "engine/devices/glorn/glorn_steps.hpp"
#include "engine/tempo/tempo_map.hpp"

namespace brovane {

inline constexpr std::size_t kGlornHeldNotes = 16;

struct HeldNote {
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;
};

enum class PatternEventKind : std::uint8_t { NoteOn, TiedNoteOn, NoteOff };

struct PatternEvent {
  std::uint64_t time = 0;
  PatternEventKind kind = PatternEventKind::NoteOn;
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;  // note-ons
  bool glide = false;
  bool accent = false;
};

enum class ArpMode : std::uint8_t { Up = 0, Down = 1, UpDown = 2, Order = 3, Random = 4 };

struct GlornPattern {
  // Configuration, re-read every block (the steps when their rows changed).
  std::array<GlornStep, kGlornSteps> steps{};
  // The step rows the steps were read from, so a block whose rows are unchanged skips
  // reading them again.
  std::array<float, 5 * kGlornSteps> step_rows{};
  bool steps_read = false;
  std::uint64_t mode = 0;
  std::uint64_t octaves = 1;
  double beats_per_step = 0.25;
  std::uint64_t length = 16;
  float gate = 0.5f, swing = 0.0f;
  bool arp_on = false, seq_on = false, arp_latch = false, seq_latch = false;
  bool was_on = false;  // either mode on at the previous block

  // Keys held now and the notes played, in press order.
  std::array<HeldNote, kGlornHeldNotes> keys{};
  std::size_t key_count = 0;
  std::array<HeldNote, kGlornHeldNotes> play{};
  std::size_t play_count = 0;

  // Clock.
  double anchor = 0.0;      // time of step 0
  double step_len = 6000.0;  // samples, at least 1
  std::int64_t next_step = 0;
  std::uint64_t arp_counter = 0;
  std::int64_t restart_from = 0;
  std::int64_t restart_until = std::numeric_limits<std::int64_t>::max();
  // The host timeline's current meter section in samples (none: the whole timeline).
  std::optional<double> section_start, section_end;
  std::optional<std::uint64_t> song_next;  // where the next played block should start

  std::int32_t shown_step = -1;
  std::uint32_t rng = 0x51ED2701;
  bool sounding = false;
  std::uint8_t sounding_note = 0;
  bool gate_pending = false;
  std::uint64_t gate_off_at = 0;
  std::optional<PatternEvent> pending;
  bool latched_released = false;
  bool pattern_running = false;
  bool prev_tie = false, prev_glide = false;
};

// Reads the pattern rows of Glorn's stored values (all 195, in row order).
void glorn_pattern_configure(GlornPattern& p, std::span<const float> values);

// What this block's switches did since the previous block's (either mode on or neither).
// On TurnedOff the caller reads `sounding` and `sounding_note`, then clears the generator.
enum class PatternSwitch : std::uint8_t { Unchanged, TurnedOn, TurnedOff };
PatternSwitch glorn_pattern_switch(GlornPattern& p);

// Stopped and cleared: nothing plays, no step on show, both lists empty.
void glorn_pattern_clear(GlornPattern& p);

struct PatternClock {
  double sample_rate = 48000.0;
  double tempo_bpm = 120.0;
  bool playing = false;
  bool was_playing = false;
  std::uint64_t position = 0;  // song position of the block's first frame
  std::uint64_t free_clock = 0;
  std::uint64_t frames = 0;
  const TempoMap* timeline = nullptr;
};

// The block's clock: step length from the tempo (the next step keeps its time), the
// transport's re-anchoring and the timeline's meter section. When a played block does
// not start where the previous played block ended (a loop or a jump of the song), the
// grid follows the song and the sounding note ends at the block's start.
void glorn_pattern_clock(GlornPattern& p, const PatternClock& clock);

// Time of step i: the anchor, i steps, and the swing on odd steps; at least 0.
std::uint64_t glorn_step_time(const GlornPattern& p, std::int64_t i);

// A key pressed or let go while either mode is on. A key-up answers the pattern note to
// release when it stopped the pattern with that note sounding.
void glorn_pattern_key_down(GlornPattern& p, std::uint8_t note, std::uint8_t velocity, std::uint64_t time,
                            bool host_playing);
std::optional<std::uint8_t> glorn_pattern_key_up(GlornPattern& p, std::uint8_t note);

// The next pattern event before `limit`, or none.
std::optional<PatternEvent> glorn_seq_step(GlornPattern& p, std::uint64_t limit);

}  // namespace brovane
