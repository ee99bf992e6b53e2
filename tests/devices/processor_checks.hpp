#pragma once
// Checks every registry processor must pass, run through its processor slots: the same
// output whatever the block sizes, and nothing allocated or freed on the audio path.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/param_map.hpp"
#include "engine/processor.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::device_test {

inline std::unique_ptr<Processor> prepared(std::string_view id, const ParamMap& params) {
  std::unique_ptr<Processor> p = create_builtin_processor(id);
  p->prepare(48000.0f, 1024);
  p->set_params(params);
  return p;
}

// Noise through one whole block, then through blocks of 1, 7, 256 and a mixed run: bit
// for bit the same.
inline void expect_same_output_whatever_the_blocks(std::string_view id, const ParamMap& params) {
  const Stereo in(noise(6000, 0.5, 11), noise(6000, 0.5, 12));
  Stereo whole = in;
  prepared(id, params)->process(whole.l.data(), whole.r.data(), 6000, {});
  for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 37, 256, 1024}}) {
    Stereo s = in;
    std::unique_ptr<Processor> p = prepared(id, params);
    run_blocks(s, sizes, nullptr, [&p](std::span<float> l, std::span<float> r, const ProcessContext& c) {
      p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), c);
    });
    EXPECT_EQ(std::memcmp(s.l.data(), whole.l.data(), s.size() * 4), 0) << id << " " << *sizes.begin();
    EXPECT_EQ(std::memcmp(s.r.data(), whole.r.data(), s.size() * 4), 0) << id << " " << *sizes.begin();
  }
}

// Prepared at `rate` and warmed up with `params`, the processor neither allocates nor
// frees in process (blocks of several sizes, an empty one among them), in set_params with
// `later`, or in reset.
inline void expect_no_allocation(Processor& p, const ParamMap& params, const ParamMap& later, float rate) {
  p.prepare(rate, 1024);
  p.set_params(params);
  std::vector<float> l = noise(1024, 0.3, 61), r = noise(1024, 0.3, 62);
  p.process(l.data(), r.data(), 1024, {});
  ::brovane::testing::AllocationScope scope;
  for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u}) p.process(l.data(), r.data(), frames, {});
  p.set_params(later);
  p.process(l.data(), r.data(), 512, {});
  p.reset();
  p.process(l.data(), r.data(), 512, {});
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}
inline void expect_no_allocation(Processor& p, const ParamMap& params, float rate) {
  expect_no_allocation(p, params, params, rate);
}
inline void expect_no_allocation(std::string_view id, const ParamMap& params, const ParamMap& later) {
  std::unique_ptr<Processor> p = create_builtin_processor(id);
  SCOPED_TRACE(id);
  expect_no_allocation(*p, params, later, 48000.0f);
}

}  // namespace brovane::device_test
