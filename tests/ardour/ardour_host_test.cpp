// Debian's Ardour drives the compressor's VST3 bundle headless: its scanner lists the
// class, and luasession on the dummy back end renders a tone through the plug-in, with
// automation, a keyed sidechain and a project saved and opened again in a new process.
// When the tree builds the pitch correction, one more render of that project puts its
// bundle on the master bus behind a sung tone and a held MIDI note.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tests/devices/tune/tune_fixture.hpp"
#include "tests/support/temp_settings.hpp"
#include "tools/plughost/audio_file.hpp"

namespace ardour_host_test {

namespace fs = std::filesystem;
using brovane::plughost::Audio;

const fs::path kArdour = "/usr/lib/ardour7";
constexpr int kRate = 48000;

std::string read_text(const fs::path& path) { return brovane::testing::read_file(path).value_or(""); }

// Runs a command line with its output kept in `log`; true when it exits with 0.
bool run(const std::string& command, const fs::path& log) {
  const std::string line = command + " >'" + log.string() + "' 2>&1";
  return std::system(line.c_str()) == 0;
}

// The renders the project is opened again for, one process each.
std::vector<std::string> render_cases() {
  std::vector<std::string> cases = {"automation", "sidechain_unconnected", "sidechain_off", "saved"};
#ifdef BROVANE_TUNE_VST3
  cases.push_back("tune");
#endif
  return cases;
}

// A bundle copied into `bundles`, its module older than now: the scanner caches by the
// bundle's absolute path and the module's time, and a fresh build can share the second
// of an earlier run's cache.
fs::path place_bundle(const fs::path& built, const fs::path& bundles) {
  const fs::path bundle = bundles / built.filename();
  fs::copy(built, bundle, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(bundle))
    if (entry.path().extension() == ".so")
      fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  return bundle;
}

// What the Ardour runs left behind, made once for every test of the file.
struct Runs {
  fs::path work;
  std::string scan;
  bool built = false;
  std::string build_log;
  std::map<std::string, bool> rendered;
  std::map<std::string, std::string> render_logs;
  fs::path out;
  std::string our_crashes;     // crash reports naming one of our bundles
  std::string ardour_crashes;  // crash reports naming only Ardour's code
};

Runs* g_runs = nullptr;

// Ardour 7.3's luasession now and then crashes in its own export or teardown, with or
// without any plug-in in the session. Every run carries the crash report
// (crash_report/crash_report.c), which names the module of each frame: a crash with a
// frame in one of our bundles is a fault of ours and fails the checks, whenever it
// happened; one in Ardour's own code before the script was done is tried again from
// scratch, and one in the teardown after has done its work (what it exported is checked
// by the tests). A script ends by printing `done` on a line of its own; it exports into
// `out`, and the build script makes the session in `fresh`.
enum class Crash { none, ardour, ours };

Crash crash_in(const std::string& log) {
  const auto at = log.find("brovane-crash: signal");
  if (at == std::string::npos) return Crash::none;
  return log.find("/bundles/", at) != std::string::npos ? Crash::ours : Crash::ardour;
}

// The report's lines of a crashed run's log.
std::string crash_lines(const std::string& log) {
  std::string lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("brovane-crash", 0) == 0) lines += "  " + line + "\n";
  return lines;
}

bool run_session_script(const fs::path& script, const std::string& done, const fs::path& log, const fs::path& out,
                        const fs::path& fresh) {
  setenv("BROVANE_ARDOUR_OUT", out.c_str(), 1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (!fresh.empty()) fs::remove_all(fresh);
    fs::remove_all(out);
    fs::create_directories(out);
    run("LD_PRELOAD='" + std::string(BROVANE_ARDOUR_CRASH_REPORT) + "' '" + (kArdour / "luasession").string() +
            "' '" + script.string() + "'",
        log);
    const std::string text = read_text(log);
    const bool finished = text.find("\n" + done + "\n") != std::string::npos;
    const Crash crash = crash_in(text);
    const std::string run_name = log.stem().string() + " (run " + std::to_string(attempt + 1) + ")";
    if (crash == Crash::ours) {
      g_runs->our_crashes += run_name + " crashed in our bundle:\n" + crash_lines(text);
      return false;
    }
    if (crash == Crash::ardour) {
      g_runs->ardour_crashes += run_name + (finished ? " crashed in Ardour after its script was done:\n"
                                                     : " crashed in Ardour and is tried again:\n") +
                                crash_lines(text);
    }
    if (finished) return true;
  }
  return false;
}

