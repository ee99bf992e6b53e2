// WAV files as libsndfile reads them back: sample formats, scaling, dither, rate, and the
// refusals, which leave an existing file as it was.
#include "engine/assets/wav_writer.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/assets/random.hpp"
#include "tests/assets/audio_fixtures.hpp"

namespace brovane {
namespace {

using asset_test::TempFolder;

struct ReadBack {
  SF_INFO info{};
  std::vector<int> ints;      // as 32-bit integers (sndfile scales to the full range)
  std::vector<float> floats;  // as floats, unscaled
};

ReadBack read_back(const std::string& path) {
  ReadBack r;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  if (!f) return r;
  const auto n = static_cast<std::size_t>(r.info.frames * r.info.channels);
  r.ints.resize(n);
  sf_read_int(f, r.ints.data(), static_cast<sf_count_t>(n));
  sf_seek(f, 0, SEEK_SET);
  r.floats.resize(n);
  sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
  sf_read_float(f, r.floats.data(), static_cast<sf_count_t>(n));
  sf_close(f);
  return r;
}

TEST(WavWriter, TwentyFourBitIsRoundedScaledAndClamped) {
  TempFolder dir;
  const std::vector<float> x = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -3.0f, 1e-7f, 0.123456f,
                                std::numeric_limits<float>::quiet_NaN()};
  ASSERT_TRUE(write_wav_file(dir.file("a/b/s24.wav"), {x, x}, 2, 48000.0, 24));
  const ReadBack r = read_back(dir.file("a/b/s24.wav"));
  EXPECT_EQ(r.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  EXPECT_EQ(r.info.channels, 2);
  ASSERT_EQ(r.ints.size(), 2 * x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    float c = std::isnan(x[i]) ? 0.0f : std::fmax(-1.0f, std::fmin(1.0f, x[i]));
    const int want = static_cast<int>(std::round(c * 8388607.0f));
    EXPECT_EQ(r.ints[2 * i] / 256, want) << x[i];  // sndfile puts 24 bits in the top of 32
    EXPECT_EQ(r.ints[2 * i + 1], r.ints[2 * i]);
  }
}

// Every sample of a long pseudo-random run, read back by libsndfile, is the value worked
// out in double precision: round(clamp(x + dither) x M), the dither drawn from the same
// seeded stream as the writer's.
TEST(WavWriter, EverySampleIsRoundedInDoublePrecision) {
  TempFolder dir;
  constexpr std::size_t frames = 100000;
  std::uint64_t source = 0x5eed0f5a3b1e5ull;
  std::vector<float> x(frames);
  for (float& v : x) {
    // Uniform over -1.1 .. 1.1: clamped samples at both ends, most of them near full scale.
    v = static_cast<float>(static_cast<double>(wyrand_next(source) >> 11) * 0x1p-53 * 2.2 - 1.1);
  }
  const auto draw = [](std::uint64_t& state) {
    for (;;) {
      const float u = static_cast<float>(wyrand_next(state) >> 1) * 0x1p-63f;
      if (u != 1.0f) return u;
    }
  };
  struct Case {
    std::uint16_t bits;
    int shift;  // sndfile puts a sample in the top bits of an int
  };
  for (const Case c : {Case{24, 8}, Case{16, 16}, Case{8, 24}}) {
    SCOPED_TRACE(c.bits);
    const std::uint64_t seed = 0x1234567ull * c.bits;
    const std::string path = dir.file("r" + std::to_string(c.bits) + ".wav");
    seed_thread_random(seed);
    ASSERT_TRUE(write_wav_file(path, {x}, 1, 48000.0, c.bits));
    const ReadBack r = read_back(path);
    ASSERT_EQ(r.ints.size(), frames);
    const double m = std::ldexp(1.0, c.bits - 1) - 1.0;
    std::uint64_t state = seed;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      double v = x[i];
      if (c.bits <= 16) {
        const float u1 = draw(state);
        const float u2 = draw(state);
        v += (static_cast<double>(u1) - u2) / m;
      }
      v = std::clamp(v, -1.0, 1.0);
      const auto want = static_cast<int>(std::round(v * m));
      const int got = r.ints[i] >> c.shift;
      if (got != want && ++wrong <= 5) ADD_FAILURE() << "sample " << i << " = " << x[i] << ": " << got << ", not " << want;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(WavWriter, DitherAndNarrowFormats) {
  TempFolder dir;
  const std::vector<float> silence(20000, 0.0f);
  ASSERT_TRUE(write_wav_file(dir.file("s16.wav"), {silence}, 1, 44100.9, 16));
  const ReadBack s16 = read_back(dir.file("s16.wav"));
  EXPECT_EQ(s16.info.samplerate, 44100);
  EXPECT_EQ(s16.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::size_t plus = 0, minus = 0;
  for (int v : s16.ints) {
    const int q = v / 65536;
    ASSERT_TRUE(q >= -1 && q <= 1) << q;
    plus += q == 1;
    minus += q == -1;
  }
  // Triangular dither of one step: about 1/8 of the samples each side.
  EXPECT_NEAR(static_cast<double>(plus) / 20000.0, 0.125, 0.02);
  EXPECT_NEAR(static_cast<double>(minus) / 20000.0, 0.125, 0.02);

  ASSERT_TRUE(write_wav_file(dir.file("u8.wav"), {silence}, 1, 8000.0, 8));
  const std::string u8 = asset_test::read_bytes(dir.file("u8.wav"));
  const std::size_t data = u8.find("data") + 8;
  for (std::size_t i = data; i < data + silence.size(); ++i) {
    const auto b = static_cast<unsigned char>(u8[i]);
    ASSERT_TRUE(b >= 127 && b <= 129) << int(b);
  }
  EXPECT_EQ(read_back(dir.file("u8.wav")).info.frames, 20000);

  const std::vector<float> loud = {1.5f, -2.25f, 0.1f};  // odd byte count? no: floats are 4 bytes
  ASSERT_TRUE(write_wav_file(dir.file("f32.wav"), {loud}, 1, 96000.0, 32));
  const ReadBack f32 = read_back(dir.file("f32.wav"));
  EXPECT_EQ(f32.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(f32.floats, loud);
  // An odd number of 8-bit samples is padded to an even chunk and still reads back.
  ASSERT_TRUE(write_wav_file(dir.file("odd.wav"), {{0.5f, 0.25f, -0.5f}}, 1, 8000.0, 8));
  EXPECT_EQ(read_back(dir.file("odd.wav")).info.frames, 3);

  // An absurd rate saturates, and so does the byte rate beside it instead of wrapping.
  ASSERT_TRUE(write_wav_file(dir.file("fast.wav"), {{0.1f}, {0.2f}}, 2, 1e12, 16));
  const std::string fast = asset_test::read_bytes(dir.file("fast.wav"));
  ASSERT_GE(fast.size(), 32u);
  EXPECT_EQ(fast.substr(24, 8), std::string(8, '\xff'));
}

TEST(WavWriter, RefusalsLeaveTheOldFile) {
  TempFolder dir;
  const std::string path = dir.file("keep.wav");
  ASSERT_TRUE(write_wav_file(path, {{0.5f, 0.5f}}, 1, 48000.0, 24));
  const std::string before = asset_test::read_bytes(path);
  struct Case {
    std::vector<std::vector<float>> channels;
    unsigned count;
    std::uint16_t bits;
  };
  const Case cases[] = {
      {{{0.1f}}, 0, 16},                // no channels
      {{{0.1f}}, 2, 16},                // more than given
      {{{0.1f, 0.2f}, {0.1f}}, 2, 24},  // a short channel
      {{{0.1f}}, 1, 12},                // no such width
      {std::vector<std::vector<float>>(16384, {0.1f}), 16384, 32},  // a frame past the 16-bit block size
  };
  for (const Case& c : cases) {
    const auto r = write_wav_file(path, c.channels, c.count, 48000.0, c.bits);
    EXPECT_FALSE(r);
    EXPECT_FALSE(r ? true : r.message().empty());
  }
  EXPECT_EQ(asset_test::read_bytes(path), before);
  // No temporary file is left beside it, and a folder cannot be written over.
  std::filesystem::create_directory(dir.file("folder.wav"));
  EXPECT_FALSE(write_wav_file(dir.file("folder.wav"), {{0.1f}}, 1, 48000.0, 16));
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.file(""))) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  // The widest frame the header holds.
  EXPECT_TRUE(write_wav_file(dir.file("wide.wav"), std::vector<std::vector<float>>(65535), 65535, 8000.0, 8));
}

}  // namespace
}  // namespace brovane
