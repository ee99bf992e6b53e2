// Rate conversion measured on tones and impulses: lengths, pass band, cut-off, aliasing,
// delay, the vector path against the plain one, and the rates that leave audio alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/assets/resample.hpp"
#include "tests/assets/audio_fixtures.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane {
namespace {

using asset_test::address_space;
using asset_test::kSanitized;
using asset_test::tone_amplitude;
using asset_test::tones;

double db(double x) { return 20.0 * std::log10(x); }

TEST(Resample, OutputLengths) {
  struct Case {
    double from, to;
    std::size_t frames, want;
  };
  const Case cases[] = {
      {44100.0, 48000.0, 44100, 48000}, {48000.0, 96000.0, 10, 20}, {44100.2, 44100.0, 1000, 1000},
      {48000.0, 44100.0, 48000, 44100}, {96000.0, 8000.0, 12000, 1000}, {44100.0, 48000.0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::vector<float>> in(2, std::vector<float>(c.frames, 0.25f));
    const auto out = resample_channels(in, c.from, c.to);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), c.want) << c.from << " -> " << c.to;
    EXPECT_EQ(out[1].size(), c.want);
  }
}

TEST(Resample, RatesItCannotConvertLeaveTheChannels) {
  const std::vector<std::vector<float>> in = {{0.1f, 0.2f, 0.3f}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> rates[] = {{44100.0, 44100.4}, {nan, 48000.0}, {48000.0, inf},
                                             {0.0, 48000.0},     {-44100.0, 48000.0}, {1000.0, 65000.0 * 1000.0}};
  for (const auto& [from, to] : rates) EXPECT_EQ(resample_channels(in, from, to), in) << from << " " << to;
}

TEST(Resample, AnOutputPastTheCapLeavesTheChannelsWithoutReservingIt) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator keeps its own address space";
  // 2^21 + 1 frames at 64 times the rate would be 2^27 + 64 frames, 512 MiB: in a child
  // (whose peak starts afresh) the channels come back as they are and the peak address
  // space grows by little more than their copy.
  EXPECT_EXIT(
      {
        const std::vector<std::vector<float>> in(1, std::vector<float>((std::size_t{1} << 21) + 1, 0.25f));
        const std::uint64_t before = address_space("VmPeak");
        const auto out = resample_channels(in, 1000.0, 64000.0);
        const std::uint64_t grew = address_space("VmPeak") - before;
        std::fprintf(stderr, "%zu frames, peak grew by %llu bytes\n", out[0].size(),
                     static_cast<unsigned long long>(grew));
        std::_Exit(before > 0 && out == in && grew < (std::uint64_t{64} << 20) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Resample, ToneLevelResidualAndCutoff) {
  // 1 kHz from 44.1 to 48 kHz: the level stays and the residual against the ideal tone
  // at the output rate (delay taken into account by fitting the phase) is tiny.
  const std::size_t n = 44100;
  const auto in = tones({1000.0}, 44100.0, n, 0.5f);
  const auto out = resample_channels(in, 44100.0, 48000.0);
  const std::size_t a = 4000, b = 4000 + 48 * 833;  // whole periods of 1 kHz at 48 kHz
  const double amp = tone_amplitude(out[0], 1000.0, 48000.0, a, b);
  EXPECT_NEAR(db(amp / 0.5), 0.0, 0.01);
  double re = 0.0, im = 0.0;
  for (std::size_t i = a; i < b; ++i) {
    const double w = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0;
    re += out[0][i] * std::sin(w);
    im += out[0][i] * std::cos(w);
  }
  const double phase = std::atan2(im, re);
  double err = 0.0, sig = 0.0;
  for (std::size_t i = a; i < b; ++i) {
    const double want = amp * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0 + phase);
    err += (out[0][i] - want) * (out[0][i] - want);
    sig += want * want;
  }
  EXPECT_LT(10.0 * std::log10(err / sig), -100.0);

  struct Band {
    double f, want_db, tolerance;
  };
  for (const Band& k : {Band{19000.0, 0.0, 0.02}, Band{20947.5, -6.02, 0.3}}) {
    const auto t = resample_channels(tones({k.f}, 44100.0, n, 0.5f), 44100.0, 48000.0);
    EXPECT_NEAR(db(tone_amplitude(t[0], k.f, 48000.0, a, b) / 0.5), k.want_db, k.tolerance) << k.f;
  }
}

TEST(Resample, DownsamplingRejectsWhatWouldAlias) {
  // 23.5 kHz cannot exist at 44.1 kHz: what comes out (at 20.6 kHz) is far down.
  const auto in = tones({23500.0}, 48000.0, 48000, 0.5f);
  const auto out = resample_channels(in, 48000.0, 44100.0);
  double power = 0.0;
  for (std::size_t i = 2000; i < 42000; ++i) power += out[0][i] * out[0][i];
  const double rms = std::sqrt(power / 40000.0);
  EXPECT_LT(db(rms * std::sqrt(2.0) / 0.5), -90.0);
}

TEST(Resample, ImpulseArrivesWhereItsTimeSays) {
  std::vector<std::vector<float>> in(1, std::vector<float>(20000, 0.0f));
  in[0][10000] = 1.0f;
  const auto out = resample_channels(in, 44100.0, 48000.0);
  std::size_t peak = 0;
  for (std::size_t i = 0; i < out[0].size(); ++i) {
    if (std::fabs(out[0][i]) > std::fabs(out[0][peak])) peak = i;
  }
  EXPECT_NEAR(static_cast<double>(peak), 10885.0, 1.0);
}

TEST(Resample, VectorPathMatchesThePlainOneAndShortChannelsReadZeros) {
  auto in = tones({440.0, 3000.0}, 44100.0, 5003, 0.7f);
  in[1].resize(2000);  // shorter than the first: zeros past its end
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    SCOPED_TRACE(simd_path_name(path));
    const testing::SimdPathScope scope(path);
    for (const auto& [from, to] :
         {std::pair{44100.0, 48000.0}, std::pair{48000.0, 22050.0}, std::pair{8000.0, 44100.0}}) {
      const auto v = resample_channels(in, from, to);
      const auto s = resample_channels_scalar(in, from, to);
      ASSERT_EQ(v.size(), s.size());
      for (std::size_t c = 0; c < v.size(); ++c) {
        ASSERT_EQ(v[c].size(), s[c].size());
        for (std::size_t i = 0; i < v[c].size(); ++i) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(v[c][i]), std::bit_cast<std::uint32_t>(s[c][i]))
              << c << " " << i;
        }
      }
      // Well past the short channel's end (and the kernel's reach) there is silence.
      const auto end = static_cast<std::size_t>(2100.0 * to / from);
      for (std::size_t i = end; i < v[1].size(); ++i) ASSERT_EQ(v[1][i], 0.0f) << i;
    }
  }
}

}  // namespace
}  // namespace brovane
