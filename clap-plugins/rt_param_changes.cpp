#include "clap-plugins/rt_param_changes.hpp"

#include "clap-plugins/rt_events.hpp"
#include "clap-plugins/rt_handoffs.hpp"

namespace brovane {

// ---- parameter changes ----

namespace {

// A stored value on its way to the processor: by set_param, or in the whole map (after the
// device's message when the row asks for one).
void pass_change(RtState& rt, const ClapParam& p, double value, bool& send_map) {
  rt.message_wanted |= p.sends_message;
  if (p.needs_full_map || p.sends_message || rt.map_in_messages) {
    rt.params_dirty = true;
  } else if (!rt.active_slot->processor->set_param(*p.engine_index, value)) {
    send_map = true;
  }
}

}  // namespace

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
  pass_change(rt, p, change.value, send_map);
}

// Brings a newly arrived processor up to date with the shared values.
namespace {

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
    pass_change(rt, p, v, send_map);
  }
  if (send_map) slot.processor->set_params(slot.param_map);
}

}  // namespace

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
  rt.message_asked = false;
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
  const std::uint32_t message = rt.message_wanted ? SEND_MESSAGE : 0;
  rt.message_wanted = false;
  raise_from_audio(shared, host, PARAMS_CHANGED | message);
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

}  // namespace brovane
