#include "engine/commands/dispatch.hpp"

#include <exception>
#include <string>

#include "engine/commands/dolvek_command.hpp"
#include "engine/commands/eq_command.hpp"
#include "engine/commands/glorn_commands.hpp"
#include "engine/commands/snib_command.hpp"
#include "engine/commands/tamrisk_command.hpp"
#include "engine/commands/thrumel_command.hpp"
#include "engine/commands/zarv_command.hpp"
#include "engine/sounds/sound_library.hpp"

namespace brovane {
namespace {

CommandOutcome eq_step(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot) {
  if (name != "eq_band_add" || snapshot.plugin_id != "eq") return CommandOutcome::not_mine();
  return eq_command(args, snapshot);
}

CommandOutcome sound_step(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot&) {
  return run_sound_command(name, args);
}

constexpr CommandHandler kHandlers[] = {
    {"thrumel", run_thrumel_command}, {"dolvek", run_dolvek_command}, {"snib", run_snib_command},
    {"zarv", run_zarv_command},       {"glorn", run_glorn_command},   {"tamrisk", run_tamrisk_command},
    {"eq", eq_step},                  {"sounds", sound_step},
};

}  // namespace

std::span<const CommandHandler> command_handlers() { return kHandlers; }

CommandOutcome dispatch_through(std::span<const CommandHandler> handlers, std::string_view name,
                                const nlohmann::ordered_json& args, PanelSnapshot& snapshot) noexcept {
  try {
    for (const CommandHandler& h : handlers) {
      CommandOutcome outcome = h.run(name, args, snapshot);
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
