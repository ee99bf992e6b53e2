#include "engine/commands/snib_command.hpp"

namespace brovane {

// The slicer is not built yet: no command is claimed.
CommandOutcome run_snib_command(std::string_view, const nlohmann::ordered_json&, PanelSnapshot&) {
  return CommandOutcome::not_mine();
}

}  // namespace brovane
