// The CLAP host record an instance sees through the VST3 object, and the main-thread
// work its requests turn into.
#include <algorithm>
#include <cstring>

#include "clap-plugins/vst3/param_rules.hpp"
#include "clap-plugins/vst3/plug_view.hpp"
#include "clap-plugins/vst3/plugin_object.hpp"
#include "clap-plugins/vst3/run_loop_handlers.hpp"

namespace brovane::vst3bridge {
namespace {

// With the idle timer running, this is roughly the longest a flagged request waits when no CLAP
// timer or descriptor brings an earlier main-thread turn.
constexpr vst3::TimerInterval kIdlePeriodMs = 20;

// Relies on fill_host_record having stored the owning object in host_data, so the record must not
// be used after its owner is gone.
PluginObject& self(const clap_host_t* host) { return *static_cast<PluginObject*>(host->host_data); }

// Callbacks that end in request() only set a flag. run_pending makes the resulting host or
// instance calls later, outside the instance call that raised them.
void CLAP_ABI latency_changed(const clap_host_t* h) { self(h).request(PluginObject::kLatency); }
void CLAP_ABI params_rescan(const clap_host_t* h, clap_param_rescan_flags) { self(h).request(PluginObject::kRescan); }
void CLAP_ABI params_clear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
void CLAP_ABI params_request_flush(const clap_host_t* h) { self(h).request(PluginObject::kFlush); }
void CLAP_ABI state_mark_dirty(const clap_host_t* h) { self(h).request(PluginObject::kDirty); }
bool CLAP_ABI timer_register(const clap_host_t* h, std::uint32_t period_ms, clap_id* id) {
  return self(h).register_clap_timer(period_ms, id);
}
bool CLAP_ABI timer_unregister(const clap_host_t* h, clap_id id) { return self(h).unregister_clap_timer(id); }
bool CLAP_ABI fd_register(const clap_host_t* h, int fd, clap_posix_fd_flags_t) { return self(h).register_clap_fd(fd); }
bool CLAP_ABI fd_modify(const clap_host_t*, int, clap_posix_fd_flags_t) { return true; }
bool CLAP_ABI fd_unregister(const clap_host_t* h, int fd) { return self(h).unregister_clap_fd(fd); }
bool CLAP_ABI check_main(const clap_host_t* h) { return self(h).is_main_thread(); }
void CLAP_ABI gui_hints_changed(const clap_host_t*) {}
bool CLAP_ABI gui_request_resize(const clap_host_t* h, std::uint32_t width, std::uint32_t height) {
  return self(h).request_resize(width, height);
}
bool CLAP_ABI gui_request_show(const clap_host_t*) { return false; }
bool CLAP_ABI gui_request_hide(const clap_host_t*) { return false; }
void CLAP_ABI gui_closed(const clap_host_t*, bool) {}
bool CLAP_ABI check_audio(const clap_host_t* h) { return self(h).on_audio_thread(); }

const clap_host_latency_t kLatencyExt{latency_changed};
const clap_host_params_t kParamsExt{params_rescan, params_clear, params_request_flush};
const clap_host_state_t kStateExt{state_mark_dirty};
const clap_host_timer_support_t kTimerExt{timer_register, timer_unregister};
const clap_host_posix_fd_support_t kFdExt{fd_register, fd_modify, fd_unregister};
const clap_host_thread_check_t kThreadExt{check_main, check_audio};
const clap_host_gui_t kGuiExt{gui_hints_changed, gui_request_resize, gui_request_show, gui_request_hide, gui_closed};

// The returned tables are constants with static storage, so the instance may keep the pointers. An
// unknown or null id gives null, which tells the instance that the extension is not offered.
const void* CLAP_ABI host_extension(const clap_host_t*, const char* id) {
  if (!id) return nullptr;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatencyExt;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParamsExt;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kStateExt;
  if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimerExt;
  if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kFdExt;
  if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0) return &kThreadExt;
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGuiExt;
  return nullptr;
}

// A restart becomes a latency restart: VST3 hosts reactivate for that, and the instance
// asks for a restart only when its latency or processing set-up moved.
void CLAP_ABI host_request_restart(const clap_host_t* h) { self(h).request(PluginObject::kLatency); }
void CLAP_ABI host_request_process(const clap_host_t*) {}
void CLAP_ABI host_request_callback(const clap_host_t* h) { self(h).request(PluginObject::kCallback); }

}  // namespace

void fill_host_record(clap_host_t& host, PluginObject* owner) {
  host.clap_version = CLAP_VERSION_INIT;
  host.host_data = owner;
  host.name = "Brovane VST3 bridge";
  host.vendor = "Brovane";
  host.url = "";
  host.version = "1.0.0";
  host.get_extension = host_extension;
  host.request_restart = host_request_restart;
  host.request_process = host_request_process;
  host.request_callback = host_request_callback;
}

