#pragma once
// The audio-thread side of an instance: the state it keeps while active, the process
// call, the gathering of a block's events, the parameter flush and reset. Nothing here
// allocates, frees, locks or waits: every list and buffer is made at activation with a
// fixed capacity, and replaced processors and messages go back to the main thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "clap-plugins/params.hpp"
#include "clap-plugins/plugin_table.hpp"
#include "clap-plugins/rings.hpp"
#include "clap-plugins/shared_state.hpp"
#include "clap-plugins/slots.hpp"
#include "engine/processor.hpp"
#include "platform/clap/clap.h"

namespace brovane {

struct PluginInstance;

inline constexpr std::size_t kEventListCapacity = 4096;
inline constexpr std::uint32_t kMaxSubBlock = 1024;  // every processor is prepared for this
inline constexpr std::uint32_t kChangeGrid = 16;      // parameter changes land on this grid
inline constexpr std::size_t kPendingUiNoteCapacity = 32;
inline constexpr std::size_t kRetiredEntries = 4;
// Audio-side places for slots the return ring had no room for. Slot intake keeps
// (occupied retired entries + stashed slots) within this, so a slot always finds one.
inline constexpr std::size_t kSlotStashCapacity = 8;
inline constexpr std::size_t kMessageStashCapacity = 2;

// A list with a capacity fixed at creation; an item that does not fit is dropped.
template <class T>
class FixedList {
 public:
  explicit FixedList(std::size_t capacity) : data_(new T[capacity]), capacity_(capacity) {}
  bool push(const T& item) {
    if (size_ >= capacity_) return false;
    data_[size_++] = item;
    return true;
  }
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* data() { return data_.get(); }
  std::span<const T> items() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<T[]> data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

struct ParamChange {
  double value = 0.0;
  std::uint32_t time = 0;         // frame in the block
  std::uint32_t param_index = 0;  // position in the ClapParamList
};

struct BlockMidi {
  std::uint32_t frame = 0;
  MidiEvent event;  // its own time is 0
};

// A processor replaced by an audition, still sounding while it fades out.
struct RetiredSlot {
  SlotBox slot;
  std::uint64_t age = 0;     // samples processed since retirement
  std::uint64_t silent = 0;  // consecutive samples whose sub-block peak stayed below 1e-5
};

using AudioBuffer = std::array<float, kMaxSubBlock>;

struct RtState {
  RtState(const PluginRow& row, const ClapParamList& params, SlotBox active_slot,
          RingConsumer<SlotBox> slots_in, RingProducer<SlotBox> slots_back,
          RingConsumer<MessageBox> messages_in, RingProducer<MessageBox> messages_back,
          float sample_rate, std::uint32_t latency, bool map_in_messages);
  ~RtState();
  RtState(const RtState&) = delete;
  RtState& operator=(const RtState&) = delete;

  bool kit_watch = false;
  std::uint64_t kit_generation_seen = 0;
  FixedList<ParamChange> param_changes{kEventListCapacity};
  FixedList<BlockMidi> block_midi{kEventListCapacity};
  FixedList<MidiEvent> split_midi{kEventListCapacity};
  FixedList<MidiEvent> midi_out_storage{kEventListCapacity};
  AudioBuffer left{}, right{};
  AudioBuffer sidechain_left{}, sidechain_right{};
  FixedList<MidiEvent> pending_ui_notes{kPendingUiNoteCapacity};
  AudioBuffer retired_left{}, retired_right{};
  AudioBuffer dry_left{}, dry_right{};
  FixedList<MidiEvent> retired_midi{kEventListCapacity};
  SlotBox active_slot;
  RingConsumer<SlotBox> slots_in;
  RingProducer<SlotBox> slots_back;
  RingConsumer<MessageBox> messages_in;
  RingProducer<MessageBox> messages_back;
  const PluginRow& row;
  const ClapParamList& params;
  std::uint64_t position = 0;  // transport position in samples
  std::array<RetiredSlot, kRetiredEntries> retired;
  float sample_rate = 48000.0f;
  std::uint32_t latency = 0;  // of activation
  bool map_in_messages = false;  // the processor gets its maps only in messages
  bool params_dirty = false;
  // A changed row asks for the device's message before the map (the main thread builds it).
  bool message_wanted = false;
  // The processor holds something only a message takes home, and has asked for one.
  bool message_asked = false;
  // Device traits read on every block.
  bool is_audio_effect = false;
  bool is_note_effect = false;
  bool takes_sidechain = false;
  bool sidechain_always_on = false;  // a carrier input: no switch
  // Slots and messages waiting for room in their return ring (oldest first).
  std::array<SlotBox, kSlotStashCapacity> slot_stash;
  std::size_t slot_stash_count = 0;
  std::array<MessageBox, kMessageStashCapacity> message_stash;
  std::size_t message_stash_count = 0;
};

// The process callback's work (the instance is the plugin record's).
clap_process_status process_block(PluginInstance& instance, const clap_process_t* process);

// Empties the change and MIDI lists, then gathers the editor's events and the host's
// input events of one block of `frames` frames (at least 1): values stored, changes and
// MIDI listed, gestures and values reported to the host when `out` exists.
void gather_block_events(RtState& rt, SharedState& shared, const clap_input_events_t* in,
                         std::uint32_t frames, RingConsumer<UiEvent>& ui_events,
                         const clap_output_events_t* out, bool processing);

// The parameters extension's flush: applies host and editor changes while not processing.
void params_flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                  const clap_output_events_t* out);

// The reset callback's work: the active processor resets and every retired processor
// goes back to the main thread.
void reset_block_state(PluginInstance& instance);

}  // namespace brovane