void set_up_runs() {
  auto* runs = new Runs;
  g_runs = runs;
  runs->work = brovane::testing::make_temp_dir("ardour");
  const fs::path scripts = fs::path(BROVANE_ARDOUR_SCRIPTS);
  const fs::path home = runs->work / "home";
  const fs::path config = home / ".config" / "ardour7";
  fs::create_directories(config / "scripts");
  fs::create_directories(config / "export");
  fs::copy_file(scripts / "tone.lua", config / "scripts" / "tone.lua");
  fs::copy_file(scripts / "key.lua", config / "scripts" / "key.lua");
  fs::copy_file(scripts / "sung.lua", config / "scripts" / "sung.lua");
  fs::copy_file(scripts / "float-wav.preset", config / "export" / "float-wav.preset");

  // Ardour's data without the MIDI name documents: their loader thread parses XML while
  // the session does, and the two corrupt libxml2's shared state.
  const fs::path data = runs->work / "data";
  fs::create_directories(data);
  for (const auto& entry : fs::directory_iterator("/usr/share/ardour7"))
    if (entry.path().filename() != "patchfiles") fs::create_symlink(entry.path(), data / entry.path().filename());

  // The bundles in a folder of their own.
  const fs::path bundles = runs->work / "bundles";
  fs::create_directories(bundles);
  const fs::path bundle = place_bundle(BROVANE_COMPRESSOR_VST3, bundles);

  runs->out = runs->work / "out";
  const std::string lib = kArdour.string();
  const char* old_path = std::getenv("LD_LIBRARY_PATH");
  setenv("LD_LIBRARY_PATH", (lib + (old_path ? ":" + std::string(old_path) : "")).c_str(), 1);
  setenv("ARDOUR_DLL_PATH", lib.c_str(), 1);
  setenv("ARDOUR_CONFIG_PATH", "/etc/ardour7", 1);
  setenv("ARDOUR_DATA_PATH", data.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  setenv("VST3_PATH", bundles.c_str(), 1);
  setenv("BROVANE_ARDOUR_SESSION", (runs->work / "session").c_str(), 1);
  setenv("BROVANE_ARDOUR_SCRIPTS", scripts.c_str(), 1);

  const fs::path scan_log = runs->work / "scan.log";
  run("'" + (kArdour / "ardour-vst3-scanner").string() + "' -f -v '" + bundle.string() + "'", scan_log);
  runs->scan = read_text(scan_log);
#ifdef BROVANE_TUNE_VST3
  const fs::path tune = place_bundle(BROVANE_TUNE_VST3, bundles);
  run("'" + (kArdour / "ardour-vst3-scanner").string() + "' -f -v '" + tune.string() + "'", scan_log);
  runs->scan += read_text(scan_log);
#endif

  const fs::path build_log = runs->work / "build.log";
  runs->built = run_session_script(scripts / "build.lua", "built", build_log, runs->out / "build",
                                   runs->work / "session");
  runs->build_log = read_text(build_log);
  if (!runs->built) return;
  for (const std::string& name : render_cases()) {
    setenv("BROVANE_ARDOUR_CASE", name.c_str(), 1);
    const fs::path log = runs->work / (name + ".log");
    runs->rendered[name] = run_session_script(scripts / "render.lua", "rendered", log, runs->out / name, {});
    runs->render_logs[name] = read_text(log);
  }
}

// The export of `name`: Ardour adds its own suffixes to the file name.
std::variant<Audio, std::string> exported(const std::string& name) {
  for (const auto& entry : fs::recursive_directory_iterator(g_runs->out)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind(name, 0) == 0 && entry.path().extension() == ".wav" &&
        (file.size() == name.size() + 4 || file[name.size()] == '.' || file[name.size()] == '_'))
      return brovane::plughost::read_audio(entry.path().string());
  }
  return "no export named " + name;
}

