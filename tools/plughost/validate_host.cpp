/*
 * Plays the CLAP host to a plug-in and records where the plug-in breaks the rules.
 * CheckedPlugin::create makes a host and a plug-in bound to it; later calls up to destroy pass
 * through guarded, which compares the locale before and after, or through watched, which also
 * moves the call to the AudioThread and counts real-time offences. Host callbacks note calls from
 * a wrong thread or during creation, and problem returns the first finding. The event lists and
 * streams are the C callback objects handed into those calls. The thread constructing the host
 * counts as its main thread.
 */
#include "tools/plughost/validate_host.hpp"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <utility>

#include "tools/plughost/host_identity.hpp"

namespace brovane::plughost::validate {

// ---- host ----

ValidatorHost::ValidatorHost() : main_thread_(std::this_thread::get_id()) {
  // Each callback finds its object again through the host_data pointer set here, so the host has
  // to stay at this address while a plug-in knows it.
  host_ = clap_host_t{CLAP_VERSION_INIT,
                      this,
                      "plughost validate",
                      kHostVendor,
                      kHostUrl,
                      kHostVersion,
                      &ValidatorHost::get_extension,
                      [](const clap_host_t* h) {
                        self(h).any_thread("request_restart inside create_plugin");
                        self(h).restarts_++;
                      },
                      [](const clap_host_t* h) { self(h).any_thread("request_process inside create_plugin"); },
                      [](const clap_host_t* h) {
                        self(h).any_thread("request_callback inside create_plugin");
                        self(h).callback_.store(true);
                      }};
  thread_check_.is_main_thread = [](const clap_host_t* h) { return self(h).on_main_thread(); };
  thread_check_.is_audio_thread = [](const clap_host_t* h) { return self(h).on_audio_thread(); };
  // Messages of the plug-in are dropped; only a log call during creation matters.
  log_.log = [](const clap_host_t* h, clap_log_severity, const char*) {
    self(h).any_thread("log inside create_plugin");
  };
  latency_.changed = [](const clap_host_t* h) {
    self(h).main_thread_only("latency.changed off the main thread", "latency.changed on the audio thread");
    self(h).latency_changes_++;
  };
  params_.rescan = [](const clap_host_t* h, clap_param_rescan_flags) {
    self(h).main_thread_only("params.rescan off the main thread", "params.rescan on the audio thread");
    self(h).rescans_++;
  };
  params_.clear = [](const clap_host_t* h, clap_id, clap_param_clear_flags) {
    self(h).main_thread_only("params.clear off the main thread", "params.clear on the audio thread");
  };
  // CLAP allows request_flush from any thread but the audio thread, hence a test of its own
  // instead of main_thread_only.
  params_.request_flush = [](const clap_host_t* h) {
    self(h).any_thread("params.request_flush inside create_plugin");
    if (self(h).on_audio_thread()) self(h).note("params.request_flush on the audio thread");
  };
  state_.mark_dirty = [](const clap_host_t* h) {
    self(h).main_thread_only("state.mark_dirty off the main thread", "state.mark_dirty on the audio thread");
  };
}

// The tables handed out are members of the host, so they live exactly as long as it does. Asking
// during create_plugin is noted but still answered.
const void* CLAP_ABI ValidatorHost::get_extension(const clap_host_t* h, const char* id) {
  ValidatorHost& v = self(h);
  v.any_thread("get_extension inside create_plugin");
  if (!id) return nullptr;
  if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0) return &v.thread_check_;
  if (std::strcmp(id, CLAP_EXT_LOG) == 0) return &v.log_;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &v.latency_;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &v.params_;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &v.state_;
  return nullptr;
}

// May run on the audio thread, so it takes no lock and allocates nothing: fetch_add gives each
// caller its own slot. Only the pointer is stored, so what has to be a string literal or live as
// long. Findings past kMaxViolations are counted but not kept.
void ValidatorHost::note(const char* what) noexcept {
  const std::uint32_t i = violation_count_.fetch_add(1);
  if (i < kMaxViolations) violations_[i].store(what);
}

