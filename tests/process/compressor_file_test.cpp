// The compressor heard through its plug-in file equals the compressor alone: loaded the
// way a host loads it and driven block by block, and rendered through plughost from WAV
// files. Also what plughost reports and how it fails.
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/compressor/compressor_processor.hpp"
#include "tests/support/clap_file.hpp"
#include "tests/support/plugin_harness.hpp"

#ifndef BROVANE_COMPRESSOR_CLAP
#error "BROVANE_COMPRESSOR_CLAP names the built compressor.clap"
#endif
#ifndef BROVANE_PLUGHOST
#error "BROVANE_PLUGHOST names the built plughost"
#endif

namespace brovane {
namespace {

namespace fs = std::filesystem;
using testing::ClapFile;
using testing::InputEvents;
using testing::TestHost;

using Stereo = std::array<std::vector<float>, 2>;

// Beats of decaying tone and noise over a low hum: something with transients to compress.
Stereo drum_signal(std::size_t frames, std::uint32_t seed, double beat_seconds) {
  // Both channels start at zero and are filled sample by sample. The same frames, seed and beat
  // length give the same signal on every call, which the exact comparisons below rely on.
  Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < frames; ++i) {
    // The unsigned multiply and add wrap modulo 2^32, which is well defined and makes the sequence
    // repeatable from the seed.
    x = x * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just under 2, so the
    // noise lies in [-1, 1): a shifted value of 8388608 becomes 0, and 0 becomes -1.
    const float noise = static_cast<float>(x >> 8) / 8388608.0f - 1.0f;
    const double t = static_cast<double>(i) / 48000.0;
    // Time since the last beat restarts the envelope and the tone together. With beats of 0.25 s,
    // a new hit comes every 12000 frames and has decayed to exp(-3), about 0.05, when the next one
    // starts.
    const double in_beat = std::fmod(t, beat_seconds);
    const double env = std::exp(-in_beat * 12.0);
    // The weights 0.7, 0.2 and 0.1 add up to 1, so the sum stays within full scale. The hum runs
    // on t rather than in_beat, so it carries on between hits.
    const float v = static_cast<float>(0.7 * env * std::sin(2 * M_PI * 70.0 * in_beat) + 0.2 * env * noise +
                                       0.1 * std::sin(2 * M_PI * 110.0 * t));
    s[0][i] = v;
    s[1][i] = 0.8f * v + 0.05f * noise;
  }
  return s;
}

// Starts from the default of every parameter in the spec, then lays the changes over it, so the
// result is a complete map. An id that the spec lacks is added as a new entry and raises no error
// here.
ParamMap compressor_map(const std::vector<std::pair<std::string, double>>& changes) {
  ParamMap map;
  for (const ParamSpec& p : find_builtin_spec("compressor")->params) map[std::string(p.id)] = p.default_value;
  for (const auto& [id, v] : changes) map[id] = v;
  return map;
}

// The compressor alone, over the same sub-blocks a host block of `block` frames gives.
Stereo compress_alone(const Stereo& in, const Stereo* key, const ParamMap& params, std::uint32_t block) {
  CompressorProcessor c;
  c.prepare(48000.0f, 1024);
  // The defaults go in before the changed map, as in the plug-in run, where an instance is created
  // first and the changes reach it as events in the first block.
  c.set_params(compressor_map({}));
  c.set_params(params);
  Stereo out = in;
  const std::size_t frames = in[0].size();
  for (std::size_t at = 0; at < frames; at += block) {
    const std::size_t host_end = std::min(frames, at + block);
    // A host block longer than the 1024 frames given to prepare is cut up. With 48000 frames and
    // blocks of 4096, the last host block holds 2944 frames and runs as 1024, 1024 and 896; a
    // block of 333 runs whole.
    for (std::size_t sub = at; sub < host_end; sub += 1024) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(1024, host_end - sub));
      ProcessContext ctx;
      if (key) {
        ctx.sidechain_left = std::span<const float>((*key)[0].data() + sub, n);
        ctx.sidechain_right = std::span<const float>((*key)[1].data() + sub, n);
      }
      // Works in place on the copy of the input. The key is read at the same offset, so it must be
      // at least as long as the input.
      c.process(out[0].data() + sub, out[1].data() + sub, n, ctx);
    }
  }
  // The comparison with the plug-in is exact, so subnormal samples have to be flushed on this side
  // too, or each would count as a difference.
  for (auto& ch : out) {
    for (float& v : ch) {
      if (std::fabs(v) < FLT_MIN) v = 0.0f;  // what the host bridge writes for tiny values
    }
  }
  return out;
}

