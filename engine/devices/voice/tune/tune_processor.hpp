/*
 * Adapts the Tune record and its free functions to the processor interface, so the signal path
 * itself stays in those functions.
 */
#pragma once
// The registry's pitch correction; its latency is the mix mode's look-ahead.
#include <cstdint>

#include "engine/devices/record_processor.hpp"
#include "engine/devices/voice/tune/tune.hpp"

namespace brovane {

// Static forwarders, handed to RecordProcessor as a template argument.
struct TuneDevice {
  using Record = Tune;
  static void prepare(Tune& t, float rate) { tune_prepare(t, rate); }
  static void set_params(Tune& t, const ParamMap& params) { tune_set_params(t, params); }
  static void process(Tune& t, std::span<float> l, std::span<float> r, const ProcessContext& c) {
    tune_process(t, l, r, c);
  }
  static void reset(Tune& t) { tune_reset(t); }
};

class TuneProcessor final : public RecordProcessor<TuneDevice> {
 public:
  // Follows the look-ahead now set, so it can change after set_params.
  std::uint32_t latency() const override { return tune_latency(record()); }

  const Tune& tune() const { return record(); }
};

}  // namespace brovane
