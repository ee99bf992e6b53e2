#pragma once
// The registry's vocal rider: the processor slots around one VocalRider record.
#include "engine/devices/record_processor.hpp"
#include "engine/devices/voice/rider/rider.hpp"

namespace brovane {

// The context is not read.
struct RiderDevice {
  using Record = VocalRider;
  static void prepare(VocalRider& r, float rate) { rider_prepare(r, rate); }
  static void set_params(VocalRider& r, const ParamMap& params) { rider_set_params(r, params); }
  static void process(VocalRider& r, std::span<float> l, std::span<float> rt, const ProcessContext&) {
    rider_process(r, l, rt);
  }
  static void reset(VocalRider& r) { rider_reset(r); }
};

using RiderProcessor = RecordProcessor<RiderDevice>;

}  // namespace brovane