// The compressor through its plug-in file: parameter events in the first block.
Stereo compress_through_file(const Stereo& in, const Stereo* key,
                             const std::vector<std::pair<std::string, double>>& changes,
                             bool external_key, std::uint32_t block) {
  TestHost host;
  const clap_plugin_t* plugin = ClapFile::get(BROVANE_COMPRESSOR_CLAP).create(host.clap());
  EXPECT_NE(plugin, nullptr) << ClapFile::get(BROVANE_COMPRESSOR_CLAP).error();
  // A function that returns a value can't use ASSERT_NE, so it leaves with empty channels, and the
  // caller's size check then ends the test.
  if (!plugin) return {};
  const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  // Maps displayed names to ids, because the sidechain switch is looked up by name below; at()
  // throws if no parameter has that name.
  std::map<std::string, clap_id> ids;
  for (std::uint32_t i = 0; i < params->count(plugin); ++i) {
    clap_param_info_t info{};
    params->get_info(plugin, i, &info);
    ids[info.name] = info.id;
  }
  // The largest block is promised here, and the smallest is 1 because the last block may be short:
  // 48000 frames in blocks of 333 leave 48 at the end.
  EXPECT_TRUE(plugin->activate(plugin, 48000.0, 1, block));
  EXPECT_TRUE(plugin->start_processing(plugin));

  // All changes sit at time 0, so they are due before the first sample is processed. Later blocks
  // get the empty list.
  InputEvents first;
  for (const auto& [id, v] : changes) first.param(0, param_clap_id(id), v);
  if (external_key) first.param(0, ids.at("External Sidechain"), 1.0);
  InputEvents none;

  const std::size_t frames = in[0].size();
  Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
  // The sidechain port is connected in every run. Without a key it carries silence, so the port
  // layout stays the same for all settings.
  Stereo silent{std::vector<float>(frames), std::vector<float>(frames)};
  const Stereo& side = key ? *key : silent;
  for (std::size_t at = 0; at < frames; at += block) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - at));
    // CLAP's buffer struct takes non-const channel pointers for inputs as well as outputs, hence
    // the casts.
    float* ins[2][2] = {{const_cast<float*>(in[0].data() + at), const_cast<float*>(in[1].data() + at)},
                        {const_cast<float*>(side[0].data() + at), const_cast<float*>(side[1].data() + at)}};
    float* outs[2] = {out[0].data() + at, out[1].data() + at};
    clap_audio_buffer_t inputs[2] = {{ins[0], nullptr, 2, 0, 0}, {ins[1], nullptr, 2, 0, 0}};
    clap_audio_buffer_t output{outs, nullptr, 2, 0, 0};
    clap_process_t p{};
    // In CLAP, -1 means that no steady sample time is available.
    p.steady_time = -1;
    p.frames_count = n;
    p.audio_inputs = inputs;
    p.audio_inputs_count = 2;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.in_events = at == 0 ? first.clap() : none.clap();
    EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_CONTINUE);
    // Reading and clearing the counter in one step answers several requests with a single call. It
    // is made between process calls, on this same thread.
    if (host.callback_requests.exchange(0) > 0) plugin->on_main_thread(plugin);
  }
  // CLAP requires this order: stop processing, deactivate, destroy. The host object is a local and
  // outlives the plug-in.
  plugin->stop_processing(plugin);
  plugin->deactivate(plugin);
  plugin->destroy(plugin);
  return out;
}

