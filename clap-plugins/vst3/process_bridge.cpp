// The process call: a VST3 block becomes one CLAP process call with its own event
// list, buffers and transport, all in storage sized at setActive. Every point of a
// parameter queue acts at its own offset; absent or inactive buses get silent inputs
// and scratch outputs, so processing never stops for them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clap-plugins/vst3/param_rules.hpp"
#include "clap-plugins/vst3/plugin_object.hpp"

namespace brovane::vst3bridge {

namespace {

// The CLAP callbacks get only the list's ctx, which allocate_process_storage sets to the
// PluginObject. That object was never const, so casting const away here is legal.
PluginObject& owner(const void* ctx) { return *static_cast<PluginObject*>(const_cast<void*>(ctx)); }

// The thread inside process is the audio thread (no thread-local: in a loaded module its
// first use on a thread may allocate).
struct AudioThreadMark {
  explicit AudioThreadMark(std::atomic<std::thread::id>& slot) : slot_(slot) {
    slot_.store(std::this_thread::get_id(), std::memory_order_release);
  }
  // A default-constructed id matches no running thread, so after process returns, by whichever
  // path, no thread compares equal to the audio thread.
  ~AudioThreadMark() { slot_.store(std::thread::id(), std::memory_order_release); }
  std::atomic<std::thread::id>& slot_;
};

// Keeps an event inside the block: with 512 frames, offset 600 becomes 511 and -3 becomes 0. The
// frames == 0 test also stops frames - 1 from wrapping to the largest unsigned value.
std::uint32_t clamp_offset(vst3::int32 offset, std::uint32_t frames) {
  if (offset <= 0 || frames == 0) return 0;
  return std::min(static_cast<std::uint32_t>(offset), frames - 1);
}

// CLAP beat times are fixed-point integers, so 1.5 beats becomes one and a half times the factor.
// Rounding to nearest avoids the downward bias a plain cast would give positive positions.
clap_beattime to_beattime(double beats) {
  return static_cast<clap_beattime>(std::llround(beats * static_cast<double>(CLAP_BEATTIME_FACTOR)));
}

clap_sectime to_sectime(double seconds) {
  return static_cast<clap_sectime>(std::llround(seconds * static_cast<double>(CLAP_SECTIME_FACTOR)));
}

// Silences the host's own buffers on the paths where the plugin produced no usable audio. It reads
// only the host's structure and none of our storage, so it also works for a block larger than
// setActive prepared for. Null buses and null channels are skipped.
void zero_outputs(vst3::ProcessData& data) {
  if (data.numSamples <= 0) return;
  for (vst3::int32 b = 0; b < data.numOutputs && data.outputs; ++b) {
    vst3::AudioBusBuffers& bus = data.outputs[b];
    for (vst3::int32 c = 0; c < bus.numChannels && bus.channelBuffers32; ++c)
      if (bus.channelBuffers32[c]) std::fill_n(bus.channelBuffers32[c], data.numSamples, 0.0f);
    // One bit per channel: a stereo bus gets 3. From 64 channels on, the shift would be undefined,
    // so all bits are set directly.
    bus.silenceFlags = bus.numChannels >= 64 ? ~0ull : ((1ull << bus.numChannels) - 1);
  }
}

}  // namespace

// Sizes everything process touches, so that the audio thread need not allocate. The CLAP buffers
// keep raw pointers into channel_ptrs_, so resizing that vector later means running this again.
// Also used by flush_on_main_thread when no storage exists yet.
void PluginObject::allocate_process_storage() {
  const auto frames = static_cast<std::size_t>(std::max(setup_.maxSamplesPerBlock, 1));
  events_.assign(kEventCapacity, EventSlot{});
  order_.assign(kEventCapacity, 0);
  event_count_ = 0;
  std::size_t in_channels = 0, out_channels = 0;
  for (const Port& p : in_ports_) in_channels += p.info.channel_count;
  for (const Port& p : out_ports_) out_channels += p.info.channel_count;
  silence_.assign(frames, 0.0f);
  // One full block per output channel, enough even when the host supplies no output buffer at all.
  scratch_.assign(frames * std::max<std::size_t>(out_channels, 1), 0.0f);
  channel_ptrs_.assign(in_channels + out_channels, nullptr);
  clap_inputs_.assign(in_ports_.size(), clap_audio_buffer_t{});
  clap_outputs_.assign(out_ports_.size(), clap_audio_buffer_t{});
  // The ports share one pointer table, inputs first. With a stereo input and a stereo output the
  // table has four entries: the input's data32 starts at 0 and the output's at 2.
  std::size_t at = 0;
  for (std::size_t i = 0; i < in_ports_.size(); ++i) {
    clap_inputs_[i].data32 = channel_ptrs_.data() + at;
    clap_inputs_[i].channel_count = in_ports_[i].info.channel_count;
    at += in_ports_[i].info.channel_count;
  }
  for (std::size_t i = 0; i < out_ports_.size(); ++i) {
    clap_outputs_[i].data32 = channel_ptrs_.data() + at;
    clap_outputs_[i].channel_count = out_ports_[i].info.channel_count;
    at += out_ports_[i].info.channel_count;
  }
  // The lists carry this object's address, and the lambdas capture nothing so that they convert to
  // the plain function pointers CLAP expects.
  in_events_.ctx = this;
  in_events_.size = [](const clap_input_events_t* list) -> std::uint32_t { return owner(list->ctx).event_count_; };
  in_events_.get = [](const clap_input_events_t* list, std::uint32_t index) -> const clap_event_header_t* {
    PluginObject& self = owner(list->ctx);
    if (index >= self.event_count_) return nullptr;
    // Reads through order_, so the plugin sees events by time although events_ stays in arrival
    // order.
    return &self.events_[self.order_[index]].header;
  };
  out_events_.ctx = this;
  // Only a null event is refused. An event that out_event ignores still reports true, so the
  // plugin has no reason to push it again.
  out_events_.try_push = [](const clap_output_events_t* list, const clap_event_header_t* event) -> bool {
    if (!event) return false;
    owner(list->ctx).out_event(event);
    return true;
  };
}

// Never grows the storage: once it is full, the new event is counted as dropped and the earlier
// ones stay. order_ begins in arrival order and is rearranged by the sort in gather_events.
void PluginObject::add_event(const EventSlot& slot) {
  if (event_count_ >= events_.size()) {
    dropped_events_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  events_[event_count_] = slot;
  order_[event_count_] = event_count_;
  ++event_count_;
}

// Rebuilds the input list from three sources in a fixed order: values queued in host_values_, the
// host's parameter points, then notes. The sort is stable, so at equal times that order holds, and
// a parameter point at sample 0 reaches the plugin before a note-on at sample 0.
void PluginObject::gather_events(vst3::ProcessData& data, std::uint32_t frames) {
  event_count_ = 0;
  auto param_event = [&](clap_id id, double plain, std::uint32_t time) {
    EventSlot slot{};
    slot.param.header = {sizeof(clap_event_param_value_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    slot.param.param_id = id;
    slot.param.cookie = nullptr;
    // In CLAP, -1 in the note, port, channel and key fields is a wildcard, so the value applies to
    // the parameter as a whole and not to one voice.
    slot.param.note_id = -1;
    slot.param.port_index = -1;
    slot.param.channel = -1;
    slot.param.key = -1;
    slot.param.value = plain;
    add_event(slot);
  };
  while (auto v = host_values_.pop()) param_event(v->id, v->plain, 0);

  if (vst3::IParameterChanges* changes = data.inputParameterChanges) {
    const vst3::int32 queues = changes->getParameterCount();
    for (vst3::int32 q = 0; q < queues; ++q) {
      vst3::IParamValueQueue* queue = changes->getParameterData(q);
      if (!queue) continue;
      // The id is looked up in our own parameter table; a queue for an unknown id is skipped
      // whole.
      const std::ptrdiff_t index = param_index(queue->getParameterId());
      if (index < 0) continue;
      // The instance's own gesture owns this parameter: the host's copy is ignored.
      if (gesturing_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed)) continue;
      const clap_param_info_t& info = params_[static_cast<std::size_t>(index)];
      const vst3::int32 points = queue->getPointCount();
      for (vst3::int32 p = 0; p < points; ++p) {
        vst3::int32 offset = 0;
        vst3::ParamValue value = 0.0;
        if (queue->getPoint(p, offset, value) != vst3::kResultOk) continue;
        // VST3 points are normalized while CLAP expects plain values, so each point is converted
        // with its parameter's info before it is queued.
        param_event(info.id, normalized_to_plain(info, value), clamp_offset(offset, frames));
      }
    }
  }

  if (vst3::IEventList* list = data.inputEvents) {
    const vst3::int32 count = list->getEventCount();
    for (vst3::int32 i = 0; i < count; ++i) {
      vst3::Event e{};
      if (list->getEvent(i, e) != vst3::kResultOk) continue;
      // Only note-on and note-off are carried over; other event types are skipped.
      if (e.type != vst3::kNoteOnEvent && e.type != vst3::kNoteOffEvent) continue;
      EventSlot slot{};
      const bool on = e.type == vst3::kNoteOnEvent;
      slot.note.header = {sizeof(clap_event_note_t), clamp_offset(e.sampleOffset, frames), CLAP_CORE_EVENT_SPACE_ID,
                          static_cast<std::uint16_t>(on ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
      // Note-on and note-off data sit in separate members of the event, so each field must be read
      // from the member that matches the type.
      slot.note.note_id = on ? e.noteOn.noteId : e.noteOff.noteId;
      slot.note.port_index = static_cast<std::int16_t>(e.busIndex);
      slot.note.channel = on ? e.noteOn.channel : e.noteOff.channel;
      slot.note.key = on ? e.noteOn.pitch : e.noteOff.pitch;
      slot.note.velocity = std::clamp(static_cast<double>(on ? e.noteOn.velocity : e.noteOff.velocity), 0.0, 1.0);
      add_event(slot);
    }
  }

  // Stable insertion sort by time (no allocation; the lists are short and mostly sorted).
  for (std::uint32_t i = 1; i < event_count_; ++i) {
    const std::uint32_t item = order_[i];
    const std::uint32_t time = events_[item].header.time;
    std::uint32_t j = i;
    // Moves indices, not the larger event slots. With times 0, 64, 32 the third index passes the
    // second and order_ becomes 0, 2, 1. The strict comparison is what keeps equal times in
    // arrival order; >= would reverse them.
    while (j > 0 && events_[order_[j - 1]].header.time > time) {
      order_[j] = order_[j - 1];
      --j;
    }
    order_[j] = item;
  }
}

// Starts from a cleared transport each time, so nothing from an earlier block survives. A field is
// filled only when the host marks it valid, except the seconds position, which is derived from the
// sample position and so is always announced.
void PluginObject::fill_transport(const vst3::ProcessContext& c) {
  transport_ = clap_event_transport_t{};
  transport_.header = {sizeof(clap_event_transport_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
  std::uint32_t flags = CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
  if (c.state & vst3::kPlaying) flags |= CLAP_TRANSPORT_IS_PLAYING;
  if (c.state & vst3::kRecording) flags |= CLAP_TRANSPORT_IS_RECORDING;
  if (c.state & vst3::kCycleActive) flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE;
  if (c.state & vst3::kTempoValid) {
    flags |= CLAP_TRANSPORT_HAS_TEMPO;
    transport_.tempo = c.tempo;
  }
  // Falls back to the rate from setup when the context carries none. At 48000 Hz, sample 96000
  // gives 2 seconds.
  const double rate = c.sampleRate > 0.0 ? c.sampleRate : setup_.sampleRate;
  transport_.song_pos_seconds = to_sectime(static_cast<double>(c.projectTimeSamples) / rate);
  if (c.state & vst3::kProjectTimeMusicValid) {
    flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    transport_.song_pos_beats = to_beattime(c.projectTimeMusic);
    if (c.state & vst3::kBarPositionValid) transport_.bar_start = to_beattime(c.barPositionMusic);
  }
  // The loop range is copied whenever it is valid, even while looping is off; IS_LOOP_ACTIVE alone
  // says whether it is in use.
  if (c.state & vst3::kCycleValid) {
    transport_.loop_start_beats = to_beattime(c.cycleStartMusic);
    transport_.loop_end_beats = to_beattime(c.cycleEndMusic);
  }
  // The positive checks matter because of the unsigned casts below: a numerator of -1 would become
  // 65535.
  if ((c.state & vst3::kTimeSigValid) && c.timeSigNumerator > 0 && c.timeSigDenominator > 0) {
    flags |= CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    transport_.tsig_num = static_cast<std::uint16_t>(c.timeSigNumerator);
    transport_.tsig_denom = static_cast<std::uint16_t>(c.timeSigDenominator);
  }
  transport_.flags = flags;
}

// Points every CLAP channel at real memory for this block, so the plugin never meets a null
// channel. It must run for each block, as the host's pointers are taken from this call's data. The
// stride equals the block length used to size scratch_.
void PluginObject::prepare_audio(vst3::ProcessData& data) {
  std::size_t scratch_at = 0;
  const std::size_t stride = silence_.size();
  for (std::size_t j = 0; j < in_ports_.size(); ++j) {
    clap_audio_buffer_t& buf = clap_inputs_[j];
    buf.constant_mask = 0;
    buf.latency = 0;
    const vst3::AudioBusBuffers* host =
        data.inputs && j < static_cast<std::size_t>(std::max(data.numInputs, 0)) ? &data.inputs[j] : nullptr;
    const bool usable = host && in_ports_[j].active && host->numChannels > 0 && host->channelBuffers32;
    // The constant mask is set only if every channel fell back to silence. A mono host bus on a
    // stereo port gives channel 0 the host's buffer, channel 1 the silent one, and a mask of 0.
    bool all_silent = true;
    for (std::uint32_t c = 0; c < buf.channel_count; ++c) {
      float* p = usable && c < static_cast<std::uint32_t>(host->numChannels) ? host->channelBuffers32[c] : nullptr;
      if (p) all_silent = false;
      buf.data32[c] = p ? p : silence_.data();
    }
    if (all_silent) buf.constant_mask = buf.channel_count >= 64 ? ~0ull : ((1ull << buf.channel_count) - 1);
  }
  for (std::size_t j = 0; j < out_ports_.size(); ++j) {
    clap_audio_buffer_t& buf = clap_outputs_[j];
    buf.constant_mask = 0;
    buf.latency = 0;
    const vst3::AudioBusBuffers* host =
        data.outputs && j < static_cast<std::size_t>(std::max(data.numOutputs, 0)) ? &data.outputs[j] : nullptr;
    for (std::uint32_t c = 0; c < buf.channel_count; ++c) {
      float* p = host && host->channelBuffers32 && c < static_cast<std::uint32_t>(std::max(host->numChannels, 0))
                     ? host->channelBuffers32[c]
                     : nullptr;
      if (!p) {
        // Each missing channel gets its own block, so no two outputs overlap. With a stride of 512
        // the second one starts at sample 512.
        p = scratch_.data() + scratch_at * stride;
        ++scratch_at;
      }
      buf.data32[c] = p;
    }
  }
}

// Runs in a fixed order: check the block, apply the start or stop wish, gather events, then either
// flush parameters or run the plugin on the prepared buffers.
vst3::tresult PluginObject::process(vst3::ProcessData& data) {
  if (!active_ || !plugin_) return vst3::kNotInitialized;
  if (data.symbolicSampleSize != vst3::kSample32) return vst3::kResultFalse;
  AudioThreadMark mark(audio_thread_);
  // silence_ and scratch_ hold maxSamplesPerBlock frames, so a longer block would let the plugin
  // run past their ends.
  if (data.numSamples < 0 || data.numSamples > setup_.maxSamplesPerBlock) {
    zero_outputs(data);
    return vst3::kInvalidArgument;
  }
  const auto frames = static_cast<std::uint32_t>(data.numSamples);

  // A wish of 2 stops the plugin; any other value starts it at the next block that has frames.
  // Both calls are made here because CLAP requires them on the audio thread.
  const int wish = processing_wish_.load(std::memory_order_acquire);
  if (wish == 2 && started_) {
    plugin_->stop_processing(plugin_);
    started_ = false;
    processing_.store(false, std::memory_order_release);
  }
  if (wish != 2 && !started_ && frames > 0) {
    // The plugin may refuse to start. started_ then stays false, this block takes the flush path
    // below, and the next block with frames tries again.
    started_ = plugin_->start_processing(plugin_);
    processing_.store(started_, std::memory_order_release);
  }

  // Lets out_event reach the host's output queues while the plugin runs. The data belongs to this
  // call only, so each exit below clears the pointer.
  current_data_ = &data;
  gather_events(data, frames);
  if (frames == 0 || !started_) {
    // Parameter changes still reach the plugin when no audio is rendered.
    if (params_ext_ && params_ext_->flush) params_ext_->flush(plugin_, &in_events_, &out_events_);
    zero_outputs(data);
    current_data_ = nullptr;
    return vst3::kResultOk;
  }

  prepare_audio(data);
  clap_process_t proc{};
  proc.steady_time = steady_time_;
  proc.frames_count = frames;
  if (data.processContext) fill_transport(*data.processContext);
  // A null transport tells a CLAP plugin that the host is free-running.
  proc.transport = data.processContext ? &transport_ : nullptr;
  proc.audio_inputs = clap_inputs_.data();
  proc.audio_outputs = clap_outputs_.data();
  proc.audio_inputs_count = static_cast<std::uint32_t>(clap_inputs_.size());
  proc.audio_outputs_count = static_cast<std::uint32_t>(clap_outputs_.size());
  proc.in_events = &in_events_;
  proc.out_events = &out_events_;
  const clap_process_status status = plugin_->process(plugin_, &proc);
  // Advances only for blocks handed to the plugin, including ones that end in an error; flushed
  // blocks leave it unchanged.
  steady_time_ += frames;
  current_data_ = nullptr;
  // A failed call may leave the buffers half written, so they are silenced, and the host still
  // gets kResultOk.
  if (status == CLAP_PROCESS_ERROR) {
    zero_outputs(data);
    return vst3::kResultOk;
  }
  // The output is not examined for silence, so the flags are cleared; a stale bit could make the
  // host discard real sound.
  for (vst3::int32 b = 0; b < data.numOutputs && data.outputs; ++b) data.outputs[b].silenceFlags = 0;
  return vst3::kResultOk;
}

// Receives what the plugin pushes during process or a flush. Parameter values may go both to the
// host's output queue, with their sample offset, and to the edit path; notes go only to the host's
// event list.
void PluginObject::out_event(const clap_event_header_t* event) {
  if (event->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
  const auto edit = [&](EditForHost::Kind kind, vst3::ParamID id, double normalized) {
    // During a main-thread flush the host's handler can be called directly. Otherwise the edit
    // goes through a queue, because VST3 expects handler calls on the UI thread.
    if (main_thread_flush_) {
      if (!handler_) return;
      if (kind == EditForHost::Begin) handler_->beginEdit(id);
      if (kind == EditForHost::Perform) handler_->performEdit(id, normalized);
      if (kind == EditForHost::End) handler_->endEdit(id);
      return;
    }
    if (edits_for_host_in_.push({kind, id, normalized})) dropped_events_.fetch_add(1, std::memory_order_relaxed);
  };
  switch (event->type) {
    case CLAP_EVENT_PARAM_GESTURE_BEGIN:
    case CLAP_EVENT_PARAM_GESTURE_END: {
      const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(event);
      const std::ptrdiff_t index = param_index(g->param_id);
      if (index < 0) return;
      const bool begin = event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
      // While this is set, gather_events ignores the host's points for the parameter, and value
      // events go out without their own begin and end.
      gesturing_[static_cast<std::size_t>(index)].store(begin, std::memory_order_relaxed);
      edit(begin ? EditForHost::Begin : EditForHost::End, g->param_id, 0.0);
      return;
    }
    case CLAP_EVENT_PARAM_VALUE: {
      const auto* v = reinterpret_cast<const clap_event_param_value_t*>(event);
      const std::ptrdiff_t index = param_index(v->param_id);
      if (index < 0) return;
      const clap_param_info_t& info = params_[static_cast<std::size_t>(index)];
      const double normalized = plain_to_normalized(info, v->value);
      if (current_data_ && current_data_->outputParameterChanges) {
        vst3::int32 queue_index = 0;
        const vst3::ParamID id = info.id;
        if (vst3::IParamValueQueue* queue = current_data_->outputParameterChanges->addParameterData(id, queue_index)) {
          vst3::int32 point_index = 0;
          queue->addPoint(static_cast<vst3::int32>(event->time), normalized, point_index);
        }
      }
      const bool in_gesture = gesturing_[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
      // The host expects each edit inside a begin/end pair. A lone value therefore sends Begin,
      // Perform and End, while one inside a gesture sends only Perform.
      if (!in_gesture) edit(EditForHost::Begin, info.id, 0.0);
      edit(EditForHost::Perform, info.id, normalized);
      if (!in_gesture) edit(EditForHost::End, info.id, 0.0);
      return;
    }
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF: {
      if (!current_data_ || !current_data_->outputEvents) return;
      const auto* n = reinterpret_cast<const clap_event_note_t*>(event);
      vst3::Event e{};
      // CLAP may send -1 for port or channel; VST3 has no such wildcard here, so it becomes 0.
      e.busIndex = std::max<std::int16_t>(n->port_index, 0);
      e.sampleOffset = static_cast<vst3::int32>(event->time);
      if (event->type == CLAP_EVENT_NOTE_ON) {
        e.type = vst3::kNoteOnEvent;
        e.noteOn = {std::max<std::int16_t>(n->channel, 0), n->key, 0.0f, static_cast<float>(n->velocity), 0, n->note_id};
      } else {
        e.type = vst3::kNoteOffEvent;
        e.noteOff = {std::max<std::int16_t>(n->channel, 0), n->key, static_cast<float>(n->velocity), n->note_id, 0.0f};
      }
      current_data_->outputEvents->addEvent(e);
      return;
    }
    default:
      return;
  }
}

// Delivers at most one value to the plugin outside process, and with null just lets it report its
// own changes. It uses the same event storage and lists as process, so the two must not overlap.
void PluginObject::flush_on_main_thread(const HostValue* value) {
  if (!params_ext_ || !params_ext_->flush) return;
  // Without storage add_event would drop the value, and the list callbacks would not be set up
  // yet.
  if (events_.empty()) allocate_process_storage();
  event_count_ = 0;
  if (value) {
    EventSlot slot{};
    slot.param.header = {sizeof(clap_event_param_value_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    slot.param.param_id = value->id;
    slot.param.note_id = -1;
    slot.param.port_index = -1;
    slot.param.channel = -1;
    slot.param.key = -1;
    slot.param.value = value->plain;
    add_event(slot);
  }
  main_thread_flush_ = true;
  params_ext_->flush(plugin_, &in_events_, &out_events_);
  // Must be reset, or later edits from process would call the handler straight from the audio
  // thread.
  main_thread_flush_ = false;
  event_count_ = 0;
}

}  // namespace brovane::vst3bridge
