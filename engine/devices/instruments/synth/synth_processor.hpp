#pragma once
// The registry's basic synthesizer: the processor slots around one SimpleSynth record.
#include "engine/devices/instruments/synth/synth.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct SynthDevice {
  using Record = SimpleSynth;
  static void prepare(SimpleSynth& s, float rate) { synth_prepare(s, rate); }
  static void set_params(SimpleSynth& s, const ParamMap& params) { synth_set_params(s, params); }
  static void process(SimpleSynth& s, std::span<float> l, std::span<float> r, const ProcessContext& c) {
    synth_process(s, l, r, c);
  }
  static void reset(SimpleSynth& s) { synth_reset(s); }
};

using SynthProcessor = RecordProcessor<SynthDevice>;

}  // namespace brovane
