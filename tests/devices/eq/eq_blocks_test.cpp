// Output that does not depend on block sizes, the vector band pass against its scalar
// twin, no allocation on the audio path, and recursive states that never stick on
// subnormals or non-finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/devices/eq/eq_kernels.hpp"
#include "tests/devices/eq/eq_fixture.hpp"
#include "tests/devices/processor_checks.hpp"

namespace brovane {
namespace {

using namespace eq_test;

// Six bands of every kind, two of them dynamic, one placed on the side, plus a solo.
ParamMap busy_mix() {
  ParamMap p;
  add_band(p, 1, 1, 120, 4, 0.7);
  add_band(p, 2, 0, 900, -5, 2, 12, 3);
  add_band(p, 3, 0, 3000, 0, 1.5);
  p["b3_dyn_range"] = -8.0;
  p["b3_dyn_thresh"] = -30.0;
  add_band(p, 4, 3, 60, 0, 0.7071067811865476, 24);
  add_band(p, 5, 7, 2000, 3, 0.5, 12, 4);
  add_band(p, 6, 2, 9000, 6, 0.9, 12, 1);
  p["b6_dyn_range"] = 5.0;
  p["b6_dyn_thresh"] = -40.0;
  p["auto_gain"] = 1.0;
  p["output_db"] = -2.0;
  return p;
}

TEST(EqBlocks, ResultDoesNotDependOnBlockSize) {
  device_test::expect_same_output_whatever_the_blocks("eq", busy_mix());
  ParamMap solo = busy_mix();
  solo["solo_band"] = 2.0;
  device_test::expect_same_output_whatever_the_blocks("eq", solo);
}

// Changes between blocks (glides, fades, a type change, solo) land on the same frames
// whatever the blocks, so the output and readouts stay the same.
TEST(EqBlocks, ChangesMidStreamDoNotDependOnBlockSize) {
  const std::size_t n = 4096;
  const Stereo in(noise(n, 0.4, 21), noise(n, 0.4, 22));
  auto render = [&](std::initializer_list<std::size_t> sizes) {
    auto eq = make_eq(busy_mix());
    Stereo s = in;
    ParamMap later = busy_mix();
    later["b2_type"] = 5.0;
    later["b1_freq"] = 3000.0;
    later["scale"] = 0.5;
    later["solo_band"] = 3.0;
    later["b6_on"] = 0.0;
    std::size_t pos = 0;
    bool changed = false;
    while (pos < n) {
      for (std::size_t want : sizes) {
        if (pos >= n) break;
        if (!changed && pos >= 1024) {
          eq_set_params(*eq, later);
          changed = true;
        }
        const std::size_t m = std::min({want, n - pos, pos < 1024 ? 1024 - pos : n});
        run(*eq, s, pos, pos + m);
        pos += m;
      }
    }
    std::vector<float> levels;
    for (std::size_t i = 0; i < 25; ++i) levels.push_back(eq->meter.tap->level(i));
    return std::pair{s, levels};
  };
  const auto whole = render({1024});
  for (auto sizes : {std::initializer_list<std::size_t>{1024, 1}, {512, 7}, {256}, {1024, 1, 37, 256, 16}}) {
    const auto cut = render(sizes);
    EXPECT_EQ(cut.first.l, whole.first.l) << *sizes.begin();
    EXPECT_EQ(cut.first.r, whole.first.r);
    EXPECT_EQ(cut.second, whole.second);
  }
}

// The two-lane band pass gives the scalar pass's bits over odd lengths, for every
// placement, static and dynamic, while fading.
TEST(EqKernels, VectorPassMatchesScalarTwin) {
  for (int place = 0; place <= 4; ++place) {
    for (int type : {0, 3, 4}) {
      for (bool dynamic : {false, true}) {
        SCOPED_TRACE(::testing::Message() << place << " " << type << " " << dynamic);
        EqBandState a;
        a.running.type = static_cast<EqBandType>(type);
        a.running.place = static_cast<EqPlace>(place);
        a.running.freq = 700;
        a.running.q = 1.3;
        a.running.slope = 18;
        a.count = eq_band_filter(a.running, kRate, 5.0, a.sections.data());
        a.detector = eq_focus_filter(a.running.type, 700, 1.3, kRate);
        a.mix = 0.3;
        a.mix_target = 1.0;
        a.env_coeff = 0.999;
        EqBandState b = a;
        const std::vector<float> l = noise(301, 0.7, 31), r = noise(301, 0.7, 32);
        std::vector<double> la(l.begin(), l.end()), ra(r.begin(), r.end());
        std::vector<double> lb = la, rb = ra;
        std::size_t pos = 0;
        for (std::size_t len : {1u, 7u, 16u, 13u, 101u, 163u}) {
          eq_run_band(a, dynamic, 1.0 / 288.0, la.data(), ra.data(), pos, pos + len);
          eq_run_band_scalar(b, dynamic, 1.0 / 288.0, lb.data(), rb.data(), pos, pos + len);
          pos += len;
        }
        EXPECT_EQ(std::memcmp(la.data(), lb.data(), la.size() * 8), 0);
        EXPECT_EQ(std::memcmp(ra.data(), rb.data(), ra.size() * 8), 0);
        EXPECT_EQ(a.env, b.env);
        EXPECT_EQ(a.mix, b.mix);
        EXPECT_EQ(std::memcmp(a.state_a.data(), b.state_a.data(), sizeof a.state_a), 0);
        EXPECT_EQ(std::memcmp(a.state_b.data(), b.state_b.data(), sizeof a.state_b), 0);
        EXPECT_EQ(std::memcmp(&a.det_b, &b.det_b, sizeof a.det_b), 0);
      }
    }
  }
}

TEST(EqBlocks, NothingAllocatesOnTheAudioPath) {
  ParamMap later = busy_mix();
  later["b3_gain"] = 7.0;
  later["b9_on"] = 1.0;
  later["solo_band"] = 4.0;
  device_test::expect_no_allocation("eq", busy_mix(), later);
}

// Noise, then silence: every state flushes (no subnormal output, states exactly 0 after
// a while). A NaN block clears what it poisoned; the next blocks are finite again.
TEST(EqBlocks, SilenceAndNanLeaveCleanStates) {
  ParamMap p = busy_mix();
  p["solo_band"] = 3.0;
  auto eq = make_eq(p);
  const std::size_t n = 96000;
  Stereo s(concat({noise(4800, 0.5, 41), std::vector<float>(n - 4800, 0.0f)}));
  run(*eq, s);
  EXPECT_FALSE(any_subnormal(s.l));
  EXPECT_FALSE(any_subnormal(s.r));
  for (const EqBandState& b : eq->bands) {
    for (const SvfState& st : b.state_a) EXPECT_EQ(st.s1 == 0.0 && st.s2 == 0.0, true);
    EXPECT_EQ(b.det_a.s1, 0.0);
    EXPECT_EQ(b.env, 0.0);
  }
  EXPECT_EQ(eq->solo_a.s1, 0.0);

  Stereo bad(std::vector<float>(64, std::nanf("")));
  run(*eq, bad);
  Stereo after(noise(4800, 0.5, 42), noise(4800, 0.5, 43));
  run(*eq, after);
  for (std::size_t i = 0; i < after.size(); ++i) {
    ASSERT_TRUE(std::isfinite(after.l[i]) && std::isfinite(after.r[i])) << i;
  }
}

}  // namespace
}  // namespace brovane

