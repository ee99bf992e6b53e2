#pragma once
// The block loop the modulation effects share: one LFO advance per block, the work in
// chunks of at most Chunk frames (each told the block's LFO and its first frame), then
// the LFO phase and rate into value slots 0 and 1. A record has `lfo`, `meter`,
// `sample_rate`, `rate_hz` and `sync`. Returns the frames processed.
#include <algorithm>
#include <cstddef>
#include <span>

#include "engine/devices/modulation/lfo.hpp"
#include "engine/devices/modulation/modulation_meter.hpp"
#include "engine/processor.hpp"

namespace brovane {

template <std::size_t Chunk, class Record, class ChunkFn>
std::size_t run_modulation_block(Record& r, std::span<float> left, std::span<float> right,
                                 const ProcessContext& context, ChunkFn&& chunk) {
  const std::size_t n = std::min(left.size(), right.size());
  const LfoBlock block = lfo_advance(r.lfo, context, r.sample_rate, r.rate_hz, r.sync, n);
  for (std::size_t start = 0; start < n; start += Chunk) {
    const std::size_t m = std::min(Chunk, n - start);
    chunk(block, start, left.data() + start, right.data() + start, m);
  }
  write_lfo_slots(r.meter, r.lfo, block);
  return n;
}

}  // namespace brovane
