/*
 * Reports the look-ahead as a 32-bit latency in frames, capped at the largest value rather than
 * wrapping round.
 */
#include "engine/devices/dynamics/limiter/limiter_processor.hpp"

#include <limits>

namespace brovane {

std::uint32_t LimiterProcessor::latency() const {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t lookahead = limiter().lookahead;
  return static_cast<std::uint32_t>(lookahead < kMax ? lookahead : kMax);
}

}  // namespace brovane
