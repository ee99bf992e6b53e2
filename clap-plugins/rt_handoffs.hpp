#pragma once
// Audio thread: flags and callbacks for the main thread, and the slots and messages
// handed back to it (through the return rings, or a stash while a ring is full).
#include <cstddef>
#include <cstdint>

#include "clap-plugins/rt.hpp"

namespace brovane {

void call_back_for_waiting_ui_events(SharedState& shared, const clap_host_t* host);
void raise_from_audio(SharedState& shared, const clap_host_t* host, std::uint32_t bits);
void hand_back_slot(RtState& rt, SharedState& shared, const clap_host_t* host, SlotBox slot);
void hand_back_message(RtState& rt, SharedState& shared, const clap_host_t* host, MessageBox m);
void retry_stashes(RtState& rt, SharedState& shared, const clap_host_t* host);
std::size_t occupied_retired(const RtState& rt);

}  // namespace brovane
