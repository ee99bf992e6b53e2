#pragma once
// The registry's transient shaper: the processor slots around one record. The context
// is not read.
#include "engine/devices/dynamics/transient/transient.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct TransientDevice {
  using Record = TransientShaper;
  static void prepare(TransientShaper& t, float rate) { transient_set_sample_rate(t, rate); }
  static void set_params(TransientShaper& t, const ParamMap& params) {
    transient_set_params(t, params);
  }
  static void process(TransientShaper& t, std::span<float> l, std::span<float> r,
                      const ProcessContext&) {
    transient_process(t, l, r);
  }
  static void reset(TransientShaper& t) { transient_reset(t); }
};

using TransientProcessor = RecordProcessor<TransientDevice>;

}  // namespace brovane
