#pragma once
// Where Zarv's panel draws a text in a panel of a size, laid out headless with the
// editor's fonts: end-to-end tests aim their clicks with it. In a file of its own, away
// from the X11 headers those tests include.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panels/ui/geometry.hpp"

namespace brovane::testing {

// The centre of the first painted run of `text`; (0, 0) when none is painted.
Vec2 zarv_header_text_at(float width, float height, std::string_view text);

// What the panel shows before it is laid out.
struct ZarvLayoutSetup {
  bool presets = false;                 // the PRESETS view
  std::optional<std::uint8_t> picker;   // the wavetable picker of this oscillator
  std::vector<std::pair<std::string, double>> values;  // parameter values
};
// The same for a panel set up so.
Vec2 zarv_panel_text_at(float width, float height, std::string_view text, const ZarvLayoutSetup& setup);
// The name the panel gives built-in table `index`.
std::string zarv_builtin_table_name(std::size_t index);

}  // namespace brovane::testing
