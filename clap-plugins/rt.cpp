/*
 * Runs the audio-thread work of an instance: process_block for a block, params_flush for changes
 * outside processing, and reset_block_state for a reset. A block starts by taking in at most one
 * new slot and one message, then gather_block_events lists its parameter changes and MIDI. The
 * block is then cut where changes land, and each piece goes through the active processor, with
 * run_retired mixing in the replaced ones that still fade. All three functions share the RtState
 * in instance.rt, and values and flags cross to other threads through SharedState.
 */
#include "clap-plugins/rt.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/devices/device_services.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/rt_events.hpp"
#include "clap-plugins/rt_handoffs.hpp"
#include "clap-plugins/rt_param_changes.hpp"
#include "engine/numeric.hpp"

namespace brovane {

// The ring ends and the first slot move in, while row and params stay references and must outlive
// this object. Device traits are worked out once here so that process_block only reads flags. The
// brovane:: prefix is needed because the member takes_sidechain hides the free function.
RtState::RtState(const PluginRow& row_, const ClapParamList& params_, SlotBox active,
                 RingConsumer<SlotBox> slots_in_, RingProducer<SlotBox> slots_back_,
                 RingConsumer<MessageBox> messages_in_, RingProducer<MessageBox> messages_back_,
                 float sample_rate_, std::uint32_t latency_, bool map_in_messages_)
    : active_slot(std::move(active)),
      slots_in(std::move(slots_in_)),
      slots_back(std::move(slots_back_)),
      messages_in(std::move(messages_in_)),
      messages_back(std::move(messages_back_)),
      row(row_),
      params(params_),
      sample_rate(sample_rate_),
      latency(latency_),
      map_in_messages(map_in_messages_),
      is_audio_effect(row_.kind == PluginKind::AudioEffect),
      is_note_effect(row_.kind == PluginKind::NoteEffect),
      takes_sidechain(brovane::takes_sidechain(row_)),
      sidechain_always_on(sidechain_port(row_) == SidechainPort::Carrier) {}

// Runs on the main thread (deactivate, a second activate, destroy).
RtState::~RtState() = default;

namespace {

constexpr float kSilenceThreshold = 1e-5f;

// ---- audio ----

bool has_channel_data(const clap_audio_buffer_t& b) {
  // Checks channel 0 only, so a user of the second channel has to test its pointer itself, as
  // copy_port and write_output do. A buffer carrying only 64-bit data counts as having none.
  return b.data32 && b.channel_count >= 1 && b.data32[0];
}

void copy_port(const clap_audio_buffer_t& port, std::uint32_t offset, std::uint32_t n,
               float* left, float* right) {
  const float* l = port.data32[0] + offset;
  // A mono port, or one whose second pointer is null, feeds its first channel to both sides.
  const float* r = port.channel_count >= 2 && port.data32[1] ? port.data32[1] + offset : l;
  std::copy(l, l + n, left);
  std::copy(r, r + n, right);
}

// Values below FLT_MIN in size are denormals, which can slow later arithmetic badly, so they
// become zero.
float flushed(float v) { return std::fabs(v) < FLT_MIN ? 0.0f : v; }

void write_output(clap_audio_buffer_t& out, std::uint32_t offset, std::uint32_t n,
                  const float* left, const float* right) {
  // Mono output is the average of both sides: 0.5 and 0.25 give 0.375. With more channels, the
  // first two carry left and right and the rest are filled with silence.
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
  // A set bit would tell the host that a channel holds one constant value, which is not known
  // here.
  out.constant_mask = 0;
}

// A note effect's output of one sub-block, at its frames in the block.
void push_midi_out(const clap_output_events_t* out, const MidiEventSink& events, std::uint32_t offset,
                   std::uint32_t n) {
  for (const MidiEvent& e : events.events()) {
    clap_event_midi_t m{};
    m.header.size = sizeof m;
    // Event times are relative to the sub-block and the host wants block frames. At offset 1024
    // with n = 512, a time of 600 is held to 511 and goes out as 1535. n must be at least 1, or n
    // - 1 would wrap.
    m.header.time = std::min(e.time, n - 1) + offset;
    m.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    m.header.type = CLAP_EVENT_MIDI;
    m.header.flags = 0;
    m.port_index = 0;
    m.data[0] = e.status;
    m.data[1] = e.data1;
    m.data[2] = e.length > 2 ? e.data2 : 0;
    out->try_push(out, &m.header);
  }
}

// A note effect about to be replaced: what it sounds ends at the block's first frame.
void end_notes(RtState& rt, const clap_output_events_t* out) {
  // Works on rt.active_slot, so it has to run before take_slot. The reset is followed by a call
  // with zero frames, which collects what the processor still has to send, and push_midi_out with
  // n = 1 puts all of that on frame 0.
  Processor& old = *rt.active_slot->processor;
  old.reset();
  MidiEventSink offs(rt.midi_out_storage.data(), rt.midi_out_storage.capacity());
  old.process_notes(0, ProcessContext{}, {}, false, offs);
  if (can_push(out)) push_midi_out(out, offs, 0, 1);
}

// Passes only what ends sound: note-offs, note-ons with velocity 0, and controllers 64 (sustain),
// 120 (all sound off) and 123 (all notes off). A retired processor can thus finish its notes but
// gets no new ones. The mask drops the channel, so 0x93 is tested as 0x90.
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
  // Lengths in samples, at least 1 for the two that are divided by. At 48 kHz the effect crossfade
  // is 960 samples, while an instrument holds for 144000 and then fades over 2400.
  const auto crossfade = static_cast<std::uint64_t>(std::max(sr * 0.02f, 1.0f));
  const auto hold = static_cast<std::uint64_t>(sr * 3.0f);
  const auto fade = static_cast<std::uint64_t>(std::max(sr * 0.05f, 1.0f));

