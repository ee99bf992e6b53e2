#pragma once
// The one entry of every engine command: offers it to the device handlers in a fixed
// order until one claims it.
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

struct CommandHandler {
  std::string_view label;
  CommandOutcome (*run)(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);
};

// The handlers in the order they are offered a command: the device table's handlers by
// rank (drum machine, amp matcher, slicer, wavetable synthesizer, monophonic synthesizer,
// chord tool, the equalizer's "eq_band_add"), then the sounds index.
std::span<const CommandHandler> command_handlers();

// The first outcome of the chain that is not NotMine (later handlers are not called);
// NotMine when every handler declines. A handler that throws gives a failure reply.
CommandOutcome dispatch_through(std::span<const CommandHandler> handlers, std::string_view name,
                                const nlohmann::ordered_json& args, PanelSnapshot& snapshot) noexcept;

// dispatch_through(command_handlers(), ...). Safe on any thread: each call works on its
// own snapshot copy, and the shared stores behind the handlers guard themselves.
CommandOutcome dispatch_command(std::string_view name, const nlohmann::ordered_json& args,
                                PanelSnapshot& snapshot) noexcept;

}  // namespace brovane
