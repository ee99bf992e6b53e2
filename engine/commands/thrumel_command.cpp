#include "engine/commands/thrumel_command.hpp"

namespace brovane {

// The kit library is not built yet: no command is claimed.
CommandOutcome run_thrumel_command(std::string_view, const nlohmann::ordered_json&, PanelSnapshot&) {
  return CommandOutcome::not_mine();
}

}  // namespace brovane
