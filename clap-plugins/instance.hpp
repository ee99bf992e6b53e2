#pragma once
// The plug-in instance behind every plugin record a host creates: the CLAP plugin record
// with its ten callbacks, the values shared with the audio thread and the editor, the
// main-thread ends of the rings to and from the audio thread, the audio-thread state
// while active, and the device's pending state text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <utility>
#include <vector>

#include "engine/devices/device_services.hpp"
#include "clap-plugins/params.hpp"
#include "clap-plugins/plugin_table.hpp"
#include "clap-plugins/rings.hpp"
#include "clap-plugins/shared_state.hpp"
#include "clap-plugins/slots.hpp"
#include "engine/param_map.hpp"
#include "platform/clap/clap.h"

namespace brovane {

struct RtState;
struct EditorHost;
// Tears the editor down with its window (defined with the editor).
struct EditorHostDeleter {
  void operator()(EditorHost* host) const noexcept;
};

inline constexpr std::size_t kProcessorRingCapacity = 8;

struct PluginInstance {
  PluginInstance(std::size_t row_index, const clap_plugin_descriptor_t* descriptor,
                 const clap_host_t* host);
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  const PluginRow& row;
  const ClapParamList& params;
  std::shared_ptr<SharedState> shared;
  clap_plugin_t clap_plugin;
  const clap_host_t* host;
  std::size_t row_index;
  std::vector<WavetableRef> kept_wavetables;  // oldest first, at most 12
  std::optional<std::string> pending_state;
  std::optional<std::chrono::steady_clock::time_point> last_audition;
  double sample_rate = 48000.0;
  // Main-thread halves of the four processor rings; absent while inactive.
  RingProducer<SlotBox> slots_to_audio;
  RingConsumer<SlotBox> slots_returned;
  RingProducer<MessageBox> messages_to_audio;
  RingConsumer<MessageBox> messages_returned;
  const clap_host_latency_t* host_latency = nullptr;
  const clap_host_params_t* host_params = nullptr;
  const clap_host_state_t* host_state = nullptr;
  std::uint64_t state_generation = 1;
  bool offline = false;
  // The device's map travels only inside its messages (traits.map_in_message).
  bool map_in_messages = false;
  bool audition_wanted = false;
  bool rebuild_pending = false;
  bool restart_requested = false;
  std::unique_ptr<RtState> rt;  // present exactly while active
  // Editor-to-audio events: the editor and command runners push, the audio thread and
  // the parameter flush drain.
  RingProducer<UiEvent> ui_events_in;
  RingConsumer<UiEvent> ui_events_out;
  // Main thread: gesture ends and note-offs that found the ring full when the editor
  // closed, in order; the main-thread callback sends them on.
  std::vector<UiEvent> ui_events_waiting;
  // The editor, between the gui extension's create and destroy. Last, so that it goes
  // first: its teardown still reaches the rings and the shared state.
  std::unique_ptr<EditorHost, EditorHostDeleter> editor;
};

// A new instance of plugin row `row_index` (below 45), or none when it cannot be made.
// The descriptor is the row's entry of the descriptor list; `host` is the host record
// given to create_plugin.
const clap_plugin_t* new_instance(std::size_t row_index, const clap_plugin_descriptor_t* descriptor,
                                  const clap_host_t* host) noexcept;

// The instance behind a plugin record of ours.
inline PluginInstance* instance_of(const clap_plugin_t* plugin) {
  return plugin ? static_cast<PluginInstance*>(plugin->plugin_data) : nullptr;
}

// The parameter map a processor is given: every engine parameter's id with its present
// value, ordered by id (host-only parameters left out); the pitch devices get "_pkey"
// and "_pscale" as well.
ParamMap build_param_map(const PluginInstance& instance);

// (id, present value) of every parameter in list order, host-only ones included.
std::vector<std::pair<std::string, double>> param_pairs(const PluginInstance& instance);

// Host calls that tolerate an absent host or callback.
void host_request_callback(const clap_host_t* host);

// The one path from the editor side to the audio side (main thread). Events that found
// the ring full wait in `ui_events_waiting`, oldest first, and nothing enters the ring
// before them: no sender, editor or closed editor, overtakes another.

// Queues `event` behind the events already waiting; when the ring is full it waits too,
// and the audio side asks for a main-thread callback once it has read the ring.
void send_ui_event_in_order(PluginInstance& inst, const UiEvent& event);

// Queues `events` as a unit when nothing is left waiting and the ring has room for all;
// otherwise queues none of them. True when queued.
bool try_send_ui_events(PluginInstance& inst, std::span<const UiEvent> events);

// Sends on the waiting events while the ring has room; true when none is left waiting.
bool send_waiting_ui_events(PluginInstance& inst);
void host_request_process(const clap_host_t* host);
void host_request_restart(const clap_host_t* host);

}  // namespace brovane
