#include "engine/commands/glorn_library.hpp"

namespace brovane {

// The patch engine arrives with the synthesizer's sound library.
CommandReply glorn_patch_command(const nlohmann::ordered_json&, PanelSnapshot&) {
  return CommandReply::failure("Glorn's sound library is not available yet");
}

}  // namespace brovane