  for (RetiredSlot& entry : rt.retired) {
    if (!entry.slot) continue;
    float* rl = rt.retired_left.data();
    float* rr = rt.retired_right.data();
    // A retired effect needs the dry input saved before the active processor overwrote left and
    // right. Other devices generate their sound, so they start from silence.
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
        // Old and new gains add up to 1. With a span of 960, age 480 mixes both at one half. The
        // age runs on across sub-blocks, so the ramp has no steps at their borders.
        const float g = 1.0f - std::min(static_cast<float>(entry.age + j) / span, 1.0f);
        rt.left[j] = rl[j] * g + rt.left[j] * (1.0f - g);
        rt.right[j] = rr[j] * g + rt.right[j] * (1.0f - g);
      }
    } else {
      const float span = static_cast<float>(fade);
      float peak = 0.0f;
      for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint64_t t = entry.age + j;
        // An instrument's tail is added at full level during the hold, then ramps down to zero.
        // The new processor's sound keeps its level throughout.
        const float g = t < hold ? 1.0f : 1.0f - std::min(static_cast<float>(t - hold) / span, 1.0f);
        rt.left[j] += rl[j] * g;
        rt.right[j] += rr[j] * g;
        peak = std::max(peak, std::max(std::fabs(rl[j]), std::fabs(rr[j])));
      }
      // The peak is taken before the fade gain, so this measures the processor's own silence. One
      // louder sub-block starts the count again.
      entry.silent = peak < kSilenceThreshold ? entry.silent + n : 0;
    }
    entry.age += n;

    // An effect leaves once its crossfade is over. An instrument leaves after hold and fade, or
    // earlier when it has run for at least 4096 samples and the latest 4096 or more were silent;
    // the age test gives a slow attack time to be heard.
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

// Missing or unusable fields keep the defaults of 120 bpm, 4/4 and stopped. If the host gives no
// timeline, rt.position stays as the previous block left it.
Transport read_transport(RtState& rt, const clap_event_transport_t* t) {
  Transport out;
  if (!t) return out;
  // A non-finite tempo counts as none (synced times and beat positions would follow it).
  if ((t->flags & CLAP_TRANSPORT_HAS_TEMPO) && std::isfinite(t->tempo) && t->tempo > 0.0) {
    out.tempo = t->tempo;
  }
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
    // The seconds timeline is preferred, and beats are converted with the tempo read above: 8
    // beats at 120 bpm are 4 seconds, or 192000 samples at 48 kHz.
    seconds = static_cast<double>(t->song_pos_beats) / static_cast<double>(CLAP_BEATTIME_FACTOR) *
              60.0 / out.tempo;
    has_seconds = true;
  }
  if (has_seconds) {
    const double samples = std::round(static_cast<double>(rt.sample_rate) * seconds);
    // Positions before the song start are negative and become 0, because the position is unsigned.
    rt.position = saturating_cast<std::uint64_t>(std::max(samples, 0.0));
  }
  return out;
}

}  // namespace

