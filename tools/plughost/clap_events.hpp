#pragma once
// The input events plughost hands a plug-in for one block, and an output list that drops
// what the plug-in sends.
#include <cstdint>
#include <vector>

#include "platform/clap/clap.h"

namespace brovane::plughost {

// One block's input events (parameter values and notes), in time order.
union AnyEvent {
  clap_event_header_t header;
  clap_event_param_value_t param;
  clap_event_note_t note;
};

struct EventList {
  std::vector<AnyEvent> events;
  clap_input_events_t list{};
  EventList() {
    list.ctx = this;
    list.size = [](const clap_input_events_t* l) {
      return static_cast<std::uint32_t>(static_cast<const EventList*>(l->ctx)->events.size());
    };
    list.get = [](const clap_input_events_t* l, std::uint32_t i) -> const clap_event_header_t* {
      const auto& e = static_cast<const EventList*>(l->ctx)->events;
      return i < e.size() ? &e[i].header : nullptr;
    };
  }
  void add(const clap_event_param_value_t& p) {
    AnyEvent e{};
    e.param = p;
    events.push_back(e);
  }
  void add(const clap_event_note_t& n) {
    AnyEvent e{};
    e.note = n;
    events.push_back(e);
  }
};

// A parameter's new value at the start of its block, for every note and port.
inline clap_event_param_value_t param_value_event(clap_id id, double value) {
  clap_event_param_value_t e{};
  e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = id;
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  return e;
}

// A note on or off at frame `time` of its block.
inline clap_event_note_t note_event(std::uint16_t type, std::uint32_t time, int key, double velocity) {
  clap_event_note_t n{};
  n.header = {sizeof n, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
  n.note_id = -1;
  n.port_index = 0;
  n.channel = 0;
  n.key = static_cast<std::int16_t>(key);
  n.velocity = velocity;
  return n;
}

inline const clap_output_events_t kDiscardOutput = {
    nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};

}  // namespace brovane::plughost
