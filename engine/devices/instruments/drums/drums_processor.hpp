#pragma once
// The registry's drum kit: the processor slots around one DrumSynth record.
#include "engine/devices/instruments/drums/drums.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct DrumsDevice {
  using Record = DrumSynth;
  static void prepare(DrumSynth& d, float rate) { drums_prepare(d, rate); }
  static void set_params(DrumSynth& d, const ParamMap& params) { drums_set_params(d, params); }
  static void process(DrumSynth& d, std::span<float> l, std::span<float> r, const ProcessContext& c) {
    drums_process(d, l, r, c);
  }
  static void reset(DrumSynth& d) { drums_reset(d); }
};

using DrumsProcessor = RecordProcessor<DrumsDevice>;

}  // namespace brovane