// A call can be noted twice, once for coming during creation and once for the wrong thread.
void ValidatorHost::main_thread_only(const char* off_main, const char* on_audio) noexcept {
  if (creating_.load()) note("a host function inside create_plugin");
  if (on_main_thread()) return;
  note(on_audio_thread() ? on_audio : off_main);
}

void ValidatorHost::any_thread(const char* during_create) noexcept {
  if (creating_.load()) note(during_create);
}

std::vector<std::string> ValidatorHost::violations() const {
  std::vector<std::string> out;
  // The count may exceed the slots, so it is cut to their number.
  const std::uint32_t n = std::min<std::uint32_t>(violation_count_.load(), kMaxViolations);
  for (std::uint32_t i = 0; i < n; ++i) {
    // A slot is still null if another thread has raised the count but not yet stored its text.
    if (const char* v = violations_[i].load()) out.emplace_back(v);
  }
  return out;
}

// ---- audio thread ----

AudioThread::AudioThread() {
  // The thread holds the mutex while it runs the work and gives it up only in wait, so work_ and
  // quit_ change only under the lock.
  thread_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return work_ != nullptr || quit_; });
      if (quit_) return;
      (*work_)();
      // Clearing work_ is the signal run waits for; it also keeps the loop from doing the same
      // work twice.
      work_ = nullptr;
      done_.notify_one();
    }
  });
  id_ = thread_.get_id();
}

// The flag is set under the lock so the thread can't miss it between its test and its sleep; join
// then waits until the thread has left the members alone.
AudioThread::~AudioThread() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

// Blocks until the work is done, so work may refer to the caller's locals. It serves one caller at
// a time and must not be called from the audio thread, which would wait for itself.
void AudioThread::run(const std::function<void()>& work) {
  std::unique_lock lock(mutex_);
  work_ = &work;
  wake_.notify_one();
  done_.wait(lock, [&] { return work_ == nullptr; });
}

// ---- events ----

