#pragma once
// The rings of an instance (engine/spsc_ring.hpp) and the editor events they carry to
// the audio thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/processor.hpp"
#include "engine/spsc_ring.hpp"

namespace brovane {

// ---- editor events ----

// What the editor and the command runners tell the audio thread.
enum class UiEventKind : std::uint8_t {
  GestureBegin = 0,
  Value = 1,
  GestureEnd = 2,
  NoteOn = 3,
  NoteOff = 4,
};

struct UiEvent {
  std::uint8_t kind = 0;      // a UiEventKind
  std::uint8_t key = 0;       // NoteOn / NoteOff
  std::uint8_t velocity = 0;  // NoteOn
  std::uint32_t param_index = 0;  // position in the ClapParamList
  double value = 0.0;             // Value

  static UiEvent gesture_begin(std::uint32_t index) {
    return {static_cast<std::uint8_t>(UiEventKind::GestureBegin), 0, 0, index, 0.0};
  }
  static UiEvent set_value(std::uint32_t index, double v) {
    return {static_cast<std::uint8_t>(UiEventKind::Value), 0, 0, index, v};
  }
  static UiEvent gesture_end(std::uint32_t index) {
    return {static_cast<std::uint8_t>(UiEventKind::GestureEnd), 0, 0, index, 0.0};
  }
  static UiEvent note_on(std::uint8_t key, std::uint8_t velocity) {
    return {static_cast<std::uint8_t>(UiEventKind::NoteOn), key, velocity, 0, 0.0};
  }
  static UiEvent note_off(std::uint8_t key) {
    return {static_cast<std::uint8_t>(UiEventKind::NoteOff), key, 0, 0, 0.0};
  }
};
static_assert(sizeof(UiEvent) == 16, "UiEvent is a 16-byte ring item");
static_assert(offsetof(UiEvent, param_index) == 4 && offsetof(UiEvent, value) == 8);

inline constexpr std::size_t kUiEventRingCapacity = 1024;

inline std::pair<RingProducer<UiEvent>, RingConsumer<UiEvent>> new_ui_event_ring(
    std::size_t capacity = kUiEventRingCapacity) {
  return new_ring<UiEvent>(capacity);
}

// The MIDI message (channel 1) of a NoteOn or NoteOff event at frame `time`; none for
// the parameter kinds. Keys above 127 become 127; a note-on velocity of 0 becomes 1
// (0 would mean note off) and one above 127 becomes 127.
inline std::optional<MidiEvent> ui_event_midi(const UiEvent& e, std::uint32_t time = 0) {
  const std::uint8_t key = e.key > 127 ? 127 : e.key;
  if (e.kind == static_cast<std::uint8_t>(UiEventKind::NoteOn)) {
    const std::uint8_t vel = e.velocity == 0 ? 1 : (e.velocity > 127 ? 127 : e.velocity);
    return MidiEvent{time, 0x90, key, vel, 3};
  }
  if (e.kind == static_cast<std::uint8_t>(UiEventKind::NoteOff)) {
    return MidiEvent{time, 0x80, key, 0, 3};
  }
  return std::nullopt;
}

}  // namespace brovane
