#pragma once
// The colour factory's tube EQ: the processor slots around one TubeEq record.
#include "engine/devices/colour/tubeeq/tubeeq.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct TubeEqDevice {
  using Record = TubeEq;
  static void prepare(TubeEq& t, float rate) { tubeeq_prepare(t, rate); }
  static void set_params(TubeEq& t, const ParamMap& params) { tubeeq_set_params(t, params); }
  static void process(TubeEq& t, std::span<float> l, std::span<float> r, const ProcessContext& c) {
    tubeeq_process(t, l, r, c);
  }
  static void reset(TubeEq& t) { tubeeq_reset(t); }
};

using TubeEqProcessor = RecordProcessor<TubeEqDevice>;

}  // namespace brovane
