/*
 * Turns rectangles and a few sizes into the positions of cards, boxes, knobs and chips.
 * zarv_synth_layout splits the view into three bands 10 units apart; a card's own rectangle or its
 * content rectangle then goes to the finer functions. Sizes are mostly clamped fractions of the
 * space, and the middle band and the oscillator display take what the other parts leave. The
 * helpers for units, chips and labels bound their input, so results fit the fixed arrays and the
 * label's width.
 */
#include "panels/devices/zarv/synth/zarv_synth_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {

std::size_t zarv_unsigned_index(double value) {
  const double r = std::round(value);
  // The negated test also catches NaN, which compares false with everything.
  if (!(r > 0.0)) return 0;
  // Casting a double beyond size_t's range is undefined, so the limit is tested before the cast.
  if (r >= static_cast<double>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(r);
}

ZarvSynthLayout zarv_synth_layout(const Rect& v) {
  ZarvSynthLayout g;
  const float W = v.width();
  // The 20 is the two gaps between the three bands. A view 1200 by 700 gives 680 here, a bottom
  // band of 129.2, a top band of round(550.8 * 0.56) = 308 and 242.8 left for the middle.
  g.inner_height = v.height() - 20.0f;
  g.bottom_height = std::clamp(0.19f * g.inner_height, 112.0f, 140.0f);
  g.top_height = std::round((g.inner_height - g.bottom_height) * 0.56f);
  g.split = v.top + g.top_height;
  g.column_width = std::clamp(0.135f * W, 160.0f, 210.0f);
  // The 30 is three gaps, the last one before the sub and noise column: (1200 - 162 - 30) / 3 =
  // 336 per card.
  g.osc_width = (W - g.column_width - 30.0f) / 3.0f;
  for (std::size_t x = 0; x < 3; ++x) {
    const float left = v.left + static_cast<float>(x) * (g.osc_width + 10.0f);
    g.osc[x] = {left, v.top, left + g.osc_width, g.split};
  }
  const float column = v.right - g.column_width;
  const float sub_bottom = v.top + (g.top_height - 10.0f) / 2.0f;
  g.sub = {column, v.top, v.right, sub_bottom};
  g.noise = {column, sub_bottom + 10.0f, v.right, g.split};
  const float mid_top = g.split + 10.0f;
  const float mid_bottom = v.bottom - g.bottom_height - 10.0f;
  g.header_y = g.split + 24.0f;
  g.f1 = v.left + 0.385f * (W - 20.0f);
  g.f2 = g.f1 + 10.0f + 0.375f * (W - 20.0f);
  g.filter = {v.left, mid_top, g.f1, mid_bottom};
  g.amp = {g.f1 + 10.0f, mid_top, g.f2, mid_bottom};
  g.fx = {g.f2 + 10.0f, mid_top, v.right, mid_bottom};
  const float macros_right = v.left + 0.42f * (W - 10.0f);
  g.macros = {v.left, v.bottom - g.bottom_height, macros_right, v.bottom};
  g.mod = {macros_right + 10.0f, v.bottom - g.bottom_height, v.right, v.bottom};
  return g;
}

ZarvOscLayout zarv_osc_layout(const Rect& card, const Rect& I) {
  ZarvOscLayout o;
  const float x0 = card.left, x1 = card.right, T = card.top;
  o.offset = x1 - x0 > 330.0f ? 80.0f : 64.0f;
  o.table_box = {x0 + 100.0f, T + 3.0f, x1 - o.offset - 16.0f, T + 25.0f};
  o.route_box = {x1 - o.offset - 10.0f, T + 3.0f, x1 - 10.0f, T + 25.0f};
  const float Iw = I.width(), Ih = I.height();
  o.knob = std::clamp(Iw / 4.0f - 34.0f, 40.0f, 54.0f);
  o.small_knob = std::round(0.8f * o.knob);
  o.tall = Ih > 2.0f * o.knob + 150.0f;
  // Must agree with the row offsets further down, so that row3_top lands 22 above I.bottom whether
  // tall or not. With a 46 knob and no second row: 108 - 6 - (46 + 34) = 22.
  const float below = o.knob + 34.0f + 28.0f + (o.tall ? 60.0f : 0.0f);
  o.display = {I.left, I.top, I.right, I.bottom - below};
  const float y1 = o.display.bottom + 6.0f;
  o.row1_y = y1 + o.knob / 2.0f + 2.0f;
  if (o.tall) {
    const float y2 = y1 + o.knob + 34.0f;
    o.row2_y = y2 + 19.0f;
    o.step2 = std::min(Iw / 5.0f, 74.0f);
    o.row3_top = y2 + 60.0f;
  } else {
    o.row3_top = y1 + o.knob + 34.0f;
  }
  o.warp_width = Iw > 320.0f ? 100.0f : 76.0f;
  // At Iw = 320 the warp box is 76 and a field is 234 / 3 - 4 = 74, enough to keep its caption.
  o.field_width = std::min((Iw - o.warp_width - 10.0f) / 3.0f - 4.0f, 78.0f);
  o.caption_width = o.field_width >= 70.0f ? 32.0f : 0.0f;
  return o;
}

ZarvSmallCardKnobs zarv_small_card_knobs(const Rect& I) {
  ZarvSmallCardKnobs k;
  k.size = std::clamp(I.height() - 62.0f, 26.0f, 40.0f);
  k.step = std::min(I.width() / 2.0f, k.size + 46.0f);
  k.centre_y = I.top + 2.0f + k.size / 2.0f + 5.0f;
  // As size follows the height, this holds just when the content is taller than 86.
  k.route = I.height() > k.size + 60.0f;
  return k;
}

float zarv_slot_centre(float left, float width, std::span<const float> weights, std::size_t i) {
  const float total = std::accumulate(weights.begin(), weights.end(), 0.0f);
  // Covers an empty span and a NaN total, and keeps the iterator sum below inside the span.
  // Weights {1, 1, 2} over 400 put slot 2 at left + 400 * (2 + 1) / 4 = left + 300.
  if (!(total > 0.0f) || i >= weights.size()) return left;
  const float before = std::accumulate(weights.begin(), weights.begin() + static_cast<std::ptrdiff_t>(i), 0.0f);
  return left + width * (before + weights[i] / 2.0f) / total;
}

std::size_t zarv_amp_knob_count(float content_width) { return content_width > 470.0f ? 7 : 5; }

ZarvChipFlow zarv_fx_chip_flow(const Rect& C, std::span<const float> widths) {
  ZarvChipFlow flow;
  float x = C.left, y = C.top + 10.0f;
  for (const float w : widths.first(std::min(widths.size(), flow.chips.size()))) {
    // The first test keeps a chip wider than the content at the start of its row instead of
    // leaving an empty row above it.
    if (x > C.left && x + w > C.right) {
      x = C.left;
      y += 24.0f;
    }
    flow.chips[flow.count++] = {x, y - 10.0f, x + w, y + 10.0f};
    x += w + 14.0f;
  }
  flow.last_y = y;
  return flow;
}

ZarvUnitList zarv_enabled_units(std::span<const std::uint8_t> order, std::span<const bool> on) {
  ZarvUnitList out;
  for (const std::uint8_t unit : order) {
    // Unit numbers beyond `on` are skipped before indexing; a unit repeated in `order` is repeated
    // in the result.
    if (unit < on.size() && on[unit] && out.count < out.units.size()) out.units[out.count++] = unit;
  }
  return out;
}

std::optional<std::pair<std::size_t, std::string_view>> fx_mix_row(std::size_t unit) {
  if (unit >= zarv::kFxUnitCount) return std::nullopt;
  const std::string_view word = zarv::FX_UNITS[unit];
  std::string name = "fx_";
  name += word;
  name += "_mix";
  const std::optional<std::size_t> row = zarv::param_index(name);
  if (!row) return std::nullopt;
  return std::pair{*row, word};
}

std::string_view zarv_first_chars(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  for (auto it = Utf8CodePoints(text).begin(); it != Utf8CodePoints(text).end(); ++it) {
    // The offset of character n is the byte length of the n before it, so no character is cut in
    // half.
    if (count++ == n) return text.substr(0, it.offset());
  }
  return text;
}

std::string zarv_macro_text(std::string_view names, std::size_t index, float q) {
  const float n = std::floor(q / 6.6f);
  // A negative or NaN width gives 0 here without reaching the cast; 100 / 6.6 gives 15 characters.
  const std::size_t limit = n > 0.0f ? static_cast<std::size_t>(n) : 0;
  if (!names.empty()) return std::string(zarv_first_chars(names, limit));
  const std::string fallback = "MACRO " + std::to_string(index + 1);
  // zarv_first_chars returns a view of `fallback`, which dies here, so the text is copied out.
  return std::string(zarv_first_chars(fallback, limit));
}

float zarv_filter_knob_size(const Rect& content) { return std::clamp(0.24f * content.height(), 40.0f, 56.0f); }

Rect zarv_filter_graph_rect(const Rect& c) {
  return {c.left, c.top, c.right, c.bottom - (36.0f + zarv_filter_knob_size(c))};
}

float zarv_amp_knob_size(const Rect& content) { return std::clamp(0.22f * content.height(), 36.0f, 46.0f); }

Rect zarv_amp_graph_rect(const Rect& c) { return {c.left, c.top, c.right, c.bottom - (36.0f + zarv_amp_knob_size(c))}; }

}  // namespace brovane