// One run of the comparison. The sidechain flag both supplies the key to the two paths and turns
// on the plug-in's external sidechain switch; block is the host block size in frames.
struct Setting {
  const char* what;
  std::vector<std::pair<std::string, double>> changes;
  bool sidechain;
  std::uint32_t block;
};

// The block sizes matter as much as the parameters: 333 does not divide the signal length, and
// 4096 exceeds the 1024-frame limit, so it makes compress_alone split its blocks.
const Setting kSettings[] = {
    {"defaults", {}, false, 512},
    {"hard and fast",
     {{"threshold_db", -32.0}, {"ratio", 8.0}, {"attack_ms", 1.0}, {"release_ms", 60.0}, {"knee_db", 0.0}},
     false, 333},
    {"parallel with make-up and key filter",
     {{"threshold_db", -24.0}, {"mix", 0.5}, {"makeup_db", 6.0}, {"key_hpf_hz", 180.0}},
     false, 4096},
    {"ducked by the sidechain",
     {{"threshold_db", -40.0}, {"ratio", 20.0}, {"range_db", 12.0}, {"attack_ms", 0.5}}, true, 256},
};

TEST(CompressorFile, OutputEqualsTheCompressorAlone) {
  const Stereo in = drum_signal(48000, 1, 0.25);
  const Stereo key = drum_signal(48000, 2, 0.5);
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.what);
    const Stereo expected = compress_alone(in, s.sidechain ? &key : nullptr, compressor_map(s.changes), s.block);
    const Stereo got = compress_through_file(in, s.sidechain ? &key : nullptr, s.changes, s.sidechain, s.block);
    // Guards the indexing below, since the plug-in path returns empty channels when it can't
    // create an instance.
    ASSERT_EQ(got[0].size(), in[0].size());
    // Differences are counted and reported once; an expectation per sample could print 96000
    // failures.
    std::size_t differing = 0;
    double worst = 0.0;
    for (int c = 0; c < 2; ++c) {
      for (std::size_t i = 0; i < in[0].size(); ++i) {
        if (got[c][i] != expected[c][i]) ++differing;
        worst = std::max(worst, static_cast<double>(std::fabs(got[c][i] - expected[c][i])));
      }
    }
    EXPECT_EQ(differing, 0u) << "largest difference " << worst;
    // And it did compress: the output differs from the input.
    double change = 0.0;
    for (std::size_t i = 0; i < in[0].size(); ++i) change = std::max(change, double(std::fabs(got[0][i] - in[0][i])));
    EXPECT_GT(change, 0.01);
  }
}

// ---- plughost ----

