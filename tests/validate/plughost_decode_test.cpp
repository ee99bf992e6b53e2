// plughost decode: an audio file tried as a user would, through the plug-ins' decoder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

#include <unistd.h>

#include "engine/assets/wav_writer.hpp"
#include "tests/validate/validate_run.hpp"

namespace brovane::testing {
namespace {

// Runs the decode command on a generated stereo tone of one second and checks the JSON it prints,
// the files it converts to, and its answer to a missing input. The helper only joins strings, so
// callers quote each path themselves. The scratch folder carries the process id, which keeps runs
// side by side apart.
std::string plughost_decode(const std::string& args) {
  return std::string(BROVANE_PLUGHOST) + " decode " + args;
}

TEST(PlughostDecode, ReportsConvertsAndWrites) {
  const auto dir = std::filesystem::temp_directory_path() / ("plughost-decode-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "tone.wav").string();
  std::vector<float> l(44100), r(44100);
  for (std::size_t i = 0; i < l.size(); ++i) {
    l[i] = 0.5f * std::sin(0.06f * static_cast<float>(i));
    r[i] = -l[i];
  }
  ASSERT_TRUE(write_wav_file(in, {l, r}, 2, 44100.0, 32));

  const CommandRun plain = run_command(plughost_decode(shell_quoted(in)));
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  const auto j = nlohmann::json::parse(plain.output);
  EXPECT_EQ(j["channels"], 2);
  EXPECT_EQ(j["sample_rate"], 44100.0);
  EXPECT_EQ(j["frames"], 44100);

  const std::string raw = (dir / "out.f32").string();
  const std::string wav = (dir / "out.wav").string();
  const CommandRun all = run_command(plughost_decode(shell_quoted(in) + " --rate 48000 --raw " + shell_quoted(raw) +
                                                     " --wav " + shell_quoted(wav) + " --bits 16 --overview 4"));
  ASSERT_EQ(all.exit_code, 0) << all.output;
  const auto k = nlohmann::json::parse(all.output);
  // One second stays one second: 44100 frames at 44100 Hz become 48000 at the new rate.
  EXPECT_EQ(k["frames"], 48000);
  EXPECT_EQ(k["sample_rate"], 48000.0);
  // Raw output has no header: 48000 frames of two floats make 384000 bytes.
  EXPECT_EQ(std::filesystem::file_size(raw), 48000u * 2u * sizeof(float));
  // A 44-byte header comes before the 16-bit samples: 44 + 192000 = 192044 bytes.
  EXPECT_EQ(std::filesystem::file_size(wav), 44u + 48000u * 2u * 2u);
  ASSERT_EQ(k["overview"]["points"].size(), 4u);
  EXPECT_DOUBLE_EQ(k["overview"]["duration_s"].get<double>(), 1.0);

  // The redirect joins standard error to the output, so the message is found on either stream.
  const CommandRun missing = run_command(plughost_decode(shell_quoted((dir / "none.wav").string()) + " 2>&1"));
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.output.find("cannot open "), std::string::npos) << missing.output;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brovane::testing
