// Saved states through the built compressor.clap as a host uses them, and plughost's
// state save and load commands.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/state/state_support.hpp"
#include "tests/support/clap_file.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

namespace fs = std::filesystem;
using testing::ClapFile;
using testing::InputEvents;
using testing::PortBuffers;
using testing::TestHost;
using testing::TextSink;
using testing::TextStream;

// Written out as a number because a host addresses parameters by id; the test fails if the plug-in
// stops answering to it.
constexpr clap_id kThreshold = 1483401699;  // "threshold_db"

// Owns one plug-in created from the built file. host is declared first because its CLAP struct is
// passed to create, and it outlives the plug-in, which the destructor body destroys before the
// members go. plugin can be null, so a test checks it before use.
struct FilePlugin {
  TestHost host;
  const clap_plugin_t* plugin = nullptr;
  FilePlugin() : plugin(ClapFile::get(BROVANE_COMPRESSOR_CLAP).create(host.clap())) {}
  ~FilePlugin() {
    if (plugin) plugin->destroy(plugin);
  }
  template <class Ext>
  const Ext* ext(const char* id) const {
    // The cast is unchecked, so Ext has to be the struct that belongs to id.
    return static_cast<const Ext*>(plugin->get_extension(plugin, id));
  }
  double value(clap_id id) const {
    // A failed lookup is reported by EXPECT and yields 0.0, so the calling test runs on.
    double v = 0.0;
    EXPECT_TRUE(ext<clap_plugin_params_t>(CLAP_EXT_PARAMS)->get_value(plugin, id, &v));
    return v;
  }
};

TEST(StateFile, SaveAndLoadAsAHostDoes) {
  FilePlugin a;
  ASSERT_NE(a.plugin, nullptr) << ClapFile::get(BROVANE_COMPRESSOR_CLAP).error();
  // The host sets values through a flush while inactive, then saves the project.
  InputEvents events;
  events.param(0, kThreshold, -42.0);
  events.param(0, 9333635, 1.0);  // "sc_external"
  a.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS)->flush(a.plugin, events.clap(), nullptr);
  TextSink sink(1000);
  ASSERT_TRUE(a.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->save(a.plugin, sink.clap()));
  // Only the start is compared, which fixes the order of the first keys and leaves the engine
  // version and the values open.
  EXPECT_TRUE(sink.text().starts_with(R"({"format":"brovane-plugin","version":1,"plugin":"com.brovane.compressor",)"))
      << sink.text();

  // Reopened into a processing instance: the values arrive, the rebuilt processor runs.
  FilePlugin b;
  ASSERT_TRUE(b.plugin->activate(b.plugin, 48000.0, 1, 256));
  ASSERT_TRUE(b.plugin->start_processing(b.plugin));
  PortBuffers io(256);
  // Only the main input gets a signal, a constant 0.5; the sidechain port stays silent, which the
  // comparison after the load relies on.
  for (int c = 0; c < 2; ++c) io.in(0, c).assign(256, 0.5f);
  clap_process_t p = io.process(256);
  ASSERT_NE(b.plugin->process(b.plugin, &p), CLAP_PROCESS_ERROR);
  // Copied out now because later process calls overwrite the same buffer.
  const float before = io.out(0)[255];

  // Pieces of 7 bytes make the load join many short reads.
  TextStream stream(sink.text(), 7);
  ASSERT_TRUE(b.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(b.plugin, stream.clap()));
  EXPECT_EQ(b.value(kThreshold), -42.0);
  EXPECT_EQ(b.value(9333635), 1.0);
  EXPECT_EQ(b.host.rescans, 1);
  // 40 blocks of 256 are 10240 samples, about 213 ms at 48 kHz, so the level is compared well
  // after the switch to the new processor.
  for (int block = 0; block < 40; ++block) {
    ASSERT_NE(b.plugin->process(b.plugin, &p), CLAP_PROCESS_ERROR);
  }
  b.plugin->on_main_thread(b.plugin);
  // With the external key selected and a silent sidechain, the loud input passes
  // uncompressed now: the new processor is the one running.
  EXPECT_GT(io.out(0)[255], before);
  // CLAP requires processing to stop before deactivation, so the load below meets an inactive
  // instance.
  b.plugin->stop_processing(b.plugin);
  b.plugin->deactivate(b.plugin);

  // A stream that claims more than it was asked for is refused.
  TextStream lying(sink.text());
  // The text is the one that loaded above, so the false byte count is the only reason left for a
  // refusal.
  lying.over_reporting();
  EXPECT_FALSE(b.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(b.plugin, lying.clap()));
  EXPECT_EQ(b.value(kThreshold), -42.0);
}

// ---- plughost

