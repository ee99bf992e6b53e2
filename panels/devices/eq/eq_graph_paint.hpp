#pragma once
// What the equalizer's graph draws: background, frequency and gain grids, the spectra
// going in and out, every band's curve with its live and extreme responses, the totals
// (one per side when bands are placed apart), the handles, the readout of one band, the
// empty-equalizer hint and the border.
#include <cstddef>
#include <optional>
#include <string>

#include "panels/devices/eq/eq_graph_map.hpp"
#include "panels/devices/eq/eq_panel_state.hpp"
#include "panels/devices/eq/eq_panel_values.hpp"
#include "panels/ui/painter.hpp"

namespace brovane {

struct EditorViewState;
struct MeterTap;

inline constexpr std::array<Rgba, 8> kEqBandColours = {
    Rgba::hex(0xe3a545), Rgba::hex(0x57b894), Rgba::hex(0x5b8def), Rgba::hex(0xd46a6a),
    Rgba::hex(0x9a7bd8), Rgba::hex(0x4fb3c8), Rgba::hex(0xd98ac0), Rgba::hex(0xa8c256)};
inline constexpr Rgba kEqGrey = Rgba::hex(0x6e757f);
inline constexpr Rgba kEqListen = Rgba::hex(0xd9b83c);
inline Rgba eq_band_colour(std::size_t band) { return kEqBandColours[band % 8]; }

// One line of proportional text.
inline TextRun proportional_run(std::string_view text, float size, Rgba colour) {
  TextRun run;
  run.text = text;
  run.size = size;
  run.colour = colour;
  return run;
}

// The gain grid's step for a range: 1 for 3 dB, 2 for 6, 3 for 12, else 10.
float eq_grid_step(float range_db);
// "{:+.0}" of a grid value, "0" at 0.
std::string eq_grid_label(float g);

// Steps 6 .. 9: background, grids and spectra (the spectra only with a tap).
void eq_paint_backdrop(Painter& outer, Painter& graph, const EqGraphMap& map, const EqPanelState& state,
                       EditorViewState& view, float dt);
// Band curves and totals at the graph's evaluation points (nothing on an unusable map).
void eq_paint_curves(Painter& graph, const EqGraphMap& map, const EqPanelValues& v,
                     std::optional<std::size_t> selected, double sample_rate, bool grey);

struct EqHandlesView {
  std::optional<std::size_t> selected;
  std::optional<std::size_t> hot;      // hovered or dragged
  std::optional<std::size_t> readout;  // dragged, else hovered
  bool grey = false;
};
void eq_paint_handles(Painter& graph, const EqGraphMap& map, const EqPanelValues& v, const EqHandlesView& h);
// The readout's text for a band.
std::string eq_readout_text(const EqBand& band);
void eq_paint_readout(Painter& graph, const EqGraphMap& map, const EqPanelValues& v, std::size_t band);
void eq_paint_hint(Painter& graph, const EqGraphMap& map);
void eq_paint_border(Painter& outer, const EqGraphMap& map);

}  // namespace brovane
