// plughost's VST3 commands against the built bundles: what they print, the render they
// write, the state they save and load, and the validation battery.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/plughost/audio_file.hpp"

namespace {

namespace fs = std::filesystem;

// The status is the exit code, or -1 when the pipe could not be opened or the shell did not exit
// normally.
struct CommandResult {
  int status;
  std::string out;
};

// The arguments go through a shell as they are, so callers quote whatever may hold spaces or bars.
// Stderr is dropped, which leaves only stdout for the JSON parser.
CommandResult plughost(const std::string& args) {
  CommandResult r{-1, {}};
  FILE* p = ::popen((std::string(BROVANE_PLUGHOST) + " " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  // The output has been read to its end by now, so the child is not cut off while writing. pclose
  // then waits for it and returns a wait status that has to be unpacked, not an exit code.
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Inside single quotes the shell changes nothing; the text itself must not contain a single quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Gives a test an empty scratch directory and deletes it afterwards. The process id keeps test
// processes that run at once apart; tests within one process reuse the name one after another.
class PlughostVst3 : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plughost_vst3_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(PlughostVst3, InfoListsTheClassBusesAndParameters) {
  struct BundleCase {
    const char* bundle;
    const char* cid;
    const char* sub_categories;
  };
  // The compressor is required; the two bundles below join only when the build defines their
  // paths.
  std::vector<BundleCase> cases = {{BROVANE_COMPRESSOR_VST3, "E39869A466BB585880290D58BAF79524", "Fx|Dynamics"}};
#ifdef BROVANE_SYNTH_VST3
  cases.push_back({BROVANE_SYNTH_VST3, "5B81178B7704815AB2241B2FB17407CB", "Instrument|Synth"});
#endif
#ifdef BROVANE_TAMRISK_VST3
  cases.push_back({BROVANE_TAMRISK_VST3, "4CF921645771235B848A0364A544AEAD", "Fx|Tools"});
#endif
  for (const BundleCase& c : cases) {
    const CommandResult r = plughost("vst3 info " + quoted(c.bundle));
    ASSERT_EQ(r.status, 0) << c.bundle;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["factory"]["vendor"], "Brovane");
    EXPECT_EQ(j["factory"]["email"], "");
    ASSERT_EQ(j["classes"].size(), 1u);
    EXPECT_EQ(j["classes"][0]["cid"], c.cid);
    EXPECT_EQ(j["classes"][0]["category"], "Audio Module Class");
    EXPECT_EQ(j["classes"][0]["sub_categories"], c.sub_categories);
    EXPECT_EQ(j["classes"][0]["version"], "1.0.0");
  }
  const auto j = nlohmann::json::parse(plughost("vst3 info " + quoted(BROVANE_COMPRESSOR_VST3)).out);
  // The same parameter ids as the CLAP file shows.
  const auto clap = nlohmann::json::parse(plughost("info " + quoted(BROVANE_COMPRESSOR_CLAP)).out);
  std::vector<std::uint32_t> clap_ids, vst3_ids;
  // A std::function, because the lambda has to call itself by name. It searches objects and arrays
  // at any depth, so the test does not depend on where the CLAP output nests its parameters, and
  // it does not descend into a parameter array once found.
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& o) {
    if (o.is_object()) {
      for (auto it = o.begin(); it != o.end(); ++it) {
        if ((it.key() == "params" || it.key() == "parameters") && it->is_array()) {
          for (const auto& p : *it)
            if (p.contains("id")) clap_ids.push_back(p["id"].get<std::uint32_t>());
        } else {
          walk(*it);
        }
      }
    } else if (o.is_array()) {
      for (const auto& x : o) walk(x);
    }
  };
  walk(clap);
  for (const auto& p : j["parameters"]) vst3_ids.push_back(p["id"].get<std::uint32_t>());
  // The fixed count keeps two empty lists from passing as equal; the vector comparison after it
  // also demands the same order.
  EXPECT_EQ(vst3_ids.size(), 11u);
  EXPECT_EQ(vst3_ids, clap_ids);
  EXPECT_EQ(j["buses"][1]["name"], "Sidechain");
  EXPECT_EQ(j["buses"][1]["default_active"], false);
}

// One input is rendered three ways. With the key, a 0 dBFS signal is 30 dB over the threshold and
// the output drops by 28.5 dB (30 × 0.95, a 20:1 slope), from -12 to -40.5. With the key bus off
// nothing exceeds the threshold and -12 stays. With the external sidechain off the input, only 18
// dB over, controls itself and drops less.
TEST_F(PlughostVst3, RenderKeysTheCompressorFromTheSidechainFile) {
  const int frames = 24000;
  brovane::plughost::Audio in, key;
  in.rate = key.rate = 48000;
  in.channels.assign(2, std::vector<float>(frames));
  key.channels.assign(2, std::vector<float>(frames));
  // About 0.251. At 1 kHz a cycle is 48 samples and its crest falls on the 12th, so the sampled
  // peak is exactly this amplitude.
  const double amplitude = std::pow(10.0, -12.0 / 20.0);
  for (int i = 0; i < frames; ++i) {
    const float s = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0));
    in.channels[0][i] = in.channels[1][i] = s;
    // A 100 Hz square wave: its magnitude is 1 on each sample, so the detector sees a steady
    // level.
    key.channels[0][i] = key.channels[1][i] = (i % 480) < 240 ? 1.0f : -1.0f;
  }
  // write_wav returns an error text, empty on success.
  ASSERT_EQ(brovane::plughost::write_wav(path("in.wav"), in), "");
  ASSERT_EQ(brovane::plughost::write_wav(path("key.wav"), key), "");
  struct RenderCase {
    const char* extra;
    double expected_peak_dbfs;
  };
  const std::string settings =
      " --param Threshold=-30dB --param Ratio=1 --param Knee=0 --param Attack=0 --param Release=0";
  for (const RenderCase& c : {RenderCase{" --param 'External Sidechain=1'", -40.5},
                              RenderCase{" --param 'External Sidechain=1' --key-bus off", -12.0},
                              RenderCase{" --param 'External Sidechain=0'", -28.78}}) {
    const CommandResult r = plughost("vst3 render " + quoted(BROVANE_COMPRESSOR_VST3) + " --in " + quoted(path("in.wav")) +
                                     " --sidechain " + quoted(path("key.wav")) + " --out " + quoted(path("out.wav")) +
                                     settings + c.extra);
    ASSERT_EQ(r.status, 0) << c.extra;
    auto out = brovane::plughost::read_audio(path("out.wav"));
    ASSERT_TRUE(std::holds_alternative<brovane::plughost::Audio>(out));
    const auto& audio = std::get<brovane::plughost::Audio>(out);
    double peak = 0.0;
    // Only the second half is measured, from sample 12000 on, so that the start of the render does
    // not count.
    for (std::size_t i = frames / 2; i < audio.frames(); ++i)
      peak = std::max(peak, std::fabs(static_cast<double>(audio.channels[0][i])));
    EXPECT_NEAR(20.0 * std::log10(peak), c.expected_peak_dbfs, 0.05) << c.extra;
  }
}

// Saving and loading are separate plughost processes, so only the file can carry the value. A bare
// 0.25 reads back as -45.0 dB: without a unit the number is not taken as decibels.
TEST_F(PlughostVst3, StateSavedByOneInstanceLoadsIntoAnother) {
  const CommandResult saved = plughost("vst3 state save " + quoted(BROVANE_COMPRESSOR_VST3) + " " +
                                       quoted(path("a.state")) + " --param Threshold=0.25");
  ASSERT_EQ(saved.status, 0);
  const CommandResult loaded = plughost("vst3 state load " + quoted(BROVANE_COMPRESSOR_VST3) + " " + quoted(path("a.state")));
  ASSERT_EQ(loaded.status, 0);
  const auto j = nlohmann::json::parse(loaded.out);
  EXPECT_EQ(j["parameters"][0]["title"], "Threshold");
  EXPECT_EQ(j["parameters"][0]["text"], "-45.0 dB");
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // plughost opens it. The expected status is exactly 1, an orderly refusal and not a crash.
  std::ofstream(path("garbage.state")) << "not a state";
  EXPECT_EQ(plughost("vst3 state load " + quoted(BROVANE_COMPRESSOR_VST3) + " " + quoted(path("garbage.state"))).status, 1);
}

}  // namespace
