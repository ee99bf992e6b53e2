/*
 * Builds a CLAP effect from plain functions gathered in constant tables. A host goes from the
 * entry to a factory, from there to an instance, and through get_extension to the tables for
 * ports, parameters, state, latency, tail and editor. Parameter values belong to the instance,
 * while what a test reads or orders sits in one process-wide record. Call reset_record() before
 * making an instance: it also reserves the event storage, without which no parameter event is
 * recorded. A request flag set in the record is carried out and cleared by the next process call.
 */
#include "tests/vst3/probe_plugin.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace probe {
namespace {

// The null marks the end of the list, which has no separate count.
const char* const kFeatures[] = {"audio-effect", "utility", nullptr};
const clap_plugin_descriptor_t kDescriptor = {
    CLAP_VERSION_INIT, "com.brovane.probe", "Probe", "Brovane", "https://example.org", "", "", "1.0.0",
    "A probe.",        kFeatures};

// The host holds the address of the plugin member, and plugin_data points back to the whole
// object, so an instance must stay where create allocated it until destroy.
struct Instance {
  clap_plugin_t plugin;
  const clap_host_t* host;
  // These starting values have to match the defaults in kParams.
  double gain = 1.0, mode = 0.0, fixed = 5.0, longer = 0.5;
};

Instance& self(const clap_plugin_t* p) { return *static_cast<Instance*>(p->plugin_data); }

// Maps a parameter id to the instance's value, or null for an unknown id; callers test for null
// before they read or write.
double* slot(Instance& in, clap_id id) {
  switch (id) {
    case kGain: return &in.gain;
    case kMode: return &in.mode;
    case kFixed: return &in.fixed;
    case kLong: return &in.longer;
    default: return nullptr;
  }
}

// The common path for events from process and param_flush. Other event types are ignored. Values
// are stored without clamping, and an event with an unknown id is still recorded though it changes
// nothing.
void apply(Instance& in, const clap_input_events_t* events, std::uint32_t index) {
  const clap_event_header_t* h = events->get(events, index);
  if (!h || h->type != CLAP_EVENT_PARAM_VALUE) return;
  // The header is the first member of the value event, so the cast holds once the type has been
  // checked.
  const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
  if (double* s = slot(in, v->param_id)) *s = v->value;
  Record& r = record();
  // Pushing only into reserved space keeps the audio thread from allocating. Once the storage is
  // full, further events still take effect but are no longer recorded.
  if (r.events.size() < r.events.capacity()) r.events.push_back({h->time, v->param_id, v->value});
}

bool CLAP_ABI init(const clap_plugin_t*) { return true; }
// Frees the memory that p itself lies in, so p is dead afterwards; the count survives because it
// is in the record.
void CLAP_ABI destroy(const clap_plugin_t* p) {
  ++record().destroyed;
  delete &self(p);
}
bool CLAP_ABI activate(const clap_plugin_t*, double, std::uint32_t, std::uint32_t) {
  Record& r = record();
  r.lifecycle.push_back('a');
  if (r.next_latency != r.latency) {
    // Stored before the host is told, because the host may call latency_get from within changed().
    // CLAP lets a plugin change its latency only during activation, so a new value waits in
    // next_latency until then.
    r.latency = r.next_latency;
    auto* lat = static_cast<const clap_host_latency_t*>(r.host->get_extension(r.host, CLAP_EXT_LATENCY));
    if (lat) lat->changed(r.host);
  }
  return true;
}
void CLAP_ABI deactivate(const clap_plugin_t*) { record().lifecycle.push_back('d'); }
bool CLAP_ABI start_processing(const clap_plugin_t*) {
  record().lifecycle.push_back('s');
  // Kept so a test can compare it with its own thread and see where the host made the call.
  record().start_thread = std::this_thread::get_id();
  return true;
}
void CLAP_ABI stop_processing(const clap_plugin_t*) {
  record().lifecycle.push_back('p');
  record().stop_thread = std::this_thread::get_id();
}
void CLAP_ABI reset(const clap_plugin_t*) {}

// The header carries the size of the whole gesture struct, not of the header alone, and time 0
// places it at the start of the block.
void push_gesture(const clap_output_events_t* out, std::uint16_t type) {
  clap_event_param_gesture_t g{};
  g.header = {sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
  g.param_id = kGain;
  out->try_push(out, &g.header);
}

// Requests are handled first, then events and audio together. If both gesture flags are set, one
// block sends begin, value and end in that order.
clap_process_status CLAP_ABI process(const clap_plugin_t* p, const clap_process_t* proc) {
  Instance& in = self(p);
  Record& r = record();
  ++r.process_calls;
  r.had_transport = proc->transport != nullptr;
  if (proc->transport) r.transport = *proc->transport;
  if (r.begin_gesture) {
    // Cleared at once, so a request acts on one block only.
    r.begin_gesture = false;
    push_gesture(proc->out_events, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    clap_event_param_value_t v{};
    v.header = {sizeof v, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    v.param_id = kGain;
    v.note_id = -1;
    // With the note id above, -1 means the value is for no particular note, port, channel or key.
    v.port_index = v.channel = v.key = -1;
    v.value = 1.5;
    // The outgoing event only informs the host, so the instance's own gain is set here too. The
    // block is scaled by 1.5 from its first sample unless an incoming event changes it.
    in.gain = 1.5;
    proc->out_events->try_push(proc->out_events, &v.header);
  }
  if (r.end_gesture) {
    r.end_gesture = false;
    push_gesture(proc->out_events, CLAP_EVENT_PARAM_GESTURE_END);
  }
  if (r.ask_restart) {
    r.ask_restart = false;
    in.host->request_restart(in.host);
  }
  if (r.ask_callback) {
    r.ask_callback = false;
    in.host->request_callback(in.host);
  }
  if (r.ask_dirty) {
    r.ask_dirty = false;
    // Set ask_dirty only with a host that offers the state extension.
    auto* state = static_cast<const clap_host_state_t*>(in.host->get_extension(in.host, CLAP_EXT_STATE));
    state->mark_dirty(in.host);
  }
  if (r.ask_rescan) {
    r.ask_rescan = false;
    // Likewise, ask_rescan needs a host that offers the params extension.
    auto* params = static_cast<const clap_host_params_t*>(in.host->get_extension(in.host, CLAP_EXT_PARAMS));
    params->rescan(in.host, CLAP_PARAM_RESCAN_VALUES);
  }
  const std::uint32_t n_events = proc->in_events->size(proc->in_events);
  // Shared by the sample loop and the loop after it, so no event is applied twice. Events timed at
  // or past the end of the block are applied after its last sample.
  std::uint32_t next = 0;
  // The host must pass both input ports and the output as two-channel 32-bit buffers, the key
  // included even when its bus is inactive.
  const clap_audio_buffer_t& main_in = proc->audio_inputs[0];
  const clap_audio_buffer_t& key = proc->audio_inputs[1];
  clap_audio_buffer_t& out = proc->audio_outputs[0];
  double key_peak = 0.0;
  // Events due at or before a sample are applied before it is computed: a gain event at time 3
  // leaves samples 0 to 2 at the old gain and changes sample 3. This relies on the list being
  // sorted by time; of several at the same time, the last wins.
  for (std::uint32_t i = 0; i < proc->frames_count; ++i) {
    while (next < n_events && proc->in_events->get(proc->in_events, next)->time <= i) apply(in, proc->in_events, next++);
    for (std::uint32_t c = 0; c < 2; ++c) {
      out.data32[c][i] = static_cast<float>(main_in.data32[c][i] * in.gain);
      key_peak = std::max(key_peak, std::fabs(static_cast<double>(key.data32[c][i])));
    }
  }
  while (next < n_events) apply(in, proc->in_events, next++);
  // Replaced on each block, so it holds the last block's peak only; the initial -1 shows that no
  // block has run.
  r.sidechain_peak = key_peak;
  // Bits 0 and 1 are both set when the host marks both key channels as constant. The mask does not
  // say that the constant is zero; the peak does.
  r.sidechain_was_silent_mask = key.constant_mask == 3;
  return CLAP_PROCESS_CONTINUE;
}

// ---- ports ----
std::uint32_t CLAP_ABI port_count(const clap_plugin_t*, bool is_input) { return is_input ? 2 : 1; }
// Inputs are the main port and the sidechain, the only output is the main one. The id equals the
// index, and no port offers in-place processing.
bool CLAP_ABI port_get(const clap_plugin_t*, std::uint32_t index, bool is_input, clap_audio_port_info_t* info) {
  if (index >= (is_input ? 2u : 1u)) return false;
  *info = clap_audio_port_info_t{};
  info->id = index;
  std::strcpy(info->name, index == 0 ? (is_input ? "Input" : "Output") : "Sidechain");
  info->flags = index == 0 ? CLAP_AUDIO_PORT_IS_MAIN : 0;
  info->channel_count = 2;
  info->port_type = "stereo";
  info->in_place_pair = CLAP_INVALID_ID;
  return true;
}
const clap_plugin_audio_ports_t kPorts{port_count, port_get};

// ---- params ----
struct ParamRow {
  clap_id id;
  const char* name;
  std::uint32_t flags;
  double min, max, def;
};
// The row position is the index a host enumerates by and differs from the id. param_count and
// param_info repeat the length 4, so a new row means changing both, and slot as well. Fixed has
// equal ends: normalising it as (value - min) / (max - min) would divide by 0.
const ParamRow kParams[] = {
    {kGain, "Gain", CLAP_PARAM_IS_AUTOMATABLE, 0.0, 2.0, 1.0},
    {kMode, "Mode", CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED, 0.0, 2.0, 0.0},
    {kFixed, "Fixed", CLAP_PARAM_IS_STEPPED, 5.0, 5.0, 5.0},
    {kLong, "Long", CLAP_PARAM_IS_AUTOMATABLE, 0.0, 1.0, 0.5},
};
std::uint32_t CLAP_ABI param_count(const clap_plugin_t*) { return 4; }
bool CLAP_ABI param_info(const clap_plugin_t*, std::uint32_t index, clap_param_info_t* info) {
  if (index >= 4) return false;
  const ParamRow& row = kParams[index];
  *info = clap_param_info_t{};
  info->id = row.id;
  info->flags = row.flags;
  std::strcpy(info->name, row.name);
  info->min_value = row.min;
  info->max_value = row.max;
  info->default_value = row.def;
  return true;
}
bool CLAP_ABI param_value(const clap_plugin_t* p, clap_id id, double* out) {
  double* s = slot(self(p), id);
  if (!s) return false;
  *out = *s;
  return true;
}
bool CLAP_ABI param_text(const clap_plugin_t*, clap_id id, double value, char* out, std::uint32_t size) {
  std::string text;
  if (id == kLong) {
    // 126 ASCII letters, then a character outside the basic plane (two UTF-16 units).
    text.assign(126, 'x');
    // These four bytes are one character. With the 126 letters it fills 128 UTF-16 units, but a
    // VST3 String128 also needs one for its terminator, so the text has to be cut before the pair
    // and not through it.
    text += "\xF0\x9F\x8E\xB5 tail";
  } else {
    text = std::to_string(static_cast<int>(std::lround(value * 100))) + " %";
  }
  // The terminating null counts too; when the text does not fit, the buffer is left untouched.
  if (text.size() + 1 > size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}
// Knows two fixed words for Gain and reads no numbers, so the percentages from param_text do not
// parse back.
bool CLAP_ABI param_parse(const clap_plugin_t*, clap_id id, const char* text, double* out) {
  if (id != kGain) return false;
  const std::string t = text;
  if (t == "half") {
    *out = 1.0;
    return true;
  }
  if (t == "\xC3\xA9t\xC3\xA9") {  // "été": non-ASCII text arrives as UTF-8
    *out = 2.0;
    return true;
  }
  return false;
}
// Outside a block the event times have no samples to refer to, so the events are applied in list
// order; their times are still recorded.
void CLAP_ABI param_flush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t*) {
  for (std::uint32_t i = 0; i < in->size(in); ++i) apply(self(p), in, i);
}
const clap_plugin_params_t kParamsExt{param_count, param_info, param_value, param_text, param_parse, param_flush};

// ---- state: "PRB1" then the gain as 8 bytes ----
bool CLAP_ABI state_save(const clap_plugin_t* p, const clap_ostream_t* s) {
  char bytes[12] = {'P', 'R', 'B', '1'};
  // Only the gain is saved, in the machine's own byte order; the other parameters are not part of
  // the state.
  std::memcpy(bytes + 4, &self(p).gain, 8);
  return s->write(s, bytes, sizeof bytes) == sizeof bytes;
}
bool CLAP_ABI state_load(const clap_plugin_t* p, const clap_istream_t* s) {
  char bytes[12];
  std::size_t got = 0;
  // A stream may deliver fewer bytes than asked, so reading goes on until 12 are in; 0 means the
  // end and a negative count an error.
  while (got < sizeof bytes) {
    const std::int64_t n = s->read(s, bytes + got, sizeof bytes - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Checked before anything is stored, so a short or foreign state leaves the gain as it was.
  // Bytes after the twelfth are not read.
  if (got != sizeof bytes || std::memcmp(bytes, "PRB1", 4) != 0) return false;
  std::memcpy(&self(p).gain, bytes + 4, 8);
  return true;
}
const clap_plugin_state_t kStateExt{state_save, state_load};

std::uint32_t CLAP_ABI latency_get(const clap_plugin_t*) { return record().latency; }
const clap_plugin_latency_t kLatencyExt{latency_get};
// The largest signed 32-bit value, which CLAP takes as an endless tail.
std::uint32_t CLAP_ABI tail_get(const clap_plugin_t*) { return 2147483647u; }
const clap_plugin_tail_t kTailExt{tail_get};

// ---- an X11 editor that only keeps its size ----
bool CLAP_ABI gui_supported(const clap_plugin_t*, const char* api, bool floating) {
  // Only embedding in an X11 parent is supported, no floating window.
  return !floating && std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
}
bool CLAP_ABI gui_preferred(const clap_plugin_t*, const char** api, bool* floating) {
  *api = CLAP_WINDOW_API_X11;
  *floating = false;
  return true;
}
bool CLAP_ABI gui_create(const clap_plugin_t*, const char*, bool) { return true; }
void CLAP_ABI gui_destroy(const clap_plugin_t*) {}
bool CLAP_ABI gui_scale(const clap_plugin_t*, double) { return true; }
bool CLAP_ABI gui_get_size(const clap_plugin_t*, std::uint32_t* w, std::uint32_t* h) {
  *w = record().gui_width;
  *h = record().gui_height;
  return true;
}
bool CLAP_ABI gui_can_resize(const clap_plugin_t*) { return true; }
bool CLAP_ABI gui_hints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }
// Accepts any size unchanged, so what the host proposes is what gui_set_size receives.
bool CLAP_ABI gui_adjust(const clap_plugin_t*, std::uint32_t*, std::uint32_t*) { return true; }
bool CLAP_ABI gui_set_size(const clap_plugin_t*, std::uint32_t w, std::uint32_t h) {
  record().gui_width = w;
  record().gui_height = h;
  ++record().gui_set_size_calls;
  return true;
}
bool CLAP_ABI gui_set_parent(const clap_plugin_t*, const clap_window_t*) { return true; }
bool CLAP_ABI gui_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }
void CLAP_ABI gui_title(const clap_plugin_t*, const char*) {}
bool CLAP_ABI gui_show(const clap_plugin_t*) { return true; }
bool CLAP_ABI gui_hide(const clap_plugin_t*) { return true; }
const clap_plugin_gui_t kGuiExt{gui_supported, gui_preferred, gui_create,    gui_destroy,  gui_scale,
                                gui_get_size,  gui_can_resize, gui_hints,    gui_adjust,   gui_set_size,
                                gui_set_parent, gui_set_transient, gui_title, gui_show,    gui_hide};

// Ids are compared by content, since the host's string is a different object from the constant
// here.
const void* CLAP_ABI get_extension(const clap_plugin_t*, const char* id) {
  if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kPorts;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParamsExt;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kStateExt;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatencyExt;
  if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTailExt;
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGuiExt;
  return nullptr;
}
void CLAP_ABI on_main_thread(const clap_plugin_t*) { ++record().main_thread_callbacks; }

// ---- factories ----
std::uint32_t CLAP_ABI count(const clap_plugin_factory_t*) { return 1; }
const clap_plugin_descriptor_t* CLAP_ABI descriptor(const clap_plugin_factory_t*, std::uint32_t i) {
  return i == 0 ? &kDescriptor : nullptr;
}
// Gives null for a missing host or an id other than the probe's. The instance belongs to the host
// until it calls destroy. The record keeps the latest host, which activate uses.
const clap_plugin_t* CLAP_ABI create(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
  if (!host || !id || std::strcmp(id, kDescriptor.id) != 0) return nullptr;
  auto* in = new Instance{};
  in->host = host;
  // The initialisers are positional and must follow the member order of clap_plugin_t.
  in->plugin = {&kDescriptor, in, init, destroy, activate, deactivate, start_processing, stop_processing,
                reset, process, get_extension, on_main_thread};
  record().host = host;
  ++record().instances;
  return &in->plugin;
}
const clap_plugin_factory_t kFactory{count, descriptor, create};

const clap_plugin_info_as_vst3_t kVst3Info{nullptr, nullptr, "Fx|Tools"};
const clap_plugin_info_as_vst3_t* CLAP_ABI vst3_info(const clap_plugin_factory_as_vst3_t*, std::uint32_t i) {
  return i == 0 ? &kVst3Info : nullptr;
}
const clap_plugin_factory_as_vst3_t kVst3Factory{"Brovane", "https://example.org", nullptr, vst3_info};

bool CLAP_ABI entry_init(const char*) { return true; }
void CLAP_ABI entry_deinit() {}
const void* CLAP_ABI entry_factory(const char* id) {
  if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return &kFactory;
  if (std::strcmp(id, CLAP_PLUGIN_FACTORY_INFO_VST3) == 0) return &kVst3Factory;
  return nullptr;
}

}  // namespace

Record& record() {
  // Allocated and never deleted, so no destructor runs at exit and late calls during teardown
  // still find a valid record.
  static Record& r = *new Record;
  return r;
}

// Assigning a fresh record discards the old storage, so the reserve calls must come after it. Do
// not call this while an instance is in use: it clears the host pointer that activate needs.
void reset_record() {
  Record& r = record();
  r = Record{};
  r.events.reserve(1024);
  r.lifecycle.reserve(64);
}

const clap_plugin_entry_t entry = {CLAP_VERSION_INIT, entry_init, entry_deinit, entry_factory};

}  // namespace probe
