#include "clap-plugins/rt.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/devices/device_services.hpp"
#include "clap-plugins/instance.hpp"
#include "engine/numeric.hpp"

namespace brovane {

RtState::RtState(const PluginRow& row_, const ClapParamList& params_, SlotBox active,
                 RingConsumer<SlotBox> slots_in_, RingProducer<SlotBox> slots_back_,
                 RingConsumer<MessageBox> messages_in_, RingProducer<MessageBox> messages_back_,
                 float sample_rate_, std::uint32_t latency_, bool has_chord_model_)
    : active_slot(std::move(active)),
      slots_in(std::move(slots_in_)),
      slots_back(std::move(slots_back_)),
      messages_in(std::move(messages_in_)),
      messages_back(std::move(messages_back_)),
      row(row_),
      params(params_),
      sample_rate(sample_rate_),
      latency(latency_),
      has_chord_model(has_chord_model_),
      is_audio_effect(row_.kind == PluginKind::AudioEffect),
      is_note_effect(row_.kind == PluginKind::NoteEffect),
      takes_sidechain(brovane::takes_sidechain(row_)),
      sidechain_always_on(sidechain_port(row_) == SidechainPort::Carrier) {}

// Runs on the main thread (deactivate, a second activate, destroy).
RtState::~RtState() = default;

namespace {

constexpr float kSilenceThreshold = 1e-5f;

// After the editor ring was read: the main thread can send on what waits for room.
void call_back_for_waiting_ui_events(SharedState& shared, const clap_host_t* host) {
  if (shared.flags.fetch_and(~std::uint32_t{UI_EVENTS_WAITING}, std::memory_order_acq_rel) &
      UI_EVENTS_WAITING) {
    host_request_callback(host);
  }
}

void raise_from_audio(SharedState& shared, const clap_host_t* host, std::uint32_t bits) {
  shared.raise_flag(bits);
  host_request_callback(host);
}

// ---- handing slots and messages back ----

// Moves the slot into the return ring, or into the stash when the ring is full. The
// slot intake rule keeps a stash place free for every slot the audio side may hand
// back, so the slot is never freed here.
void hand_back_slot(RtState& rt, SharedState& shared, const clap_host_t* host, SlotBox slot) {
  if (!slot) return;
  if (rt.slot_stash_count == 0) {
    auto refused = rt.slots_back.push(std::move(slot));
    if (!refused) {
      raise_from_audio(shared, host, DROP_RETURNED);
      return;
    }
    slot = std::move(*refused);
  }
  // Behind earlier stashed slots, to keep the order.
  rt.slot_stash[rt.slot_stash_count++] = std::move(slot);
}

void hand_back_message(RtState& rt, SharedState& shared, const clap_host_t* host, MessageBox m) {
  if (!m) return;
  if (rt.message_stash_count == 0) {
    auto refused = rt.messages_back.push(std::move(m));
    if (!refused) {
      raise_from_audio(shared, host, DROP_RETURNED);
      return;
    }
    m = std::move(*refused);
  }
  rt.message_stash[rt.message_stash_count++] = std::move(m);
}

template <class T, std::size_t N>
std::size_t retry_stash(std::array<T, N>& stash, std::size_t& count, RingProducer<T>& ring) {
  std::size_t sent = 0;
  while (sent < count) {
    auto refused = ring.push(std::move(stash[sent]));
    if (refused) {
      stash[sent] = std::move(*refused);
      break;
    }
    ++sent;
  }
  if (sent > 0) {
    std::move(stash.begin() + static_cast<std::ptrdiff_t>(sent),
              stash.begin() + static_cast<std::ptrdiff_t>(count), stash.begin());
    count -= sent;
  }
  return sent;
}

void retry_stashes(RtState& rt, SharedState& shared, const clap_host_t* host) {
  std::size_t sent = 0;
  if (rt.slot_stash_count) sent += retry_stash(rt.slot_stash, rt.slot_stash_count, rt.slots_back);
  if (rt.message_stash_count) {
    sent += retry_stash(rt.message_stash, rt.message_stash_count, rt.messages_back);
  }
  if (sent) raise_from_audio(shared, host, DROP_RETURNED);
}

std::size_t occupied_retired(const RtState& rt) {
  std::size_t n = 0;
  for (const RetiredSlot& r : rt.retired) n += r.slot ? 1 : 0;
  return n;
}

// ---- parameter changes ----

void apply_change(RtState& rt, const ParamChange& change, bool& send_map) {
  const ClapParam& p = rt.params.params[change.param_index];
  ProcessorSlot& slot = *rt.active_slot;
  if (!p.engine_index) {
    // The only host-only parameter routes the sidechain input.
    slot.sidechain_external = change.value >= 0.5;
    return;
  }
  auto it = slot.param_map.find(p.id);
  if (it != slot.param_map.end()) it->second = change.value;
  if (p.needs_full_map || rt.has_chord_model) {
    rt.params_dirty = true;
  } else if (!slot.processor->set_param(*p.engine_index, change.value)) {
    send_map = true;
  }
}

// Brings a newly arrived processor up to date with the shared values.
void bring_up_to_date(RtState& rt, const SharedState& shared) {
  ProcessorSlot& slot = *rt.active_slot;
  bool send_map = false;
  for (std::size_t i = 0; i < rt.params.params.size(); ++i) {
    const ClapParam& p = rt.params.params[i];
    const double v = shared.value(i);
    if (!p.engine_index) {
      if (v != (slot.sidechain_external ? 1.0 : 0.0)) slot.sidechain_external = v >= 0.5;
      continue;
    }
    auto it = slot.param_map.find(p.id);
    if (it == slot.param_map.end() || it->second == v) continue;
    it->second = v;
    if (p.needs_full_map || rt.has_chord_model) {
      rt.params_dirty = true;
    } else if (!slot.processor->set_param(*p.engine_index, v)) {
      send_map = true;
    }
  }
  if (send_map) slot.processor->set_params(slot.param_map);
}

void take_slot(RtState& rt, SharedState& shared, const clap_host_t* host, SlotBox incoming) {
  if (incoming->audition && !rt.is_note_effect) {
    // The active processor keeps sounding as a retired one.
    RetiredSlot* entry = nullptr;
    for (RetiredSlot& r : rt.retired) {
      if (!r.slot) {
        entry = &r;
        break;
      }
    }
    if (!entry) {
      entry = &rt.retired[0];
      for (RetiredSlot& r : rt.retired) {
        if (r.age >= entry->age) entry = &r;  // ties: the later entry
      }
      hand_back_slot(rt, shared, host, std::move(entry->slot));
    }
    entry->slot = std::move(rt.active_slot);
    entry->age = 0;
    entry->silent = 0;
    rt.active_slot = std::move(incoming);
  } else {
    SlotBox old = std::move(rt.active_slot);
    rt.active_slot = std::move(incoming);
    hand_back_slot(rt, shared, host, std::move(old));
  }
  raise_from_audio(shared, host, DROP_RETURNED);
  bring_up_to_date(rt, shared);
}

void publish_latency(RtState& rt, SharedState& shared, const clap_host_t* host) {
  const std::uint32_t l = rt.active_slot->processor->latency();
  if (l == rt.latency || shared.has_flag(LATENCY_CHANGED)) return;
  shared.latency.store(l, std::memory_order_release);
  raise_from_audio(shared, host, LATENCY_CHANGED);
}

void finish_params_dirty(RtState& rt, SharedState& shared, const clap_host_t* host) {
  if (!rt.params_dirty) return;
  rt.params_dirty = false;
  raise_from_audio(shared, host, PARAMS_CHANGED);
}

// ---- host events ----

void push_gesture(const clap_output_events_t* out, std::uint16_t type, clap_id id) {
  clap_event_param_gesture_t e{};
  e.header.size = sizeof e;
  e.header.time = 0;
  e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  e.header.type = type;
  e.header.flags = 0;
  e.param_id = id;
  out->try_push(out, &e.header);
}

void push_value(const clap_output_events_t* out, clap_id id, double value) {
  clap_event_param_value_t e{};
  e.header.size = sizeof e;
  e.header.time = 0;
  e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  e.header.type = CLAP_EVENT_PARAM_VALUE;
  e.header.flags = 0;
  e.param_id = id;
  e.cookie = nullptr;
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  out->try_push(out, &e.header);
}

bool can_push(const clap_output_events_t* out) { return out && out->try_push; }

template <class Event>
const Event* event_as(const clap_event_header_t* h) {
  if (h->size < sizeof(Event)) return nullptr;
  return reinterpret_cast<const Event*>(h);
}

void gather_host_event(RtState& rt, SharedState& shared, const clap_event_header_t* h,
                       std::uint32_t frames) {
  const std::uint32_t time = std::min(h->time, frames - 1);
  switch (h->type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE: {
      const auto* n = event_as<clap_event_note_t>(h);
      if (!n || n->key < 0 || n->key > 127) return;
      const int channel = std::clamp<int>(n->channel, 0, 15);
      int velocity = saturating_cast<int>(std::round(n->velocity * 127.0));
      velocity = std::clamp(velocity, 0, 127);
      MidiEvent e;
      if (h->type == CLAP_EVENT_NOTE_ON) {
        e.status = static_cast<std::uint8_t>(0x90 + channel);
        e.data2 = static_cast<std::uint8_t>(std::max(velocity, 1));
      } else {
        e.status = static_cast<std::uint8_t>(0x80 + channel);
        e.data2 = static_cast<std::uint8_t>(velocity);
      }
      e.data1 = static_cast<std::uint8_t>(n->key);
      e.length = 3;
      rt.block_midi.push({time, e});
      return;
    }
    case CLAP_EVENT_PARAM_VALUE: {
      const auto* v = event_as<clap_event_param_value_t>(h);
      if (!v) return;
      const auto index = rt.params.index_of_clap_id(v->param_id);
      if (!index) return;
      const double value = settled_param_value(rt.params, *index, v->value);
      shared.set_value(*index, value);
      rt.param_changes.push({value, time, static_cast<std::uint32_t>(*index)});
      return;
    }
    case CLAP_EVENT_MIDI: {
      const auto* m = event_as<clap_event_midi_t>(h);
      if (!m) return;
      const std::uint8_t status = m->data[0];
      if (status < 0x80 || status > 0xEF) return;
      const std::uint8_t length = status >= 0xC0 && status <= 0xDF ? 2 : 3;
      rt.block_midi.push({time, MidiEvent{0, status, m->data[1], m->data[2], length}});
      return;
    }
    default:
      return;
  }
}

// ---- audio ----

bool has_channel_data(const clap_audio_buffer_t& b) {
  return b.data32 && b.channel_count >= 1 && b.data32[0];
}

void copy_port(const clap_audio_buffer_t& port, std::uint32_t offset, std::uint32_t n,
               float* left, float* right) {
  const float* l = port.data32[0] + offset;
  const float* r = port.channel_count >= 2 && port.data32[1] ? port.data32[1] + offset : l;
  std::copy(l, l + n, left);
  std::copy(r, r + n, right);
}

float flushed(float v) { return std::fabs(v) < FLT_MIN ? 0.0f : v; }

void write_output(clap_audio_buffer_t& out, std::uint32_t offset, std::uint32_t n,
                  const float* left, const float* right) {
  if (out.channel_count == 1) {
    float* o = out.data32[0] + offset;
    for (std::uint32_t j = 0; j < n; ++j) o[j] = flushed((left[j] + right[j]) * 0.5f);
  } else {
    float* o0 = out.data32[0] + offset;
    for (std::uint32_t j = 0; j < n; ++j) o0[j] = flushed(left[j]);
    if (out.data32[1]) {
      float* o1 = out.data32[1] + offset;
      for (std::uint32_t j = 0; j < n; ++j) o1[j] = flushed(right[j]);
    }
    for (std::uint32_t c = 2; c < out.channel_count; ++c) {
      if (out.data32[c]) std::fill(out.data32[c] + offset, out.data32[c] + offset + n, 0.0f);
    }
  }
  out.constant_mask = 0;
}

bool is_retired_event(const MidiEvent& e) {
  const std::uint8_t kind = e.status & 0xF0;
  if (kind == 0x80) return true;
  if (kind == 0x90 && e.data2 == 0) return true;
  return kind == 0xB0 && (e.data1 == 64 || e.data1 == 120 || e.data1 == 123);
}

// Runs the retired processors over one sub-block and mixes them into left/right.
void run_retired(RtState& rt, SharedState& shared, const clap_host_t* host,
                 const ProcessContext& base, std::uint32_t n) {
  rt.retired_midi.clear();
  for (std::size_t i = 0; i < rt.split_midi.size(); ++i) {
    if (is_retired_event(rt.split_midi[i])) rt.retired_midi.push(rt.split_midi[i]);
  }
  const float sr = rt.sample_rate;
  const auto crossfade = static_cast<std::uint64_t>(std::max(sr * 0.02f, 1.0f));
  const auto hold = static_cast<std::uint64_t>(sr * 3.0f);
  const auto fade = static_cast<std::uint64_t>(std::max(sr * 0.05f, 1.0f));

  for (RetiredSlot& entry : rt.retired) {
    if (!entry.slot) continue;
    float* rl = rt.retired_left.data();
    float* rr = rt.retired_right.data();
    if (rt.is_audio_effect) {
      std::copy(rt.dry_left.begin(), rt.dry_left.begin() + n, rl);
      std::copy(rt.dry_right.begin(), rt.dry_right.begin() + n, rr);
    } else {
      std::fill(rl, rl + n, 0.0f);
      std::fill(rr, rr + n, 0.0f);
    }
    ProcessContext ctx = base;
    ctx.events = rt.retired_midi.items();
    entry.slot->processor->process(rl, rr, n, ctx);

    if (rt.is_audio_effect) {
      const float span = static_cast<float>(crossfade);
      for (std::uint32_t j = 0; j < n; ++j) {
        const float g = 1.0f - std::min(static_cast<float>(entry.age + j) / span, 1.0f);
        rt.left[j] = rl[j] * g + rt.left[j] * (1.0f - g);
        rt.right[j] = rr[j] * g + rt.right[j] * (1.0f - g);
      }
    } else {
      const float span = static_cast<float>(fade);
      float peak = 0.0f;
      for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint64_t t = entry.age + j;
        const float g = t < hold ? 1.0f : 1.0f - std::min(static_cast<float>(t - hold) / span, 1.0f);
        rt.left[j] += rl[j] * g;
        rt.right[j] += rr[j] * g;
        peak = std::max(peak, std::max(std::fabs(rl[j]), std::fabs(rr[j])));
      }
      entry.silent = peak < kSilenceThreshold ? entry.silent + n : 0;
    }
    entry.age += n;

    const bool released = rt.is_audio_effect
                              ? entry.age >= crossfade
                              : (entry.age >= hold + fade || (entry.age > 4095 && entry.silent > 4095));
    if (released) {
      hand_back_slot(rt, shared, host, std::move(entry.slot));
      entry.age = 0;
      entry.silent = 0;
    }
  }
}

struct Transport {
  double tempo = 120.0;
  std::uint32_t num = 4;
  std::uint32_t den = 4;
  bool playing = false;
};

Transport read_transport(RtState& rt, const clap_event_transport_t* t) {
  Transport out;
  if (!t) return out;
  if ((t->flags & CLAP_TRANSPORT_HAS_TEMPO) && t->tempo > 0.0) out.tempo = t->tempo;
  if ((t->flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) && t->tsig_num != 0 && t->tsig_denom != 0) {
    out.num = t->tsig_num;
    out.den = t->tsig_denom;
  }
  out.playing = (t->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
  bool has_seconds = false;
  double seconds = 0.0;
  constexpr double kFactor = static_cast<double>(CLAP_SECTIME_FACTOR);
  if (t->flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) {
    seconds = static_cast<double>(t->song_pos_seconds) / kFactor;
    has_seconds = true;
  } else if (t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) {
    seconds = static_cast<double>(t->song_pos_beats) / static_cast<double>(CLAP_BEATTIME_FACTOR) *
              60.0 / out.tempo;
    has_seconds = true;
  }
  if (has_seconds) {
    const double samples = std::round(static_cast<double>(rt.sample_rate) * seconds);
    rt.position = saturating_cast<std::uint64_t>(std::max(samples, 0.0));
  }
  return out;
}

// Editor events were not queued (the ring was short): every parameter whose shared
// value differs from what the processor was last given becomes a change at the start of
// the block and is reported to the host.
void resync_from_shared_values(RtState& rt, const SharedState& shared,
                               const clap_output_events_t* out) {
  const bool outputs = can_push(out);
  const ProcessorSlot& slot = *rt.active_slot;
  for (std::size_t i = 0; i < rt.params.params.size(); ++i) {
    const ClapParam& p = rt.params.params[i];
    const double v = shared.value(i);
    bool changed = false;
    if (!p.engine_index) {
      changed = slot.sidechain_external != (v >= 0.5);
    } else {
      const auto it = slot.param_map.find(p.id);
      changed = it != slot.param_map.end() && it->second != v;
    }
    if (!changed) continue;
    rt.param_changes.push({v, 0, static_cast<std::uint32_t>(i)});
    if (outputs) push_value(out, p.clap_id, v);
  }
}

}  // namespace

void gather_block_events(RtState& rt, SharedState& shared, const clap_input_events_t* in,
                         std::uint32_t frames, RingConsumer<UiEvent>& ui_events,
                         const clap_output_events_t* out, bool processing) {
  rt.param_changes.clear();
  rt.block_midi.clear();
  if (processing) {
    for (std::size_t i = 0; i < rt.pending_ui_notes.size(); ++i) {
      rt.block_midi.push({0, rt.pending_ui_notes[i]});
    }
    rt.pending_ui_notes.clear();
  }
  const bool outputs = can_push(out);
  const std::size_t count = rt.params.params.size();
  // Taken before the ring is read: every value the editor stored before asking is seen.
  const bool resync = (shared.flags.fetch_and(~std::uint32_t{RESYNC_PARAMS},
                                              std::memory_order_acq_rel) &
                       RESYNC_PARAMS) != 0;
  while (auto e = ui_events.pop()) {
    switch (static_cast<UiEventKind>(e->kind)) {
      case UiEventKind::Value:
        // While resynchronising, the shared values supersede what the ring carried.
        if (e->param_index < count && !resync) {
          const double v = settled_param_value(rt.params, e->param_index, e->value);
          // The editor stores settled values itself; storing again could undo a later
          // edit of the same parameter.
          if (v != e->value) shared.set_value(e->param_index, v);
          rt.param_changes.push({v, 0, e->param_index});
          if (outputs) push_value(out, rt.params.params[e->param_index].clap_id, v);
        }
        break;
      case UiEventKind::GestureBegin:
      case UiEventKind::GestureEnd:
        if (e->param_index < count && outputs) {
          const bool begin = e->kind == static_cast<std::uint8_t>(UiEventKind::GestureBegin);
          push_gesture(out, begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END,
                       rt.params.params[e->param_index].clap_id);
        }
        break;
      case UiEventKind::NoteOn:
      case UiEventKind::NoteOff:
        if (const auto midi = ui_event_midi(*e)) {
          if (processing) {
            rt.block_midi.push({0, *midi});
          } else {
            rt.pending_ui_notes.push(*midi);
          }
        }
        break;
      default:
        break;
    }
  }
  if (resync) resync_from_shared_values(rt, shared, out);
  if (!in || !in->size || !in->get) return;
  const std::uint32_t n = in->size(in);
  for (std::uint32_t i = 0; i < n; ++i) {
    const clap_event_header_t* h = in->get(in, i);
    if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
    gather_host_event(rt, shared, h, frames);
  }
}

clap_process_status process_block(PluginInstance& instance, const clap_process_t* p) {
  RtState* rtp = instance.rt.get();
  if (!p || !rtp || !rtp->active_slot) return CLAP_PROCESS_ERROR;
  RtState& rt = *rtp;
  SharedState& shared = *instance.shared;
  const clap_host_t* host = instance.host;

  retry_stashes(rt, shared, host);

  if (rt.kit_watch) {
    const std::uint64_t g = kit_library_generation().load(std::memory_order_acquire);
    if (g != rt.kit_generation_seen) {
      rt.kit_generation_seen = g;
      raise_from_audio(shared, host, REBUILD);
    }
  }

  // One slot per block, and only while every slot the audio side may hand back has a
  // place to wait should its return ring be full.
  if (occupied_retired(rt) + rt.slot_stash_count + 1 <= kSlotStashCapacity) {
    if (auto slot = rt.slots_in.pop()) {
      if (*slot) take_slot(rt, shared, host, std::move(*slot));
    }
  }
  if (rt.message_stash_count < kMessageStashCapacity) {
    if (auto message = rt.messages_in.pop()) {
      if (*message) rt.active_slot->processor->message(**message);
      hand_back_message(rt, shared, host, std::move(*message));
    }
  }

  if (shared.flags.fetch_and(~std::uint32_t{RESEND_PARAMS}, std::memory_order_acq_rel) &
      RESEND_PARAMS) {
    rt.active_slot->processor->set_params(rt.active_slot->param_map);
  }

  const Transport transport = read_transport(rt, p->transport);
  const std::uint64_t block_position = rt.position;
  shared.tempo.store(transport.tempo, std::memory_order_relaxed);
  shared.position_seconds.store(
      static_cast<double>(rt.position) / std::max(static_cast<double>(rt.sample_rate), 1.0),
      std::memory_order_relaxed);

  const std::uint32_t frames = p->frames_count;
  gather_block_events(rt, shared, p->in_events, std::max<std::uint32_t>(frames, 1),
                      instance.ui_events_out, p->out_events, true);
  call_back_for_waiting_ui_events(shared, host);

  std::size_t next_change = 0;
  std::size_t next_midi = 0;
  Processor& processor = *rt.active_slot->processor;

  if (frames == 0) {
    bool send_map = false;
    for (; next_change < rt.param_changes.size(); ++next_change) {
      apply_change(rt, rt.param_changes[next_change], send_map);
    }
    if (send_map) processor.set_params(rt.active_slot->param_map);
  }

  const clap_audio_buffer_t* in0 =
      p->audio_inputs && p->audio_inputs_count >= 1 ? &p->audio_inputs[0] : nullptr;
  const clap_audio_buffer_t* in1 =
      p->audio_inputs && p->audio_inputs_count >= 2 ? &p->audio_inputs[1] : nullptr;
  clap_audio_buffer_t* out0 =
      p->audio_outputs && p->audio_outputs_count >= 1 ? &p->audio_outputs[0] : nullptr;
  const bool out_events = can_push(p->out_events);

  std::uint32_t offset = 0;
  while (offset < frames) {
    bool send_map = false;
    while (next_change < rt.param_changes.size() &&
           (rt.param_changes[next_change].time & ~(kChangeGrid - 1)) <= offset) {
      apply_change(rt, rt.param_changes[next_change++], send_map);
    }
    if (send_map) processor.set_params(rt.active_slot->param_map);

    std::uint32_t end = std::min(frames, offset + kMaxSubBlock);
    if (next_change < rt.param_changes.size()) {
      end = std::min(end, rt.param_changes[next_change].time & ~(kChangeGrid - 1));
    }
    rt.split_midi.clear();
    while (next_midi < rt.block_midi.size() && rt.block_midi[next_midi].frame < end) {
      MidiEvent e = rt.block_midi[next_midi].event;
      const std::uint32_t frame = rt.block_midi[next_midi].frame;
      e.time = frame >= offset ? frame - offset : 0;
      rt.split_midi.push(e);
      ++next_midi;
    }
    const std::uint32_t n = end - offset;

    ProcessContext ctx;
    ctx.tempo_bpm = transport.tempo;
    ctx.time_sig_num = transport.num;
    ctx.time_sig_den = transport.den;
    ctx.position = block_position + offset;
    ctx.tempo_map = nullptr;
    ctx.sample_rate = rt.sample_rate;
    ctx.playing = transport.playing;

    if (rt.is_note_effect) {
      MidiEventSink midi_out(rt.midi_out_storage.data(), rt.midi_out_storage.capacity());
      processor.process_notes(n, ctx, rt.split_midi.items(), false, midi_out);
      if (out_events) {
        for (const MidiEvent& e : midi_out.events()) {
          clap_event_midi_t m{};
          m.header.size = sizeof m;
          m.header.time = std::min(e.time, n - 1) + offset;
          m.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
          m.header.type = CLAP_EVENT_MIDI;
          m.header.flags = 0;
          m.port_index = 0;
          m.data[0] = e.status;
          m.data[1] = e.data1;
          m.data[2] = e.length > 2 ? e.data2 : 0;
          p->out_events->try_push(p->out_events, &m.header);
        }
      }
      offset = end;
      continue;
    }

    float* left = rt.left.data();
    float* right = rt.right.data();
    if (rt.is_audio_effect && in0 && has_channel_data(*in0)) {
      copy_port(*in0, offset, n, left, right);
    } else {
      std::fill(left, left + n, 0.0f);
      std::fill(right, right + n, 0.0f);
    }

    const bool sidechain =
        rt.takes_sidechain && in1 && (rt.active_slot->sidechain_external || rt.sidechain_always_on);
    if (sidechain) {
      if (has_channel_data(*in1)) {
        copy_port(*in1, offset, n, rt.sidechain_left.data(), rt.sidechain_right.data());
      } else {
        std::fill(rt.sidechain_left.begin(), rt.sidechain_left.begin() + n, 0.0f);
        std::fill(rt.sidechain_right.begin(), rt.sidechain_right.begin() + n, 0.0f);
      }
      ctx.sidechain_left = std::span<const float>(rt.sidechain_left.data(), n);
      ctx.sidechain_right = std::span<const float>(rt.sidechain_right.data(), n);
    }

    const bool any_retired = occupied_retired(rt) > 0;
    if (any_retired && rt.is_audio_effect) {
      std::copy(left, left + n, rt.dry_left.begin());
      std::copy(right, right + n, rt.dry_right.begin());
    }

    ProcessContext main_ctx = ctx;
    main_ctx.events = rt.split_midi.items();
    processor.process(left, right, n, main_ctx);

    if (any_retired) run_retired(rt, shared, host, ctx, n);

    if (out0 && has_channel_data(*out0)) write_output(*out0, offset, n, left, right);
    offset = end;
  }

  if (transport.playing) rt.position = block_position + frames;
  finish_params_dirty(rt, shared, host);
  publish_latency(rt, shared, host);
  return CLAP_PROCESS_CONTINUE;
}

void params_flush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                  const clap_output_events_t* out) {
  PluginInstance* instance = instance_of(plugin);
  if (!instance) return;
  SharedState& shared = *instance->shared;
  const ClapParamList& list = instance->params;
  if (RtState* rt = instance->rt.get()) {
    gather_block_events(*rt, shared, in, 1, instance->ui_events_out, out, false);
    call_back_for_waiting_ui_events(shared, instance->host);
    bool send_map = false;
    for (std::size_t i = 0; i < rt->param_changes.size(); ++i) {
      apply_change(*rt, rt->param_changes[i], send_map);
    }
    if (send_map) rt->active_slot->processor->set_params(rt->active_slot->param_map);
    finish_params_dirty(*rt, shared, instance->host);
    publish_latency(*rt, shared, instance->host);
    return;
  }

  // Inactive: no processor to touch. Editor gestures and values still reach the host.
  const bool outputs = can_push(out);
  const std::size_t count = list.params.size();
  while (auto e = instance->ui_events_out.pop()) {
    if (e->param_index >= count) continue;
    const clap_id id = list.params[e->param_index].clap_id;
    switch (static_cast<UiEventKind>(e->kind)) {
      case UiEventKind::Value:
        // The editor stored the value when it queued the event.
        if (outputs) push_value(out, id, settled_param_value(list, e->param_index, e->value));
        break;
      case UiEventKind::GestureBegin:
        if (outputs) push_gesture(out, CLAP_EVENT_PARAM_GESTURE_BEGIN, id);
        break;
      case UiEventKind::GestureEnd:
        if (outputs) push_gesture(out, CLAP_EVENT_PARAM_GESTURE_END, id);
        break;
      default:
        break;  // notes need a processor
    }
  }
  call_back_for_waiting_ui_events(shared, instance->host);
  if (shared.flags.fetch_and(~std::uint32_t{RESYNC_PARAMS}, std::memory_order_acq_rel) &
      RESYNC_PARAMS) {
    // Some editor values never reached the ring: the host hears every present value.
    for (std::size_t i = 0; outputs && i < count; ++i) push_value(out, list.params[i].clap_id, shared.value(i));
  }
  if (!in || !in->size || !in->get) return;
  const std::uint32_t n = in->size(in);
  for (std::uint32_t i = 0; i < n; ++i) {
    const clap_event_header_t* h = in->get(in, i);
    if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE) continue;
    const auto* v = event_as<clap_event_param_value_t>(h);
    if (!v) continue;
    const auto index = list.index_of_clap_id(v->param_id);
    if (!index) continue;
    shared.set_value(*index, settled_param_value(list, *index, v->value));
  }
}

void reset_block_state(PluginInstance& instance) {
  RtState* rt = instance.rt.get();
  if (!rt || !rt->active_slot) return;
  retry_stashes(*rt, *instance.shared, instance.host);
  rt->active_slot->processor->reset();
  for (RetiredSlot& entry : rt->retired) {
    if (!entry.slot) continue;
    hand_back_slot(*rt, *instance.shared, instance.host, std::move(entry.slot));
    entry.age = 0;
    entry.silent = 0;
  }
}

}  // namespace brovane
