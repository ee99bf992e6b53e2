#include "engine/commands/eq_command.hpp"

namespace brovane {

// The equalizer's band editing is not built yet: the command is not claimed.
CommandOutcome eq_command(const nlohmann::ordered_json&, PanelSnapshot&) { return CommandOutcome::not_mine(); }

CommandOutcome run_eq_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot) {
  if (name != "eq_band_add" || snapshot.plugin_id != "eq") return CommandOutcome::not_mine();
  return eq_command(args, snapshot);
}

}  // namespace brovane
