#pragma once
// Checks every registry processor of a device should pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/param_map.hpp"
#include "engine/processor.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::device_test {

// Prepared and warmed up, the processor neither allocates nor frees in process (blocks
// of several sizes, an empty one among them), set_params or reset.
inline void expect_no_allocation(Processor& p, const ParamMap& params, float rate) {
  p.prepare(rate, 1024);
  p.set_params(params);
  std::vector<float> l = noise(1024, 0.3, 61), r = noise(1024, 0.3, 62);
  p.process(l.data(), r.data(), 1024, {});
  testing::AllocationScope scope;
  for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u}) p.process(l.data(), r.data(), frames, {});
  p.set_params(params);
  p.reset();
  p.process(l.data(), r.data(), 512, {});
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

}  // namespace brovane::device_test
