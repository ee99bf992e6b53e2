#include "engine/devices/dynamics/limiter/limiter_processor.hpp"

#include <limits>

namespace brovane {

void LimiterProcessor::prepare(float sample_rate, std::uint32_t) {
  limiter_prepare(limiter_, sample_rate);
}

void LimiterProcessor::set_params(const ParamMap& params) {
  limiter_set_params(limiter_, params);
}

void LimiterProcessor::process(float* left, float* right, std::uint32_t frames,
                               const ProcessContext&) {
  limiter_process(limiter_, {left, frames}, {right, frames});
}

void LimiterProcessor::reset() { limiter_reset(limiter_); }

std::uint32_t LimiterProcessor::latency() const {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(limiter_.lookahead < kMax ? limiter_.lookahead : kMax);
}

std::shared_ptr<MeterTap> LimiterProcessor::meter_tap() { return limiter_.meter.tap; }

}  // namespace brovane
