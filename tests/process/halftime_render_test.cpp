// The half-time effect heard through its plug-in file, rendered by plughost with its
// playing transport at 120 BPM: the first bar of a tone comes out an octave down, and the
// pattern hits only the windows it names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/wav_writer.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/validate/validate_run.hpp"

namespace brovane {
namespace {

#ifdef BROVANE_HALFTIME_CLAP

// Renders `in` (both channels) through the plug-in file with the parameters given as
// plughost arguments; the left channel out.
std::vector<float> render(const std::vector<float>& in, const std::string& params) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string tag = std::to_string(::getpid());
  const std::string in_path = (dir / ("halftime-in-" + tag + ".wav")).string();
  const std::string out_path = (dir / ("halftime-out-" + tag + ".wav")).string();
  EXPECT_TRUE(write_wav_file(in_path, {in, in}, 2, 48000.0, 32));
  const testing::CommandRun r = testing::run_command(std::string(BROVANE_PLUGHOST) + " render " +
                                                     BROVANE_HALFTIME_CLAP + " --in " + in_path +
                                                     " --out " + out_path + params);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const auto wav = decode_audio_file(out_path);
  std::filesystem::remove(in_path);
  std::filesystem::remove(out_path);
  if (!wav) {
    ADD_FAILURE() << wav.message();
    return {};
  }
  return wav.value().channels[0];
}

TEST(HalftimeRender, FirstBarPlaysAnOctaveDown) {
  const std::vector<float> tone = device_test::sine(100000, 0.5, 440.0, 48000.0);
  const std::vector<float> out = render(tone, "");
  ASSERT_EQ(out.size(), tone.size());
  EXPECT_NEAR(device_test::tone_amplitude(out, 4800, 52800, 220.0, 48000.0), 0.5, 1e-3);
  EXPECT_LT(device_test::tone_amplitude(out, 4800, 52800, 440.0, 48000.0), 1e-3);
}

TEST(HalftimeRender, PatternHitsTheFourthAndEighthWindows) {
  // Quarter-beat windows of 6000 frames: eight of them in a second.
  constexpr std::size_t kWindow = 6000;
  const std::vector<float> in = device_test::noise(8 * kWindow, 0.5, 17);
  const std::vector<float> out = render(in, " --param pattern=136 --param length_beats=0.25");
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t k = 0; k < 8; ++k) {
    double diff = 0.0;
    for (std::size_t t = k * kWindow + kWindow / 2; t < (k + 1) * kWindow; ++t) {
      diff = std::max(diff, std::fabs(static_cast<double>(out[t]) - in[t]));
    }
    if (k == 3 || k == 7) {
      EXPECT_GT(diff, 0.1) << k;
    } else {
      EXPECT_LT(diff, 1e-4) << k;
    }
  }
}

#endif

}  // namespace
}  // namespace brovane
