#pragma once
// The registry's chorus: the processor slots around one Chorus record. Its reset restarts
// the LFO too, so that it gives what a fresh activation gives.
#include "engine/devices/modulation/chorus/chorus.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct ChorusDevice {
  using Record = Chorus;
  static void prepare(Chorus& c, float rate) { chorus_prepare(c, rate); }
  static void set_params(Chorus& c, const ParamMap& p) { chorus_set_params(c, p); }
  static void process(Chorus& c, std::span<float> l, std::span<float> r, const ProcessContext& x) {
    chorus_process(c, l, r, x);
  }
  static void reset(Chorus& c) { chorus_restart(c); }
};

using ChorusProcessor = RecordProcessor<ChorusDevice>;

}  // namespace brovane
