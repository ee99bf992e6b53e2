#pragma once
// The registry's echo ("delay"): the processor slots around one Echo record.
#include "engine/devices/record_processor.hpp"
#include "engine/devices/space/delay/echo.hpp"

namespace brovane {

struct EchoDevice {
  using Record = Echo;
  static void prepare(Echo& e, float rate) { echo_prepare(e, rate); }
  static void set_params(Echo& e, const ParamMap& params) { echo_set_params(e, params); }
  static void process(Echo& e, std::span<float> l, std::span<float> r, const ProcessContext& c) {
    echo_process(e, l, r, c);
  }
  static void reset(Echo& e) { echo_reset(e); }
};

using EchoProcessor = RecordProcessor<EchoDevice>;

}  // namespace brovane
