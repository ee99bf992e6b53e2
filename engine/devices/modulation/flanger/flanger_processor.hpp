#pragma once
// The registry's flanger; its latency is the through-zero dry delay while that mode is on.
#include <cstdint>

#include "engine/devices/modulation/flanger/flanger.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct FlangerDevice {
  using Record = Flanger;
  static void prepare(Flanger& f, float rate) { flanger_prepare(f, rate); }
  static void set_params(Flanger& f, const ParamMap& params) { flanger_set_params(f, params); }
  static void process(Flanger& f, std::span<float> l, std::span<float> r,
                      const ProcessContext& c) {
    flanger_process(f, l, r, c);
  }
  static void reset(Flanger& f) { flanger_reset(f); }
};

class FlangerProcessor final : public RecordProcessor<FlangerDevice> {
 public:
  std::uint32_t latency() const override { return flanger_latency(record()); }
};

}  // namespace brovane
