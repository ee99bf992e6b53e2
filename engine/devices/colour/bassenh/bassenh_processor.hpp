#pragma once
// The colour factory's bass enhancer: the processor slots around one BassEnhancer record.
#include "engine/devices/colour/bassenh/bassenh.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct BassEnhancerDevice {
  using Record = BassEnhancer;
  static void prepare(BassEnhancer& b, float rate) { bassenh_prepare(b, rate); }
  static void set_params(BassEnhancer& b, const ParamMap& params) { bassenh_set_params(b, params); }
  static void process(BassEnhancer& b, std::span<float> l, std::span<float> r,
                      const ProcessContext& c) {
    bassenh_process(b, l, r, c);
  }
  static void reset(BassEnhancer& b) { bassenh_reset(b); }
};

using BassEnhancerProcessor = RecordProcessor<BassEnhancerDevice>;

}  // namespace brovane
