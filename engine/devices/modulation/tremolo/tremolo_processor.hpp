/*
 * Adapts the tremolo's free functions to the static names RecordProcessor calls, so that the shell
 * owns the record and its virtual slots forward straight to them; the adapter itself holds no
 * state.
 */
#pragma once
// The registry's tremolo: the processor slots around one Tremolo record.
#include "engine/devices/modulation/tremolo/tremolo.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct TremoloDevice {
  using Record = Tremolo;
  static void prepare(Tremolo& t, float rate) { tremolo_prepare(t, rate); }
  static void set_params(Tremolo& t, const ParamMap& params) { tremolo_set_params(t, params); }
  static void process(Tremolo& t, std::span<float> l, std::span<float> r,
                      const ProcessContext& c) {
    tremolo_process(t, l, r, c);
  }
  static void reset(Tremolo& t) { tremolo_reset(t); }
};

using TremoloProcessor = RecordProcessor<TremoloDevice>;

}  // namespace brovane
