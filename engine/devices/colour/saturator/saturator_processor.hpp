/*
 * Each hook receives the record by reference and hands it straight to the matching saturator
 * function. The device type holds no data of its own, which is why all four hooks can be static.
 */
#pragma once
// The registry's saturator: the processor slots around one Saturator record.
#include "engine/devices/colour/saturator/saturator.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct SaturatorDevice {
  using Record = Saturator;
  static void prepare(Saturator& s, float rate) { saturator_prepare(s, rate); }
  static void set_params(Saturator& s, const ParamMap& params) { saturator_set_params(s, params); }
  static void process(Saturator& s, std::span<float> l, std::span<float> r,
                      const ProcessContext& c) {
    saturator_process(s, l, r, c);
  }
  static void reset(Saturator& s) { saturator_reset(s); }
};

using SaturatorProcessor = RecordProcessor<SaturatorDevice>;

}  // namespace brovane
