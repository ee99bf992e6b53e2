#pragma once
// Zarv's drawing kit: the palette and the small painters every Zarv view draws with
// (push and toggle buttons, segmented choice, tab strip with activity dots, lamp,
// dropdown box, letter-spaced text and the section card), and the short texts they are
// given, built without allocating. None of them writes a parameter; the widgets and
// views decide what a click means.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "panels/ui/ui.hpp"

namespace brovane {

namespace zv {
inline constexpr Rgba kAccent = Rgba::hex(0x38e2c4);
inline constexpr Rgba kModBlue = Rgba::hex(0x5cb0ff);
inline constexpr Rgba kText = Rgba::hex(0xddeeef);
inline constexpr Rgba kSecondary = Rgba::hex(0x8aabb1);
inline constexpr Rgba kDim = Rgba::hex(0x517077);
inline constexpr Rgba kCream = Rgba::hex(0xe6dfc4);
inline constexpr Rgba kLit = Rgba::hex(0xd6e6ff);
inline constexpr Rgba kAlarm = Rgba::hex(0xff8f84);
inline constexpr Rgba kBox = Rgba::hex(0x10252e);
inline constexpr Rgba kBoxHovered = Rgba::hex(0x17333e);
inline constexpr Rgba kStroke = Rgba::hex(0x152c35);
inline constexpr Rgba kStrokeHovered = Rgba::hex(0x224450);
inline constexpr Rgba kWell = Rgba::hex(0x040c10);
inline constexpr Rgba kBackdropTop = Rgba::hex(0x091a21);
inline constexpr Rgba kBackdropBottom = Rgba::hex(0x061116);
inline constexpr Rgba kCard = Rgba::hex(0x0a1a21);
inline constexpr Rgba kAmp = Rgba::hex(0x9ef0d2);
inline constexpr std::array<Rgba, 3> kOscColours = {Rgba::hex(0x38e2c4), Rgba::hex(0x58c8f0), Rgba::hex(0x9ab4ff)};
// macro1's row; the other three follow it.
inline constexpr std::size_t kMacroRow = 11;
}  // namespace zv

// A text of at most N bytes built without allocating (longer texts are cut).
template <std::size_t N>
struct ZarvText {
  std::array<char, N> buf{};
  std::size_t size = 0;
  ZarvText& add(std::string_view text) {
    const std::size_t n = std::min(text.size(), buf.size() - size);
    std::copy_n(text.data(), n, buf.data() + size);
    size += n;
    return *this;
  }
  ZarvText& add(std::uint64_t number) {
    const auto r = std::to_chars(buf.data() + size, buf.data() + buf.size(), number);
    if (r.ec == std::errc()) size = static_cast<std::size_t>(r.ptr - buf.data());
    return *this;
  }
  std::string_view view() const { return {buf.data(), size}; }
};
using ZarvLine = ZarvText<96>;

Response zarv_button(Ui& ui, const Rect& rect, WidgetId id, std::string_view label, bool selected);
Response zarv_toggle_button(Ui& ui, const Rect& rect, WidgetId id, std::string_view label, bool on, Rgba accent);
// The index of a newly clicked cell; clicking the selected one gives none.
std::optional<std::size_t> zarv_segmented(Ui& ui, const Rect& rect, WidgetId id,
                                          std::span<const std::string_view> labels, std::size_t selected,
                                          Rgba accent);
// The index of a newly clicked tab; `levels` may be empty (no activity dots).
std::optional<std::size_t> zarv_tab_strip(Ui& ui, const Rect& rect, WidgetId id,
                                          std::span<const std::string_view> labels, std::size_t selected,
                                          std::span<const float> levels);
Response paint_zarv_lamp(Ui& ui, const Rect& rect, WidgetId id, bool on, Rgba colour);
// The index picked from the box's list popup this frame, if any.
std::optional<std::size_t> dropdown_box(Ui& ui, const Rect& rect, WidgetId id,
                                        std::span<const std::string_view> items, std::size_t selected,
                                        Rgba text_colour);

// One line, no wrapping, placed by `align` at `at`; returns its rect.
Rect paint_spaced_text(Painter& p, Vec2 at, Align2 align, std::string_view text, float size, float spacing,
                       Rgba colour);
// A card with its hairline, title and note; returns the content rect.
Rect paint_section_card(Painter& p, const Rect& rect, std::string_view title, std::string_view note, Rgba accent);
// The content rect of a section card over `rect`.
Rect zarv_section_content(const Rect& rect);

// The segmented choice's cell i of n.
Rect zarv_segment_cell(const Rect& rect, std::size_t n, std::size_t i);
// A tab's activity dot alpha, none when the level draws no dot.
std::optional<std::uint8_t> zarv_activity_alpha(float level);

}  // namespace brovane