namespace brovane {
namespace {

using namespace eq_test;

// The wavefront over neighbouring stereo bands gives the bits of running each band's
// scalar pass in turn: mixed section counts, dynamic bands, fades, odd lengths.
TEST(EqKernels, WavefrontMatchesBandsInTurn) {
  std::array<EqBandState, 7> a{};
  for (std::size_t k = 0; k < a.size(); ++k) {
    EqBandState& b = a[k];
    b.running.type = static_cast<EqBandType>(k % 8);
    b.running.freq = 200.0 * (k + 1);
    b.running.q = 0.9;
    b.running.slope = k % 2 == 0 ? 18 : 48;
    b.count = eq_band_filter(b.running, kRate, 4.0, b.sections.data());
    b.dynamic_now = k % 3 == 0;
    b.detector = eq_focus_filter(b.running.type, b.running.freq, 1.0, kRate);
    b.mix = k % 2 == 0 ? 1.0 : 0.5;
    b.mix_target = k == 3 ? 0.0 : 1.0;
    b.env_coeff = 0.99;
  }
  std::array<EqBandState, 7> s = a;
  const std::vector<float> l = noise(203, 0.7, 51), r = noise(203, 0.7, 52);
  std::vector<double> la(l.begin(), l.end()), ra(r.begin(), r.end());
  std::vector<double> ls = la, rs = ra;
  std::size_t pos = 0;
  for (std::size_t len : {16u, 1u, 7u, 16u, 163u}) {
    EqBandState* group[7];
    for (std::size_t k = 0; k < 7; ++k) group[k] = &a[k];
    eq_run_stereo_bands(group, 7, 1.0 / 288.0, la.data() + pos, ra.data() + pos, len);
    for (EqBandState& b : s) eq_run_band_scalar(b, b.dynamic_now, 1.0 / 288.0, ls.data(), rs.data(), pos, pos + len);
    pos += len;
  }
  EXPECT_EQ(std::memcmp(la.data(), ls.data(), la.size() * 8), 0);
  EXPECT_EQ(std::memcmp(ra.data(), rs.data(), ra.size() * 8), 0);
  for (std::size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(a[k].env, s[k].env) << k;
    EXPECT_EQ(a[k].mix, s[k].mix) << k;
    EXPECT_EQ(std::memcmp(a[k].state_b.data(), s[k].state_b.data(), sizeof a[k].state_b), 0) << k;
  }
}

}  // namespace
}  // namespace brovane
