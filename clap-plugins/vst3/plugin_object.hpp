#pragma once
// One VST3 object (component, audio processor and edit controller in one) over one
// CLAP instance, with the CLAP host record the instance sees. The host's calls become
// CLAP calls on the threads CLAP wants: process on the audio thread, everything else
// on the main thread, and requests the instance makes from other threads wait for the
// next main-thread moment (our idle timer, or the host's next main-thread call).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "clap-plugins/rings.hpp"
#include "clap-plugins/vst3/ref_counted.hpp"
#include "platform/clap/clap.h"
#include "platform/vst3/vst3_interfaces.hpp"

namespace brovane::vst3bridge {

class RunLoopTimer;
class RunLoopFd;
class PlugViewObject;

// IComponent and IEditController both name setState/getState; these faces give each its
// own implementation.
class ComponentFace : public vst3::IComponent {
 public:
  vst3::tresult setState(vst3::IBStream* state) override { return component_set_state(state); }
  vst3::tresult getState(vst3::IBStream* state) override { return component_get_state(state); }
  virtual vst3::tresult component_set_state(vst3::IBStream* state) = 0;
  virtual vst3::tresult component_get_state(vst3::IBStream* state) = 0;
};

class ControllerFace : public vst3::IEditController {
 public:
  vst3::tresult setState(vst3::IBStream* state) override { return controller_set_state(state); }
  vst3::tresult getState(vst3::IBStream* state) override { return controller_get_state(state); }
  virtual vst3::tresult controller_set_state(vst3::IBStream* state) = 0;
  virtual vst3::tresult controller_get_state(vst3::IBStream* state) = 0;
};

// A parameter edit the instance made on the audio thread, for the host's handler.
struct EditForHost {
  enum Kind : std::uint8_t { Begin, Perform, End } kind;
  vst3::ParamID id;
  double normalized;
};

// A value the host set from the main thread while the instance was active.
struct HostValue {
  clap_id id;
  double plain;
};

// A storage slot of one input event.
union EventSlot {
  clap_event_header_t header;
  clap_event_note_t note;
  clap_event_param_value_t param;
};

class PluginObject final : public ComponentFace,
                           public vst3::IAudioProcessor,
                           public ControllerFace,
                           public vst3::IProcessContextRequirements {
 public:
  // A new object with one reference, or null when the CLAP factory makes no instance.
  static PluginObject* create(const clap_plugin_factory_t* factory, const clap_plugin_descriptor_t* descriptor,
                              vst3::FUnknown* host_context);

  // Events a process call can carry; more are dropped and counted.
  static constexpr std::size_t kEventCapacity = 4096;

  // ---- FUnknown ----
  vst3::tresult queryInterface(const char* iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  // ---- IPluginBase ----
  vst3::tresult initialize(vst3::FUnknown* context) override;
  vst3::tresult terminate() override;

  // ---- IComponent ----
  vst3::tresult getControllerClassId(char* class_id) override;
  vst3::tresult setIoMode(vst3::IoMode mode) override;
  vst3::int32 getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
  vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                           vst3::BusInfo& bus) override;
  vst3::tresult getRoutingInfo(vst3::RoutingInfo& in, vst3::RoutingInfo& out) override;
  vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                            vst3::TBool state) override;
  vst3::tresult setActive(vst3::TBool state) override;
  vst3::tresult component_set_state(vst3::IBStream* state) override;
  vst3::tresult component_get_state(vst3::IBStream* state) override;

