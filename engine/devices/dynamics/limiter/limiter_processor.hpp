#pragma once
// The registry's processor around one Limiter; its latency is the look-ahead.
#include <cstdint>

#include "engine/devices/dynamics/limiter/limiter.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

// The context is not read (the limiter has no key input).
struct LimiterDevice {
  using Record = Limiter;
  static void prepare(Limiter& l, float rate) { limiter_prepare(l, rate); }
  static void set_params(Limiter& l, const ParamMap& params) { limiter_set_params(l, params); }
  static void process(Limiter& l, std::span<float> left, std::span<float> right,
                      const ProcessContext&) {
    limiter_process(l, left, right);
  }
  static void reset(Limiter& l) { limiter_reset(l); }
};

class LimiterProcessor final : public RecordProcessor<LimiterDevice> {
 public:
  std::uint32_t latency() const override;

  const Limiter& limiter() const { return record(); }
};

}  // namespace brovane
