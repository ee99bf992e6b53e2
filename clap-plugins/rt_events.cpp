/*
 * Turns editor events and host events into the lists that a block is rendered from, and reports
 * editor changes to the host. gather_block_events clears the lists, adds waiting notes, drains the
 * editor ring and then reads the host's events through gather_host_event. Values are stored in
 * SharedState and listed in rt.param_changes, while notes and MIDI go to rt.block_midi. The push
 * functions build the outgoing CLAP events and need an output that can_push has accepted.
 */
#include "clap-plugins/rt_events.hpp"

#include <algorithm>
#include <cmath>

#include "clap-plugins/rt_param_changes.hpp"
#include "engine/numeric.hpp"

namespace brovane {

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
  // In CLAP, -1 matches anything, so the value applies to the whole parameter and not to a single
  // voice or key.
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  out->try_push(out, &e.header);
}

bool can_push(const clap_output_events_t* out) { return out && out->try_push; }

namespace {

void gather_host_event(RtState& rt, SharedState& shared, const clap_event_header_t* h,
                       std::uint32_t frames) {
  // Keeps late events inside the block. frames must be at least 1, or the subtraction would wrap.
  const std::uint32_t time = std::min(h->time, frames - 1);
  switch (h->type) {
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE: {
      const auto* n = event_as<clap_event_note_t>(h);
      if (!n || n->key < 0 || n->key > 127) return;
      // A channel of -1, CLAP's wildcard, becomes channel 0, because a MIDI status byte needs a
      // real one.
      const int channel = std::clamp<int>(n->channel, 0, 15);
      // CLAP velocities run from 0 to 1, so 0.5 gives 63.5 and rounds to 64. The cast saturates
      // before the clamp, so huge values cannot overflow the int.
      int velocity = saturating_cast<int>(std::round(n->velocity * 127.0));
      velocity = std::clamp(velocity, 0, 127);
      MidiEvent e;
      if (h->type == CLAP_EVENT_NOTE_ON) {
        e.status = static_cast<std::uint8_t>(0x90 + channel);
        // A MIDI note-on with velocity 0 means note-off, so the quietest note gets 1. Note-offs,
        // and chokes with them, may keep 0.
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
      // Stored for the other readers at once, while the listed change reaches the processor at its
      // frame.
      shared.set_value(*index, value);
      rt.param_changes.push({value, time, static_cast<std::uint32_t>(*index)});
      return;
    }
    case CLAP_EVENT_MIDI: {
      const auto* m = event_as<clap_event_midi_t>(h);
      if (!m) return;
      const std::uint8_t status = m->data[0];
      // Only channel messages pass; data bytes and system messages from 0xF0 up are dropped.
      if (status < 0x80 || status > 0xEF) return;
      // Program change (0xC0) and channel pressure (0xD0) have one data byte, the others two.
      const std::uint8_t length = status >= 0xC0 && status <= 0xDF ? 2 : 3;
      rt.block_midi.push({time, MidiEvent{0, status, m->data[1], m->data[2], length}});
      return;
    }
    default:
      return;
  }
}

}  // namespace

void gather_block_events(RtState& rt, SharedState& shared, const clap_input_events_t* in,
                         std::uint32_t frames, RingConsumer<UiEvent>& ui_events,
                         const clap_output_events_t* out, bool processing) {
  rt.param_changes.clear();
  rt.block_midi.clear();
  if (processing) {
    // Notes that arrived during a flush come first, at frame 0. They are cleared only when
    // processing, so several flushes in a row keep them.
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
          // Editor changes are listed at frame 0 ahead of the host's, so a host change to the same
          // parameter in this block is applied later and wins.
          rt.param_changes.push({v, 0, e->param_index});
          if (outputs) push_value(out, rt.params.params[e->param_index].clap_id, v);
        }
        break;
      case UiEventKind::GestureBegin:
      case UiEventKind::GestureEnd:
        // Gestures are passed on even while resynchronising, so each begin and end the ring
        // carried still reaches the host.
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
            // A flush renders nothing, so the note waits for the next processed block.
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
    // Type numbers have meaning only within their event space, so the space is checked before
    // gather_host_event looks at the type.
    if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID) continue;
    gather_host_event(rt, shared, h, frames);
  }
}

}  // namespace brovane
