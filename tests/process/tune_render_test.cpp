// The pitch correction heard through its plug-in file: steady tones rendered by plughost
// from a WAV file come out at the note the correction law should reach.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/wav_writer.hpp"
#include "tests/devices/tune/tune_fixture.hpp"
#include "tests/validate/validate_run.hpp"

namespace brovane {
namespace {

#ifdef BROVANE_TUNE_CLAP

using namespace tune_test;

TEST(TuneRender, PlugInFileCorrectsTheTones) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string tag = std::to_string(::getpid());
  const std::string in = (dir / ("tune-in-" + tag + ".wav")).string();
  const std::string out = (dir / ("tune-out-" + tag + ".wav")).string();
  for (const CorrectionCase& c : correction_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<float> tone = device_test::sine(24000, 0.5, c.input_hz, 48000.0);
    ASSERT_TRUE(write_wav_file(in, {tone, tone}, 2, 48000.0, 32));
    std::string cmd = std::string(BROVANE_PLUGHOST) + " render " + BROVANE_TUNE_CLAP + " --in " + in +
                      " --out " + out;
    for (const auto& [id, v] : instant(c.params)) {
      if (id[0] != '_') cmd += " --param " + id + "=" + std::to_string(v);
    }
    const testing::CommandRun r = testing::run_command(cmd);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto wav = decode_audio_file(out);
    ASSERT_TRUE(wav) << wav.message();
    const std::vector<float>& left = wav.value().channels[0];
    ASSERT_EQ(left.size(), 24000u);
    EXPECT_NEAR(cents(measure_f0(left, 12000, 24000, c.output_hz, 48000.0), c.output_hz), 0.0, 3.0);
  }
  std::filesystem::remove(in);
  std::filesystem::remove(out);
}

#endif

}  // namespace
}  // namespace brovane
