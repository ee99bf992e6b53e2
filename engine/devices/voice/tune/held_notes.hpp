#pragma once
// The MIDI notes held on the track: one flag per note, a count per pitch class and the
// total. Notes are counted once however often they are struck.
#include <array>
#include <cstdint>
#include <span>

#include "engine/processor.hpp"

namespace brovane {

struct HeldNotes {
  std::array<bool, 128> held{};
  std::array<std::uint8_t, 12> per_class{};
  std::int16_t total = 0;

  bool any() const { return total > 0; }
  // Bit i set when a note of pitch class i is held.
  std::uint32_t class_bits() const {
    std::uint32_t bits = 0;
    for (std::uint32_t i = 0; i < 12; ++i) bits |= per_class[i] > 0 ? 1u << i : 0u;
    return bits;
  }
};

// Note on (velocity above 0) holds, note off or velocity 0 releases, controllers 120 and
// 123 release everything; the channel is ignored.
inline void apply_midi(HeldNotes& h, std::span<const MidiEvent> events) {
  for (const MidiEvent& e : events) {
    const std::uint8_t kind = e.status & 0xf0;
    const std::uint8_t note = e.data1 & 0x7f;
    if (kind == 0x90 && e.data2 > 0) {
      if (!h.held[note]) {
        h.held[note] = true;
        ++h.per_class[note % 12];
        ++h.total;
      }
    } else if (kind == 0x80 || kind == 0x90) {
      if (h.held[note]) {
        h.held[note] = false;
        --h.per_class[note % 12];
        --h.total;
      }
    } else if (kind == 0xb0 && (e.data1 == 120 || e.data1 == 123)) {
      h = HeldNotes{};
    }
  }
}

}  // namespace brovane
