#pragma once
// Renders one effect-unit device for the golden tables: a new processor per case.
#include <memory>

#include "engine/processor.hpp"
#include "tests/devices/golden_render.hpp"
#include "tests/support/golden.hpp"

namespace brovane::fx_effect_golden {

inline golden::Render render_of(const char* id) {
  return [id](const golden::Case& c) {
    std::unique_ptr<Processor> p = create_builtin_processor(id);
    return device_test::render_golden(*p, c);
  };
}

}  // namespace brovane::fx_effect_golden
