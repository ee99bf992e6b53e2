#include "engine/commands/zarv_command.hpp"

namespace brovane {

// The wavetable synthesizer's sound library is not built yet: no command is claimed.
CommandOutcome run_zarv_command(std::string_view, const nlohmann::ordered_json&, PanelSnapshot&) {
  return CommandOutcome::not_mine();
}

}  // namespace brovane
