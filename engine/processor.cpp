/*
 * Passes MIDI through by default: the two lists are appended one after the other, not merged by
 * time, until a push is refused.
 */
#include "engine/processor.hpp"

namespace brovane {

void Processor::process_notes(std::uint32_t, const ProcessContext& context,
                              std::span<const MidiEvent> input, bool, MidiEventSink& output) {
  for (const MidiEvent& e : context.events) {
    if (!output.push(e)) return;
  }
  for (const MidiEvent& e : input) {
    if (!output.push(e)) return;
  }
}

}  // namespace brovane
