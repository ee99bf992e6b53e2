#pragma once
// The registry's processor around one Limiter; its latency is the look-ahead.
#include <cstdint>
#include <memory>

#include "engine/devices/dynamics/limiter/limiter.hpp"
#include "engine/processor.hpp"

namespace brovane {

class LimiterProcessor final : public Processor {
 public:
  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) override;
  void process(float* left, float* right, std::uint32_t frames,
               const ProcessContext& context) override;
  void reset() override;
  std::uint32_t latency() const override;
  std::shared_ptr<MeterTap> meter_tap() override;

  const Limiter& limiter() const { return limiter_; }

 private:
  Limiter limiter_;
};

}  // namespace brovane