  // ---- IAudioProcessor ----
  vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 num_ins,
                                   vst3::SpeakerArrangement* outputs, vst3::int32 num_outs) override;
  vst3::tresult getBusArrangement(vst3::BusDirection dir, vst3::int32 index, vst3::SpeakerArrangement& arr) override;
  vst3::tresult canProcessSampleSize(vst3::int32 symbolic_sample_size) override;
  vst3::uint32 getLatencySamples() override;
  vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
  vst3::tresult setProcessing(vst3::TBool state) override;
  vst3::tresult process(vst3::ProcessData& data) override;
  vst3::uint32 getTailSamples() override;

  // ---- IEditController ----
  vst3::tresult setComponentState(vst3::IBStream* state) override;
  vst3::tresult controller_set_state(vst3::IBStream* state) override;
  vst3::tresult controller_get_state(vst3::IBStream* state) override;
  vst3::int32 getParameterCount() override;
  vst3::tresult getParameterInfo(vst3::int32 index, vst3::ParameterInfo& info) override;
  vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue normalized, vst3::String128 text) override;
  vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* text, vst3::ParamValue& normalized) override;
  vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue normalized) override;
  vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plain) override;
  vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
  vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
  vst3::IPlugView* createView(vst3::FIDString name) override;

  // ---- IProcessContextRequirements ----
  vst3::uint32 getProcessContextRequirements() override;

  // ---- for the run-loop handlers and the editor view ----
  void on_idle_timer();
  void on_clap_timer(clap_id timer_id);
  void on_clap_fd(int fd);
  const clap_plugin_t* clap_plugin() const { return plugin_; }
  // Main-thread work the instance asked for: edits for the host, restarts, callbacks.
  void run_pending();
  // The run loop the instance's timers and fds go through: the editor frame's, else the
  // host context's.
  vst3::IRunLoop* run_loop() const;
  void set_frame_run_loop(vst3::IRunLoop* loop);
  void view_gone(PlugViewObject* view);
  bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  // Held around every call into the instance's main-thread side. Hosts may activate from
  // their audio thread (Ardour does, inside its process graph) while their UI thread
  // sets values or saves: the two must never run at once. Never held while calling the
  // host, never taken by process.
  std::unique_lock<std::recursive_mutex> lock_instance() const { return std::unique_lock(instance_lock_); }
  std::uint64_t dropped_events() const { return dropped_events_.load(std::memory_order_relaxed); }

  // ---- the CLAP host record's callbacks (host_callbacks.cpp) ----
  enum Pending : std::uint32_t {
    kCallback = 1,
    kLatency = 2,
    kRescan = 4,
    kDirty = 8,
    kFlush = 16,
    kResize = 32,
  };
  void request(Pending what);
  // The instance asks for a new editor size: true when an open view will ask its frame.
  bool request_resize(std::uint32_t width, std::uint32_t height);
  bool register_clap_timer(std::uint32_t period_ms, clap_id* timer_id);
  bool unregister_clap_timer(clap_id timer_id);
  bool register_clap_fd(int fd);
  bool unregister_clap_fd(int fd);
  bool on_audio_thread() const;
  void out_event(const clap_event_header_t* event);

 private:
  PluginObject(const clap_plugin_factory_t* factory, const clap_plugin_descriptor_t* descriptor,
               vst3::FUnknown* host_context);
  ~PluginObject();
  bool make_instance();
  void find_run_loop(vst3::FUnknown* context);
  void start_idle_timer();
  void stop_idle_timer();
  void drop_run_loop_handlers(vst3::IRunLoop* loop);

  struct Port {
    clap_audio_port_info_t info;
    bool active;
  };
  struct NotePort {
    clap_note_port_info_t info;
    bool active;
  };
  const std::vector<Port>& ports(bool input) const { return input ? in_ports_ : out_ports_; }
  std::vector<Port>& ports(bool input) { return input ? in_ports_ : out_ports_; }
  std::vector<NotePort>& note_ports(bool input) { return input ? in_notes_ : out_notes_; }
  const clap_param_info_t* param(vst3::ParamID id) const;
  std::ptrdiff_t param_index(clap_id id) const;
  void read_ports();
  void flush_on_main_thread(const HostValue* value);
  vst3::tresult set_active_locked(bool state);

  // process helpers (process_bridge.cpp)
  void gather_events(vst3::ProcessData& data, std::uint32_t frames);
  void add_event(const EventSlot& slot);
  void prepare_audio(vst3::ProcessData& data);
  void fill_transport(const vst3::ProcessContext& context);
  void allocate_process_storage();

  RefCount refs_;
  const clap_plugin_factory_t* factory_;
  const clap_plugin_descriptor_t* descriptor_;
  const clap_plugin_t* plugin_ = nullptr;
  clap_host_t host_{};
  std::thread::id main_thread_;
  std::atomic<std::thread::id> audio_thread_{};

  // Plug-in extensions.
  const clap_plugin_params_t* params_ext_ = nullptr;
  const clap_plugin_state_t* state_ext_ = nullptr;
  const clap_plugin_audio_ports_t* audio_ports_ext_ = nullptr;
  const clap_plugin_note_ports_t* note_ports_ext_ = nullptr;
  const clap_plugin_latency_t* latency_ext_ = nullptr;
  const clap_plugin_tail_t* tail_ext_ = nullptr;
  const clap_plugin_render_t* render_ext_ = nullptr;
  const clap_plugin_timer_support_t* timer_ext_ = nullptr;
  const clap_plugin_posix_fd_support_t* fd_ext_ = nullptr;

  std::vector<clap_param_info_t> params_;      // in the instance's order
  std::vector<std::uint32_t> params_by_id_;     // indices into params_, sorted by id
  std::unique_ptr<std::atomic<bool>[]> gesturing_;  // per parameter: the instance is in a gesture
  std::vector<Port> in_ports_, out_ports_;
  std::vector<NotePort> in_notes_, out_notes_;

  // Host objects.
  vst3::FUnknown* host_context_ = nullptr;
  vst3::IRunLoop* context_loop_ = nullptr;
  vst3::IRunLoop* frame_loop_ = nullptr;
  vst3::IComponentHandler* handler_ = nullptr;
  vst3::IComponentHandler2* handler2_ = nullptr;
  RunLoopTimer* idle_timer_ = nullptr;
  vst3::IRunLoop* idle_loop_ = nullptr;
  struct ClapTimer {
    clap_id id;
    std::uint32_t period_ms;
    RunLoopTimer* handler;
    vst3::IRunLoop* loop;
  };
  std::vector<ClapTimer> clap_timers_;
  clap_id next_timer_id_ = 1;
  struct ClapFd {
    int fd;
    RunLoopFd* handler;
    vst3::IRunLoop* loop;
  };
  std::vector<ClapFd> clap_fds_;
  PlugViewObject* view_ = nullptr;  // the open view (it holds no reference to us)
  std::atomic<std::uint64_t> requested_size_{0};  // width << 32 | height

  // Requests from any thread, served on the main thread.
  std::atomic<std::uint32_t> pending_{0};
  RingProducer<EditForHost> edits_for_host_in_;  // audio thread
  RingConsumer<EditForHost> edits_for_host_;     // main thread
  RingProducer<HostValue> host_values_in_;       // main thread
  RingConsumer<HostValue> host_values_;          // audio thread
  bool in_pending_ = false;

  mutable std::recursive_mutex instance_lock_;

  // Set-up and activation (under the instance lock).
  vst3::ProcessSetup setup_{vst3::kRealtime, vst3::kSample32, 1024, 48000.0};
  bool active_ = false;
  bool activating_ = false;
  // setProcessing's wish: 0 none yet, 1 on, 2 off. The audio thread acts on it.
  std::atomic<int> processing_wish_{0};
  bool started_ = false;  // start_processing succeeded (audio thread while active)
  std::atomic<bool> processing_{false};
  std::int64_t steady_time_ = 0;

  // Process storage, sized at setActive.
  std::vector<EventSlot> events_;
  std::vector<std::uint32_t> order_;
  std::uint32_t event_count_ = 0;
  std::atomic<std::uint64_t> dropped_events_{0};
  std::vector<float> silence_;   // zeros for absent inputs
  std::vector<float> scratch_;   // for absent outputs
  std::vector<float*> channel_ptrs_;
  std::vector<clap_audio_buffer_t> clap_inputs_, clap_outputs_;
  clap_event_transport_t transport_{};
  clap_input_events_t in_events_{};
  clap_output_events_t out_events_{};
  vst3::ProcessData* current_data_ = nullptr;  // during process, for the output events
  bool main_thread_flush_ = false;              // output events go straight to the handler
};

}  // namespace brovane::vst3bridge
