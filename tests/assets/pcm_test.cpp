// The 16-bit block-scaled sample buffers: building, interpolated reads, the load cache
// and the overview.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "engine/assets/pcm/pcm_buffer.hpp"
#include "engine/assets/pcm/pcm_cache.hpp"
#include "tests/assets/audio_fixtures.hpp"

namespace brovane {
namespace {

using asset_test::TempFolder;

TEST(PcmBuffer, FoldsScalesAndBlocks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> a(300);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = 0.5f * std::sin(0.1f * static_cast<float>(i));
  std::vector<float> b = a;
  b[7] += 1e-7f;  // within the fold tolerance

  const PcmBuffer folded = pcm_from_channels({a, b}, 48000.0f);
  EXPECT_EQ(folded.channels, 1u);
  EXPECT_TRUE(folded.multichannel_source);
  EXPECT_EQ(folded.blocks, 2u);
  EXPECT_EQ(pcm_read_cubic(folded, 1, 5.0), pcm_read_cubic(folded, 0, 5.0));

  b[7] += 1e-5f;
  const PcmBuffer stereo = pcm_from_channels({a, b}, 48000.0f);
  EXPECT_EQ(stereo.channels, 2u);

  // Each sample within half a step of its own block; a block's peak stores 32767.
  for (std::size_t i = 0; i < a.size(); ++i) {
    const float step = stereo.gains[i / kPcmBlock];
    EXPECT_LE(std::fabs(stereo.value(0, i) - a[i]), 0.5f * step * 1.0001f) << i;
  }
  const PcmBuffer half = pcm_from_channels({{0.0f, 0.5f, -0.25f}}, 44100.0f);
  EXPECT_EQ(half.gains[0], 0.5f / 32767.0f);
  EXPECT_EQ(half.samples[1], 32767);
  EXPECT_FALSE(half.multichannel_source);

  struct Case {
    std::vector<std::vector<float>> channels;
    std::size_t channels_kept, blocks;
    float gain0;
  };
  const Case cases[] = {
      {{std::vector<float>(256, 0.0f)}, 1, 1, 0.0f},          // silence: gain 0
      {{{}}, 1, 1, 0.0f},                                      // no frames: one block
      {{}, 1, 1, 0.0f},                                        // no channels
      {{{nan, inf, -inf, 0.25f}}, 1, 1, 0.25f / 32767.0f},     // non-finite samples ignored
      {{{0.1f, nan}, {0.1f, nan}}, 2, 1, 0.1f / 32767.0f},     // a NaN difference differs
  };
  for (const Case& c : cases) {
    const PcmBuffer p = pcm_from_channels(c.channels, 48000.0f);
    EXPECT_EQ(p.channels, c.channels_kept);
    EXPECT_EQ(p.blocks, c.blocks);
    ASSERT_FALSE(p.gains.empty());
    EXPECT_EQ(p.gains[0], c.gain0);
    for (std::int16_t s : p.samples) EXPECT_TRUE(std::isfinite(static_cast<float>(s)));
  }
  // A second channel shorter than the first reads zeros past its end.
  const PcmBuffer uneven = pcm_from_channels({{0.5f, 0.5f, 0.5f}, {-0.5f}}, 48000.0f);
  EXPECT_EQ(uneven.value(1, 2), 0.0f);
}

TEST(PcmBuffer, CubicReads) {
  // A quadratic is reproduced between interior frames.
  std::vector<float> q(64);
  for (std::size_t i = 0; i < q.size(); ++i) q[i] = 0.001f * static_cast<float>(i * i) - 0.5f;
  const PcmBuffer b = pcm_from_channels({q}, 48000.0f);
  for (double pos : {3.25, 10.5, 40.75}) {
    const double i = std::floor(pos);
    auto v = [&](double k) { return static_cast<double>(b.value(0, static_cast<std::size_t>(k))); };
    // The buffer's own values are a quantised quadratic; Catmull-Rom on them is exact to
    // the second difference, so compare against the exact parabola through them.
    const double t = pos - i;
    const double ym = v(i - 1), y0 = v(i), y1 = v(i + 1);
    const double want = y0 + 0.5 * t * (y1 - ym) + 0.5 * t * t * (y1 - 2 * y0 + ym);
    EXPECT_NEAR(pcm_read_cubic(b, 0, pos), want, 2e-5) << pos;
  }
  // Every frame reads back exactly at its own position.
  for (std::size_t k = 0; k < q.size(); ++k) EXPECT_EQ(pcm_read_cubic(b, 0, static_cast<double>(k)), b.value(0, k)) << k;
  const float v0 = b.value(0, 0), v1 = b.value(0, 1);
  EXPECT_NEAR(pcm_read_cubic(b, 0, -0.5), 0.5625f * v0 - 0.0625f * v1, 1e-6f);
  EXPECT_EQ(pcm_read_cubic(b, 0, 64.0 + 2.0), 0.0f);
  EXPECT_EQ(pcm_read_cubic(b, 5, 7.0), b.value(0, 7));  // the channel is clamped
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double pos : {nan, -nan, inf, -inf, -1e300, 1e300, 9.3e18, -9.3e18, 9.2233720368547748e18, 0x1p52 - 0.5,
                     0x1p52, 0x1p53 + 8.0, -0x1p52}) {
    EXPECT_EQ(pcm_read_cubic(b, 0, pos), 0.0f) << pos;
  }
}

// Each read of every channel of b within 1e-6 of Catmull-Rom in double over the stored
// values, relative to the local size of the signal (the result or its largest neighbour),
// as float arithmetic allows near a zero crossing.
void expect_catmull_rom(const PcmBuffer& b, const std::vector<double>& positions) {
  const auto frames = static_cast<double>(b.frames);
  for (std::size_t c = 0; c < b.channels; ++c) {
    for (double pos : positions) {
      const double i = std::floor(pos), t = pos - i;
      auto v = [&](double k) {
        return k >= 0.0 && k < frames ? static_cast<double>(b.value(c, static_cast<std::size_t>(k))) : 0.0;
      };
      const double ym = v(i - 1), y0 = v(i), y1 = v(i + 1), y2 = v(i + 2);
      const double c1 = 0.5 * (y1 - ym), c2 = ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
      const double c3 = 1.5 * (y0 - y1) + 0.5 * (y2 - ym);
      const double want = ((c3 * t + c2) * t + c1) * t + y0;
      const double got = pcm_read_cubic(b, c, pos);
      const double size = std::max({std::fabs(want), std::fabs(ym), std::fabs(y0), std::fabs(y1), std::fabs(y2)});
      ASSERT_LE(std::fabs(got - want), 1e-6 * size + 1e-9) << b.frames << " frames, " << c << " " << pos;
    }
  }
}

TEST(PcmBuffer, CubicReadsMatchTheFormulaInDouble) {
  // Blocks of very different peaks (a read taking one block's gain for a neighbour in the
  // next is far off), read at random positions, around every block boundary and past both
  // ends.
  std::vector<float> x(700);
  std::uint32_t seed = 9;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float level = (i / kPcmBlock) % 2 == 0 ? 0.9f : 0.01f;
    x[i] = level * static_cast<float>(2.0 * next() - 1.0);
  }
  const PcmBuffer b = pcm_from_channels({x, std::vector<float>(x.rbegin(), x.rend())}, 48000.0f);
  const auto frames = static_cast<double>(b.frames);
  std::vector<double> positions;
  for (int k = 0; k < 4000; ++k) positions.push_back(-3.0 + (frames + 6.0) * next());
  for (double edge : {0.0, 256.0, 512.0, frames}) {
    for (double d = -3.5; d <= 3.5; d += 0.125) positions.push_back(edge + d);
    positions.push_back(std::nextafter(edge, -1.0));
  }
  expect_catmull_rom(b, positions);
  // Buffers too short for four neighbours inside them.
  for (std::size_t n = 0; n <= 4; ++n) {
    std::vector<double> near;
    for (double d = -3.5; d <= static_cast<double>(n) + 3.5; d += 0.125) near.push_back(d);
    expect_catmull_rom(pcm_from_channels({std::vector<float>(x.begin(), x.begin() + static_cast<long>(n))}, 48000.0f),
                       near);
  }
}

