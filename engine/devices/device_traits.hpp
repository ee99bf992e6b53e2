#pragma once
// What the host bridge needs to know about a device beyond its description rows: its
// kind and ports, how its rows read, its state text for a new instance and the work to
// do before its first block. Every field has a neutral value, so a device states only
// what sets it apart (see the helpers at the end).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/builtin_spec.hpp"
#include "engine/param_kind.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

enum class DeviceKind : std::uint8_t { Instrument = 0, AudioEffect = 1, NoteEffect = 2 };

// The second audio input of an effect.
enum class SidechainPort : std::uint8_t {
  None,
  Switched,  // "Sidechain": the key listens to it while the host's switch is on
  Carrier,   // "Carrier": always listened to, no switch
};

// Rows whose value kind and choice names come from the device's own tables instead of
// the row's unit and help text.
struct OwnRowReading {
  std::size_t rows = 0;  // rows [0, rows) read here; later rows read by their unit
  ParamKind (*kind)(std::size_t row, const ParamSpec& spec) = nullptr;
  std::optional<std::span<const std::string_view>> (*choices)(std::size_t row) = nullptr;
  // The names list the values from 0: a row starting above 0 names only its own values,
  // and a range past the last name ends at it.
  bool choices_from_zero = false;
};

struct DeviceTraits {
  DeviceKind kind = DeviceKind::AudioEffect;
  bool main_input = true;   // stereo "Input" (in place with the output)
  bool main_output = true;  // stereo "Output"
  SidechainPort sidechain = SidechainPort::None;
  bool note_input = false;   // "Notes"
  bool note_output = false;  // "Chords"
  bool infinite_tail = true;
  // A value built on the main thread for the map and state text, sent to the processor
  // as a message when a row of message_rows changes or the processor asks for one (and
  // given to a new processor before its first map); it comes back carrying what the
  // processor let go, to be freed there. None when null or when it answers none.
  std::unique_ptr<ProcessorMessage> (*message_for)(const ParamMap& params,
                                                   std::optional<std::string_view> state) = nullptr;
  // The map travels only inside that message: the audio thread never applies it.
  bool map_in_message = false;
  // The parameter map carries the key and scale texts' values ("_pkey", "_pscale").
  bool takes_key_and_scale = false;
  // The audio thread follows the drum kit library's change counter.
  bool watches_kit_library = false;
  const OwnRowReading* own_rows = nullptr;
  // Rows whose change rebuilds more than one value: the whole map is resent.
  bool (*needs_whole_map)(std::string_view row_id) = nullptr;
  // Rows whose change sends the message first, then the whole map.
  bool (*message_rows)(std::string_view row_id) = nullptr;
  // The state text of a new instance; none when null or when it answers none.
  std::optional<std::string> (*default_state)() = nullptr;
  // Built once before the audio thread may ask (name indexes built on first lookup).
  void (*warm_up)() = nullptr;
  // Rows naming built-in wavetables that the instance keeps loaded.
  std::span<const std::string_view> kept_wavetable_rows;

  constexpr DeviceTraits with(SidechainPort port) const {
    DeviceTraits t = *this;
    t.sidechain = port;
    return t;
  }
  // An effect that also listens to the track's notes (the host sends them to "Notes").
  constexpr DeviceTraits with_note_input() const {
    DeviceTraits t = *this;
    t.note_input = true;
    return t;
  }
};

constexpr DeviceTraits effect_traits() { return {}; }

constexpr DeviceTraits instrument_traits() {
  DeviceTraits t;
  t.kind = DeviceKind::Instrument;
  t.main_input = false;
  t.note_input = true;
  return t;
}

constexpr DeviceTraits note_effect_traits() {
  DeviceTraits t;
  t.kind = DeviceKind::NoteEffect;
  t.main_input = false;
  t.main_output = false;
  t.note_input = true;
  t.note_output = true;
  t.infinite_tail = false;
  return t;
}

// The name of the second audio input.
constexpr std::string_view sidechain_port_name(SidechainPort port) {
  return port == SidechainPort::Carrier ? "Carrier" : "Sidechain";
}

}  // namespace brovane
