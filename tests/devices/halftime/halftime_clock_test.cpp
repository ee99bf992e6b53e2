// The beat grid and what follows it: which windows the pattern hits, the wet level's
// 5 ms glide when the effect goes off, loop jumps, the own clock while the transport
// stops, windows too long for the history, fade lengths, the value slots and the limits
// of every read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/devices/halftime/halftime_fixture.hpp"

namespace brovane {
namespace {

using namespace halftime_test;

float slot(const HalfTime& h, std::size_t i) { return h.meter.tap->level(i); }

TEST(HalftimeGrid, PatternPicksTheWindowsItHits) {
  struct Case {
    double pattern;
    std::vector<int> hit;  // windows of the first eight (and again in the next eight)
  };
  const Case cases[] = {{128.0, {7}}, {136.0, {3, 7}}, {1.0, {0}}, {0.0, {}}};
  constexpr std::size_t kWindow = 6000;  // a quarter beat
  const Stereo in(noise(16 * kWindow, 0.5, 8), noise(16 * kWindow, 0.5, 9));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto h = make_halftime({{"pattern", c.pattern}, {"length_beats", 0.25}});
    Stereo s = in;
    run(*h, s);
    for (std::size_t k = 0; k < 16; ++k) {
      const bool hit = std::find(c.hit.begin(), c.hit.end(), static_cast<int>(k % 8)) != c.hit.end();
      // The last half of each window, when the wet level has settled.
      double diff = 0.0;
      for (std::size_t t = k * kWindow + kWindow / 2; t < (k + 1) * kWindow; ++t) {
        diff = std::max(diff, std::fabs(static_cast<double>(s.l[t]) - in.l[t]));
      }
      if (hit) {
        EXPECT_GT(diff, 0.1) << k;
      } else {
        EXPECT_LT(diff, 1e-4) << k;
      }
    }
  }
}

TEST(HalftimeGrid, ActiveOffFadesTheWetLevelIn5Ms) {
  auto h = make_halftime({{"active", 0.0}});
  Stereo s(sine(240, 0.5, 440.0, kRate));
  run(*h, s, {}, 240);
  EXPECT_NEAR(slot(*h, kHalftimeWetSlot), std::exp(-1.0), 2e-3);  // one time constant
  const Stereo dry(sine(12000, 0.5, 440.0, kRate, 1.0));
  Stereo later = dry;
  run(*h, later, {true, 120.0, 240}, 256);
  EXPECT_EQ(slot(*h, kHalftimeWetSlot), 0.0f);
  for (std::size_t t = 6000; t < later.size(); ++t) ASSERT_EQ(later.l[t], dry.l[t]) << t;
}

TEST(HalftimeGrid, LoopJumpStartsAWindowWithACrossfade) {
  auto h = make_halftime({});
  constexpr double kAmp = 0.5, kHz = 300.0;
  Stereo s(sine(40000, kAmp, kHz, kRate));
  run(*h, s, {true, 120.0, 0}, 256, 0, 30000);
  // The loop goes back to the song's start: the next frame begins a window there.
  run(*h, s, {true, 120.0, 0}, 256, 30000, 40000);
  EXPECT_NEAR(s.l[30000], sine_at(kAmp, kHz, 15000.0), 1e-4);  // still the old head
  for (std::size_t j = 192; j < 1000; ++j) {
    ASSERT_NEAR(s.l[30000 + j], sine_at(kAmp, kHz, 30000.0 + 0.5 * static_cast<double>(j)), 2e-5) << j;
  }
  EXPECT_EQ(slot(*h, kHalftimeStepSlot), 0.0f);
  EXPECT_NEAR(slot(*h, kHalftimeWindowPosSlot), 9999.0 / kBar, 1e-6);
}

TEST(HalftimeGrid, StoppedTransportRunsOnItsOwnClock) {
  // Windows of one beat counted from the reset, at the tempo in force; the song
  // position is ignored while stopped.
  for (double tempo : {120.0, 90.0}) {
    SCOPED_TRACE(tempo);
    const auto window = static_cast<std::size_t>(kRate * 60.0 / tempo);
    auto h = make_halftime({{"length_beats", 1.0}});
    Stereo warm(noise(5000, 0.5, 1));
    run(*h, warm, {true, tempo, 7777});
    halftime_reset(*h);
    constexpr double kAmp = 0.5, kHz = 250.0;
    Stereo s(sine(2 * window + 2000, kAmp, kHz, kRate));
    run(*h, s, {false, tempo, 123456}, 100);
    for (std::size_t k = 0; k < 3; ++k) {
      for (std::size_t w = 300; w < 1500; w += 97) {
        const std::size_t t = k * window + w;
        ASSERT_NEAR(s.l[t], sine_at(kAmp, kHz, static_cast<double>(k * window) + 0.5 * static_cast<double>(w)),
                    2e-5) << k << " " << w;
      }
    }
  }
}

TEST(HalftimeGrid, SlotsDescribeTheWindow) {
  struct Case {
    const char* name;
    double length_beats, tempo;
    std::uint64_t position;
    bool playing;
    std::size_t frames;
    float pos, head, step, seconds, shortened;
  };
  // 8 beats at 40 BPM would be 12 s; the heads get 0.45 of the 2^19-sample history.
  const double limit = 0.45 * 524287.0;
  const Case cases[] = {
      {"a beat into the bar", 4.0, 120.0, 24000, true, 1000, 24999.0f / 96000.0f,
       499.5f / 96000.0f, 0.0f, 2.0f, 0.0f},
      {"third window", 1.0, 120.0, 2 * 24000 + 100, true, 500, 599.0f / 24000.0f,
       249.5f / 24000.0f, 2.0f, 0.5f, 0.0f},
      {"too long", 8.0, 40.0, 0, false, 2000, 1999.0f / 576000.0f,
       static_cast<float>(999.5 / limit), 0.0f, static_cast<float>(limit / kRate), 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = make_halftime({{"length_beats", c.length_beats}});
    Stereo s(noise(c.frames, 0.5, 2));
    run(*h, s, {c.playing, c.tempo, c.position}, c.frames);
    EXPECT_NEAR(slot(*h, kHalftimeWindowPosSlot), c.pos, 1e-6);
    EXPECT_NEAR(slot(*h, kHalftimeHeadSlot), c.head, 1e-6);
    EXPECT_EQ(slot(*h, kHalftimeStepSlot), c.step);
    EXPECT_EQ(slot(*h, kHalftimeWetSlot), 1.0f);
    EXPECT_NEAR(slot(*h, kHalftimeSecondsSlot), c.seconds, 1e-5);
    EXPECT_EQ(slot(*h, kHalftimeShortenedSlot), c.shortened);
  }
}

TEST(HalftimeGrid, FadesLastSmoothMsAndAtLeastEightSamples) {
  struct Case {
    float ms, rate;
    std::uint32_t samples;
  };
  const Case cases[] = {{1.0f, 48000.0f, 48}, {4.0f, 48000.0f, 192}, {20.0f, 48000.0f, 960},
                        {1.0f, 4000.0f, 8}, {3.0f, 44100.0f, 132}, {0.1f, 48000.0f, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(halftime_fade_samples(c.ms, c.rate), c.samples) << c.ms << " ms at " << c.rate;
  }
  // Measured: the frames of the first stutter repeat that differ from the first slice.
  for (const Case& c : {cases[0], cases[3]}) {
    SCOPED_TRACE(c.rate);
    auto h = make_halftime({{"mode", 1.0}, {"smooth_ms", c.ms}, {"length_beats", 1.0}}, c.rate);
    const auto slice = static_cast<std::size_t>(c.rate / 8.0f);  // a quarter beat
    const Stereo in(noise(2 * slice, 0.5, 4));
    Stereo s = in;
    run(*h, s);
    std::size_t differ = 0;
    for (std::size_t q = 0; q < slice; ++q) differ += std::fabs(s.l[slice + q] - in.l[q]) > 1e-6f;
    EXPECT_EQ(differ, c.samples);
  }
}

TEST(HalftimeGrid, ReadsStayInsideTheKeptHistory) {
  auto h = make_halftime({});
  // More than the ring holds, so that its oldest samples have been overwritten.
  const std::size_t ring = h->history.mask + 1;
  Stereo s(noise(ring + 5000, 0.5, 7), noise(ring + 5000, 0.5, 8));
  const Stereo in = s;
  run(*h, s, {false, 120.0, 0}, 4096);
  // As during the last frame: the sample at the count is the newest.
  h->history.count -= 1;
  const std::uint64_t newest = h->history.count;
  const std::uint64_t oldest = newest - h->history.mask + 4;
  auto input = [&](std::uint64_t index) { return in.l[index - h->history.earliest]; };
  const float cubic_low = catmull_rom(input(oldest), input(oldest), input(oldest + 1), input(oldest + 2), 0.5f);
  const float cubic_high = catmull_rom(input(newest - 2), input(newest - 1), input(newest), input(newest), 0.5f);
  struct Case {
    const char* name;
    double position;
    float want;
  };
  const double top = static_cast<double>(newest), bottom = static_cast<double>(oldest);
  const Case cases[] = {
      {"newest", top, input(newest)},
      {"ahead of the input", top + 1000.0, input(newest)},
      {"oldest kept", bottom, input(oldest)},
      {"too far behind", bottom - 1e6, input(oldest)},
      {"far below zero", -1e300, input(oldest)},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), input(oldest)},
      {"between the two oldest", bottom + 0.5, cubic_low},
      {"half a sample ahead", top + 0.5, input(newest)},
      {"half a sample back", top - 0.5, cubic_high},
  };
  for (const Case& c : cases) EXPECT_EQ(halftime_read(*h, c.position).l, c.want) << c.name;
  h->history.count += 1;
}

}  // namespace
}  // namespace brovane
