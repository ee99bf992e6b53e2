#pragma once
// The SYNTH view's geometry as pure functions of its rectangle and a few sizes: the
// bands and cards, the oscillator card's boxes and knob rows, the filter and amp knob
// slots, the effect chips' flow and the macro labels' length.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// A row value as an unsigned index: rounded, NaN and negatives 0, saturated.
std::size_t zarv_unsigned_index(double value);

struct ZarvSynthLayout {
  float inner_height = 0;  // H'
  float bottom_height = 0, top_height = 0, split = 0;
  float column_width = 0, osc_width = 0;
  float f1 = 0, f2 = 0;  // the filter and amp cards' right edges
  float header_y = 0;    // the middle band's header line
  std::array<Rect, 3> osc{};
  Rect sub, noise, filter, amp, fx, macros, mod;
};
ZarvSynthLayout zarv_synth_layout(const Rect& view);

// The filter and amp cards' graphs above their knob rows, from the cards' content rects;
// K is the large knobs' size.
float zarv_filter_knob_size(const Rect& content);
Rect zarv_filter_graph_rect(const Rect& content);
float zarv_amp_knob_size(const Rect& content);
Rect zarv_amp_graph_rect(const Rect& content);

// An oscillator card's controls from its rect and content rect.
struct ZarvOscLayout {
  float offset = 0;  // the route box's room at the right
  Rect table_box, route_box;
  float knob = 0, small_knob = 0;
  bool tall = false;
  Rect display;
  float row1_y = 0;  // the first row's knob centres
  float row2_y = 0, step2 = 0;
  float row3_top = 0;
  float field_width = 0, caption_width = 0, warp_width = 0;
};
ZarvOscLayout zarv_osc_layout(const Rect& card, const Rect& content);

// The sub and noise cards' knob size and step.
struct ZarvSmallCardKnobs {
  float size = 0, step = 0, centre_y = 0;
  bool route = false;
};
ZarvSmallCardKnobs zarv_small_card_knobs(const Rect& content);

// Knob slot i's centre x of slots with `weights` laid from `left` over `width`.
float zarv_slot_centre(float left, float width, std::span<const float> weights, std::size_t i);

// The amp card's knob count (seven when its content is wider than 470, else five).
std::size_t zarv_amp_knob_count(float content_width);


// Up to the 17 effect units, in order.
struct ZarvUnitList {
  std::array<std::uint8_t, 17> units{};
  std::size_t count = 0;
  std::span<const std::uint8_t> view() const { return {units.data(), count}; }
  bool empty() const { return count == 0; }
};

// The effect chips flowing in rows: chip i's rect and the last row's centre line.
struct ZarvChipFlow {
  std::array<Rect, 17> chips{};
  std::size_t count = 0;
  float last_y = 0;
};
ZarvChipFlow zarv_fx_chip_flow(const Rect& content, std::span<const float> widths);

// The units of `order` whose on switch is set in `on` (indexed by unit), in order.
ZarvUnitList zarv_enabled_units(std::span<const std::uint8_t> order, std::span<const bool> on);
// The unit's mix row and word; none for units without one (eq, tape).
std::optional<std::pair<std::size_t, std::string_view>> fx_mix_row(std::size_t unit);

// The macro label for a quarter `q` wide: the destinations' names or "MACRO n", cut to
// q / 6.6 characters.
// The first `n` characters (code points, not bytes) of a text.
std::string_view zarv_first_chars(std::string_view text, std::size_t n);
std::string zarv_macro_text(std::string_view names, std::size_t index, float q);

}  // namespace brovane
