// The block stages measured on rendered notes: the chaos source against an independent
// Lorenz integration, mono below a frequency, synced LFOs on the song's beat, and a macro
// route to the output level ramped within each control step.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/devices/zarv/zarv_synth.hpp"
#include "tests/devices/zarv/row_lookup.hpp"
#include "tests/devices/zarv/synth_render.hpp"

namespace brovane::zarv {
namespace zarv_block_test {

using namespace synth_render;

TEST(ZarvBlockTest, ChaosFollowsAnEulerIntegrationOfTheLorenzSystem) {
  struct Case {
    float rate, chaos_hz;  // at 22.05 kHz and 30 Hz each control step takes two Euler steps
    std::size_t frames;
  };
  for (const Case c : {Case{48000.0f, 2.0f, 48000}, Case{22050.0f, 30.0f, 4410}}) {
    ZarvSynth s = prepared({{"chaos_rate", c.chaos_hz}}, c.rate);
    render(s, 16, {{0, on(60, 100)}});  // one step: the note is not idle from its frame on
    std::array<double, 3> ref{0.1, 0.0, 20.0};
    const auto step = [&ref](double h) {
      const double x = ref[0], y = ref[1], z = ref[2];
      ref = {x + 10.0 * (y - x) * h, y + (x * (28.0 - z) - y) * h, z + (x * y - 8.0 / 3.0 * z) * h};
    };
    const double per_step = c.chaos_hz * (16.0 / c.rate) * 0.9;
    const auto advance = [&] {
      for (double u = per_step; u > 1e-12;) {
        const double h = std::min(u, 0.01);
        u -= h;
        step(h);
      }
    };
    advance();
    double widest = 0.0;
    for (std::size_t done = 16; done < c.frames; done += 16) {
      render(s, 16, {});
      advance();
      widest = std::max(widest, std::fabs(ref[0]));
      ASSERT_NEAR(s.chaos[0], ref[0], 0.02) << done;
      ASSERT_NEAR(s.chaos[2], ref[2], 0.02) << done;
      ASSERT_FLOAT_EQ(s.chaos_out, std::clamp(s.chaos[0] / 18.0f, -1.0f, 1.0f));
      ASSERT_EQ(s.global_sources[kSrcChaos], s.chaos_out);
    }
    EXPECT_GT(widest, 10.0) << "the attractor was reached";
  }
}

// The amplitude at `hz` of frames [from, from + n), Hann-windowed.
double amplitude_at(const std::vector<float>& x, std::size_t from, std::size_t n, double hz, float rate) {
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    const double a = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    re += w * x[from + i] * std::cos(a);
    im += w * x[from + i] * std::sin(a);
  }
  return std::hypot(re, im);
}

TEST(ZarvBlockTest, MonoBelowTakesTheSideDownByTwoHighPasses) {
  // Note 31 is 49.0 Hz, panned hard left.
  const double hz = 440.0 * std::exp2((31.0 - 69.0) / 12.0);
  const auto side_to_mid_db = [&](double mono_below) {
    ZarvSynth s = prepared({{"osc1_pan", -1.0}, {"mono_below", mono_below}});
    const Stereo out = render(s, 96000, {{0, on(31, 127)}});
    std::vector<float> mid(out.l.size()), side(out.l.size());
    for (std::size_t i = 0; i < mid.size(); ++i) {
      mid[i] = (out.l[i] + out.r[i]) * 0.5f;
      side[i] = (out.l[i] - out.r[i]) * 0.5f;
    }
    return 20.0 * std::log10(amplitude_at(side, 48000, 48000, hz, kRate) / amplitude_at(mid, 48000, 48000, hz, kRate));
  };
  const double open = side_to_mid_db(0.0);
  EXPECT_NEAR(side_to_mid_db(150.0) - open, -38.97, 0.05);
  EXPECT_NEAR(side_to_mid_db(1.0) - open, 0.0, 1e-9);  // 1 Hz and below: the stage is off
}

TEST(ZarvBlockTest, SyncedLfoWithoutRetrigFollowsTheSongWhilePlaying) {
  // LFO 1 at 1/4 (one beat), routed so that it runs; start phase 0.1.
  const ParamMap patch{{"lfo1_sync", 7.0},  {"lfo1_retrig", 0.0},
                       {"lfo1_phase", 0.1}, {"mod1_src", 5.0},
                       {"mod1_amt", 0.2},   {"mod1_dst", dst_value("osc1_pos")}};
  struct Case {
    bool playing;
    double tempo;
    std::uint64_t start;  // song position of the first frame
  };
  for (const Case c : {Case{true, 120.0, 0}, Case{true, 120.0, 6000}, Case{true, 93.0, 123457}, Case{false, 120.0, 6000}}) {
    ZarvSynth s = prepared(patch);
    render(s, 4800, {{100, on(60, 100)}}, {256}, Song{c.playing, c.tempo, c.start});
    const double last_step = static_cast<double>(c.start + 4800 - 16);
    double want;
    if (c.playing) {
      const double beats = last_step / kRate * c.tempo / 60.0;
      want = beats - std::floor(beats) + 0.1;
    } else {
      // Free running at two cycles a second from where it rests (phase 0: never
      // restarted), for the frames rendered from the note on.
      want = (4800.0 - 100.0) / kRate * 2.0;
    }
    want -= std::floor(want);
    EXPECT_NEAR(s.shared_lfos[0].phase, want, 1e-4) << c.playing << " " << c.tempo << " " << c.start;
  }
}

TEST(ZarvBlockTest, MacroRouteToLevelRampsWithinEachControlStep) {
  // Macro 1 to level_db: at 1 the offset 0.1 takes -6 dB to 0 dB.
  const ParamMap plain{};
  const ParamMap routed{{"mod1_src", 15.0}, {"mod1_dst", dst_value("level_db")}, {"mod1_amt", 0.1}};
  ZarvSynth a = prepared(routed), b = prepared(plain);
  render(a, 4800, {{0, on(69, 127)}});
  render(b, 4800, {{0, on(69, 127)}});
  zarv_set_param(a, row_named("macro1"), 1.0);
  const Stereo x = render(a, 4800, {}), y = render(b, 4800, {});

  std::vector<double> gain;  // the route's gain frame by frame, where the reference is loud
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < x.l.size(); ++i) {
    if (std::fabs(y.l[i]) < 0.02f) continue;
    gain.push_back(x.l[i] / y.l[i] * std::pow(10.0, -6.0 / 20.0));
    at.push_back(i);
  }
  ASSERT_GT(gain.size(), 1000u);
  EXPECT_NEAR(gain.front(), std::pow(10.0, -6.0 / 20.0), 0.01);
  EXPECT_NEAR(gain.back(), 1.0, 1e-4);
  for (std::size_t j = 1; j < gain.size(); ++j) {
    ASSERT_GE(gain[j], gain[j - 1] - 1e-5) << at[j];
    // No step at the control-step edges: each frame moves by at most one frame's share.
    ASSERT_LT(gain[j] - gain[j - 1], 0.004 * static_cast<double>(at[j] - at[j - 1])) << at[j];
  }
  // Within a step the gain is a line: equal moves frame to frame.
  for (std::size_t j = 2; j < gain.size(); ++j) {
    if (at[j] - at[j - 2] != 2 || at[j - 2] / 16 != at[j] / 16) continue;
    ASSERT_NEAR(gain[j] - gain[j - 1], gain[j - 1] - gain[j - 2], 2e-5) << at[j];
  }
  EXPECT_NEAR(a.output_gain, 1.0f, 1e-5f);
}

}  // namespace zarv_block_test
}  // namespace brovane::zarv
