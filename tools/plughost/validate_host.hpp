#pragma once
// The host that plughost validate runs plug-ins in: a host record that offers
// "clap.thread-check" and records the plug-in's misuse of it (main-thread functions
// called from other threads, host calls from inside create_plugin), an audio thread
// that the audio-thread calls run on, and a plug-in wrapper through which every call is
// made on the thread CLAP requires, with the process locale compared before and after
// and the audio-thread calls watched for allocation and locks.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <locale>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "platform/clap/clap.h"
#include "tools/plughost/plugin_file.hpp"
#include "tools/plughost/rt_watch.hpp"
#include "tools/plughost/validate_rng.hpp"

namespace brovane::plughost::validate {

// ---- host ----

class ValidatorHost {
 public:
  ValidatorHost();
  ValidatorHost(const ValidatorHost&) = delete;
  ValidatorHost& operator=(const ValidatorHost&) = delete;

  const clap_host_t* clap() const { return &host_; }
  void set_audio_thread(std::thread::id id) { audio_thread_ = id; }
  // While set, any host call is a misuse (the plug-in is inside create_plugin).
  void set_creating(bool creating) { creating_.store(creating); }

  bool take_callback_request() { return callback_.exchange(false); }
  int restart_requests() const { return restarts_.load(); }
  int latency_changes() const { return latency_changes_.load(); }
  int rescans() const { return rescans_.load(); }

  // The misuses seen so far, oldest first (at most kMaxViolations kept).
  std::vector<std::string> violations() const;

 private:
  static constexpr std::size_t kMaxViolations = 16;
  static ValidatorHost& self(const clap_host_t* h) { return *static_cast<ValidatorHost*>(h->host_data); }
  static const void* CLAP_ABI get_extension(const clap_host_t* h, const char* id);

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  bool on_audio_thread() const { return std::this_thread::get_id() == audio_thread_; }
  // Lock-free: may run on the audio thread. `what` is a static text.
  void note(const char* what) noexcept;
  void main_thread_only(const char* off_main, const char* on_audio) noexcept;
  void any_thread(const char* during_create) noexcept;

  clap_host_t host_{};
  clap_host_thread_check_t thread_check_{};
  clap_host_log_t log_{};
  clap_host_latency_t latency_{};
  clap_host_params_t params_{};
  clap_host_state_t state_{};
  std::thread::id main_thread_;
  std::thread::id audio_thread_;
  std::atomic<bool> creating_{false};
  std::atomic<bool> callback_{false};
  std::atomic<int> restarts_{0};
  std::atomic<int> latency_changes_{0};
  std::atomic<int> rescans_{0};
  std::array<std::atomic<const char*>, kMaxViolations> violations_{};
  std::atomic<std::uint32_t> violation_count_{0};
};

// ---- audio thread ----

// One thread on which the audio-thread calls run, one at a time, while the caller waits.
class AudioThread {
 public:
  AudioThread();
  ~AudioThread();
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  void run(const std::function<void()>& work);
  std::thread::id id() const { return id_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void()>* work_ = nullptr;
  bool quit_ = false;
  std::thread::id id_;
  std::thread thread_;
};

// ---- events ----

// Input events in the order added (callers add them in time order).
class InputEvents {
 public:
  InputEvents();
  InputEvents(const InputEvents&) = delete;
  InputEvents& operator=(const InputEvents&) = delete;

  template <class Event>
  void add(const Event& e) {
    add_raw(&e, sizeof e);
  }
  void add_raw(const void* e, std::size_t size);
  void param(std::uint32_t time, clap_id id, double value, std::uint16_t space = CLAP_CORE_EVENT_SPACE_ID);
  void note(std::uint16_t type, std::uint32_t time, std::int32_t note_id, std::int16_t port,
            std::int16_t channel, std::int16_t key, double velocity);
  void midi(std::uint32_t time, std::uint8_t status, std::uint8_t d1, std::uint8_t d2);
  // Orders the events by time, keeping the order of equal times.
  void sort_by_time();
  void clear();
  std::size_t size() const { return events_.size(); }
  const clap_input_events_t* clap() const { return &list_; }

 private:
  std::vector<std::vector<std::uint64_t>> events_;
  clap_input_events_t list_{};
};

// Output events kept in storage reserved up front: pushing never allocates.
class OutputEvents {
 public:
  explicit OutputEvents(std::size_t bytes = std::size_t{1} << 20);
  OutputEvents(const OutputEvents&) = delete;
  OutputEvents& operator=(const OutputEvents&) = delete;

  const clap_output_events_t* clap() const { return &list_; }
  std::size_t size() const { return offsets_.size(); }
  const clap_event_header_t& header(std::size_t i) const;
  void clear();
  // A fault in what the plug-in pushed during a block of `frames`: a header that claims
  // less than a header, a time outside the block or out of order.
  std::optional<std::string> check(std::uint32_t frames) const;

