#pragma once
// Processor slots and the main-thread hand-offs: a processor is never changed in place
// on the audio thread. The main thread builds a complete new one, primes it with the
// instance's rate, state text and parameters, and sends it through the slot ring; the
// audio thread swaps it in and sends the old one back to be freed here.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/device_services.hpp"
#include "clap-plugins/param_edits.hpp"
#include "engine/panel_snapshot.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

struct PluginInstance;

struct ProcessorSlot {
  std::unique_ptr<Processor> processor;
  ParamMap param_map;  // the map last given to the processor, kept up to date by the audio thread
  bool sidechain_external = false;
  bool audition = false;  // built by request_audition
};

// What the slot and message rings carry. Only non-audio threads free either.
using SlotBox = std::unique_ptr<ProcessorSlot>;
using MessageBox = std::unique_ptr<ProcessorMessage>;

// Stand-ins for devices in tests: processors for ids the registry does not build yet,
// and a message builder in place of the devices' own. Never set in the product; null
// restores the real ones.
struct DeviceHooks {
  std::unique_ptr<Processor> (*create_processor)(std::string_view id) = nullptr;
  MessageBox (*build_message)(std::string_view id, const ParamMap& params,
                              std::optional<std::string_view> state) = nullptr;
};
void set_device_hooks_for_testing(const DeviceHooks* hooks);

// A new slot for the instance's device: created, prepared at the instance's rate for
// blocks of 1024, given the pending state text, its message (for a device whose map
// travels beside it) and the parameter map, set offline when
// the instance renders offline. None when the registry builds no processor for the
// device. The processor's meter tap is published by send_slot (or by activation).
SlotBox build_processor_slot(PluginInstance& instance);

// Pushes a slot to the audio thread and, once it is on its way, publishes its meter tap.
// A slot that cannot be pushed (no ring, ring full) is dropped here; false then.
bool send_slot(PluginInstance& instance, SlotBox slot);

// Sends an audition slot when one is wanted: at once when forced, otherwise at most one
// per 40 ms; the request stays while the ring is full or the limit holds.
void request_audition(PluginInstance& instance, bool force,
                      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The keep-list of a device with wavetable rows (its traits): the wavetables those rows
// name, at most 12, oldest leaving first. Nothing for other devices.
void keep_wavetables(PluginInstance& instance, WavetableLookup lookup = get_wavetable);

// The message of a device whose traits build one, for the map and state text; none for
// every other device.
MessageBox build_message_model(std::string_view id, const ParamMap& params,
                               std::optional<std::string_view> state);

// After parameter changes, on the main thread: the device's message for the instance's
// map and pending state text, pushed to the audio thread. None: the device builds no
// message (or the instance is inactive); Refused: the ring is full, nothing was sent.
enum class MessageSend : std::uint8_t { None, Sent, Refused };
MessageSend send_parameter_message(PluginInstance& instance);

// ---- command results ----

// Applies what a command changed in its copy of the panel snapshot: parameters that are
// new or changed by more than 1e-12 (one edit_params call), and a changed state text,
// which becomes the pending state and is auditioned.
void apply_snapshot_edits(PluginInstance& instance, ParamEditSession& session,
                          const PanelSnapshot& base, PanelSnapshot edited,
                          std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace brovane
