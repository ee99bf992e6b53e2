#include "engine/devices/voice/vocal_factory.hpp"

#include "engine/devices/voice/halftime/halftime_processor.hpp"
#include "engine/devices/voice/resonance/resonance_processor.hpp"
#include "engine/devices/voice/rider/rider_processor.hpp"

namespace brovane {

std::unique_ptr<Processor> create_vocal_processor(std::string_view id) {
  if (id == "resonance") return std::make_unique<ResonanceProcessor>();
  if (id == "halftime") return std::make_unique<HalftimeProcessor>();
  if (id == "rider") return std::make_unique<RiderProcessor>();
  return nullptr;
}

}  // namespace brovane
