// Running state: blocks of any size give the same bits (the slow release follows the
// memory on a fixed frame grid), nothing allocates on the audio path, silence settles
// every state to exactly 0, a NaN leaves nothing behind, and the vector passes equal
// their scalar twins.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/devices/dynamics/opto/opto_kernels.hpp"
#include "engine/devices/dynamics/opto/opto_processor.hpp"
#include "tests/devices/opto/opto_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace opto_test;

std::vector<std::uint32_t> bits_of(const std::vector<float>& v) {
  std::vector<std::uint32_t> out;
  for (float x : v) out.push_back(std::bit_cast<std::uint32_t>(x));
  return out;
}

struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  std::vector<float> levels;
};

// Noise with loud bursts over several seconds (the memory rises and decays), and a change
// of settings halfway that glides (limit on, more make-up) while the signal runs.
Outcome render(std::initializer_list<std::size_t> sizes) {
  const std::size_t half = 60000;
  Stereo in(noise(2 * half, 0.05, 31), noise(2 * half, 0.04, 32));
  for (std::size_t i = 0; i < in.size(); ++i) {
    if ((i / 20000) % 2 == 0) {
      in.l[i] *= 16.0f;
      in.r[i] *= 12.0f;
    }
  }
  OptoCompressor o;
  prepare(o, {{"peak_reduction", 0.7}, {"warmth", 0.8}, {"mix", 0.9}});
  Stereo first(std::vector<float>(in.l.begin(), in.l.begin() + half),
               std::vector<float>(in.r.begin(), in.r.begin() + half));
  Stereo second(std::vector<float>(in.l.begin() + half, in.l.end()),
                std::vector<float>(in.r.begin() + half, in.r.end()));
  run_blocks(o, first, sizes);
  opto_set_params(o, {{"peak_reduction", 0.7}, {"limit", 1.0}, {"gain_db", 6.0}});
  run_blocks(o, second, sizes);
  Outcome out;
  out.audio = Stereo(concat({first.l, second.l}), concat({first.r, second.r}));
  for (std::size_t lane = 0; lane < 3; ++lane) out.lanes.push_back(lane_values(*o.meter.tap, lane));
  for (std::size_t k = 0; k < 4; ++k) out.levels.push_back(o.meter.tap->level(k));
  return out;
}

TEST(OptoState, BlockSizesGiveTheSameBits) {
  const Outcome whole = render({256});
  for (auto sizes :
       {std::initializer_list<std::size_t>{1}, {7}, {60000}, {1, 7, 256, 3, 129, 0, 64}}) {
    const Outcome cut = render(sizes);
    EXPECT_EQ(bits_of(cut.audio.l), bits_of(whole.audio.l));
    EXPECT_EQ(bits_of(cut.audio.r), bits_of(whole.audio.r));
    EXPECT_EQ(cut.lanes, whole.lanes);
    EXPECT_EQ(cut.levels, whole.levels);
  }
}