class TempDir {
 public:
  TempDir() {
    // The process id keeps parallel test processes apart, and the counter separates directories
    // within one process.
    static int n = 0;
    path_ = fs::temp_directory_path() / ("brovane-render-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Float samples keep every bit, so a file can be compared exactly after a round trip. Stereo holds
// two channels, so channels must be 1 or 2. A failed ASSERT returns from this helper only; the
// calling test carries on.
void write_wav(const std::string& path, const Stereo& s, int channels = 2) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  std::vector<float> inter(s[0].size() * channels);
  for (std::size_t i = 0; i < s[0].size(); ++i) {
    for (int c = 0; c < channels; ++c) inter[i * channels + c] = s[c][i];
  }
  sf_writef_float(f, inter.data(), static_cast<sf_count_t>(s[0].size()));
  sf_close(f);
}

Stereo read_wav(const std::string& path) {
  // libsndfile expects the format field to be zero when it opens a file for reading.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> inter(static_cast<std::size_t>(info.frames) * info.channels);
  sf_readf_float(f, inter.data(), info.frames);
  sf_close(f);
  Stereo s{std::vector<float>(info.frames), std::vector<float>(info.frames)};
  for (sf_count_t i = 0; i < info.frames; ++i) {
    // A mono file fills both sides, because the channel index is capped at 0; from a file with
    // more than two channels the first two are taken.
    for (int c = 0; c < 2; ++c) s[c][i] = inter[i * info.channels + std::min(c, info.channels - 1)];
  }
  return s;
}

struct ToolRun {
  int exit_code = -1;
  std::string out;
};

ToolRun run(const std::string& args) {
  ToolRun r;
  // The command goes through the shell, so paths need q() around them. Error output is dropped,
  // leaving only standard output in the result.
  FILE* p = ::popen((std::string(BROVANE_PLUGHOST) + " " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The output has been read to its end before this wait, so the tool can't stall on a full pipe.
  // A tool ended by a signal gives -1, which no normal exit produces.
  const int status = ::pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Single quotes keep spaces and shell characters literal; the string itself must not contain one.
std::string q(const std::string& s) { return "'" + s + "'"; }

TEST(Plughost, RenderEqualsTheCompressorAloneAndReportsLevels) {
  TempDir dir;
  const Stereo in = drum_signal(24000, 3, 0.25);
  const Stereo key = drum_signal(24000, 4, 0.5);
  write_wav(dir.file("in.wav"), in);
  write_wav(dir.file("key.wav"), key);
  // The parameters are given in different forms on purpose: by id, by displayed name, with a
  // switch word and with a unit in the text.
  const ToolRun r = run("render " + q(BROVANE_COMPRESSOR_CLAP) + " --in " + q(dir.file("in.wav")) +
                    " --sidechain " + q(dir.file("key.wav")) + " --out " + q(dir.file("out.wav")) +
                    " --param threshold_db=-36 --param Ratio=10 --param sc_external=on --param 'range_db=9 dB'" +
                    " --block 300");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const Stereo got = read_wav(dir.file("out.wav"));
  // The sidechain switch has no entry in this map; passing the key is its counterpart here. The
  // block size must match the tool's 300.
  const Stereo expected = compress_alone(
      in, &key, compressor_map({{"threshold_db", -36.0}, {"ratio", 10.0}, {"range_db", 9.0}}), 300);
  ASSERT_EQ(got[0].size(), in[0].size());
  EXPECT_EQ(got[0], expected[0]);
  EXPECT_EQ(got[1], expected[1]);

  // With exceptions turned off, malformed JSON yields a discarded value, which the next check
  // reports along with the text.
  const auto j = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << r.out;
  EXPECT_EQ(j["rate"], 48000);
  EXPECT_EQ(j["frames"], 24000);
  EXPECT_EQ(j["latency"], 0);
  // The report keeps the order of the command line, so index 1 is the ratio and index 3 the range.
  ASSERT_EQ(j["params"].size(), 4u);
  EXPECT_EQ(j["params"][1]["text"], "10.0:1");
  EXPECT_EQ(j["params"][2]["name"], "External Sidechain");
  EXPECT_EQ(j["params"][3]["value"], 9.0);
  EXPECT_TRUE(j["sidechain"].is_object());
  // The range caps the ducking depth.
  EXPECT_LE(j["gain_reduction_db"]["max"].get<double>(), 9.5);
  // The lower bound shows that real ducking took place, so the equality above is not between two
  // untouched signals.
  EXPECT_GT(j["gain_reduction_db"]["max"].get<double>(), 3.0);
  EXPECT_LT(j["output"]["rms_dbfs"].get<double>(), j["input"]["rms_dbfs"].get<double>());
}

TEST(Plughost, GenWritesALoopAndItsKey) {
  TempDir dir;
  const ToolRun r = run("gen --out " + q(dir.file("loop.wav")) + " --sidechain-out " + q(dir.file("key.wav")) +
                    " --seconds 1");
  ASSERT_EQ(r.exit_code, 0);
  const Stereo loop = read_wav(dir.file("loop.wav"));
  const Stereo key = read_wav(dir.file("key.wav"));
  ASSERT_EQ(loop[0].size(), 48000u);
  ASSERT_EQ(key[0].size(), 48000u);
  float peak = 0.0f;
  for (float v : loop[0]) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.3f);
  EXPECT_LT(peak, 1.0f);
  // The same arguments give the same file.
  ASSERT_EQ(run("gen --out " + q(dir.file("again.wav")) + " --seconds 1").exit_code, 0);
  // This second run asks for no key file, so the check also shows that the loop does not depend on
  // that option.
  EXPECT_EQ(read_wav(dir.file("again.wav"))[0], loop[0]);
}

TEST(Plughost, RenderFailuresAreExitCodes) {
  TempDir dir;
  write_wav(dir.file("in.wav"), drum_signal(480, 5, 0.25));
  const std::string clap = q(BROVANE_COMPRESSOR_CLAP);
  const std::string in = " --in " + q(dir.file("in.wav"));
  const std::string out = " --out " + q(dir.file("out.wav"));
  // Exit code 2 marks a command line that is incomplete or malformed; 1 marks a well-formed one
  // that fails on its contents, such as an unknown parameter or a file that can't be opened.
  struct Case {
    std::string args;
    int exit_code;
  };
  const Case cases[] = {
      {"render " + clap + out, 2},                                  // no input
      {"render " + clap + in + out + " --block 0", 2},
      {"render " + clap + in + out + " --param ratio", 2},
      {"render " + clap + in + out + " --bogus 1", 2},
      {"render " + clap + in + out + " --param loudness=3", 1},       // no such parameter
      {"render " + clap + in + out + " --param ratio=steep", 1},      // not a value
      {"render " + clap + in + out + " --rate 44100", 1},             // would need resampling
      {"render " + clap + " --in " + q(dir.file("none.wav")) + out, 1},
      {"render /nonexistent.clap" + in + out, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // All cases that name an output use the same path, so this single check after the loop covers
  // them all.
  EXPECT_FALSE(fs::exists(dir.file("out.wav")));
}

TEST(Plughost, InfoDescribesTheInstance) {
  const ToolRun r = run("info " + q(BROVANE_COMPRESSOR_CLAP));
  ASSERT_EQ(r.exit_code, 0);
  const auto j = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  const auto& inst = j["plugins"][0]["instance"];
  // JSON arrays compare in order, so a reordered extension list fails as well as a missing entry.
  EXPECT_EQ(inst["extensions"], nlohmann::json::array({"clap.audio-ports", "clap.params", "clap.state",
                                                      "clap.latency", "clap.tail", "clap.render",
                                                      "clap.gui", "clap.timer-support",
                                                      "clap.posix-fd-support"}));
  EXPECT_EQ(inst["audio_ports"]["inputs"][0]["name"], "Input");
  // The main input may share its buffer with the output whose id is 0; the sidechain has no such
  // pair and reports null.
  EXPECT_EQ(inst["audio_ports"]["inputs"][0]["in_place_pair"], 0);
  EXPECT_EQ(inst["audio_ports"]["inputs"][1]["name"], "Sidechain");
  EXPECT_TRUE(inst["audio_ports"]["inputs"][1]["in_place_pair"].is_null());
  EXPECT_EQ(inst["audio_ports"]["outputs"][0]["name"], "Output");
  EXPECT_TRUE(inst["note_ports"].is_null());
  ASSERT_EQ(inst["params"].size(), 11u);
  EXPECT_EQ(inst["params"][0]["default_text"], "-18.0 dB");
  EXPECT_EQ(inst["params"][10]["id"], 9333635);
  // This is INT32_MAX, from which value upwards CLAP treats a tail as infinite.
  EXPECT_EQ(inst["tail"], 2147483647u);
  EXPECT_EQ(inst["activates"], true);
  EXPECT_EQ(inst["latency"], 0);
}

}  // namespace
}  // namespace brovane