// The stored id can change while other threads ask, hence the atomic. The answer is about the
// calling thread at this moment and should not be kept.
bool PluginObject::on_audio_thread() const {
  return audio_thread_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void PluginObject::request(Pending what) {
  // A latency the instance reports while the host activates it is read by the host
  // after this activation anyway: no second restart.
  if (what == kLatency && activating_ && is_main_thread()) return;
  // Requests are bits, so several of one kind before the next main-thread turn merge into one: two
  // rescans lead to a single restartComponent call.
  pending_.fetch_or(what, std::memory_order_acq_rel);
}

// Runs on the main thread in a fixed order: queued edits, instance work, then notices to the host.
// Off that thread, or without an instance, it returns and the flags stay set for a later turn.
void PluginObject::run_pending() {
  if (!is_main_thread() || in_pending_ || !plugin_) return;
  // A host may call back into this object while it handles an edit or restart. The flag turns such
  // a nested call into a no-op, so the edit order is kept and work is not started twice.
  in_pending_ = true;
  while (auto edit = edits_for_host_.pop()) {
    // Without a handler the edits are still popped and dropped, so the ring does not stay full and
    // stale edits do not reach a handler set later.
    if (!handler_) continue;
    switch (edit->kind) {
      case EditForHost::Begin: handler_->beginEdit(edit->id); break;
      case EditForHost::Perform: handler_->performEdit(edit->id, edit->normalized); break;
      case EditForHost::End: handler_->endEdit(edit->id); break;
    }
  }
  // Takes all flags at once. A request raised by the work below sets its bit anew and is served in
  // the next turn, so an instance that keeps asking for callbacks cannot hold this one forever.
  const std::uint32_t work = pending_.exchange(0, std::memory_order_acq_rel);
  if (work & (kFlush | kCallback)) {
    // The lock covers the instance calls alone. It ends with this block, before the host is told
    // anything, because the host may answer a restart by calling straight back into this object.
    const auto lock = lock_instance();
    // While active, the next process call carries what a flush would.
    if ((work & kFlush) && !active_) flush_on_main_thread(nullptr);
    if (work & kCallback) plugin_->on_main_thread(plugin_);
  }
  if ((work & kLatency) && handler_) handler_->restartComponent(vst3::kLatencyChanged);
  if ((work & kRescan) && handler_) handler_->restartComponent(vst3::kParamValuesChanged);
  if ((work & kDirty) && handler2_) handler2_->setDirty(1);
  if ((work & kResize) && view_) {
    const std::uint64_t size = requested_size_.load(std::memory_order_acquire);
    view_->resize_frame(static_cast<std::uint32_t>(size >> 32), static_cast<std::uint32_t>(size));
  }
  in_pending_ = false;
}

// Returning true means that the request was queued, not that the host has agreed to the size. Zero
// sizes and sizes beyond the signed 32-bit range are refused, as is a view that sits in no host
// window.
bool PluginObject::request_resize(std::uint32_t width, std::uint32_t height) {
  if (!view_ || !view_->in_host_window() || width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) return false;
  // The frame is asked at the next main-thread turn, outside the instance's own call:
  // the host answers a resize by calling the view's onSize, which sets the instance's size.
  requested_size_.store(static_cast<std::uint64_t>(width) << 32 | height, std::memory_order_release);
  request(kResize);
  return true;
}

void PluginObject::on_idle_timer() { run_pending(); }

void PluginObject::on_clap_timer(clap_id timer_id) {
  if (timer_ext_ && timer_ext_->on_timer) {
    // The lock is held for the instance's callback alone. run_pending follows outside it, takes
    // the lock itself when needed, and serves at once what the callback has just requested.
    const auto lock = lock_instance();
    timer_ext_->on_timer(plugin_, timer_id);
  }
  run_pending();
}

void PluginObject::on_clap_fd(int fd) {
  if (fd_ext_ && fd_ext_->on_fd) {
    const auto lock = lock_instance();
    fd_ext_->on_fd(plugin_, fd, CLAP_POSIX_FD_READ);
  }
  run_pending();
}

// The instance's own timers and descriptors prefer the editor frame's loop, the reverse of the
// idle timer's choice.
vst3::IRunLoop* PluginObject::run_loop() const { return frame_loop_ ? frame_loop_ : context_loop_; }

// The first loop found is kept, and later contexts are ignored. A successful queryInterface hands
// over a reference, which context_loop_ then holds.
void PluginObject::find_run_loop(vst3::FUnknown* context) {
  if (!context || context_loop_) return;
  void* loop = nullptr;
  if (context->queryInterface(vst3::IRunLoop::iid.bytes, &loop) == vst3::kResultOk && loop)
    context_loop_ = static_cast<vst3::IRunLoop*>(loop);
}

void PluginObject::start_idle_timer() {
  // The host context's loop outlives any editor: it is the idle timer's first choice.
  vst3::IRunLoop* loop = context_loop_ ? context_loop_ : frame_loop_;
  // Safe to call repeatedly: a running timer stays where it is, and with no loop yet a later call
  // can still start it.
  if (!loop || idle_timer_) return;
  auto* timer = new RunLoopTimer([this] { on_idle_timer(); });
  if (loop->registerTimer(timer, kIdlePeriodMs) == vst3::kResultOk) {
    idle_timer_ = timer;
    idle_loop_ = loop;
  } else {
    // The callback captures this object, so the handler is detached before our reference goes; the
    // loop may hold references of its own.
    timer->detach();
    timer->release();
  }
}

// Unregisters from idle_loop_, the loop actually used at the start, since the preferred loop may
// have changed since. Clearing both pointers lets start_idle_timer run again.
void PluginObject::stop_idle_timer() {
  if (!idle_timer_) return;
  idle_timer_->detach();
  idle_loop_->unregisterTimer(idle_timer_);
  idle_timer_->release();
  idle_timer_ = nullptr;
  idle_loop_ = nullptr;
}

void PluginObject::set_frame_run_loop(vst3::IRunLoop* loop) {
  // Setting the same loop again must change nothing, or its handlers would be dropped for no
  // reason.
  if (loop == frame_loop_) return;
  if (frame_loop_) {
    // Handlers are unregistered while our reference still keeps the old loop alive; releasing it
    // first could leave the calls going to a destroyed object.
    drop_run_loop_handlers(frame_loop_);
    frame_loop_->release();
  }
  frame_loop_ = loop;
  if (frame_loop_) frame_loop_->addRef();
  // If the idle timer ran on the old frame loop it has just been stopped, so it is started again
  // on whichever loop is left. A null loop with no context loop leaves it stopped.
  start_idle_timer();
}

// Unregisters everything that went through `loop` (its owner is going away).
void PluginObject::drop_run_loop_handlers(vst3::IRunLoop* loop) {
  if (idle_loop_ == loop) stop_idle_timer();
  for (ClapTimer& t : clap_timers_) {
    if (t.loop != loop || !t.handler) continue;
    t.handler->detach();
    loop->unregisterTimer(t.handler);
    t.handler->release();
    // The entry stays in the list without a handler, so the instance can still unregister its
    // timer id successfully after the loop has gone.
    t.handler = nullptr;
    t.loop = nullptr;
  }
  // Descriptor entries are erased outright, unlike timers, so every entry left in clap_fds_ has a
  // handler and a loop.
  std::erase_if(clap_fds_, [&](ClapFd& f) {
    if (f.loop != loop) return false;
    f.handler->detach();
    loop->unregisterEventHandler(f.handler);
    f.handler->release();
    return true;
  });
}

bool PluginObject::register_clap_timer(std::uint32_t period_ms, clap_id* timer_id) {
  if (!timer_id || !is_main_thread()) return false;
  vst3::IRunLoop* loop = run_loop();
  if (!loop) return false;
  // The id is used up even if registration fails, so a failed attempt leaves a gap in the
  // numbering. The caller's id is written on success only.
  const clap_id id = next_timer_id_++;
  auto* handler = new RunLoopTimer([this, id] { on_clap_timer(id); });
  // A period of 0 is raised to 1 ms before it reaches the loop.
  if (loop->registerTimer(handler, std::max<std::uint32_t>(period_ms, 1)) != vst3::kResultOk) {
    handler->detach();
    handler->release();
    return false;
  }
  clap_timers_.push_back({id, period_ms, handler, loop});
  *timer_id = id;
  return true;
}

bool PluginObject::unregister_clap_timer(clap_id timer_id) {
  auto it = std::find_if(clap_timers_.begin(), clap_timers_.end(), [&](const ClapTimer& t) { return t.id == timer_id; });
  if (it == clap_timers_.end()) return false;
  // No handler means that drop_run_loop_handlers already unregistered it, and only the entry
  // remains to be removed.
  if (it->handler) {
    it->handler->detach();
    it->loop->unregisterTimer(it->handler);
    it->handler->release();
  }
  clap_timers_.erase(it);
  return true;
}

bool PluginObject::register_clap_fd(int fd) {
  if (!is_main_thread()) return false;
  vst3::IRunLoop* loop = run_loop();
  if (!loop) return false;
  // The handler gets the descriptor from the loop at each event, so the callback captures just
  // this object.
  auto* handler = new RunLoopFd([this](int f) { on_clap_fd(f); });
  if (loop->registerEventHandler(handler, fd) != vst3::kResultOk) {
    handler->detach();
    handler->release();
    return false;
  }
  clap_fds_.push_back({fd, handler, loop});
  return true;
}

bool PluginObject::unregister_clap_fd(int fd) {
  auto it = std::find_if(clap_fds_.begin(), clap_fds_.end(), [&](const ClapFd& f) { return f.fd == fd; });
  if (it == clap_fds_.end()) return false;
  it->handler->detach();
  // Uses the loop stored with the entry, as run_loop() may return a different one by now.
  it->loop->unregisterEventHandler(it->handler);
  it->handler->release();
  clap_fds_.erase(it);
  return true;
}

}  // namespace brovane::vst3bridge
