#pragma once
// The registry's gate: the processor slots around one Gate record.
#include "engine/devices/dynamics/gate/gate.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct GateDevice {
  using Record = Gate;
  static void prepare(Gate& g, float rate) { gate_prepare(g, rate); }
  static void set_params(Gate& g, const ParamMap& params) { gate_set_params(g, params); }
  static void process(Gate& g, std::span<float> l, std::span<float> r, const ProcessContext& c) {
    gate_process(g, l, r, c);
  }
  static void reset(Gate& g) { gate_reset(g); }
};

using GateProcessor = RecordProcessor<GateDevice>;

}  // namespace brovane
