#include "clap-plugins/rt_handoffs.hpp"

#include "clap-plugins/instance.hpp"

namespace brovane {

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

namespace {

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

}  // namespace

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

}  // namespace brovane
