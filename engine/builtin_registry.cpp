// The processor factory: device id to a newly built processor. Devices whose
// processors are not built yet answer none; nothing is ever faked.
#include <memory>
#include <string_view>

#include "engine/devices/dynamics/compressor/compressor_processor.hpp"
#include "engine/devices/dynamics/limiter/limiter_processor.hpp"
#include "engine/processor.hpp"

namespace brovane {
namespace {

// Sub-factories, tried in this order for ids not handled directly.
std::unique_ptr<Processor> create_color_processor(std::string_view) { return nullptr; }
std::unique_ptr<Processor> create_vocal_processor(std::string_view) { return nullptr; }
std::unique_ptr<Processor> create_fx_unit_processor(std::string_view) { return nullptr; }

}  // namespace

std::unique_ptr<Processor> create_builtin_processor(std::string_view id) {
  if (id == "compressor") return std::make_unique<CompressorProcessor>();
  if (id == "limiter") return std::make_unique<LimiterProcessor>();
  if (auto p = create_color_processor(id)) return p;
  if (auto p = create_vocal_processor(id)) return p;
  return create_fx_unit_processor(id);
}

}  // namespace brovane
