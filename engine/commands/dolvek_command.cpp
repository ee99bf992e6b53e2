#include "engine/commands/dolvek_command.hpp"

namespace brovane {

// The amp matcher is not built yet: no command is claimed.
CommandOutcome run_dolvek_command(std::string_view, const nlohmann::ordered_json&, PanelSnapshot&) {
  return CommandOutcome::not_mine();
}

}  // namespace brovane