InputEvents::InputEvents() {
  // The list points back to this object, so the object must not move while a plug-in holds the
  // list.
  list_.ctx = this;
  list_.size = [](const clap_input_events_t* l) {
    return static_cast<std::uint32_t>(static_cast<const InputEvents*>(l->ctx)->events_.size());
  };
  list_.get = [](const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* {
    const auto& events = static_cast<const InputEvents*>(l->ctx)->events_;
    if (i >= events.size()) return nullptr;
    return reinterpret_cast<const clap_event_header_t*>(events[i].data());
  };
}

// Copies the event, so the caller's may go away. Storage in 64-bit words keeps its doubles
// aligned; a size of 33 bytes takes (33 + 7) / 8 = 5 words.
void InputEvents::add_raw(const void* e, std::size_t size) {
  std::vector<std::uint64_t> storage((size + 7) / 8);
  std::memcpy(storage.data(), e, size);
  events_.push_back(std::move(storage));
}

// The event space comes from the caller, while note and midi always use the core space. In CLAP,
// -1 for note, port, channel and key matches all of them, so the value applies to the whole
// parameter.
void InputEvents::param(std::uint32_t time, clap_id id, double value, std::uint16_t space) {
  clap_event_param_value_t e{};
  e.header = {sizeof e, time, space, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = id;
  e.cookie = nullptr;
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  add(e);
}

// The type is passed through, so one helper serves note on, off and choke.
void InputEvents::note(std::uint16_t type, std::uint32_t time, std::int32_t note_id, std::int16_t port,
                       std::int16_t channel, std::int16_t key, double velocity) {
  clap_event_note_t e{};
  e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
  e.note_id = note_id;
  e.port_index = port;
  e.channel = channel;
  e.key = key;
  e.velocity = velocity;
  add(e);
}

void InputEvents::midi(std::uint32_t time, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
  clap_event_midi_t e{};
  e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
  e.port_index = 0;
  e.data[0] = status;
  e.data[1] = d1;
  e.data[2] = d2;
  add(e);
}

// CLAP wants input events ordered by time. The sort is stable, so events at the same frame keep
// the order in which they were added.
void InputEvents::sort_by_time() {
  std::stable_sort(events_.begin(), events_.end(), [](const auto& a, const auto& b) {
    return reinterpret_cast<const clap_event_header_t*>(a.data())->time <
           reinterpret_cast<const clap_event_header_t*>(b.data())->time;
  });
}

void InputEvents::clear() { events_.clear(); }

// All the memory is reserved here, so try_push never allocates on the audio thread. A budget of
// 4096 bytes gives at least 512 words and 64 events.
OutputEvents::OutputEvents(std::size_t bytes) {
  arena_.reserve(bytes / 8);
  offsets_.reserve(bytes / 64);
  list_.ctx = this;
  list_.try_push = [](const clap_output_events_t* l, const clap_event_header_t* h) {
    auto& self = *static_cast<OutputEvents*>(l->ctx);
    if (!h) return false;
    // A header that claims less than itself is stored as a bare header (and reported).
    const std::size_t size = std::max<std::size_t>(h->size, sizeof(clap_event_header_t));
    const std::size_t words = (size + 7) / 8;
    // Refuses events over 4096 bytes, and any that would grow either vector past its reserved
    // capacity; growing would allocate during the plug-in's call.
    if (size > 4096 || self.arena_.size() + words > self.arena_.capacity() ||
        self.offsets_.size() == self.offsets_.capacity())
      return false;
    const std::size_t at = self.arena_.size();
    self.arena_.resize(at + words);
    std::memcpy(self.arena_.data() + at, h, size);
    if (h->size < sizeof(clap_event_header_t)) {
      reinterpret_cast<clap_event_header_t*>(self.arena_.data() + at)->size = h->size;
    }
    // Stores a word index rather than a pointer; header turns it back into an event.
    self.offsets_.push_back(at);
    return true;
  };
}

const clap_event_header_t& OutputEvents::header(std::size_t i) const {
  return *reinterpret_cast<const clap_event_header_t*>(arena_.data() + offsets_[i]);
}

// clear keeps the capacity of both vectors, so the next block again pushes without allocating.
void OutputEvents::clear() {
  arena_.clear();
  offsets_.clear();
}

// Event times have to lie inside the block and must not go backwards; equal times are fine. In a
// block of 64 frames, 63 is the last valid time. A call of zero frames has no valid frame, so only
// size and order are checked there.
std::optional<std::string> OutputEvents::check(std::uint32_t frames) const {
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < size(); ++i) {
    const clap_event_header_t& h = header(i);
    if (h.size < sizeof(clap_event_header_t)) {
      return "output event " + std::to_string(i) + " claims " + std::to_string(h.size) + " bytes";
    }
    if (frames > 0 && h.time >= frames) {
      return "output event " + std::to_string(i) + " at frame " + std::to_string(h.time) + " of a " +
             std::to_string(frames) + "-frame block";
    }
    if (h.time < last) {
      return "output event " + std::to_string(i) + " at frame " + std::to_string(h.time) + " after one at " +
             std::to_string(last);
    }
    last = h.time;
  }
  return std::nullopt;
}

// ---- streams ----

OutStream::OutStream(std::size_t piece_) : piece(piece_) {
  stream.ctx = this;
  stream.write = [](const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t {
    auto& self = *static_cast<OutStream*>(s->ctx);
    if (!buffer && size > 0) return -1;
    std::uint64_t n = size;
    // A piece above zero makes the stream accept less than offered, as CLAP permits: 10 bytes with
    // a piece of 4 arrive as 4, 4 and 2, and the plug-in has to loop. Zero means no limit.
    if (self.piece > 0) n = std::min<std::uint64_t>(n, self.piece);
    self.bytes.append(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
    return static_cast<std::int64_t>(n);
  };
}

InStream::InStream(std::string_view bytes_, std::size_t piece_, bool fail_)
    : bytes(bytes_), piece(piece_), fail(fail_) {
  stream.ctx = this;
  stream.read = [](const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
    auto& self = *static_cast<InStream*>(s->ctx);
    // A failing stream reports an error from the first read on.
    if (self.fail) return -1;
    if (!buffer && size > 0) return -1;
    // At the end of the data this becomes 0, which CLAP defines as end of file. With a piece of 3,
    // 10 bytes are read as 3, 3, 3, 1 and then 0.
    std::uint64_t n = std::min<std::uint64_t>(size, self.bytes.size() - self.at);
    if (self.piece > 0) n = std::min<std::uint64_t>(n, self.piece);
    if (n > 0) std::memcpy(buffer, self.bytes.data() + self.at, static_cast<std::size_t>(n));
    self.at += static_cast<std::size_t>(n);
    return static_cast<std::int64_t>(n);
  };
}

// ---- locale ----

LocaleSnapshot LocaleSnapshot::take() {
  LocaleSnapshot s;
  // A null argument only queries, here and in uselocale below. The name is copied, as a later
  // setlocale may overwrite the returned string.
  if (const char* name = std::setlocale(LC_ALL, nullptr)) s.c_locale = name;
  // This locale belongs to the calling thread, so both snapshots of a pair have to be taken on the
  // thread that makes the call.
  s.thread_locale = uselocale(static_cast<locale_t>(nullptr));
  s.cpp = std::locale();
  return s;
}

// Reports only the first difference, in the order C locale, thread locale, C++ locale.
std::optional<std::string> LocaleSnapshot::changed_since(const LocaleSnapshot& before) const {
  if (c_locale != before.c_locale) {
    return "the C locale changed from \"" + before.c_locale + "\" to \"" + c_locale + "\"";
  }
  if (thread_locale != before.thread_locale) return std::string("the thread's locale changed (uselocale)");
  if (cpp != before.cpp) return "the C++ global locale changed to \"" + cpp.name() + "\"";
  return std::nullopt;
}

// ---- plug-in ----

namespace {
void add_counts(RtCounts& total, const RtCounts& c) {
  total.allocations += c.allocations;
  total.frees += c.frees;
  total.locks += c.locks;
  // Keeps the earliest lock seen, so the report points at the first one.
  if (c.first_lock && !total.first_lock) total.first_lock = c.first_lock;
}
}  // namespace

std::variant<std::unique_ptr<CheckedPlugin>, std::string> CheckedPlugin::create(const PluginFile& file,
                                                                               AudioThread& audio,
                                                                               std::uint32_t index) {
  // The factory and its three callbacks are tested before use, so an incomplete file gives a
  // message instead of a crash.
  const auto* factory = static_cast<const clap_plugin_factory_t*>(file.factory(CLAP_PLUGIN_FACTORY_ID));
  if (!factory || !factory->get_plugin_count || !factory->get_plugin_descriptor || !factory->create_plugin) {
    return std::string("the file has no plugin factory");
  }
  if (index >= factory->get_plugin_count(factory)) return "the factory has no plugin " + std::to_string(index);
  const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, index);
  if (!d || !d->id) return "plugin " + std::to_string(index) + " has no descriptor";

  auto host = std::make_unique<ValidatorHost>();
  host->set_audio_thread(audio.id());
  const LocaleSnapshot before = LocaleSnapshot::take();
  // While this flag is set, calls to the host are noted as violations, because a plug-in must not
  // call its host before init.
  host->set_creating(true);
  const clap_plugin_t* plugin = factory->create_plugin(factory, host->clap(), d->id);
  host->set_creating(false);
  if (!plugin) return std::string("the factory did not create ") + d->id;
  if (!plugin->init || !plugin->destroy || !plugin->activate || !plugin->deactivate ||
      !plugin->start_processing || !plugin->stop_processing || !plugin->reset || !plugin->process ||
      !plugin->get_extension || !plugin->on_main_thread) {
    // No CheckedPlugin owns the plug-in yet, so it has to be destroyed by hand here.
    if (plugin->destroy) plugin->destroy(plugin);
    return std::string("the plugin record of ") + d->id + " lacks a callback";
  }
  // From here on the destructor destroys the plug-in, also when init fails below.
  std::unique_ptr<CheckedPlugin> p(new CheckedPlugin(plugin, std::move(host), audio));
  if (const auto changed = LocaleSnapshot::take().changed_since(before)) {
    // create_plugin does not go through guarded, so its locale comparison is made here, once there
    // is an object to hold the note.
    p->note_problem(*changed + " during create_plugin");
  }
  bool ok = false;
  p->guarded("init", false, [&] { ok = plugin->init(plugin); });
  if (!ok) return std::string(d->id) + " failed to initialise";
  // CLAP forbids get_extension before init, so the tables are fetched only now. Either may be
  // null, and the methods using them test for that.
  p->guarded("get_extension", false, [&] {
    p->params_ = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    p->state_ = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
  });
  return p;
}

CheckedPlugin::CheckedPlugin(const clap_plugin_t* plugin, std::unique_ptr<ValidatorHost> host, AudioThread& audio)
    : plugin_(plugin), host_(std::move(host)), audio_(audio) {}

// Winds down in the order CLAP requires: stop, deactivate, destroy. The first two do nothing if
// the state was never entered. The host is a member and so outlives the destroy call.
CheckedPlugin::~CheckedPlugin() {
  if (!plugin_) return;
  stop_processing();
  deactivate();
  plugin_->destroy(plugin_);
}

const char* CheckedPlugin::id() const { return plugin_->desc && plugin_->desc->id ? plugin_->desc->id : "the plug-in"; }

void CheckedPlugin::note_problem(std::string text) {
  // Only the first eight notes are kept, so a plug-in that offends in every block does not grow
  // the list without end.
  if (problems_.size() < 8) problems_.push_back(std::move(text));
}

void CheckedPlugin::guarded(const char* name, bool on_audio, const std::function<void()>& call) {
  std::optional<std::string> changed;
  // Snapshots and call run together on whichever thread is chosen, as the thread locale can only
  // be compared there.
  auto run = [&] {
    const LocaleSnapshot before = LocaleSnapshot::take();
    call();
    changed = LocaleSnapshot::take().changed_since(before);
  };
  if (on_audio) {
    audio_.run(run);
  } else {
    run();
  }
  // Noted back on the calling thread after the audio thread has finished, so problems_ needs no
  // lock.
  if (changed) note_problem(*changed + " during " + name);
}

void CheckedPlugin::watched(const char* name, const std::function<void()>& call) {
  // The watch lives inside the guarded call, so the locale snapshots, which build strings, stay
  // outside its scope. Writing audio_counts_ from the audio thread needs no lock, since the caller
  // is blocked until the work ends.
  guarded(name, true, [&] {
    RtWatch watch;
    call();
    add_counts(audio_counts_, watch.counts());
  });
}

// An active plug-in is deactivated first, as CLAP does not allow a second activate; a refused call
// leaves it inactive.
bool CheckedPlugin::activate(double rate, std::uint32_t min_frames, std::uint32_t max_frames) {
  if (active_) deactivate();
  bool ok = false;
  guarded("activate", false, [&] { ok = plugin_->activate(plugin_, rate, min_frames, max_frames); });
  active_ = ok;
  return ok;
}

// Stops processing before deactivating, then serves callbacks the plug-in asked for meanwhile.
void CheckedPlugin::deactivate() {
  if (!active_) return;
  stop_processing();
  guarded("deactivate", false, [&] { plugin_->deactivate(plugin_); });
  active_ = false;
  serve_main_thread();
}

// Returns false when inactive and true without another call when already processing.
bool CheckedPlugin::start_processing() {
  if (!active_) return false;
  if (processing_) return true;
  bool ok = false;
  watched("start_processing", [&] { ok = plugin_->start_processing(plugin_); });
  processing_ = ok;
  return ok;
}

void CheckedPlugin::stop_processing() {
  if (!processing_) return;
  watched("stop_processing", [&] { plugin_->stop_processing(plugin_); });
  processing_ = false;
}

void CheckedPlugin::reset() {
  if (!active_) return;
  watched("reset", [&] { plugin_->reset(plugin_); });
}

// Does not test the state itself: the caller has to activate and start processing first.
clap_process_status CheckedPlugin::process(const clap_process_t& p) {
  clap_process_status status = CLAP_PROCESS_ERROR;
  watched("process", [&] { status = plugin_->process(plugin_, &p); });
  return status;
}

void CheckedPlugin::serve_main_thread() {
  // At most 16 rounds, so a plug-in that asks for a new callback inside each one can't hold the
  // loop; a request left after the last round waits for the next call.
  for (int i = 0; i < 16 && host_->take_callback_request(); ++i) {
    guarded("on_main_thread", false, [&] { plugin_->on_main_thread(plugin_); });
  }
}

std::vector<clap_param_info_t> CheckedPlugin::param_infos() {
  std::vector<clap_param_info_t> out;
  if (!params_ || !params_->count || !params_->get_info) return out;
  std::uint32_t n = 0;
  guarded("params.count", false, [&] { n = params_->count(plugin_); });
  for (std::uint32_t i = 0; i < n; ++i) {
    clap_param_info_t info{};
    bool ok = false;
    guarded("params.get_info", false, [&] { ok = params_->get_info(plugin_, i, &info); });
    // A parameter whose get_info fails is left out, so a position in the result need not equal the
    // plug-in's own index.
    if (ok) out.push_back(info);
  }
  return out;
}

std::optional<double> CheckedPlugin::value(clap_id id) {
  if (!params_ || !params_->get_value) return std::nullopt;
  double v = 0.0;
  bool ok = false;
  guarded("params.get_value", false, [&] { ok = params_->get_value(plugin_, id, &v); });
  return ok ? std::optional<double>(v) : std::nullopt;
}

void CheckedPlugin::flush(const clap_input_events_t* in, const clap_output_events_t* out) {
  if (!params_ || !params_->flush) return;
  // CLAP puts flush on the audio thread while the plug-in is active and on the main thread
  // otherwise; only the audio case is watched.
  if (active_) {
    watched("params.flush", [&] { params_->flush(plugin_, in, out); });
  } else {
    guarded("params.flush", false, [&] { params_->flush(plugin_, in, out); });
  }
  serve_main_thread();
}

std::optional<std::string> CheckedPlugin::value_text(clap_id id, double value) {
  if (!params_ || !params_->value_to_text) return std::nullopt;
  char text[CLAP_NAME_SIZE] = {};
  bool ok = false;
  guarded("params.value_to_text", false, [&] { ok = params_->value_to_text(plugin_, id, value, text, sizeof text); });
  if (!ok) return std::nullopt;
  return bounded_text(text, sizeof text);
}

std::optional<double> CheckedPlugin::text_value(clap_id id, const std::string& text) {
  if (!params_ || !params_->text_to_value) return std::nullopt;
  double v = 0.0;
  bool ok = false;
  guarded("params.text_to_value", false, [&] { ok = params_->text_to_value(plugin_, id, text.c_str(), &v); });
  return ok ? std::optional<double>(v) : std::nullopt;
}

// Returns nothing when there is no state extension or the save fails; an empty string is a save
// that succeeded without writing.
std::optional<std::string> CheckedPlugin::save(std::size_t piece) {
  if (!state_ || !state_->save) return std::nullopt;
  OutStream out(piece);
  bool ok = false;
  guarded("state.save", false, [&] { ok = state_->save(plugin_, &out.stream); });
  if (!ok) return std::nullopt;
  return std::move(out.bytes);
}

// Callbacks are served even after a failed load, since the plug-in may have asked for one before
// giving up.
bool CheckedPlugin::load(std::string_view bytes, std::size_t piece, bool failing_stream) {
  if (!state_ || !state_->load) return false;
  InStream in(bytes, piece, failing_stream);
  bool ok = false;
  guarded("state.load", false, [&] { ok = state_->load(plugin_, &in.stream); });
  serve_main_thread();
  return ok;
}

PortLayout CheckedPlugin::ports() {
  PortLayout layout;
  const clap_plugin_audio_ports_t* audio = nullptr;
  const clap_plugin_note_ports_t* notes = nullptr;
  guarded("get_extension", false, [&] {
    audio = static_cast<const clap_plugin_audio_ports_t*>(plugin_->get_extension(plugin_, CLAP_EXT_AUDIO_PORTS));
    notes = static_cast<const clap_plugin_note_ports_t*>(plugin_->get_extension(plugin_, CLAP_EXT_NOTE_PORTS));
  });
  if (audio && audio->count && audio->get) {
    for (bool input : {true, false}) {
      std::uint32_t n = 0;
      guarded("audio_ports.count", false, [&] { n = audio->count(plugin_, input); });
      // At most 16 ports a direction and 64 channels a port are taken, so an absurd count does not
      // turn into endless calls or huge buffers.
      for (std::uint32_t i = 0; i < n && i < 16; ++i) {
        clap_audio_port_info_t info{};
        bool ok = false;
        guarded("audio_ports.get", false, [&] { ok = audio->get(plugin_, i, input, &info); });
        if (!ok) continue;
        info.channel_count = std::min<std::uint32_t>(info.channel_count, 64);
        (input ? layout.inputs : layout.outputs).push_back(info);
      }
    }
  }
  if (notes && notes->count) {
    guarded("note_ports.count", false, [&] {
      layout.note_inputs = notes->count(plugin_, true);
      layout.note_outputs = notes->count(plugin_, false);
    });
  }
  if (!layout.inputs.empty() && !layout.outputs.empty()) {
    const auto& in = layout.inputs[0];
    const auto& out = layout.outputs[0];
    // In-place processing needs both main ports to name each other as partner and to have the
    // same, nonzero channel count.
    layout.main_in_place = in.in_place_pair == out.id && out.in_place_pair == in.id &&
                           in.channel_count == out.channel_count && in.channel_count > 0;
  }
  return layout;
}

void CheckedPlugin::set_render_mode(clap_plugin_render_mode mode) {
  guarded("render.set", false, [&] {
    const auto* render = static_cast<const clap_plugin_render_t*>(plugin_->get_extension(plugin_, CLAP_EXT_RENDER));
    if (render && render->set) render->set(plugin_, mode);
  });
  serve_main_thread();
}

// Hands over the sums since the last call and starts again from zero, so a check can measure one
// phase by itself.
RtCounts CheckedPlugin::take_audio_counts() { return std::exchange(audio_counts_, RtCounts{}); }

// Findings noted around calls come before those of the host, whatever their order in time. A host
// note reads on from "the plug-in called", as in "the plug-in called params.rescan off the main
// thread".
std::optional<std::string> CheckedPlugin::problem() const {
  if (!problems_.empty()) return problems_.front();
  const auto v = host_->violations();
  if (!v.empty()) return "the plug-in called " + v.front();
  return std::nullopt;
}

// Stops at the end of the field as well as at a terminator, so a name filling the whole array
// without a zero is not read past its end.
std::string bounded_text(const char* field, std::size_t size) {
  std::size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return std::string(field, n);
}

}  // namespace brovane::plughost::validate
