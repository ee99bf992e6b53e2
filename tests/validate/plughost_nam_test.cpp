// plughost nam: a capture file tried as the amp matcher loads one, and raw audio run
// through its model by step and by block.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/devices/dolvek/nam/nam_model.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"
#include "tests/validate/validate_run.hpp"

namespace brovane::plughost_nam_test {
namespace {

using namespace brovane::dolvek;
using namespace brovane::dolvek::nam_fixture;
using brovane::testing::CommandRun;
using brovane::testing::run_command;
using brovane::testing::shell_quoted;

// Tries the nam command on captures written into a scratch folder. It first checks the JSON report
// of a valid capture, then feeds a raw float signal through the command and compares the result
// with the same model run inside the test, and last goes through files that must be refused. One
// set of array specs and weights feeds both the capture file and the in-process model, and the
// comparison holds only while the two share it.
std::string plughost_nam(const std::string& args) { return std::string(BROVANE_PLUGHOST) + " nam " + args; }

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// command opens it; binary mode keeps float data unchanged.
void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Sizes the vector from the file length, counting whole floats only: 4000 bytes give 1000 values.
std::vector<float> read_floats(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<float> v(std::filesystem::file_size(p) / sizeof(float));
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
  return v;
}

TEST(PlughostNam, ReportsAndRunsACapture) {
  const auto dir = std::filesystem::temp_directory_path() / ("plughost-nam-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<ArraySpec> arrays = {ArraySpec{1, 4, 2, 3, {1, 2, 4}, "Tanh", true, true},
                                         ArraySpec{4, 2, 1, 2, {1, 8}, "ReLU", false, false}};
  const auto weights = wavenet_weights(arrays, 2);
  const Json meta{{"metadata", {{"name", "Tiny"}, {"gear_type", "amp"}}}, {"sample_rate", 44100}};
  write_file(dir / "tiny.nam", nam_text("WaveNet", wavenet_config(arrays), weights, meta));

  const CommandRun plain = run_command(plughost_nam(shell_quoted((dir / "tiny.nam").string())));
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  const auto j = nlohmann::json::parse(plain.output);
  EXPECT_EQ(j["name"], "Tiny");
  EXPECT_EQ(j["file"], "tiny.nam");
  EXPECT_EQ(j["architecture"], "WaveNet");
  EXPECT_EQ(j["sample_rate"], 44100.0);
  EXPECT_EQ(j["describe"], "WaveNet (nano), 4 channels, 3 + 2 layers");
  EXPECT_EQ(j["has_cab"], false);
  EXPECT_EQ(j["weights"], weights.size());
  EXPECT_EQ(j["preroll"], receptive_field(arrays));
  // Timing belongs to a run over audio, and this call gave no input.
  EXPECT_FALSE(j.contains("ns_per_sample"));

  // By step and by block: the bits of the model run here from its settled state.
  const auto x = test_signal(1000, 44100.0);
  write_file(dir / "in.f32", std::string(reinterpret_cast<const char*>(x.data()), x.size() * sizeof(float)));
  NamModel model = build_nam_model(make_capture("WaveNet", wavenet_config(arrays), weights, 44100.0)).value();
  std::vector<float> want(x.size());
  // The model carries state from sample to sample, so one instance takes the signal in order.
  for (std::size_t i = 0; i < x.size(); ++i) want[i] = run_wavenet(std::get<NamWaveNet>(model.net), x[i]);
  // The empty entry passes no block option. Neither size divides the 1000 samples: blocks of 7
  // leave 6 over and blocks of 256 leave 232, so a remainder is tried too.
  for (const std::string block : {"", " --block 7", " --block 256"}) {
    const CommandRun run = run_command(plughost_nam(shell_quoted((dir / "tiny.nam").string()) + " --in " +
                                                    shell_quoted((dir / "in.f32").string()) + " --out " +
                                                    shell_quoted((dir / "out.f32").string()) + block));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_GT(nlohmann::json::parse(run.output)["ns_per_sample"].get<double>(), 0.0) << block;
    // Exact equality, length included: there is no tolerance for rounding between the ways of
    // running.
    EXPECT_EQ(read_floats(dir / "out.f32"), want) << block;
  }

  // Refusals: {"error": text} and exit code 1.
  write_file(dir / "text.nam", "{\"architecture\": \"ConvNet\", \"config\": {}, \"weights\": []}");
  std::filesystem::create_directories(dir / "folder.nam");
  { std::ofstream(dir / "big.nam"); }
  // One byte more than 64 MiB (67108864), reached by resizing so the test need not write the data.
  std::filesystem::resize_file(dir / "big.nam", 67108865);
  const std::pair<std::string, std::string> refusals[] = {
      {(dir / "none.nam").string(), "can't read " + (dir / "none.nam").string() + ": No such file or directory"},
      {(dir / "folder.nam").string(), "can't read " + (dir / "folder.nam").string() + ": Is a directory"},
      {(dir / "big.nam").string(), "that file is far too big for a NAM capture"},
      {(dir / "text.nam").string(),
       "this is a NAM ConvNet capture; Dolvek plays WaveNet, LSTM and Linear captures (nearly every capture is a WaveNet)"},
  };
  for (const auto& [path, message] : refusals) {
    const CommandRun run = run_command(plughost_nam(shell_quoted(path)));
    EXPECT_EQ(run.exit_code, 1) << path;
    // Compares the whole object, so a field beside the error text fails too.
    EXPECT_EQ(nlohmann::json::parse(run.output), nlohmann::json({{"error", message}})) << run.output;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brovane::plughost_nam_test
