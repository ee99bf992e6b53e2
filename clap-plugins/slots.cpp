/*
 * Builds processor slots and device messages from an instance's shared values and pending state,
 * and pushes them into the rings the audio thread reads. build_processor_slot makes a complete
 * slot, send_slot hands it over and publishes its meter tap, and request_audition puts a rate
 * limit around the two. Command results enter through apply_snapshot_edits, which ends in an
 * audition or, for a device with map_in_messages, in a flag and a host callback. The installed
 * hooks, if there are any, are asked before the built-in devices.
 */
#include "clap-plugins/slots.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "clap-plugins/instance.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Not owned: the hooks must outlive their use. The release store pairs with the acquire loads, so
// a reader that sees the pointer also sees the filled struct.
std::atomic<const DeviceHooks*> g_hooks{nullptr};

constexpr std::size_t kKeptWavetableLimit = 12;
constexpr std::size_t kBuiltinWavetables = 160;
constexpr auto kAuditionInterval = std::chrono::milliseconds(40);
constexpr double kSnapshotTolerance = 1e-12;

std::unique_ptr<Processor> create_processor(std::string_view id) {
  const DeviceHooks* hooks = g_hooks.load(std::memory_order_acquire);
  if (hooks && hooks->create_processor) {
    // A null result falls through to the built-in processor, unlike the build_message hook, whose
    // null is final.
    if (auto p = hooks->create_processor(id)) return p;
  }
  return create_builtin_processor(id);
}

}  // namespace

void set_device_hooks_for_testing(const DeviceHooks* hooks) {
  g_hooks.store(hooks, std::memory_order_release);
}

SlotBox build_processor_slot(PluginInstance& instance) {
  std::unique_ptr<Processor> processor = create_processor(instance.row.id);
  if (!processor) return nullptr;
  processor->prepare(static_cast<float>(instance.sample_rate), 1024);
  std::optional<std::string_view> state;
  // Only a view into pending_state, so that text must stay unchanged until the slot is built.
  if (instance.pending_state) state = *instance.pending_state;
  processor->load_state(state);
  auto slot = std::make_unique<ProcessorSlot>();
  slot->param_map = build_param_map(instance);
  // What the message carries back is freed here, with the box.
  if (!instance.map_in_messages) {
    if (MessageBox message = build_message_model(instance.row.id, slot->param_map, state)) {
      processor->message(*message);
    }
  }
  // Follows the state and the message, the same order SEND_MESSAGE sets for a running processor.
  processor->set_params(slot->param_map);
  if (instance.offline) processor->set_offline(true);
  keep_wavetables(instance);
  if (const auto i = instance.params.index_of_id(kExternalSidechainId)) {
    slot->sidechain_external = instance.shared->value(*i) >= 0.5;
  }
  slot->processor = std::move(processor);
  return slot;
}

bool send_slot(PluginInstance& instance, SlotBox slot) {
  if (!slot) return false;
  // Taken before the push: once pushed, the slot belongs to the audio thread.
  std::shared_ptr<MeterTap> tap = slot->processor->meter_tap();
  if (auto refused = instance.slots_to_audio.push(std::move(slot))) {
    // The ring gave the box back, so the slot is freed on this thread and the previously published
    // tap stays current.
    refused->reset();
    return false;
  }
  instance.shared->meter_tap.publish(std::move(tap));
  return true;
}

void request_audition(PluginInstance& instance, bool force,
                      std::chrono::steady_clock::time_point now) {
  if (!instance.audition_wanted) return;
  if (!instance.rt) {
    instance.audition_wanted = false;
    return;
  }
  if (!force && instance.last_audition) {
    // A `now` earlier than the last audition counts as zero elapsed, so the request waits. With
    // the last one at 100 ms, 130 ms is too early and 140 ms goes through.
    const auto elapsed = std::max(now - *instance.last_audition,
                                  std::chrono::steady_clock::duration::zero());
    if (elapsed < kAuditionInterval) return;  // a later frame sends it
  }
  // Building a processor is costly: only when the ring can take it.
  if (!instance.slots_to_audio.has_room()) return;
  SlotBox slot = build_processor_slot(instance);
  if (!slot) return;
  slot->audition = true;
  if (!send_slot(instance, std::move(slot))) return;
  // Cleared only after a successful push; each earlier return past the rt check leaves the request
  // standing for a later call.
  instance.audition_wanted = false;
  if (!instance.last_audition || now > *instance.last_audition) instance.last_audition = now;
  host_request_process(instance.host);
}

