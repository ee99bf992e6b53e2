#pragma once
// The chord tool's processor: a note effect that turns trigger keys into voiced chords,
// with strum, accent, humanize, latch, an arpeggiator and the editor's auditions. Every
// field is a fixed array or a number: process_notes, message and reset never allocate.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/devices/tamrisk/proc/audition_command.hpp"
#include "engine/devices/tamrisk/proc/chord_plan.hpp"
#include "engine/devices/tamrisk/voicing/voice_chord.hpp"
#include "engine/processor.hpp"

namespace brovane::tamrisk {

struct KeyEntry {
  bool active = false;
  bool arp = false;       // the arpeggiator sounds its notes
  bool released = false;  // let go while latch kept it
  std::array<std::uint8_t, Voicing::kMaxNotes> notes{};
  std::uint8_t count = 0;
  std::int8_t chord = -1;
};

struct ScheduledNote {
  std::uint64_t time = 0;
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;
  std::uint8_t holder = 255;  // none
  bool on = false;
};

struct ProgressionStep {
  ChordTones tones{};
  float start = 0;
  float length = 0;
  std::uint8_t velocity = 100;
};

inline constexpr std::size_t kHolders = 192;
inline constexpr std::size_t kSlotHolder = 128;
inline constexpr std::size_t kChordHolder = 152;
inline constexpr std::size_t kStepHolder = 156;
inline constexpr std::size_t kQueueNotes = 384;
inline constexpr std::size_t kProgressionSteps = 32;
inline constexpr std::uint32_t kNoChord = 0xFFFFFFFFu;
inline constexpr std::uint32_t kRngSeed = 2654435769u;

class TamriskProcessor final : public Processor {
 public:
  TamriskProcessor();
  ~TamriskProcessor() override;

  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) override;
  void load_state(std::optional<std::string_view> state) override;
  bool set_param(std::uint64_t, double) override { return false; }
  void process(float*, float*, std::uint32_t, const ProcessContext&) override {}
  void process_notes(std::uint32_t frames, const ProcessContext& context, std::span<const MidiEvent> input,
                     bool flag, MidiEventSink& output) override;
  // Forgets everything held; the notes still sounding get their offs at the next block's
  // first frame.
  void reset() override;
  bool message(ProcessorMessage& value) override;
  std::shared_ptr<MeterTap> meter_tap() override { return tap; }

  // ---- plan copy: written only by apply_chord_plan; chords past its count stay ----
  ChordPlan plan;

  // ---- player ----
  TamriskState state;
  float sample_rate = 48000.0f;
  std::uint64_t block_start = 0;
  std::array<KeyEntry, kHolders> keys{};
  std::array<std::uint8_t, 128> out_count{};
  std::array<ScheduledNote, kQueueNotes> queue{};
  std::size_t queue_len = 0;
  // The queue's reserve: output events that found the output list full, at most one off
  // and one on per note, offs leaving first at the start of the next block.
  std::array<ScheduledNote, 256> spilled{};
  std::size_t spilled_len = 0;
  std::uint32_t rng = kRngSeed;
  bool strum_alt = false;
  Voicing prev_voicing;
  std::uint32_t last_chord = kNoChord;
  bool latch_seen = false;

  // ---- arpeggiator clock ----
  bool arp_running = false;
  bool arp_playing = false;
  std::uint64_t arp_next = 0;
  std::uint64_t arp_step = 0;
  std::uint64_t arp_start = 0;
  // The tempo the run is timed with, and (stopped) the step counted from arp_start.
  double arp_tempo = 120.0;
  std::uint64_t arp_origin = 0;
  std::uint64_t arp_last = 0;  // time of the last step played
  bool arp_stepped = false;    // the run has played a step
  // The song position the next block should start at while the transport plays.
  std::uint64_t expected_position = 0;
  bool position_known = false;

  // ---- auditioned progression ----
  bool prog_playing = false;
  std::uint64_t prog_start = 0;
  double prog_tempo = 120.0;
  std::uint64_t prog_len = 0;
  std::array<ProgressionStep, kProgressionSteps> prog_steps{};
  std::array<bool, kProgressionSteps> prog_sounded{};
  std::array<bool, kProgressionSteps> prog_released{};

  // ---- links ----
  std::shared_ptr<MeterTap> tap;
  RingConsumer<AuditionCommand> auditions;
  std::shared_ptr<TamriskInstanceEntry> entry;

  // ---- player operations (one block's output list while process_notes runs) ----
  void emit_midi(std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::uint64_t time);
  void send_note_on(std::uint8_t note, int velocity, std::uint64_t time);
  void send_note_off(std::uint8_t note, std::uint64_t time);
  void handle_single_note(std::size_t holder, int velocity, std::uint64_t time, int note, bool snap);
  void handle_chord(std::size_t holder, int velocity, std::uint64_t time, const ChordTones& tones,
                    std::uint8_t kind, int chord_index);
  void release_key(std::size_t holder, std::uint64_t time, bool forced);
  void all_notes_off(std::uint64_t time);
  float draw();
  bool queue_push(const ScheduledNote& note);
  // Sends everything due strictly before `until`, in time order.
  void advance_player(std::uint64_t until, const ProcessContext& context);
  void take_auditions(const ProcessContext& context);
  void stop_progression(std::uint64_t time);

 private:
  void strike(std::size_t holder, int velocity, std::uint64_t time, const SoundingNotes& notes, bool has_bass);
  void trigger(int key, int velocity, std::uint64_t time);
  void handle_event(const MidiEvent& e, std::uint64_t time);
  void spill(const ScheduledNote& event);
  void send_spilled();
  void retime_for_block(const ProcessContext& context);
  void time_run(std::uint64_t until, const ProcessContext& context);
  void arp_step_at(std::uint64_t time, const ProcessContext& context);
  std::uint64_t step_time(std::uint64_t step, const ProcessContext& context) const;
  bool any_arp_holder() const;
  void publish_board();

  MidiEventSink* out_ = nullptr;
};

// Copies a plan into the processor: the first `count` chords and every playing setting;
// a changed arpeggiator mode or rate re-times the arpeggiator from the present block.
void apply_chord_plan(TamriskProcessor& processor, const ChordPlan& plan);

std::unique_ptr<Processor> new_tamrisk_processor();

}  // namespace brovane::tamrisk
