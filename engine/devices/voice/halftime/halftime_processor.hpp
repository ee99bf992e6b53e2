#pragma once
// The registry's half-time effect: the processor slots around one HalfTime record.
#include "engine/devices/record_processor.hpp"
#include "engine/devices/voice/halftime/halftime.hpp"

namespace brovane {

struct HalftimeDevice {
  using Record = HalfTime;
  static void prepare(HalfTime& h, float rate) { halftime_prepare(h, rate); }
  static void set_params(HalfTime& h, const ParamMap& params) { halftime_set_params(h, params); }
  static void process(HalfTime& h, std::span<float> l, std::span<float> r, const ProcessContext& c) {
    halftime_process(h, l, r, c);
  }
  static void reset(HalfTime& h) { halftime_reset(h); }
};

using HalftimeProcessor = RecordProcessor<HalftimeDevice>;

}  // namespace brovane
