#pragma once
// Zarv's LFO editor: tabs for the four LFOs with activity dots, the shown LFO's routes,
// the shape buttons, two cycles of the wave (drawn by the engine's own preview points),
// the 16-step editor on the Steps shape, the live value, the knob row and the SYNC,
// RETRIG and POLY column.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/devices/zarv/voice/lfo.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/zarv/mod/zarv_routes.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/kit/layer_cache.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// Up to the four LFOs' levels.
struct ZarvLfoLevels {
  std::array<float, 4> values{};
  std::size_t count = 0;
  std::span<const float> view() const { return {values.data(), count}; }
};
// |live value| of LFOs first..end-1 when the record is live, else 0.
ZarvLfoLevels lfo_activity_levels(const ZarvLive& live, std::size_t first, std::size_t end);
// The destination ids the rows of LFO `lfo` drive, in slot order.
ZarvRouteNames lfo_route_names(std::span<const zarv::ActiveModRow> rows, std::size_t lfo);

// The editor's geometry in its rect.
struct ZarvLfoLayout {
  Rect content, graph, inner;
  float knob = 0.0f;
  float mid = 0.0f, half = 0.0f;
};
ZarvLfoLayout zarv_lfo_layout(const Rect& rect);

// What the picture reads of LFO `lfo`: the settings, the step count and the 16 values.
struct ZarvLfoPicture {
  zarv::ZarvLfoSettings settings;
  std::array<float, 16> values{};
};
ZarvLfoPicture zarv_lfo_picture(EditorSurface& editor, std::size_t lfo);
// The curve's 241 points over the inner area.
std::array<Vec2, zarv::kLfoPreviewPoints + 1> zarv_lfo_curve(const ZarvLfoPicture& picture, const Rect& inner);
// The curve layer's content key: the graph rounded to whole points, the shape, the step
// count, smooth and the 16 step values.
std::uint64_t lfo_curve_key(const ZarvLfoPicture& picture, const Rect& graph);
// The graph's still part (centre line, shaded area, glowing curve), drawn only when the
// cache holds none for its key at the area's pixel scale.
Layer build_lfo_curve_layer(LayerCache& cache, Ui& ui, const ZarvLfoPicture& picture, const ZarvLfoLayout& g);
// Step k's area of a picture with n steps: the first cycle, split evenly.
Rect zarv_lfo_step_rect(const Rect& inner, std::size_t n, std::size_t k);

void zarv_lfo_editor(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                     std::string_view track, const PanelSnapshot& snapshot);

}  // namespace brovane
