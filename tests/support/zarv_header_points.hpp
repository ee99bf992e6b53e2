#pragma once
// Where Zarv's header draws a text in a panel of a size, laid out headless with the
// editor's fonts: end-to-end tests aim their clicks with it. In a file of its own, away
// from the X11 headers those tests include.
#include <string_view>

#include "panels/ui/geometry.hpp"

namespace brovane::testing {

// The centre of the first painted run of `text`; (0, 0) when none is painted.
Vec2 zarv_header_text_at(float width, float height, std::string_view text);

}  // namespace brovane::testing