clap_process_status process_block(PluginInstance& instance, const clap_process_t* p) {
  RtState* rtp = instance.rt.get();
  if (!p || !rtp || !rtp->active_slot) return CLAP_PROCESS_ERROR;
  RtState& rt = *rtp;
  SharedState& shared = *instance.shared;
  const clap_host_t* host = instance.host;

  // Goes first so that stashed slots and messages can leave, which makes room for the intake
  // checks below.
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
      if (*slot) {
        // A note effect gets no fade, since its notes live in whatever receives them; they must be
        // ended while the old processor is still the active one.
        if (rt.is_note_effect) end_notes(rt, p->out_events);
        take_slot(rt, shared, host, std::move(*slot));
      }
    }
  }
  // A message sent after parameter changes is followed by the map it was built for,
  // unless the map travels inside it.
  bool map_follows = false;
  // A message is popped only while the stash has room, because it must go back to the main thread
  // afterwards even when the return ring is full. It reaches the slot taken in just above, if
  // there was one.
  if (rt.message_stash_count < kMessageStashCapacity) {
    if (auto message = rt.messages_in.pop()) {
      if (*message) {
        rt.active_slot->processor->message(**message);
        map_follows = !rt.map_in_messages;
        rt.message_asked = false;
      }
      hand_back_message(rt, shared, host, std::move(*message));
    }
  }
  // Clearing and reading in one atomic step means a request raised after this point is kept for
  // the next block.
  const bool resend =
      (shared.flags.fetch_and(~std::uint32_t{RESEND_PARAMS}, std::memory_order_acq_rel) & RESEND_PARAMS) != 0;
  if ((resend || map_follows) && !rt.map_in_messages) {
    rt.active_slot->processor->set_params(rt.active_slot->param_map);
  }

  const Transport transport = read_transport(rt, p->transport);
  const std::uint64_t block_position = rt.position;
  shared.tempo.store(transport.tempo, std::memory_order_relaxed);
  shared.position_seconds.store(
      static_cast<double>(rt.position) / std::max(static_cast<double>(rt.sample_rate), 1.0),
      std::memory_order_relaxed);

  const std::uint32_t frames = p->frames_count;
  // The length is raised to at least 1 because event times are clamped to frames - 1, which would
  // wrap at 0.
  gather_block_events(rt, shared, p->in_events, std::max<std::uint32_t>(frames, 1),
                      instance.ui_events_out, p->out_events, true);
  call_back_for_waiting_ui_events(shared, host);

  std::size_t next_change = 0;
  std::size_t next_midi = 0;
  Processor& processor = *rt.active_slot->processor;

  // With no frames the loop below never runs, so the listed changes are applied here and the map
  // is sent once.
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
  // Each pass renders one sub-block. A change at frame 100 lands on 96 (100 & ~15), so a 512-frame
  // block runs as 0 to 96 and 96 to 512. Changes due by offset are applied first, so the next one
  // lies beyond it and end is always greater than offset.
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
      // Times become relative to the sub-block: frame 130 at offset 96 is 34. An event listed
      // after a later one may already be past, and then plays at 0.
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

    // Note effects work on events alone, so the audio buffers and the retired mix are skipped.
    if (rt.is_note_effect) {
      MidiEventSink midi_out(rt.midi_out_storage.data(), rt.midi_out_storage.capacity());
      processor.process_notes(n, ctx, rt.split_midi.items(), false, midi_out);
      if (out_events) push_midi_out(p->out_events, midi_out, offset, n);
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

    // The second input is used if the slot has its external sidechain on or the device always
    // needs a carrier. A port without data then gives silence, while an unused sidechain leaves
    // the context's spans empty.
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
    // The processor works in place, so the input has to be saved now for the retired effects.
    if (any_retired && rt.is_audio_effect) {
      std::copy(left, left + n, rt.dry_left.begin());
      std::copy(right, right + n, rt.dry_right.begin());
    }

    // The copy keeps ctx free of events, as run_retired puts its own filtered list in.
    ProcessContext main_ctx = ctx;
    main_ctx.events = rt.split_midi.items();
    processor.process(left, right, n, main_ctx);

    if (any_retired) run_retired(rt, shared, host, ctx, n);

    if (out0 && has_channel_data(*out0)) write_output(*out0, offset, n, left, right);
    offset = end;
  }

  // Carries the position forward for hosts that send no timeline; when stopped, it stays put.
  if (transport.playing) rt.position = block_position + frames;
  // Asks once: message_asked stays set until a message arrives in a later block.
  if (!rt.message_asked && processor.holds_for_message()) {
    rt.message_asked = true;
    rt.message_wanted = true;
    rt.params_dirty = true;
  }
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
    // A length of 1 puts every change at frame 0, and passing false keeps editor notes waiting for
    // the next processed block.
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
  // The ring is emptied even when the host takes no output, so old events do not pile up.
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
    // Host values are stored last, so they win over the editor values reported above. The host
    // already knows them, so they are not sent back.
    shared.set_value(*index, settled_param_value(list, *index, v->value));
  }
}

void reset_block_state(PluginInstance& instance) {
  RtState* rt = instance.rt.get();
  if (!rt || !rt->active_slot) return;
  retry_stashes(*rt, *instance.shared, instance.host);
  rt->active_slot->processor->reset();
  // Retired processors leave at once without finishing their fade, so no old sound carries on
  // after the reset.
  for (RetiredSlot& entry : rt->retired) {
    if (!entry.slot) continue;
    hand_back_slot(*rt, *instance.shared, instance.host, std::move(entry.slot));
    entry.age = 0;
    entry.silent = 0;
  }
}

}  // namespace brovane