class TempDir {
 public:
  // The process id and a random number keep test processes running side by side out of each
  // other's files.
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("brovane-state-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

struct ToolRun {
  // Stays -1 when the tool could not be started or did not exit normally, which matches no
  // expected code.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Quotes a word for the shell that popen starts, so spaces in paths survive. The text itself must
// not contain a single quote.
std::string q(const std::string& s) { return "'" + s + "'"; }

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// popen gives back only standard output, so standard error goes to a file in dir, which each run
// overwrites.
ToolRun run(const TempDir& dir, const std::string& args) {
  ToolRun r;
  const std::string err = dir.file("stderr.txt");
  FILE* p = ::popen((std::string(BROVANE_PLUGHOST) + " " + args + " 2>" + q(err)).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the command to end, so the error file is complete when it is read. It returns
  // a wait status, from which the exit code still has to be extracted.
  const int status = ::pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = slurp(err);
  return r;
}

// The temporary stream closes at the end of the statement, so the file is complete before a tool
// run reads it.
void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(PlughostState, SaveWithValuesThenLoad) {
  TempDir dir;
  const std::string clap = q(BROVANE_COMPRESSOR_CLAP);
  // Ratio with a capital must reach the ratio key, and the text on must be stored as 1.0.
  const ToolRun saved = run(dir, "state save " + clap + " " + q(dir.file("s.json")) +
                                     " --param threshold_db=-24.5 --param Ratio=8 --param key_listen=on");
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  // The whole file is compared: keys in alphabetical order, whole numbers with .0, and defaults
  // for the parameters not given.
  EXPECT_EQ(slurp(dir.file("s.json")),
            R"({"format":"brovane-plugin","version":1,"plugin":"com.brovane.compressor","engine":"1.0.0",)"
            R"("params":{"attack_ms":10.0,"key_hpf_hz":20.0,"key_listen":1.0,"knee_db":6.0,"makeup_db":0.0,)"
            R"("mix":1.0,"range_db":60.0,"ratio":8.0,"release_ms":120.0,"sc_external":0.0,"threshold_db":-24.5},)"
            R"("state":null})");

  const ToolRun loaded = run(dir, "state load " + clap + " " + q(dir.file("s.json")));
  ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
  // The last argument turns parse exceptions off, so bad output becomes a discarded value that the
  // next check can print.
  const auto j = nlohmann::json::parse(loaded.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << loaded.out;
  EXPECT_EQ(j["plugin"], "com.brovane.compressor");
  // Stops the test before the fixed indexes below could reach past the array.
  ASSERT_EQ(j["params"].size(), 11u);
  // The tool lists parameters in another order than the saved file: threshold_db is first here,
  // attack_ms is first there.
  EXPECT_EQ(j["params"][0]["value"], -24.5);
  EXPECT_EQ(j["params"][0]["text"], "-24.5 dB");
  EXPECT_EQ(j["params"][1]["text"], "8.0:1");
  EXPECT_EQ(j["params"][9]["text"], "On");
}

TEST(PlughostState, FailuresAreExitCodesWithTheReason) {
  TempDir dir;
  const std::string clap = q(BROVANE_COMPRESSOR_CLAP);
  write(dir.file("gate.json"), R"({"format":"brovane-plugin","version":1,"plugin":"com.brovane.gate","params":{}})");
  write(dir.file("v2.json"), R"({"format":"brovane-plugin","version":2,"plugin":"com.brovane.compressor","params":{}})");
  write(dir.file("junk.json"), "not a state");
  // In the table, exit code 1 goes with work that failed and 2 with a wrong command line. The
  // v2.json row with --param expects 2, so the option has to be rejected before the state is.
  struct Case {
    std::string args;
    int exit_code;
    std::string err;  // a part of the message
  };
  const Case cases[] = {
      {"state load " + clap + " " + q(dir.file("gate.json")), 1,
       "com.brovane.compressor refused the state in " + dir.file("gate.json") + " (it was saved by com.brovane.gate)"},
      {"state load " + clap + " " + q(dir.file("v2.json")), 1, "refused the state"},
      {"state load " + clap + " " + q(dir.file("junk.json")), 1, "(the file is not a JSON object)"},
      {"state load " + clap + " " + q(dir.file("missing.json")), 1, "cannot read"},
      {"state save " + clap + " " + q(dir.file("x.json")) + " --param nothing=1", 1, "has no parameter nothing"},
      {"state save " + clap + " " + q(dir.file("x.json")) + " --param ratio=loud", 1, "ratio cannot be loud"},
      {"state save " + clap + " " + q(dir.file("no/such/dir/x.json")), 1, "cannot write"},
      {"state save " + clap, 2, "FILE.clap and a state file are needed"},
      {"state load " + clap + " " + q(dir.file("v2.json")) + " --param ratio=2", 2, "unknown option --param"},
      {"state copy " + clap, 2, "save or load?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r = run(dir, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // The reason belongs on standard error only, so a script reading standard output gets nothing
    // from a failed run.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // Covers both rows that name x.json: a bad --param must fail before the state file is created.
  EXPECT_FALSE(fs::exists(dir.file("x.json")));
}

}  // namespace
}  // namespace brovane