class PcmCache : public ::testing::Test {
 protected:
  std::string make(const std::string& name, float level, std::size_t frames = 1000) {
    const std::string path = dir_.file(name);
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i) x[i] = level * std::sin(0.05f * static_cast<float>(i));
    EXPECT_TRUE(write_wav_file(path, {x}, 1, 48000.0, 32));
    return path;
  }
  TempFolder dir_;
};

TEST_F(PcmCache, SecondLoadIsTheSameBufferEvenAfterTheFileIsGone) {
  const std::string p = make("same.wav", 0.5f);
  const auto first = load_pcm_file(p);
  ASSERT_TRUE(first) << first.message();
  std::filesystem::remove(p);
  const auto second = load_pcm_file(p);
  ASSERT_TRUE(second) << second.message();
  EXPECT_EQ(first.value().get(), second.value().get());
  EXPECT_EQ(second.value()->path, p);
  const auto missing = load_pcm_file(dir_.file("never.wav"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message().rfind("cannot open ", 0), 0u);
}

TEST_F(PcmCache, OldestUnheldEntryIsEvicted) {
  const std::string held_path = make("held.wav", 0.3f);
  const auto held = load_pcm_file(held_path);
  ASSERT_TRUE(held);
  const std::string oldest = make("oldest.wav", 0.4f);
  ASSERT_TRUE(load_pcm_file(oldest));
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(load_pcm_file(make("f" + std::to_string(i) + ".wav", 0.1f)));
  std::filesystem::remove(oldest);
  std::filesystem::remove(held_path);
  EXPECT_FALSE(load_pcm_file(oldest));    // evicted: decoded again, and gone
  EXPECT_TRUE(load_pcm_file(held_path));  // held: still cached
}

TEST_F(PcmCache, Overview) {
  const std::string three = dir_.file("three.wav");
  ASSERT_TRUE(write_wav_file(three, {{0.5f, -0.25f, 1.0f}}, 1, 3.0, 32));
  const auto o = pcm_overview(three, 10);
  ASSERT_TRUE(o) << o.message();
  ASSERT_EQ(o.value().points.size(), 10u);
  EXPECT_DOUBLE_EQ(o.value().duration_s, 1.0);
  // Points over frames 0,0,0,0,1,1,1,2,2,2.
  const float want_hi[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  const float want_lo[] = {0.0f, 0.0f, 0.0f, 0.0f, -0.25f, -0.25f, -0.25f, 0.0f, 0.0f, 0.0f};
  for (std::size_t p = 0; p < 10; ++p) {
    EXPECT_NEAR(o.value().points[p].second, want_hi[p], 1e-4f) << p;
    EXPECT_NEAR(o.value().points[p].first, want_lo[p], 1e-4f) << p;
  }
  const auto whole = pcm_overview(three, 0);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole.value().points.size(), 1u);
  EXPECT_NEAR(whole.value().points[0].second, 0.5f, 1e-4f);  // every fourth frame: frame 0 only

  PcmBuffer stereo = pcm_from_channels({{0.5f, 0.0f}, {-0.1f, 0.0f}}, 0.0f);
  const PcmOverview mean = pcm_overview_of(stereo, 1);
  EXPECT_NEAR(mean.points[0].second, 0.2f, 1e-4f);
  EXPECT_EQ(mean.duration_s, 0.0);  // no positive rate
  EXPECT_FALSE(pcm_overview(dir_.file("nothing.wav"), 4));
}

}  // namespace
}  // namespace brovane
