#include "engine/commands/tamrisk_command.hpp"

namespace brovane {

// The chord tool is not built yet: no command is claimed.
CommandOutcome run_tamrisk_command(std::string_view, const nlohmann::ordered_json&, PanelSnapshot&) {
  return CommandOutcome::not_mine();
}

}  // namespace brovane
