/*
 * Draws one card that edits whichever of four envelopes the tab strip has selected, with its graph
 * above a row of eight knobs. The chosen tab lives in the panel state, and a click takes effect
 * within the same frame because the strip runs before the code that uses the index. That index
 * then picks the live source, the route caption and the block of eight parameter rows for the
 * knobs, so these numberings have to stay in step.
 */
#include "panels/devices/zarv/mod/zarv_envelope_editor.hpp"

#include <algorithm>
#include <cmath>

#include "panels/devices/zarv/synth/zarv_envelope_graph.hpp"
#include "panels/devices/zarv/synth/zarv_synth_view.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"

namespace brovane {

namespace {

constexpr std::array<std::string_view, 4> kEnvelopeTabs = {"AMP ENV", "ENV 2", "ENV 3", "ENV 4"};
constexpr std::array<std::string_view, 8> kEnvelopeKnobs = {"ATTACK",  "HOLD",    "DECAY",   "SUSTAIN",
                                                            "RELEASE", "A CURVE", "D CURVE", "R CURVE"};

}  // namespace

// Sources 1 to 4 are the envelopes, so the copy skips entry 0.
std::array<float, 4> envelope_live_levels(const ZarvLive& live) {
  std::array<float, 4> out{};
  if (live.live) std::copy_n(live.sources.begin() + 1, out.size(), out.begin());
  return out;
}

ZarvRouteNames envelope_destination_names(std::span<const zarv::ActiveModRow> rows, std::size_t envelope) {
  return zarv_route_names(rows, 1 + envelope);
}

ZarvCaption envelope_caption(const ZarvRouteNames& names, std::size_t envelope) {
  if (envelope != 0) return zarv_route_caption(names.view());
  ZarvCaption out;
  out.add("SHAPES EVERY NOTE'S LEVEL");
  return out;
}

// Subtracting half the knob's own diameter gives small and large knobs one common bottom edge, 6 +
// knob points under the graph.
Vec2 ZarvEnvelopeEditorLayout::knob_centre(std::size_t i) const {
  return {content.left + (static_cast<float>(i) + 0.5f) * content.width() / 8.0f,
          graph.bottom + 6.0f + knob - knob_diameter(i) / 2.0f};
}

float ZarvEnvelopeEditorLayout::knob_diameter(std::size_t i) const { return i < 5 ? knob : std::round(0.78f * knob); }

ZarvEnvelopeEditorLayout zarv_envelope_editor_layout(const Rect& rect) {
  ZarvEnvelopeEditorLayout g;
  g.content = zarv_section_content(rect);
  g.tabs = {rect.left + 8.0f, rect.top + 3.0f, rect.left + 8.0f + std::min(0.6f * rect.width(), 300.0f),
            rect.top + 25.0f};
  // A content height of 200 gives 34. A NaN height passes through the clamp, hence the finite
  // check below.
  const float s = std::clamp(0.17f * g.content.height(), 32.0f, 42.0f);
  g.knob = std::isfinite(s) ? s : 32.0f;
  g.graph = {g.content.left, g.content.top, g.content.right, g.content.bottom - 34.0f - g.knob};
  return g;
}

void zarv_envelope_editor(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                          std::string_view track, const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  paint_section_card(p, rect, "", "", zv::kAmp);
  const ZarvEnvelopeEditorLayout g = zarv_envelope_editor_layout(rect);
  const std::array<float, 4> levels = envelope_live_levels(live);
  if (const auto pick = zarv_tab_strip(ui, g.tabs, ui.make_id("zarv_env", snapshot.scope), kEnvelopeTabs,
                                       state.envelope_tab, levels)) {
    state.envelope_tab = static_cast<std::uint8_t>(*pick);
  }
  // Keeps a stored tab beyond the last one from reaching past the four envelopes' rows.
  const std::size_t e = std::min<std::size_t>(state.envelope_tab, 3);
  const ZarvRouteNames names = envelope_destination_names(live.rows(), e);
  const ZarvCaption caption = envelope_caption(names, e);
  paint_card_caption(p, rect, g.tabs.right, caption.view(), e != 0 && names.empty() ? zv::kDim : zv::kAmp);

  const ZarvFrame f{editor, ui, state, live, track, snapshot};
  zarv_envelope_graph(f, g.graph, e, true);
  for (std::size_t i = 0; i < kEnvelopeKnobs.size(); ++i) {
    const Vec2 at = g.knob_centre(i);
    // Eight rows an envelope, starting at row 102: DECAY of ENV 2 is 102 + 8 + 2 = 112.
    f.knob(at.x, at.y, g.knob_diameter(i), 102 + 8 * e + i, kEnvelopeKnobs[i], i < 5 ? zv::kAmp : zv::kSecondary);
  }
}

}  // namespace brovane
