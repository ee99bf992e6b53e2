/*
 * Forwards prepare, parameter, process and reset calls to the matching eq_ functions.
 */
#pragma once
// The registry's equalizer: the processor slots around one ParametricEq record.
#include "engine/devices/eq/parametric_eq.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

// Has no state of its own: its functions are static and work on the record they are handed. The
// process context is not used.
struct EqDevice {
  using Record = ParametricEq;
  static void prepare(ParametricEq& eq, float rate) { eq_prepare(eq, rate); }
  static void set_params(ParametricEq& eq, const ParamMap& params) { eq_set_params(eq, params); }
  static void process(ParametricEq& eq, std::span<float> l, std::span<float> r,
                      const ProcessContext&) {
    eq_process(eq, l, r);
  }
  static void reset(ParametricEq& eq) { eq_reset(eq); }
};

using EqProcessor = RecordProcessor<EqDevice>;

}  // namespace brovane
