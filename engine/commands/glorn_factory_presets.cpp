#include "engine/commands/glorn_library.hpp"

namespace brovane {

// The factory bank arrives with the synthesizer's sound library; until then the names are
// unknown and the caller is told so.
GlornFactoryNames glorn_factory_preset_names() {
  return GlornFactoryNames{{}, "Glorn's sound library is not available yet"};
}

}  // namespace brovane
