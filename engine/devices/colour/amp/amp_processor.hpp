#pragma once
// The registry's amp: the processor slots around one AmpSim record.
#include "engine/devices/colour/amp/amp.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct AmpDevice {
  using Record = AmpSim;
  static void prepare(AmpSim& a, float rate) { amp_set_sample_rate(a, rate); }
  static void set_params(AmpSim& a, const ParamMap& params) { amp_set_params(a, params); }
  static void process(AmpSim& a, std::span<float> l, std::span<float> r, const ProcessContext& c) {
    amp_process(a, l, r, c);
  }
  static void reset(AmpSim& a) { amp_reset(a); }
};

using AmpProcessor = RecordProcessor<AmpDevice>;

}  // namespace brovane
