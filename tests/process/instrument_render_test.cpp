// Instruments played through their plug-in files by plughost's notes: nothing before the
// note, its pitch while held, the release after it; and the refusals.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/assets/audio_decode.hpp"
#include "tests/validate/validate_run.hpp"

namespace brovane {
namespace {

#ifdef BROVANE_SYNTH_CLAP

using testing::run_command;

// Root mean square of x[a, b), summed in double so that long ranges of float samples keep their
// precision. b must be greater than a, because the sum is divided by b - a.
double rms(const std::vector<float>& x, std::size_t a, std::size_t b) {
  double e = 0.0;
  for (std::size_t i = a; i < b; ++i) e += static_cast<double>(x[i]) * x[i];
  return std::sqrt(e / static_cast<double>(b - a));
}

// Zero crossings upward per second over x[a, b).
double rising_crossings_hz(const std::vector<float>& x, std::size_t a, std::size_t b, double rate) {
  // Starts at a + 1 because each step looks back one sample. Zero counts as positive, so a sample
  // of exactly 0 between a negative and a positive one gives one crossing, not two.
  std::size_t n = 0;
  for (std::size_t i = a + 1; i < b; ++i) n += x[i - 1] < 0.0f && x[i] >= 0.0f;
  return static_cast<double>(n) * rate / static_cast<double>(b - a);
}

TEST(InstrumentRender, SynthPlaysTheNotesGiven) {
  // The process id in the name keeps test processes that run at the same time from writing the
  // same file.
  const std::string out = (std::filesystem::temp_directory_path() / ("synth-" + std::to_string(::getpid()) + ".wav")).string();
  const testing::CommandRun r = run_command(std::string(BROVANE_PLUGHOST) + " render " + BROVANE_SYNTH_CLAP + " --seconds 1.5 --param wave=2" +
                    " --note 69:127:0.25:0.75 --out " + out);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(nlohmann::json::parse(r.output)["notes"], 1);
  const auto wav = decode_audio_file(out);
  ASSERT_TRUE(wav) << wav.message();
  const auto& left = wav.value().channels[0];
  ASSERT_EQ(left.size(), 72000u);
  // The note starts at 0.25 s, frame 12000; the range stops 10 frames short of it.
  EXPECT_EQ(rms(left, 0, 11990), 0.0);                          // before the note
  // Frames 14400 to 33600 are 0.4 s, so 440 Hz gives 176 crossings. One crossing more or less
  // moves the result by 2.5 Hz, which the tolerance of 3 lets through.
  EXPECT_NEAR(rising_crossings_hz(left, 14400, 33600, 48000.0), 440.0, 3.0);
  EXPECT_GT(rms(left, 24000, 33600), 0.05);                      // held
  // Frame 60000 is half a second after the note ends at 36000; by then the level must be 40 dB
  // below the held note.
  EXPECT_LT(rms(left, 60000, 72000), rms(left, 24000, 33600) * 1e-2);  // released
  std::filesystem::remove(out);
}

TEST(InstrumentRender, RefusesNotesItCannotPlay) {
  struct Case {
    std::string args;
    std::string says;
  };
  // In order: a key above 127, a note that ends before it starts, no length from either option,
  // and an effect given a note.
  const Case cases[] = {
      {std::string(BROVANE_SYNTH_CLAP) + " --seconds 1 --note 200:100:0:1 --out /dev/null", "--note takes"},
      {std::string(BROVANE_SYNTH_CLAP) + " --seconds 1 --note 60:100:1:0.5 --out /dev/null", "--note takes"},
      {std::string(BROVANE_SYNTH_CLAP) + " --out /dev/null", "either --in or --seconds"},
      {std::string(BROVANE_COMPRESSOR_CLAP) + " --seconds 1 --note 60:100:0:1 --out /dev/null", "has no note input"},
  };
  for (const Case& c : cases) {
    // The redirection brings error output into r.output, where the refusal is looked for.
    const testing::CommandRun r = run_command(std::string(BROVANE_PLUGHOST) + " render " + c.args + " 2>&1");
    EXPECT_NE(r.exit_code, 0) << c.args;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

#endif

}  // namespace
}  // namespace brovane
