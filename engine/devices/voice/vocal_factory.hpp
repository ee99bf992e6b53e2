#pragma once
// The vocal devices' processor factory, asked by the registry for ids that neither the
// device table nor the colour factory build.
#include <memory>
#include <string_view>

#include "engine/processor.hpp"

namespace brovane {

// A new processor for "resonance", "halftime", "rider" or "voice" (the whole id, byte for
// byte), or none (and nothing allocated) for any other text.
std::unique_ptr<Processor> create_vocal_processor(std::string_view id);

}  // namespace brovane
