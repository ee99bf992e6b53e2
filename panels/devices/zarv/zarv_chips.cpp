/*
 * Lays out a strip of modulation source chips, paints them and records a drag that begins on one.
 * The column count comes from the strip's width and the number of sources, and each chip's rect
 * from that grid, so input and painting share one geometry. Only a drag start writes to the panel
 * state; the rest is redrawn from the live levels and active rows.
 */
#include "panels/devices/zarv/zarv_chips.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr float kChipGap = 5.0f;
// The 24 point chip height plus the 5 point gap, so the three constants change together.
constexpr float kChipPitch = 29.0f;
constexpr float kChipHeight = 24.0f;

// Sources 15 to 18 show their level even while live.live is false; the others then read 0. The
// sign is dropped, so -0.5 fills the bar as far as 0.5, and a non-finite level reads 0.
float zchip_level(const ZarvLive& live, std::size_t s) {
  const float v = live.sources[std::min<std::size_t>(s, kZarvSourceCount - 1)];
  if (live.live || (s >= 15 && s <= 18)) return std::isfinite(v) ? std::abs(v) : 0.0f;
  return 0.0f;
}

bool zchip_in_use(const ZarvLive& live, std::size_t s) {
  const auto rows = live.rows();
  return std::any_of(rows.begin(), rows.end(), [s](const zarv::ActiveModRow& m) { return m.source == s; });
}

}  // namespace

// A column takes 75 points with its gap. At width 380 with 6 chips, 385 / 75 allows 5 columns,
// which means 2 rows, and 6 over 2 rows then gives 3 columns rather than rows of 5 and 1. The
// minimums of 1 keep the divisors above zero for a narrow strip or no chips.
ZarvChipGrid zarv_chip_grid(float width, std::size_t count) {
  ZarvChipGrid g;
  const float first = std::floor((width + kChipGap) / 75.0f);
  const std::size_t c = first >= 1.0f ? static_cast<std::size_t>(first) : 1;
  g.rows = std::max<std::size_t>((count + c - 1) / c, 1);
  g.columns = std::max<std::size_t>((count + g.rows - 1) / g.rows, 1);
  g.chip_width = (width - static_cast<float>(g.columns - 1) * kChipGap) / static_cast<float>(g.columns);
  return g;
}

Rect zarv_chip_rect(const ZarvChipGrid& grid, const Rect& rect, std::size_t k) {
  const float x = rect.left + static_cast<float>(k % grid.columns) * (grid.chip_width + kChipGap);
  const float y = rect.top + static_cast<float>(k / grid.columns) * kChipPitch;
  return {x, y, x + grid.chip_width, y + kChipHeight};
}

float zarv_chip_bar(float level) {
  const float h = 14.0f * std::min(level, 1.0f);
  return h > 0.5f ? h : 0.0f;
}

void zarv_source_chip(Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                      std::span<const std::uint8_t> sources) {
  const ZarvChipGrid grid = zarv_chip_grid(rect.width(), sources.size());
  Painter& p = ui.painter();
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const std::size_t s = sources[k];
    const Rect chip = zarv_chip_rect(grid, rect, k);
    // Chips run row by row, so the first to overrun the strip by more than a point ends the loop.
    if (chip.bottom > rect.bottom + 1.0f) break;
    // The id comes from the source number, not the position, so it holds when the strip's order
    // changes.
    const Response r = ui.interact(chip.intersect(p.clip_rect()), ui.make_id("zsrc", s), Sense::drags());
    if (r.drag_started) {
      state.source_drag = true;
      state.drag_source = static_cast<std::uint8_t>(s);
      state.drag_origin = chip.center();
    }
    const bool used = zchip_in_use(live, s);
    const Rgba group = zarv_source_colour(s);
    p.rect_filled(chip, 4.0f, r.hovered || r.dragged ? zv::kBoxHovered : zv::kBox);
    p.rect_stroke(chip, 4.0f, Stroke{1.0f, used ? at_alpha(group, 140) : zv::kStroke}, StrokeAlign::Inside);
    const float x = chip.left;
    const float y = chip.top;
    p.rect_filled({x + 6.0f, y + 5.0f, x + 9.0f, y + 19.0f}, 1.0f, zv::kWell);
    if (const float h = zarv_chip_bar(zchip_level(live, s)); h > 0.0f) {
      p.rect_filled({x + 6.0f, y + 19.0f - h, x + 9.0f, y + 19.0f}, 1.0f, group);
    }
    const float cy = chip.center().y;
    Painter label = p.with_clip({chip.left, chip.top, chip.right - 12.0f, chip.bottom});
    paint_spaced_text(label, {x + 14.0f, cy}, Align2::left_centre(), zarv_source_label(s), 8.6f, 0.9f,
                      used ? move_toward(group, zv::kText, 0.4f) : zv::kSecondary);
    for (const float dy : {-4.0f, 0.0f, 4.0f}) p.circle_filled({chip.right - 7.0f, cy + dy}, 0.9f, zv::kDim);
    if (r.hovered) {
      ZarvLine tip;
      ui.tooltip(tip.add(zarv_source_name(s)).add(": drag onto any knob to modulate it").view());
    }
  }
}

}  // namespace brovane
