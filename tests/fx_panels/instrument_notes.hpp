#pragma once
// Playing an instrument's processor for the panel tests: a note-on at the first frame of
// one 512-frame block, and blocks without events after it.
#include <cstdint>
#include <vector>

#include "engine/processor.hpp"

namespace brovane::testing {

template <typename Processor>
void quiet_blocks(Processor& proc, int blocks) {
  std::vector<float> l(512), r(512);
  for (int b = 0; b < blocks; ++b) proc.process(l.data(), r.data(), 512, ProcessContext{});
}

template <typename Processor>
void play_note(Processor& proc, std::uint8_t status, std::uint8_t note, std::uint8_t velocity, int blocks_after) {
  std::vector<float> l(512), r(512);
  const MidiEvent on{0, status, note, velocity};
  ProcessContext ctx;
  ctx.events = {&on, 1};
  proc.process(l.data(), r.data(), 512, ctx);
  quiet_blocks(proc, blocks_after);
}

}  // namespace brovane::testing