double rms_db(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-300);
}

double peak_db(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double peak = 0.0;
  for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
  return 20.0 * std::log10(peak + 1e-300);
}

// "value NAME V" lines the render script prints.
std::map<std::string, double> printed_values(const std::string& log) {
  std::map<std::string, double> values;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("value ", 0) != 0) continue;
    const auto space = line.rfind(' ');
    values[line.substr(6, space - 6)] = std::strtod(line.c_str() + space + 1, nullptr);
  }
  return values;
}

class ArdourHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!g_runs) set_up_runs();
  }
  static void TearDownTestSuite() {
    if (g_runs && !std::getenv("BROVANE_KEEP_ARDOUR")) fs::remove_all(g_runs->work);
    delete g_runs;
    g_runs = nullptr;
  }

  static Audio load(const std::string& name) {
    if (!g_runs->built) {
      ADD_FAILURE() << "the session was not built\n" << g_runs->build_log;
      return {};
    }
    if (name != "plain" && !g_runs->rendered[name]) {
      ADD_FAILURE() << "no render " << name << "\n" << g_runs->render_logs[name];
      return {};
    }
    auto audio = exported(name);
    if (auto* message = std::get_if<std::string>(&audio)) {
      ADD_FAILURE() << *message;
      return {};
    }
    return std::get<Audio>(std::move(audio));
  }
};

TEST_F(ArdourHost, NoRunCrashedInOurBundle) {
  EXPECT_EQ(g_runs->our_crashes, "");
  if (!g_runs->ardour_crashes.empty()) std::cout << g_runs->ardour_crashes;
}

TEST_F(ArdourHost, ScannerListsTheCompressorClassWithItsId) {
  EXPECT_NE(g_runs->scan.find("uid=\"E39869A466BB585880290D58BAF79524\" name=\"Compressor\""), std::string::npos)
      << g_runs->scan;
}

TEST_F(ArdourHost, RendersTheToneAtTheClapRenderLevel) {
  // The same tone through the CLAP file in plughost.
  Audio tone;
  tone.rate = kRate;
  tone.channels.assign(2, std::vector<float>(kRate));
  const double amplitude = std::pow(10.0, -12.0 / 20.0);
  for (int n = 0; n < kRate; ++n)
    tone.channels[0][n] = tone.channels[1][n] =
        static_cast<float>(amplitude * std::sin(2.0 * M_PI * 1000.0 * n / kRate));
  const fs::path in = g_runs->work / "tone.wav", ref = g_runs->work / "clap.wav";
  ASSERT_EQ(brovane::plughost::write_wav(in.string(), tone), "");
  ASSERT_TRUE(run(std::string("'") + BROVANE_PLUGHOST + "' render '" + BROVANE_COMPRESSOR_CLAP + "' --in '" +
                      in.string() + "' --out '" + ref.string() + "'",
                  g_runs->work / "render.log"))
      << read_text(g_runs->work / "render.log");
  auto clap = brovane::plughost::read_audio(ref.string());
  ASSERT_TRUE(std::holds_alternative<Audio>(clap));
  const Audio& expected = std::get<Audio>(clap);
  const Audio ardour = load("plain");
  ASSERT_EQ(ardour.channels.size(), 2u);
  ASSERT_GE(ardour.frames(), static_cast<std::size_t>(kRate));
  // The attack has settled after 0.1 s.
  for (int c = 0; c < 2; ++c)
    EXPECT_NEAR(rms_db(ardour.channels[c], kRate / 10, kRate), rms_db(expected.channels[c], kRate / 10, kRate), 0.05)
        << "channel " << c;
}

