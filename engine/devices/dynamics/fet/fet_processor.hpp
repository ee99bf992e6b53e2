#pragma once
// The registry's FET compressor: the processor slots around one FetCompressor record.
#include "engine/devices/dynamics/fet/fet.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct FetDevice {
  using Record = FetCompressor;
  static void prepare(FetCompressor& f, float rate) { fet_prepare(f, rate); }
  static void set_params(FetCompressor& f, const ParamMap& params) { fet_set_params(f, params); }
  static void process(FetCompressor& f, std::span<float> l, std::span<float> r,
                      const ProcessContext& c) {
    fet_process(f, l, r, c);
  }
  static void reset(FetCompressor& f) { fet_reset(f); }
};

using FetProcessor = RecordProcessor<FetDevice>;

}  // namespace brovane