TEST(OptoState, NoAllocationOnTheAudioPath) {
  std::unique_ptr<Processor> p = create_builtin_processor("opto");
  ASSERT_NE(p, nullptr);
  p->prepare(48000.0f, 1024);
  p->set_params({{"peak_reduction", 0.8}});
  Stereo s(noise(1024, 0.5, 5));
  const ParamMap change = {{"peak_reduction", 0.9}, {"limit", 1.0}, {"gain_db", 3.0}};
  testing::AllocationScope scope;
  for (int k = 0; k < 20; ++k) {
    p->process(s.l.data(), s.r.data(), 1024, ProcessContext{});
    p->process(s.l.data(), s.r.data(), 7, ProcessContext{});
    p->set_params(change);
  }
  p->reset();
  p->process(s.l.data(), s.r.data(), 0, ProcessContext{});
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

bool settled(float v) { return v == 0.0f || (std::isfinite(v) && std::fabs(v) >= 1e-20f); }

void expect_settled_states(const OptoCompressor& o) {
  for (float v : {o.detector, o.fast, o.slow, o.memory, o.reduction}) {
    EXPECT_TRUE(settled(v)) << v;
  }
  for (int c = 0; c < 2; ++c) {
    EXPECT_TRUE(settled(o.dc.x1[c])) << o.dc.x1[c];
    EXPECT_TRUE(settled(o.dc.y1[c])) << o.dc.y1[c];
  }
}

// After a loud stretch (the memory high), silence takes the detector, both envelopes, the
// memory and the blockers to exactly 0, and the output to exact zeros, without resting in
// denormals on the way.
TEST(OptoState, SilenceSettlesEveryStateToZero) {
  OptoCompressor o;
  prepare(o, {{"peak_reduction", 1.0}});
  Stereo loud(noise(4 * 48000, 0.5, 8), noise(4 * 48000, 0.4, 9));
  run(o, loud);
  ASSERT_GT(o.memory, 0.5f);
  for (int second_index = 0; second_index < 180; ++second_index) {
    Stereo second(std::vector<float>(48000, 0.0f));
    run(o, second);
    for (float v : second.l) ASSERT_TRUE(v == 0.0f || std::fabs(v) >= 1e-20f) << v;
    expect_settled_states(o);
  }
  for (float v : {o.detector, o.fast, o.slow, o.memory, o.reduction, o.dc.y1[0], o.dc.y1[1]}) {
    EXPECT_EQ(v, 0.0f);
  }
}

// A block with NaN and infinite samples: no state keeps a NaN, and the cell goes on
// levelling the frames after it.
TEST(OptoState, NonFiniteInputLeavesNothingBehind) {
  OptoCompressor o;
  prepare(o, {{"peak_reduction", 0.4}});
  Stereo s = square_of(0.1, 0.0);
  s.l[1000] = std::numeric_limits<float>::quiet_NaN();
  s.r[1500] = std::numeric_limits<float>::quiet_NaN();
  s.l[2000] = std::numeric_limits<float>::infinity();
  run(o, s);
  expect_settled_states(o);
  Stereo after = square_of(30.0, 0.0);
  run(o, after);
  for (float v : after.l) ASSERT_TRUE(std::isfinite(v));
  EXPECT_NEAR(o.reduction, 0.667 * 14.8, 0.005);
  EXPECT_NEAR(gain_to_db(peak(after.l, after.size() - 4800, after.size())), -9.89, 0.01);
}

std::vector<float> awkward_values(std::size_t n, std::uint32_t seed, double amp) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<float> v = noise(n, amp, seed);
  const float special[] = {std::nanf(""), inf, -inf, 0.0f, -0.0f, 1e-30f, 0.5f};
  for (std::size_t i = 0; i < n; i += 5) v[i] = special[(i / 5) % 7];
  return v;
}

TEST(OptoKernels, VectorPassesMatchTheirScalarTwins) {
  using namespace opto_kernels;
  for (std::size_t n : {1u, 3u, 4u, 5u, 17u, 128u}) {
    SCOPED_TRACE(n);
    std::vector<float> det = awkward_values(n, 1, 2.0);
    for (float& v : det) v = std::fabs(v);
    const std::vector<float> threshold = noise(n, 30.0, 2);
    std::vector<float> limit = noise(n, 1.5, 3);  // beyond 0..1 too
    std::vector<float> vt(n), st(n);
    target_block(det.data(), threshold.data(), limit.data(), vt.data(), n);
    target_block_scalar(det.data(), threshold.data(), limit.data(), st.data(), n);
    EXPECT_EQ(bits_of(vt), bits_of(st));

    const std::vector<float> l = awkward_values(n, 4, 3.0), r = awkward_values(n, 5, 1.0);
    std::vector<float> reduction = noise(n, 40.0, 6), makeup = noise(n, 4.0, 7),
                       warmth = noise(n, 0.5, 8);
    for (std::size_t i = 0; i < n; ++i) {
      reduction[i] = std::fabs(reduction[i]);
      makeup[i] = std::fabs(makeup[i]);
      warmth[i] += 0.5f;
    }
    std::vector<float> vl(n), vr(n), sl(n), sr(n);
    warmth_block(l.data(), r.data(), reduction.data(), makeup.data(), warmth.data(), vl.data(),
                 vr.data(), n);
    warmth_block_scalar(l.data(), r.data(), reduction.data(), makeup.data(), warmth.data(),
                        sl.data(), sr.data(), n);
    EXPECT_EQ(bits_of(vl), bits_of(sl));
    EXPECT_EQ(bits_of(vr), bits_of(sr));
  }
}

}  // namespace
}  // namespace brovane
