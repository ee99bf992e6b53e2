/*
 * Ties the bus compressor's free functions to RecordProcessor through static members that only
 * forward. The adapter type itself holds no state: envelopes, glides and filter states all sit in
 * the record that each call is handed.
 */
#pragma once
// The registry's bus compressor: the processor slots around one BusCompressor record.
#include "engine/devices/dynamics/buscomp/buscomp.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct BusCompressorDevice {
  using Record = BusCompressor;
  static void prepare(BusCompressor& c, float rate) { bus_compressor_prepare(c, rate); }
  static void set_params(BusCompressor& c, const ParamMap& params) {
    bus_compressor_set_params(c, params);
  }
  static void process(BusCompressor& c, std::span<float> l, std::span<float> r,
                      const ProcessContext& context) {
    bus_compressor_process(c, l, r, context);
  }
  static void reset(BusCompressor& c) { bus_compressor_reset(c); }
};

using BusCompressorProcessor = RecordProcessor<BusCompressorDevice>;

}  // namespace brovane
