#pragma once
// The device table: one entry per device, in table order. An entry holds the device's
// description row (found by id among the catalog's families), its traits, its processor
// factory and its command handler. The description lookup, the processor registry, the
// command chain and every device fact the host bridge needs are read from here.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "engine/commands/command.hpp"
#include "engine/devices/device_traits.hpp"
#include "engine/panel_snapshot.hpp"
#include "engine/processor.hpp"

namespace brovane {

using ProcessorFactory = std::unique_ptr<Processor> (*)();
using CommandRun = CommandOutcome (*)(std::string_view name, const nlohmann::ordered_json& args,
                                      PanelSnapshot& snapshot);

struct DeviceEntry {
  std::string_view id;
  DeviceTraits traits;
  ProcessorFactory create = nullptr;  // none while the device's processor is not built
  CommandRun command = nullptr;       // none: the device has no commands of its own
  std::uint8_t command_rank = 0;      // devices are offered a command by rising rank
  bool kept_apart = false;            // described, but not one of the 38 listed devices
  const BuiltinSpec* spec = nullptr;  // the description row, found by id
};

// Every entry in table order: the 38 listed devices, then the 8 kept apart. Built once
// (thread-safe) and never destroyed.
std::span<const DeviceEntry> device_table();

// The entry of a device id (exact match; "quorbin", in lower case, is glorn), or none.
const DeviceEntry* find_device(std::string_view id);

// The traits of a device id; neutral effect traits for an id without an entry.
const DeviceTraits& device_traits(std::string_view id);

}  // namespace brovane
