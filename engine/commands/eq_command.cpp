#include "engine/commands/eq_command.hpp"

namespace brovane {

// The equalizer's band editing is not built yet: the command is not claimed.
CommandOutcome eq_command(const nlohmann::ordered_json&, PanelSnapshot&) { return CommandOutcome::not_mine(); }

}  // namespace brovane