void keep_wavetables(PluginInstance& instance, WavetableLookup lookup) {
  if (!lookup) return;
  for (std::string_view id : device_traits(instance.row.id).kept_wavetable_rows) {
    const auto i = instance.params.index_of_id(id);
    if (!i) continue;
    const double v = std::round(instance.shared->value(*i));
    // Negative values become 0. A value of 159.4 rounds to 159 and is looked up, while 159.5
    // rounds to 160 and is skipped.
    const auto index = saturating_cast<std::size_t>(std::max(v, 0.0));
    if (index >= kBuiltinWavetables) continue;
    WavetableRef table = lookup(index);
    if (!table) continue;
    auto& kept = instance.kept_wavetables;
    // A table already in the list keeps its place, so age counts from when it was first added.
    if (std::find(kept.begin(), kept.end(), table) == kept.end()) kept.push_back(std::move(table));
  }
  auto& kept = instance.kept_wavetables;
  if (kept.size() > kKeptWavetableLimit) {
    // With 13 tables kept, the one at the front goes.
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(kept.size() - kKeptWavetableLimit));
  }
}

MessageBox build_message_model(std::string_view id, const ParamMap& params,
                               std::optional<std::string_view> state) {
  const DeviceHooks* hooks = g_hooks.load(std::memory_order_acquire);
  if (hooks && hooks->build_message) return hooks->build_message(id, params, state);
  const auto build = device_traits(id).message_for;
  return build ? build(params, state) : nullptr;
}

MessageSend send_parameter_message(PluginInstance& instance) {
  if (!instance.messages_to_audio) return MessageSend::None;
  std::optional<std::string_view> state;
  if (instance.pending_state) state = *instance.pending_state;
  MessageBox message = build_message_model(instance.row.id, build_param_map(instance), state);
  if (!message) return MessageSend::None;
  if (auto refused = instance.messages_to_audio.push(std::move(message))) {
    // Frees the refused message here, on the calling thread.
    refused->reset();
    return MessageSend::Refused;
  }
  return MessageSend::Sent;
}

void apply_snapshot_edits(PluginInstance& instance, ParamEditSession& session,
                          const PanelSnapshot& base, PanelSnapshot edited,
                          std::chrono::steady_clock::time_point now) {
  std::vector<ParamWrite> edits;
  for (const auto& [id, value] : edited.params) {
    const auto it = base.params.find(id);
    // Written as a negated <= so that a NaN difference counts as a change. Parameters missing from
    // `edited` are left alone.
    if (it == base.params.end() || !(std::fabs(value - it->second) <= kSnapshotTolerance)) {
      edits.push_back({id, value});
    }
  }
  if (!edits.empty()) edit_params(instance, session, edits, false);

  if (edited.state_text == base.state_text) return;
  // This text is already pending, so the generation, the dirty mark and the processor stay as they
  // are.
  if (edited.state_text == instance.pending_state) return;
  instance.pending_state = std::move(edited.state_text);
  ++instance.state_generation;
  if (instance.host_state && instance.host_state->mark_dirty) {
    instance.host_state->mark_dirty(instance.host);
  }
  if (instance.map_in_messages) {
    // The running processor keeps its notes: it gets a model of the new text, with the
    // state, at the next main-thread callback.
    instance.shared->raise_flag(PARAMS_CHANGED);
    host_request_callback(instance.host);
    return;
  }
  instance.audition_wanted = true;
  // Not forced: inside the 40 ms limit the request just stays wanted.
  request_audition(instance, false, now);
}

}  // namespace brovane
