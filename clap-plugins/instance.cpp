/*
 * Runs a CLAP plug-in instance through its life: creation, init, activation with a processor and
 * its rings, main-thread callbacks, deactivation and destruction. The main thread builds
 * processors and messages and sends them to the audio side through rings; used ones come back
 * through a second pair and are freed here. Both sides share parameter values, latency and flag
 * bits in SharedState, and plugin_on_main_thread works through those bits. UI events have a ring
 * of their own that lasts as long as the instance, with a waiting list for when it is full.
 */
#include "clap-plugins/instance.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "clap-plugins/extensions.hpp"
#include "clap-plugins/gui/editor.hpp"
#include "clap-plugins/rt.hpp"
#include "clap-plugins/state.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/pitch_class.hpp"

namespace brovane {
namespace {

PluginInstance& self(const clap_plugin_t* plugin) { return *instance_of(plugin); }

const void* instance_host_extension(const clap_host_t* host, const char* id) {
  if (!host || !host->get_extension) return nullptr;
  return host->get_extension(host, id);
}

// CLAP lets a plug-in query host extensions from init on, not while it is being created, so the
// lookups are here and not in the constructor. Any of the three may end up null and is checked
// before use. Exceptions stop here, as they must not cross the C interface.
bool CLAP_ABI plugin_init(const clap_plugin_t* plugin) {
  try {
    PluginInstance& inst = self(plugin);
    const DeviceTraits& traits = device_traits(inst.row.id);
    // Name indexes built on their first lookup: here, not on the audio thread.
    if (traits.warm_up) traits.warm_up();

    inst.host_latency =
        static_cast<const clap_host_latency_t*>(instance_host_extension(inst.host, CLAP_EXT_LATENCY));
    inst.host_params =
        static_cast<const clap_host_params_t*>(instance_host_extension(inst.host, CLAP_EXT_PARAMS));
    inst.host_state = static_cast<const clap_host_state_t*>(instance_host_extension(inst.host, CLAP_EXT_STATE));

    const ParamMap map = build_param_map(inst);
    // Builds one message from the current values just to learn whether this device can have its
    // map sent that way, then drops it.
    inst.map_in_messages = traits.map_in_message && build_message_model(inst.row.id, map, std::nullopt) != nullptr;
    if (traits.default_state) inst.pending_state = traits.default_state();
    return true;
  } catch (...) {
    return false;
  }
}

void CLAP_ABI plugin_destroy(const clap_plugin_t* plugin) {
  // Everything the instance owns goes with it, the editor (and its window) first.
  delete instance_of(plugin);
}

bool CLAP_ABI plugin_activate(const clap_plugin_t* plugin, double sample_rate, std::uint32_t,
                              std::uint32_t) {
  // Written as a negation so that NaN is refused along with zero and negative rates.
  if (!(sample_rate > 0.0)) return false;
  PluginInstance& inst = self(plugin);
  try {
    // The new rate is in place while the slot is built; the old one is kept to be put back if the
    // device has no processor.
    const double previous_rate = inst.sample_rate;
    inst.sample_rate = sample_rate;
    SlotBox slot = build_processor_slot(inst);
    if (!slot) {
      // No processor is built for this device yet: the host cannot run it.
      inst.sample_rate = previous_rate;
      return false;
    }
    // The tap and latency are read while the slot is still held here; it is moved into RtState
    // further down.
    inst.shared->meter_tap.publish(slot->processor->meter_tap());
    const std::uint32_t latency = slot->processor->latency();

    // Each ring runs one way. The returning pair exists so that the audio side can hand back what
    // it has replaced, and the memory is freed on the main thread.
    auto [slots_to_audio, slots_in] = new_ring<SlotBox>(kProcessorRingCapacity);
    auto [slots_back, slots_returned] = new_ring<SlotBox>(kProcessorRingCapacity);
    auto [messages_to_audio, messages_in] = new_ring<MessageBox>(kProcessorRingCapacity);
    auto [messages_back, messages_returned] = new_ring<MessageBox>(kProcessorRingCapacity);

    inst.rt.reset();  // a second activation drops the old processor and rings here
    auto rt = std::make_unique<RtState>(inst.row, inst.params, std::move(slot), std::move(slots_in),
                                        std::move(slots_back), std::move(messages_in),
                                        std::move(messages_back), static_cast<float>(sample_rate),
                                        latency, inst.map_in_messages);
    if (device_traits(inst.row.id).watches_kit_library) {
      rt->kit_watch = true;
      // Starts from the present generation, so the kit library's earlier changes are not taken for
      // new ones.
      rt->kit_generation_seen = kit_library_generation().load(std::memory_order_acquire);
    }
    inst.slots_to_audio = std::move(slots_to_audio);
    inst.slots_returned = std::move(slots_returned);
    inst.messages_to_audio = std::move(messages_to_audio);
    inst.messages_returned = std::move(messages_returned);
    inst.rt = std::move(rt);

    // Requests left from before are dropped, since the processor was built just now and its
    // latency is reported below. Clearing restart_requested lets a later latency change ask for a
    // restart again.
    inst.shared->clear_flag(LATENCY_CHANGED | PARAMS_CHANGED | RESEND_PARAMS);
    inst.restart_requested = false;
    // The exchange yields the previous latency, so the host is told only of a real change: from 0
    // to 256 it is called, from 256 to 256 it is not. CLAP allows the latency to change during
    // activation, which makes this the place to report it.
    const std::uint32_t old_latency = inst.shared->latency.exchange(latency, std::memory_order_acq_rel);
    inst.shared->active.store(true, std::memory_order_release);
    if (latency != old_latency && inst.host_latency && inst.host_latency->changed) {
      inst.host_latency->changed(inst.host);
    }
    return true;
  } catch (...) {
    return false;
  }
}

// The shared state and the UI event ring stay, as they belong to the instance and not to the
// activation. With rt gone, a pending rebuild is dropped by the next callback, and the next
// activation builds a processor anyway.
void CLAP_ABI plugin_deactivate(const clap_plugin_t* plugin) {
  PluginInstance& inst = self(plugin);
  inst.shared->active.store(false, std::memory_order_release);
  inst.rt.reset();
  inst.slots_to_audio.reset();
  inst.slots_returned.reset();
  inst.messages_to_audio.reset();
  inst.messages_returned.reset();
}

bool CLAP_ABI plugin_start_processing(const clap_plugin_t*) { return true; }

void CLAP_ABI plugin_stop_processing(const clap_plugin_t*) {}

void CLAP_ABI plugin_reset(const clap_plugin_t* plugin) { reset_block_state(self(plugin)); }

clap_process_status CLAP_ABI plugin_process(const clap_plugin_t* plugin, const clap_process_t* p) {
  return process_block(self(plugin), p);
}

bool offers_note_ports(const PluginRow& row) { return device_traits(row.id).note_input; }

// Compares the text of the id, not its address. Note and audio ports are offered only where the
// device's traits ask for them; for other devices the host gets null, as for an unknown id.
const void* CLAP_ABI plugin_get_extension(const clap_plugin_t* plugin, const char* id) {
  if (!id) return nullptr;
  const PluginRow& row = self(plugin).row;
  const std::string_view ext(id);
  if (const void* editor_ext = editor_extension(row, ext)) return editor_ext;
  if (ext == CLAP_EXT_TAIL) return &kTailExtension;
  if (ext == CLAP_EXT_LATENCY) return &kLatencyExtension;
  if (ext == CLAP_EXT_RENDER) return &kRenderExtension;
  if (ext == CLAP_EXT_PARAMS) return &kParamsExtension;
  if (ext == CLAP_EXT_STATE) return &kStateExtension;
  if (ext == CLAP_EXT_NOTE_PORTS) return offers_note_ports(row) ? &kNotePortsExtension : nullptr;
  if (ext == CLAP_EXT_AUDIO_PORTS) {
    return device_traits(row.id).main_output ? &kAudioPortsExtension : nullptr;
  }
  return nullptr;
}

// Retries a rebuild that is marked pending. Room is checked before the processor is built, so a
// full ring costs no wasted build. If it still cannot be sent, the mark stays and another callback
// is requested.
void retry_rebuild(PluginInstance& inst) {
  if (!inst.rebuild_pending) return;
  if (!inst.rt) {
    inst.rebuild_pending = false;
    return;
  }
  if (inst.slots_to_audio.has_room() && send_slot(inst, build_processor_slot(inst))) {
    inst.rebuild_pending = false;
    return;
  }
  host_request_callback(inst.host);
}

// Waiting UI events go first, then an earlier rebuild, and only then the flags. Bits handled here
// are cleared before their work starts, so one raised during the work stays for the next callback.
// Nothing may throw out to the host.
void CLAP_ABI plugin_on_main_thread(const clap_plugin_t* plugin) {
  PluginInstance& inst = self(plugin);
  SharedState& shared = *inst.shared;
  try {
    // Still no room: the audio side's next read of the ring calls back.
    if (!inst.ui_events_waiting.empty() && !send_waiting_ui_events(inst)) shared.raise_flag(UI_EVENTS_WAITING);
    retry_rebuild(inst);

    const std::uint32_t flags = shared.flag_bits();

    if (flags & DROP_RETURNED) {
      // Frees the processors and messages that the audio side has finished with.
      shared.clear_flag(DROP_RETURNED);
      while (auto slot = inst.slots_returned.pop()) slot->reset();
      while (auto message = inst.messages_returned.pop()) message->reset();
    }

    if (flags & PARAMS_CHANGED) {
      shared.clear_flag(PARAMS_CHANGED | SEND_MESSAGE);
      keep_wavetables(inst);
      // A device's message goes first where asked; the audio thread applies the map once
      // it has it.
      const bool message = inst.map_in_messages || (flags & SEND_MESSAGE) != 0;
      switch (message ? send_parameter_message(inst) : MessageSend::None) {
        case MessageSend::None:
          // No message was sent, so the audio side is asked through the flag to pass the
          // parameters on itself. Devices whose map travels only in messages skip this.
          if (!inst.map_in_messages) shared.raise_flag(RESEND_PARAMS);
          break;
        case MessageSend::Sent:
          break;
        case MessageSend::Refused:  // the ring is full: the next callback retries
          // Both bits are raised again: without SEND_MESSAGE, a device that does not map in
          // messages would not try the message on the retry.
          shared.raise_flag(PARAMS_CHANGED | SEND_MESSAGE);
          host_request_callback(inst.host);
          break;
      }
      // Asks for a block even if the host has put the plug-in to sleep, so that the change is
      // picked up.
      host_request_process(inst.host);
    }

    if (flags & REBUILD) {
      shared.clear_flag(REBUILD);
      // An inactive instance needs no rebuild, since activation builds a fresh processor; the bit
      // is simply dropped.
      if (inst.rt) {
        if (!inst.slots_to_audio.has_room() || !send_slot(inst, build_processor_slot(inst))) {
          shared.raise_flag(REBUILD);
          host_request_callback(inst.host);
        }
      }
    }

    // An active CLAP plug-in cannot change its latency in place, so the host is asked to restart
    // it. The bit stays set until plugin_activate clears it, and restart_requested keeps further
    // callbacks from asking again meanwhile.
    if ((flags & LATENCY_CHANGED) && inst.host && !inst.restart_requested) {
      inst.restart_requested = true;
      host_request_restart(inst.host);
    }
  } catch (...) {
    // Out of memory while building: the triggering bits stay for a later callback.
  }
}

}  // namespace

// Does not check the index; new_instance does so before. The embedded clap_plugin holds a pointer
// to this object, so an instance must stay at the address where it was made.
PluginInstance::PluginInstance(std::size_t index, const clap_plugin_descriptor_t* descriptor,
                               const clap_host_t* host_)
    : row(plugin_table()[index]),
      params(build_all_param_lists()[index]),
      shared(std::make_shared<SharedState>(params)),
      clap_plugin{descriptor,          this,           plugin_init,           plugin_destroy,
                  plugin_activate,     plugin_deactivate, plugin_start_processing,
                  plugin_stop_processing, plugin_reset, plugin_process, plugin_get_extension,
                  plugin_on_main_thread},
      host(host_),
      row_index(index) {
  auto [in, out] = new_ui_event_ring(kUiEventRingCapacity);
  ui_events_in = std::move(in);
  ui_events_out = std::move(out);
}

PluginInstance::~PluginInstance() = default;

// The host receives the address of a member, not of an allocation of its own; plugin_destroy frees
// the whole instance. A bad index or an exception during construction gives null.
const clap_plugin_t* new_instance(std::size_t row_index, const clap_plugin_descriptor_t* descriptor,
                                  const clap_host_t* host) noexcept {
  if (row_index >= kPluginRowCount) return nullptr;
  try {
    auto* instance = new PluginInstance(row_index, descriptor, host);
    return &instance->clap_plugin;
  } catch (...) {
    return nullptr;
  }
}

// Takes the current shared values, leaving out parameters without an engine index. For devices
// that take key and scale, the two extra entries replace any of the same name.
ParamMap build_param_map(const PluginInstance& instance) {
  ParamMap map;
  const auto& params = instance.params.params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!params[i].engine_index) continue;
    map.emplace(std::string(params[i].id), instance.shared->value(i));
  }
  if (device_traits(instance.row.id).takes_key_and_scale) {
    // The plug-in has no key and scale texts of its own: an empty key names no pitch
    // class (-1) and an empty scale no scale (2).
    const std::optional<int> key = parse_pitch_class("");
    map.insert_or_assign("_pkey", key ? static_cast<double>(*key) : -1.0);
    map.insert_or_assign("_pscale", 2.0);
  }
  return map;
}

