/*
 * Compares the id with three literals in turn and passes sole ownership of the new processor to
 * the caller, who must test for null when the id is unknown.
 */
#include "engine/devices/colour/colour_factory.hpp"

#include "engine/devices/colour/bassenh/bassenh_processor.hpp"
#include "engine/devices/colour/retro/retro_processor.hpp"
#include "engine/devices/colour/tubeeq/tubeeq_processor.hpp"

namespace brovane {

std::unique_ptr<Processor> create_color_processor(std::string_view id) {
  if (id == "bassenh") return std::make_unique<BassEnhancerProcessor>();
  if (id == "tubeeq") return std::make_unique<TubeEqProcessor>();
  if (id == "retro") return std::make_unique<RetroProcessor>();
  return nullptr;
}

}  // namespace brovane