 private:
  std::vector<std::uint64_t> arena_;
  std::vector<std::size_t> offsets_;
  clap_output_events_t list_{};
};

// ---- streams ----

// Takes at most `piece` bytes per write call (0: everything offered).
struct OutStream {
  explicit OutStream(std::size_t piece = 0);
  std::string bytes;
  std::size_t piece;
  clap_ostream_t stream{};
};

// Hands out at most `piece` bytes per read call (0: as many as asked for); with `fail`
// every read reports an error.
struct InStream {
  InStream(std::string_view bytes, std::size_t piece = 0, bool fail = false);
  std::string_view bytes;
  std::size_t at = 0;
  std::size_t piece;
  bool fail;
  clap_istream_t stream{};
};

// ---- ports ----

struct PortLayout {
  std::vector<clap_audio_port_info_t> inputs, outputs;
  std::uint32_t note_inputs = 0;
  std::uint32_t note_outputs = 0;
  // Input 0 and output 0 name each other as in-place pair and have the same width.
  bool main_in_place = false;
};

// ---- the plug-in ----

struct LocaleSnapshot {
  std::string c_locale;
  locale_t thread_locale = nullptr;
  std::locale cpp;
  static LocaleSnapshot take();
  // What differs from `before`, or none.
  std::optional<std::string> changed_since(const LocaleSnapshot& before) const;
};

class CheckedPlugin {
 public:
  // An instance of the factory's plug-in `index`, created and initialised with its own
  // host, or a message.
  static std::variant<std::unique_ptr<CheckedPlugin>, std::string> create(const PluginFile& file,
                                                                         AudioThread& audio,
                                                                         std::uint32_t index = 0);
  ~CheckedPlugin();
  CheckedPlugin(const CheckedPlugin&) = delete;
  CheckedPlugin& operator=(const CheckedPlugin&) = delete;

  const clap_plugin_t* raw() const { return plugin_; }
  ValidatorHost& host() { return *host_; }
  const char* id() const;

  // Lifecycle. activate/deactivate on the main thread; start/stop, reset and process on
  // the audio thread.
  bool activate(double rate, std::uint32_t min_frames, std::uint32_t max_frames);
  void deactivate();
  bool start_processing();
  void stop_processing();
  void reset();
  clap_process_status process(const clap_process_t& p);
  bool active() const { return active_; }
  bool processing() const { return processing_; }
  // Serves the plug-in's requests for a main-thread callback.
  void serve_main_thread();

  // Parameters.
  const clap_plugin_params_t* params() const { return params_; }
  std::vector<clap_param_info_t> param_infos();
  std::optional<double> value(clap_id id);
  // On the audio thread while active, else on the main thread.
  void flush(const clap_input_events_t* in, const clap_output_events_t* out);
  std::optional<std::string> value_text(clap_id id, double value);
  std::optional<double> text_value(clap_id id, const std::string& text);

  // State.
  const clap_plugin_state_t* state() const { return state_; }
  std::optional<std::string> save(std::size_t piece = 0);
  bool load(std::string_view bytes, std::size_t piece = 0, bool failing_stream = false);

  PortLayout ports();
  // The render extension's set, when the plug-in has one (main thread).
  void set_render_mode(clap_plugin_render_mode mode);

  // Any other main-thread call into the plug-in, with the same locale comparison.
  void on_main(const char* name, const std::function<void()>& call) { guarded(name, false, call); }

  // Allocation and locks on the audio thread inside the plug-in's audio-thread calls
  // since the last take.
  RtCounts take_audio_counts();
  // Locale changes seen around calls and the host's record of misuse, or none.
  std::optional<std::string> problem() const;

 private:
  CheckedPlugin(const clap_plugin_t* plugin, std::unique_ptr<ValidatorHost> host, AudioThread& audio);
  // Runs `call` with the locale compared before and after; on the audio thread when asked.
  void guarded(const char* name, bool on_audio, const std::function<void()>& call);
  // An audio-thread call, guarded, its allocations and locks added to the audio counts.
  void watched(const char* name, const std::function<void()>& call);
  void note_problem(std::string text);

  const clap_plugin_t* plugin_ = nullptr;
  std::unique_ptr<ValidatorHost> host_;
  AudioThread& audio_;
  const clap_plugin_params_t* params_ = nullptr;
  const clap_plugin_state_t* state_ = nullptr;
  bool active_ = false;
  bool processing_ = false;
  RtCounts audio_counts_;
  std::vector<std::string> problems_;
};

// A fixed-size text field read up to its NUL (or its end when a plug-in forgot it).
std::string bounded_text(const char* field, std::size_t size);

}  // namespace brovane::plughost::validate
