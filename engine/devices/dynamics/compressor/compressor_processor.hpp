/*
 * Plugs the compressor's free functions into the generic RecordProcessor template through a
 * stateless struct of static hooks; the class built on it adds only read access to the record.
 */
#pragma once
// The registry's compressor: the processor slots around one Compressor record.
#include "engine/devices/dynamics/compressor/compressor.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct CompressorDevice {
  using Record = Compressor;
  // Stores the rate without deriving coefficients, so set_params has to follow for them to match
  // it.
  static void prepare(Compressor& c, float rate) { compressor_prepare(c, rate); }
  static void set_params(Compressor& c, const ParamMap& params) {
    compressor_set_params(c, params);
  }
  static void process(Compressor& c, std::span<float> l, std::span<float> r,
                      const ProcessContext& context) {
    compressor_process(c, l, r, context);
  }
  static void reset(Compressor& c) { compressor_reset(c); }
};

class CompressorProcessor final : public RecordProcessor<CompressorDevice> {
 public:
  const Compressor& compressor() const { return record(); }
};

}  // namespace brovane