// Unlike build_param_map this lists every parameter, with or without an engine index, in the order
// of the parameter list.
std::vector<std::pair<std::string, double>> param_pairs(const PluginInstance& instance) {
  std::vector<std::pair<std::string, double>> out;
  const auto& params = instance.params.params;
  out.reserve(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    out.emplace_back(std::string(params[i].id), instance.shared->value(i));
  }
  return out;
}

void host_request_callback(const clap_host_t* host) {
  if (host && host->request_callback) host->request_callback(host);
}

// push gives back something that tests true when the ring refuses the event, so the loop stops at
// the first refusal. With three waiting and room for two, the first two are sent and erased, the
// third stays at the front, and the result is false.
bool send_waiting_ui_events(PluginInstance& inst) {
  std::size_t sent = 0;
  while (sent < inst.ui_events_waiting.size() && !inst.ui_events_in.push(inst.ui_events_waiting[sent])) ++sent;
  inst.ui_events_waiting.erase(inst.ui_events_waiting.begin(),
                               inst.ui_events_waiting.begin() + static_cast<std::ptrdiff_t>(sent));
  return inst.ui_events_waiting.empty();
}

// The event goes straight to the ring only when nothing older is waiting; otherwise it joins the
// end of the list, so events cannot overtake one another. The flag records that some are left.
void send_ui_event_in_order(PluginInstance& inst, const UiEvent& event) {
  if (send_waiting_ui_events(inst) && !inst.ui_events_in.push(event)) return;
  inst.ui_events_waiting.push_back(event);
  inst.shared->raise_flag(UI_EVENTS_WAITING);
}

// All or nothing for the given events: with three events and two free places none is sent and the
// caller still has them. Free space is read after the waiting events have gone, as they use up
// room first.
bool try_send_ui_events(PluginInstance& inst, std::span<const UiEvent> events) {
  if (!send_waiting_ui_events(inst) || inst.ui_events_in.free_space() < events.size()) return false;
  for (const UiEvent& e : events) (void)inst.ui_events_in.push(e);  // room was counted
  return true;
}

void host_request_process(const clap_host_t* host) {
  if (host && host->request_process) host->request_process(host);
}

// A CLAP host answers this by deactivating and activating the plug-in at a time of its choosing,
// which leads back to plugin_activate.
void host_request_restart(const clap_host_t* host) {
  if (host && host->request_restart) host->request_restart(host);
}

}  // namespace brovane
