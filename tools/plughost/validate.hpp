#pragma once
// plughost validate: the checks a plug-in file must survive. Each check is one
// host-side probe, seeded and repeatable, run in a child process of its own so that a
// crash, a fault on a guard page or a hang is reported as that check's failure.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/plughost/plugin_file.hpp"
#include "tools/plughost/validate_audio.hpp"
#include "tools/plughost/validate_host.hpp"

namespace brovane::plughost::validate {

enum class Verdict { Pass, Fail, Skip };

struct Outcome {
  Verdict verdict = Verdict::Pass;
  std::string reason;
  static Outcome pass(std::string reason = {}) { return {Verdict::Pass, std::move(reason)}; }
  static Outcome fail(std::string reason) { return {Verdict::Fail, std::move(reason)}; }
  static Outcome skip(std::string reason) { return {Verdict::Skip, std::move(reason)}; }
};

// What a check needs before it can run.
enum class Needs {
  File,        // the file itself (it loads what it needs)
  Instance,    // a created and initialised instance
  Activation,  // an instance that activates
};

// The reason every check that needs activation gives for a plug-in of plughost's own
// vendor that refuses every activation: a device whose processor is not built yet.
inline constexpr std::string_view kNoProcessorReason = "the device cannot be activated (no processor yet)";

struct CheckEnv {
  std::string path;
  std::uint64_t seed = 1;
  std::string check_name;
  // A generator for this check, from the run's seed and the check's name.
  Rng rng() const { return Rng(derive_seed(seed, check_name)); }
};

struct Check {
  std::string_view name;
  Needs needs;
  Outcome (*run)(const CheckEnv&);
};

std::span<const Check> library_checks();
std::span<const Check> process_checks();
std::span<const Check> realtime_checks();
std::span<const Check> param_checks();
std::span<const Check> state_checks();
std::span<const Check> thread_checks();

// ---- what the checks share ----

// The file opened as a host opens it, the audio thread, and instances made from it.
class Session {
 public:
  static std::variant<std::unique_ptr<Session>, std::string> open(const std::string& path);
  // A new instance of plug-in 0 (with a host of its own), or a message.
  std::variant<std::unique_ptr<CheckedPlugin>, std::string> instance();
  const PluginFile& file() const { return file_; }
  AudioThread& audio() { return audio_; }

 private:
  explicit Session(PluginFile file) : file_(std::move(file)) {}
  PluginFile file_;
  AudioThread audio_;
};

// The usual sample rate and block size of the checks.
inline constexpr double kRate = 48000.0;
inline constexpr std::uint32_t kBlock = 512;

// Runs `body` with a session and an instance, or fails with the reason either could not
// be made. A problem the instance recorded (locale, threads) fails the check too.
template <class Body>
Outcome with_instance(const CheckEnv& env, Body body) {
  auto opened = Session::open(env.path);
  if (auto* err = std::get_if<std::string>(&opened)) return Outcome::fail(*err);
  Session& session = *std::get<std::unique_ptr<Session>>(opened);
  auto made = session.instance();
  if (auto* err = std::get_if<std::string>(&made)) return Outcome::fail(*err);
  CheckedPlugin& plugin = *std::get<std::unique_ptr<CheckedPlugin>>(made);
  Outcome out = body(session, plugin);
  if (out.verdict != Verdict::Fail) {
    if (const auto p = plugin.problem()) return Outcome::fail(*p);
  }
  return out;
}

// A problem of a second instance, folded into an outcome.
Outcome with_problem_of(CheckedPlugin& plugin, Outcome out);

// Blocks to process: `blocks` calls (between one start_processing and stop_processing)
// of `frames_of(b)` frames each (at most `capacity`; `capacity` when unset), with the
// events and transport `prepare` sets for block b (none when unset). After each call the
// buffers and output events are checked; the first fault is the result.
struct BlockPlan {
  std::uint32_t capacity = kBlock;
  std::uint32_t blocks = 8;
  Signal signal = Signal::Noise;
  bool in_place = false;
  std::function<std::uint32_t(std::uint32_t b)> frames_of;
  std::function<void(std::uint32_t b, std::uint32_t frames, InputEvents& events,
                     const clap_event_transport_t*& transport)>
      prepare;
};
std::optional<std::string> run_plan(CheckedPlugin& plugin, Rng& rng, const BlockPlan& plan,
                                    std::vector<float>* output = nullptr);

// `blocks` blocks of `frames` of a signal, `first` the events of the first block.
std::optional<std::string> run_blocks(CheckedPlugin& plugin, Rng& rng, Signal signal, std::uint32_t frames,
                                      std::uint32_t blocks, const InputEvents* first = nullptr,
                                      std::vector<float>* output = nullptr);

// Activates at `rate` for 1 to `max_frames` frames, or says why not.
std::optional<std::string> activate_or_reason(CheckedPlugin& plugin, double rate, std::uint32_t max_frames);

// A random value of a parameter inside its range, whole for stepped parameters.
double random_value(const clap_param_info_t& info, Rng& rng);

// Events setting every parameter to a random value at frame 0.
void random_values(const std::vector<clap_param_info_t>& infos, Rng& rng, InputEvents& events);

// The present value of every parameter, in list order (NaN for a value not read).
std::vector<double> values_of(CheckedPlugin& plugin, const std::vector<clap_param_info_t>& infos);

// A text that names the first difference of two value lists, or none.
std::optional<std::string> first_value_difference(const std::vector<clap_param_info_t>& infos,
                                                  const std::vector<double>& expected,
                                                  const std::vector<double>& got);

std::string number_text(double v);

// Whether the plug-in's descriptor names plughost's own vendor and site (a file of the
// same vendor may publish a device before its processor is built).
bool from_host_vendor(const CheckedPlugin& plugin);

}  // namespace brovane::plughost::validate
