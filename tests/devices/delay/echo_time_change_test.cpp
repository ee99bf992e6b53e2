// How the echo moves to a new delay time: the digital styles crossfade between the two
// read positions (no pitch change), the others glide (the pitch bends).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/devices/delay/echo_fixture.hpp"

namespace brovane {
namespace {

using namespace echo_test;

constexpr std::size_t kSwitch = 70400;  // a block start

// Renders `in` with `params` at 350 ms, then from kSwitch on at 700 ms.
Stereo render_jump(ParamMap params, const Stereo& in) {
  params["time_ms"] = 350.0;
  auto e = make_echo(params);
  Stereo out = in;
  Stereo head(std::vector<float>(out.l.begin(), out.l.begin() + kSwitch),
              std::vector<float>(out.r.begin(), out.r.begin() + kSwitch));
  run(*e, head);
  params["time_ms"] = 700.0;
  echo_set_params(*e, params);
  Stereo tail(std::vector<float>(out.l.begin() + kSwitch, out.l.end()),
              std::vector<float>(out.r.begin() + kSwitch, out.r.end()));
  run(*e, tail);
  std::copy(head.l.begin(), head.l.end(), out.l.begin());
  std::copy(tail.l.begin(), tail.l.end(), out.l.begin() + kSwitch);
  std::copy(head.r.begin(), head.r.end(), out.r.begin());
  std::copy(tail.r.begin(), tail.r.end(), out.r.begin() + kSwitch);
  return out;
}

// With a step input (1 for the first second, then 0) the 350 ms read sees 0 and the
// 700 ms read sees 1 around the switch: the output is the fade weight itself.
TEST(EchoTimeChange, DigitalJumpIsA50MsRaisedCosineCrossfade) {
  for (const double style : {0.0, 4.0}) {
    SCOPED_TRACE(style);
    const std::size_t n = kSwitch + 6000;
    Stereo in(std::vector<float>(n, 0.0f));
    std::fill(in.l.begin(), in.l.begin() + 48000, 1.0f);
    std::fill(in.r.begin(), in.r.begin() + 48000, 1.0f);
    const Stereo out = render_jump({{"style", style}, {"feedback", 0.0}, {"mix", 1.0}}, in);
    EXPECT_EQ(out.l[kSwitch - 1], 0.0f);
    for (std::size_t k = 0; k < 2400; k += 60) {
      const double p = static_cast<double>(k + 1) / 2400.0;
      EXPECT_NEAR(out.l[kSwitch + k], 0.5 - 0.5 * std::cos(std::numbers::pi * p), 2e-4) << k;
    }
    for (std::size_t k = 2400; k < 4000; ++k) ASSERT_EQ(out.l[kSwitch + k], 1.0f) << k;
  }
}

TEST(EchoTimeChange, DigitalKeepsTheSinesFrequencyTapeBendsIt) {
  const std::size_t n = kSwitch + 24000;
  const Stereo in(sine(n, 0.5, 1000.0, 48000.0));
  const Stereo digital = render_jump({{"style", 0.0}, {"feedback", 0.0}, {"mix", 1.0}}, in);
  // Through the fade and after it the tone stays at 1 kHz.
  EXPECT_NEAR(zero_crossing_hz(digital.l, kSwitch, kSwitch + 2400, 48000.0), 1000.0, 2.0);
  EXPECT_NEAR(zero_crossing_hz(digital.l, kSwitch + 2400, n, 48000.0), 1000.0, 0.01);
  // The tape glide lengthens the delay: once it moves slower than the read, the tone
  // sounds below 1 kHz, then climbs back.
  const Stereo tape = render_jump({{"style", 1.0}, {"feedback", 0.0}, {"mix", 1.0}}, in);
  const double bent = zero_crossing_hz(tape.l, kSwitch + 5000, kSwitch + 7000, 48000.0);
  EXPECT_GT(bent, 100.0);
  EXPECT_LT(bent, 800.0);
  EXPECT_NEAR(zero_crossing_hz(tape.l, n - 4000, n, 48000.0), 1000.0, 1.0);
}

// The glide's time constant is 2000 samples at 48 kHz (1/24 s at any rate).
TEST(EchoTimeChange, GlideTimeConstantIs2000SamplesAt48k) {
  for (const double style : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(style);
    auto e = make_echo({{"style", style}, {"time_ms", 350.0}, {"heads", 0.0}});
    Stereo s(std::vector<float>(2000, 0.0f));
    run(*e, s);
    echo_set_params(*e, {{"style", style}, {"time_ms", 700.0}, {"heads", 0.0}});
    run_blocks(*e, s, {2000});
    const double delay = e->meter.tap->level(0) * 48000.0;
    EXPECT_NEAR(delay, 33600.0 - 16800.0 * std::exp(-1.0), 1.0);
  }
}

// A small change in the digital style glides instead of fading.
TEST(EchoTimeChange, SmallDigitalChangeGlides) {
  auto e = make_echo({{"time_ms", 350.0}});
  Stereo s(std::vector<float>(256, 0.0f));
  run(*e, s);
  echo_set_params(*e, {{"time_ms", 355.0}});  // 240 samples < 4 % of 16800
  run_blocks(*e, s, {256});
  EXPECT_EQ(e->fade, 1.0f);
  EXPECT_GT(e->delay, 16800.0f);
  EXPECT_LT(e->delay, 17040.0f);
}

}  // namespace
}  // namespace brovane
