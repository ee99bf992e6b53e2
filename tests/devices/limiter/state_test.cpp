// Running state: blocks of any size give the same bits, nothing allocates on the audio
// path, and no state rests in denormals or keeps a NaN.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/devices/dynamics/limiter/limiter_processor.hpp"
#include "tests/devices/limiter/limiter_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace limiter_test;

std::vector<std::uint32_t> bits_of(const std::vector<float>& v) {
  std::vector<std::uint32_t> out;
  for (float f : v) out.push_back(std::bit_cast<std::uint32_t>(f));
  return out;
}

std::vector<float> lane_values(const Limiter& l, std::size_t lane) {
  const MeterRing& ring = l.meter.tap->lane(lane);
  std::vector<float> v;
  for (std::size_t i = 0; i < ring.write_count(); ++i) v.push_back(ring.at(i));
  return v;
}

TEST(LimiterState, BlockSizesGiveTheSameBits) {
  const Stereo in(noise(20000, 1.0, 11), noise(20000, 0.8, 12));
  struct Run {
    Stereo out;
    std::vector<std::vector<float>> lanes;
    std::array<float, 5> levels;
  };
  auto render = [&](const std::vector<std::size_t>& blocks) {
    auto l = make_limiter({{"gain_db", 12.0}, {"release_ms", 30.0}});
    Run r{in, {}, {}};
    std::size_t pos = 0;
    for (std::size_t k = 0; pos < in.size(); ++k) {
      const std::size_t n = std::min(blocks[k % blocks.size()], in.size() - pos);
      limiter_process(*l, {r.out.l.data() + pos, n}, {r.out.r.data() + pos, n});
      pos += n;
    }
    for (std::size_t lane = 0; lane < 3; ++lane) r.lanes.push_back(lane_values(*l, lane));
    for (std::size_t k = 0; k < 5; ++k) r.levels[k] = l->meter.tap->level(k);
    return r;
  };
  const Run reference = render({256});
  for (const auto& blocks : std::vector<std::vector<std::size_t>>{{1}, {7}, {1, 300, 0, 5, 129, 64}}) {
    const Run r = render(blocks);
    EXPECT_EQ(bits_of(r.out.l), bits_of(reference.out.l));
    EXPECT_EQ(bits_of(r.out.r), bits_of(reference.out.r));
    for (std::size_t lane = 0; lane < 3; ++lane) EXPECT_EQ(r.lanes[lane], reference.lanes[lane]);
    EXPECT_EQ(r.levels, reference.levels);
  }
}

TEST(LimiterState, NoAllocationOnTheAudioPath) {
  auto p = std::unique_ptr<Processor>(create_builtin_processor("limiter"));
  ASSERT_NE(p, nullptr);
  p->prepare(48000.0f, 1024);
  p->set_params({{"gain_db", 12.0}});
  Stereo s(noise(1024, 1.0, 5));
  const ParamMap params = {{"gain_db", 6.0}, {"release_ms", 50.0}};
  testing::AllocationScope scope;
  for (int k = 0; k < 20; ++k) {
    p->process(s.l.data(), s.r.data(), 1024, ProcessContext{});
    p->process(s.l.data(), s.r.data(), 7, ProcessContext{});
    p->set_params(params);
  }
  p->reset();
  p->process(s.l.data(), s.r.data(), 0, ProcessContext{});
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

bool settled(float v) { return v == 0.0f || (std::isfinite(v) && std::fabs(v) >= 1e-20f); }

void expect_settled_states(const Limiter& l) {
  EXPECT_TRUE(settled(l.reduction)) << l.reduction;
  for (const BiquadSection& s : l.loudness.k_weighting) {
    EXPECT_TRUE(settled(s.z1)) << s.z1;
    EXPECT_TRUE(settled(s.z2)) << s.z2;
  }
  EXPECT_TRUE(settled(l.true_peak.hold)) << l.true_peak.hold;
  EXPECT_TRUE(std::isfinite(l.true_peak.maximum));
  EXPECT_TRUE(std::isfinite(l.loudness.power_sum));
}

// After a loud stretch, silence takes every state to exactly 0; the gain returns to
// exactly 1, so quiet audio passes bit for bit again.
TEST(LimiterState, SilenceSettlesEveryStateToZero) {
  auto l = make_limiter({{"gain_db", 24.0}});
  Stereo loud(noise(4800, 0.5, 8));
  run(*l, loud);
  Stereo silence(std::vector<float>(48000 * 40, 0.0f));
  run(*l, silence, 1024);
  expect_settled_states(*l);
  EXPECT_EQ(l->reduction, 0.0f);
  EXPECT_EQ(l->true_peak.hold, 0.0f);
  for (const BiquadSection& s : l->loudness.k_weighting) EXPECT_EQ(s.z1, 0.0f);
}

// NaN and infinite input frames come out as bounded samples (a NaN as 0) and leave no
// state behind that is not finite; audio that follows is limited as before.
TEST(LimiterState, NonFiniteInputLeavesNothingBehind) {
  auto l = make_limiter({});
  std::vector<float> x = sine(4800, 0.5, 1000.0, 48000.0);
  x[1000] = std::numeric_limits<float>::quiet_NaN();
  x[1500] = std::numeric_limits<float>::infinity();
  x[2000] = -std::numeric_limits<float>::infinity();
  Stereo s(x, sine(4800, 0.5, 1000.0, 48000.0));
  run(*l, s);
  for (const auto* ch : {&s.l, &s.r}) {
    for (float v : *ch) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= l->ceiling_gain);
  }
  EXPECT_EQ(s.l[1000 + l->lookahead], 0.0f);
  expect_settled_states(*l);
  // Once the release has brought the gain back (46 time constants take the reduction
  // under the guard), a quiet sine passes bit for bit again.
  Stereo rest(std::vector<float>(6 * 48000, 0.0f));
  run(*l, rest);
  const std::vector<float> quiet = sine(2000, 0.25, 1000.0, 48000.0);
  Stereo after(quiet);
  run(*l, after);
  for (std::size_t i = l->lookahead; i < quiet.size(); ++i) {
    ASSERT_EQ(after.l[i], quiet[i - l->lookahead]) << i;
  }
  expect_settled_states(*l);
}

}  // namespace
}  // namespace brovane
