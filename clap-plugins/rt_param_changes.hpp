#pragma once
// Audio thread: parameter changes applied to the active processor, a new slot taken over
// and brought up to date, latency and parameter-list news for the main thread, and the
// resynchronisation from the shared values.
#include "clap-plugins/rt.hpp"

namespace brovane {

void apply_change(RtState& rt, const ParamChange& change, bool& send_map);
void take_slot(RtState& rt, SharedState& shared, const clap_host_t* host, SlotBox incoming);
void publish_latency(RtState& rt, SharedState& shared, const clap_host_t* host);
void finish_params_dirty(RtState& rt, SharedState& shared, const clap_host_t* host);
void resync_from_shared_values(RtState& rt, const SharedState& shared, const clap_output_events_t* out);

}  // namespace brovane
