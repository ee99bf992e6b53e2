#pragma once
// Audio thread: the output events reported to the host and the typed view of an input
// event. The gathering of a block's events itself is declared in rt.hpp.
#include <cstdint>

#include "clap-plugins/rt.hpp"

namespace brovane {

void push_gesture(const clap_output_events_t* out, std::uint16_t type, clap_id id);
void push_value(const clap_output_events_t* out, clap_id id, double value);
bool can_push(const clap_output_events_t* out);

template <class Event>
const Event* event_as(const clap_event_header_t* h) {
  if (h->size < sizeof(Event)) return nullptr;
  return reinterpret_cast<const Event*>(h);
}

}  // namespace brovane
