// Audio ports, note ports, latency, tail and render: what a host learns about a device
// from its traits in the device table and the instance's shared state.
#include <cstring>
#include <string_view>

#include "clap-plugins/extensions.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/rt.hpp"
#include "engine/devices/device_table.hpp"

namespace brovane {
namespace {

// The buffer is cleared first and at most size - 1 bytes are copied, so the last byte stays NUL.
// Taking the array by reference keeps sizeof at the full buffer size instead of that of a pointer.
void copy_name(char (&out)[CLAP_NAME_SIZE], std::string_view name) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, name.data(), std::min(name.size(), sizeof out - 1));
}

// The pointer leads into the instance, so it must not be kept beyond the instance's life.
const PluginRow* row_of(const clap_plugin_t* plugin) {
  const PluginInstance* inst = instance_of(plugin);
  return inst ? &inst->row : nullptr;
}

const DeviceTraits* traits_of(const clap_plugin_t* plugin) {
  const PluginRow* row = row_of(plugin);
  return row ? &device_traits(row->id) : nullptr;
}

// ---- audio ports ----

std::uint32_t CLAP_ABI audio_ports_count(const clap_plugin_t* plugin, bool is_input) {
  const PluginRow* row = row_of(plugin);
  if (!row) return 0;
  const DeviceTraits& traits = device_traits(row->id);
  // Gives 0, 1 or 2 inputs. The second input never adds an output.
  if (is_input) return (traits.main_input ? 1u : 0u) + (takes_sidechain(*row) ? 1u : 0u);
  return traits.main_output ? 1u : 0u;
}

bool CLAP_ABI audio_ports_get(const clap_plugin_t* plugin, std::uint32_t index, bool is_input,
                              clap_audio_port_info_t* info) {
  const PluginRow* row = row_of(plugin);
  // Checking against the count keeps both functions in agreement about which ports exist.
  if (!row || !info || index >= audio_ports_count(plugin, is_input)) return false;
  info->channel_count = 2;
  info->port_type = CLAP_PORT_STEREO;
  // Index 1 passes the check above only when the device has both a main input and a second one.
  if (is_input && index == 1) {
    info->id = 1;
    copy_name(info->name, sidechain_port_name(sidechain_port(*row)));
    info->flags = 0;
    // The second input has no output to share a buffer with.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
  }
  info->id = 0;
  copy_name(info->name, is_input ? "Input" : "Output");
  info->flags = CLAP_AUDIO_PORT_IS_MAIN;
  // Main input and main output both use id 0, so each names the other as its in-place partner.
  // Without a main input, the output has no partner.
  info->in_place_pair = device_traits(row->id).main_input ? 0 : CLAP_INVALID_ID;
  return true;
}

// ---- note ports ----

std::uint32_t CLAP_ABI note_ports_count(const clap_plugin_t* plugin, bool is_input) {
  const DeviceTraits* traits = traits_of(plugin);
  if (!traits) return 0;
  return (is_input ? traits->note_input : traits->note_output) ? 1u : 0u;
}

bool CLAP_ABI note_ports_get(const clap_plugin_t* plugin, std::uint32_t index, bool is_input,
                             clap_note_port_info_t* info) {
  if (!info || index >= note_ports_count(plugin, is_input)) return false;
  info->id = 0;
  if (is_input) {
    // Input accepts CLAP notes and MIDI, while output offers MIDI alone.
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    copy_name(info->name, "Notes");
  } else {
    info->supported_dialects = CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
    copy_name(info->name, "Chords");
  }
  return true;
}

// ---- latency and tail ----

std::uint32_t CLAP_ABI latency_get(const clap_plugin_t* plugin) {
  const PluginInstance* inst = instance_of(plugin);
  // The acquire load pairs with a release store by whichever thread publishes a new latency.
  return inst ? inst->shared->latency.load(std::memory_order_acquire) : 0;
}

std::uint32_t CLAP_ABI tail_get(const clap_plugin_t* plugin) {
  const DeviceTraits* traits = traits_of(plugin);
  if (!traits) return 0;
  return traits->infinite_tail ? kInfiniteTail : 0;
}

// ---- render ----

bool CLAP_ABI render_has_hard_realtime_requirement(const clap_plugin_t*) { return false; }

// Switches between realtime and offline rendering. A running instance needs a newly built
// processor slot for this, sent to the audio side through a queue.
bool CLAP_ABI render_set(const clap_plugin_t* plugin, clap_plugin_render_mode mode) {
  PluginInstance* inst = instance_of(plugin);
  if (!inst) return false;
  const bool offline = mode == CLAP_RENDER_OFFLINE;
  // Repeating the current mode succeeds without a rebuild.
  if (offline == inst->offline) return true;
  if (!inst->rt) {
    inst->offline = offline;  // the next activation builds with it
    return true;
  }
  // The new mode is stored before the build because build_processor_slot receives only the
  // instance; the old one is kept for a failure.
  const bool previous = inst->offline;
  inst->offline = offline;
  // With a full queue the call still reports success: the new mode stays stored and the rebuild is
  // left to the main-thread callback.
  if (!inst->slots_to_audio.has_room()) {
    // The rebuild waits for room; on_main_thread sends it.
    inst->rebuild_pending = true;
    host_request_callback(inst->host);
    return true;
  }
  try {
    if (send_slot(*inst, build_processor_slot(*inst))) return true;
  } catch (...) {
  }
  // Reached when sending fails or something throws. Restoring the mode also lets a repeated
  // request try again, as it would otherwise match the stored mode and return early.
  inst->offline = previous;
  return false;
}

}  // namespace

const clap_plugin_audio_ports_t kAudioPortsExtension = {audio_ports_count, audio_ports_get};
const clap_plugin_note_ports_t kNotePortsExtension = {note_ports_count, note_ports_get};
const clap_plugin_latency_t kLatencyExtension = {latency_get};
const clap_plugin_tail_t kTailExtension = {tail_get};
const clap_plugin_render_t kRenderExtension = {render_has_hard_realtime_requirement, render_set};

}  // namespace brovane
