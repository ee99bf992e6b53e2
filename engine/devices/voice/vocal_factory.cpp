/*
 * Compares the id with four fixed names in turn and builds the matching processor; the nullptr at
 * the end tells the caller that no name matched, so a further device needs its own line before it.
 */
#include "engine/devices/voice/vocal_factory.hpp"

#include "engine/devices/voice/halftime/halftime_processor.hpp"
#include "engine/devices/voice/resonance/resonance_processor.hpp"
#include "engine/devices/voice/rider/rider_processor.hpp"
#include "engine/devices/voice/voice/voice_processor.hpp"

namespace brovane {

std::unique_ptr<Processor> create_vocal_processor(std::string_view id) {
  if (id == "resonance") return std::make_unique<ResonanceProcessor>();
  if (id == "halftime") return std::make_unique<HalftimeProcessor>();
  if (id == "rider") return std::make_unique<RiderProcessor>();
  if (id == "voice") return std::make_unique<VoiceProcessor>();
  return nullptr;
}

}  // namespace brovane