TEST_F(ArdourHost, FollowsMakeupAutomationAtItsTime) {
  const Audio a = load("automation");
  ASSERT_GE(a.frames(), static_cast<std::size_t>(kRate));
  // A tone at -40 dBFS, below the threshold: 0 dB of makeup, then +6 dB from 0.5 s.
  const auto& left = a.channels[0];
  const double before = rms_db(left, kRate / 10, kRate / 2 - kRate / 100);
  const double after = rms_db(left, kRate / 2 + kRate / 100, kRate);
  EXPECT_NEAR(before, -43.01, 0.1);
  EXPECT_NEAR(after - before, 6.0, 0.05);
  // The step lands within a host block of 0.5 s.
  std::size_t step = 0;
  const float threshold = static_cast<float>(std::pow(10.0, -37.0 / 20.0));
  for (std::size_t i = 0; i < left.size(); ++i)
    if (std::fabs(left[i]) > threshold) {
      step = i;
      break;
    }
  EXPECT_NEAR(static_cast<double>(step), kRate / 2.0, 1024.0);
}

// Every render but the plain one comes from the saved project, opened again in a new
// process: threshold -30 dB, ratio 20, knee 0, attack 0.1 ms, release 10 ms and the
// external sidechain on, a 1 kHz tone at -12 dBFS and a 100 Hz square at 0 dBFS as the key.
TEST_F(ArdourHost, KeysTheSidechainFromAnotherBus) {
  struct Case {
    const char* name;
    double peak_dbfs;
  };
  const Case cases[] = {
      {"saved", -40.5},                  // the square keys it
      {"sidechain_unconnected", -12.0},  // the key's send disconnected: an unconnected port is silence
      {"sidechain_off", -28.78},         // the tone keys itself
  };
  for (const Case& c : cases) {
    const Audio a = load(c.name);
    ASSERT_GE(a.frames(), static_cast<std::size_t>(kRate)) << c.name;
    EXPECT_NEAR(peak_db(a.channels[0], kRate / 2, kRate), c.peak_dbfs, 0.05) << c.name;
  }
}

TEST_F(ArdourHost, ReopenedProjectKeepsTheValues) {
  ASSERT_TRUE(g_runs->rendered["saved"]) << g_runs->render_logs["saved"];
  const auto values = printed_values(g_runs->render_logs["saved"]);
  const std::pair<const char*, double> expected[] = {{"Threshold", -30}, {"Ratio", 20}, {"Knee", 0},
                                                     {"Attack", 0.1},    {"Release", 10}, {"Makeup", 0},
                                                     {"External Sidechain", 1}};
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(values.count(name)) << name << "\n" << g_runs->render_logs["saved"];
    EXPECT_NEAR(values.at(name), value, 1e-4) << name;
  }
}

#ifdef BROVANE_TUNE_VST3
// A 447.69 Hz tone (A4 30 cents sharp) with MIDI targets on: B4 while Ardour holds note
// 71 on the bundle's event bus (the first half second), A4 of C major once it is released.
TEST_F(ArdourHost, HeldNotesSteerThePitchCorrection) {
  EXPECT_NE(g_runs->scan.find("uid=\"A6992A49001D1E5A813BFBE2FF1F8858\" name=\"Vocal Tune\""), std::string::npos)
      << g_runs->scan;
  const Audio a = load("tune");
  ASSERT_GE(a.frames(), static_cast<std::size_t>(kRate));
  EXPECT_NE(g_runs->render_logs["tune"].find("\nnotes in 1\n"), std::string::npos) << g_runs->render_logs["tune"];
  using brovane::tune_test::cents;
  using brovane::tune_test::measure_f0;
  const auto& left = a.channels[0];
  EXPECT_NEAR(cents(measure_f0(left, kRate / 4, kRate / 2, 493.883, kRate), 493.883), 0.0, 2.0) << "B4 held";
  EXPECT_NEAR(cents(measure_f0(left, kRate * 3 / 4, kRate, 440.0, kRate), 440.0), 0.0, 2.0) << "released";
}
#endif

}  // namespace ardour_host_test
