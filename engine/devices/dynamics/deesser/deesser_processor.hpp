#pragma once
// The registry's de-esser: the processor slots around one DeEsser record. The context
// is not read (the de-esser has no key input).
#include "engine/devices/dynamics/deesser/deesser.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct DeEsserDevice {
  using Record = DeEsser;
  static void prepare(DeEsser& d, float rate) { deesser_prepare(d, rate); }
  static void set_params(DeEsser& d, const ParamMap& params) { deesser_set_params(d, params); }
  static void process(DeEsser& d, std::span<float> l, std::span<float> r, const ProcessContext&) {
    deesser_process(d, l, r);
  }
  static void reset(DeEsser& d) { deesser_reset(d); }
};

using DeEsserProcessor = RecordProcessor<DeEsserDevice>;

}  // namespace brovane
