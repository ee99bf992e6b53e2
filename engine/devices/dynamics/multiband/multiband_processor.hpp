/*
 * Adapts the compressor record to the RecordProcessor template by forwarding each static function
 * to the matching free function.
 */
#pragma once
// The registry's multiband compressor: the processor slots around one record.
#include "engine/devices/dynamics/multiband/multiband.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct MultibandDevice {
  using Record = MultibandCompressor;
  // Stores the rate and sets up the meter only; set_params has to follow before the crossovers and
  // time constants match a new rate.
  static void prepare(MultibandCompressor& mb, float rate) { multiband_set_sample_rate(mb, rate); }
  static void set_params(MultibandCompressor& mb, const ParamMap& params) {
    multiband_set_params(mb, params);
  }
  static void process(MultibandCompressor& mb, std::span<float> l, std::span<float> r,
                      const ProcessContext& context) {
    multiband_process(mb, l, r, context);
  }
  static void reset(MultibandCompressor& mb) { multiband_reset(mb); }
};

using MultibandProcessor = RecordProcessor<MultibandDevice>;

}  // namespace brovane
