/*
 * Adapts the metronome's free functions to the static interface that RecordProcessor is
 * instantiated with. Each slot forwards its arguments unchanged, so the state stays in the
 * Metronome record and the behaviour in the metronome_ functions.
 */
#pragma once
// The registry's metronome: the processor slots around one Metronome record.
#include "engine/devices/instruments/click/metronome.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct ClickDevice {
  using Record = Metronome;
  static void prepare(Metronome& m, float rate) { metronome_prepare(m, rate); }
  static void set_params(Metronome& m, const ParamMap& params) { metronome_set_params(m, params); }
  static void process(Metronome& m, std::span<float> l, std::span<float> r, const ProcessContext& c) {
    metronome_process(m, l, r, c);
  }
  static void reset(Metronome& m) { metronome_reset(m); }
};

using ClickProcessor = RecordProcessor<ClickDevice>;

}  // namespace brovane
