/*
 * Offers a command to a list of handlers until one claims it, and turns exceptions into failure
 * replies. The list is made on the first call from the device table entries that have a command
 * function, sorted by rank, with the sounds handler added last. All handlers get the same snapshot
 * by reference, so edits by the claiming handler reach the caller.
 */
#include "engine/commands/dispatch.hpp"

#include <exception>
#include <string>

#include <algorithm>
#include <vector>

#include "engine/devices/device_table.hpp"
#include "engine/sounds/sound_library.hpp"

namespace brovane {
namespace {

// Fits run_sound_command, which takes no snapshot, to the handler signature.
CommandOutcome sound_step(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot&) {
  return run_sound_command(name, args);
}

}  // namespace

std::span<const CommandHandler> command_handlers() {
  // Built once from the device table; never destroyed.
  static const std::vector<CommandHandler>& handlers = *[] {
    std::vector<const DeviceEntry*> devices;
    for (const DeviceEntry& entry : device_table()) {
      if (entry.command) devices.push_back(&entry);
    }
    // Stable, so devices of equal rank keep their table order.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const DeviceEntry* a, const DeviceEntry* b) { return a->command_rank < b->command_rank; });
    auto* made = new std::vector<CommandHandler>;
    for (const DeviceEntry* entry : devices) made->push_back({entry->id, entry->command});
    made->push_back({"sounds", sound_step});
    return made;
  }();
  return handlers;
}

CommandOutcome dispatch_through(std::span<const CommandHandler> handlers, std::string_view name,
                                const nlohmann::ordered_json& args, PanelSnapshot& snapshot) noexcept {
  // An exception leaving a noexcept function would end the process, so both catches are needed.
  // Snapshot edits made before the throw stay.
  try {
    for (const CommandHandler& h : handlers) {
      CommandOutcome outcome = h.run(name, args, snapshot);
      // A failure reply counts as claimed too and ends the chain.
      if (!outcome.is_not_mine()) return outcome;
    }
    return CommandOutcome::not_mine();
  } catch (const std::exception& e) {
    return CommandOutcome::handled(CommandReply::failure(std::string("the command could not run: ") + e.what()));
  } catch (...) {
    return CommandOutcome::handled(CommandReply::failure("the command could not run"));
  }
}

CommandOutcome dispatch_command(std::string_view name, const nlohmann::ordered_json& args,
                                PanelSnapshot& snapshot) noexcept {
  return dispatch_through(command_handlers(), name, args, snapshot);
}

}  // namespace brovane
