/*
 * Adapts the opto free functions to the static slots that RecordProcessor is instantiated with.
 * The slots forward their arguments and hold nothing themselves.
 */
#pragma once
// The registry's opto compressor: the processor slots around one OptoCompressor record.
#include "engine/devices/dynamics/opto/opto.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct OptoDevice {
  using Record = OptoCompressor;
  // Clears the primed flag, so the next set_params jumps the smoothers instead of gliding.
  static void prepare(OptoCompressor& o, float rate) { opto_prepare(o, rate); }
  static void set_params(OptoCompressor& o, const ParamMap& params) { opto_set_params(o, params); }
  static void process(OptoCompressor& o, std::span<float> l, std::span<float> r,
                      const ProcessContext& c) {
    opto_process(o, l, r, c);
  }
  static void reset(OptoCompressor& o) { opto_reset(o); }
};

using OptoProcessor = RecordProcessor<OptoDevice>;

}  // namespace brovane
