#pragma once
// Glorn's editor panel: the header (mark, title, preset steps, the preset name that opens
// the browser, category and description, level meter, CPU figure, voicing and voice
// lamps) over the body: the preset browser, the full layout, three columns or the
// compact layout with its oscillator and pattern strips.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/devices/glorn/glorn_presets.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/glorn/glorn_look.hpp"
#include "panels/editor_surface.hpp"
#include "panels/own_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

enum class GlornBody : std::uint8_t { Browser, Full, ThreeColumns, CompactStacked, CompactSide };

struct GlornPanelLayout {
  Rect body;
  GlornBody kind = GlornBody::Full;
  // Three columns: oscillators, filter, pattern. Compact: filter, oscillator strip,
  // pattern strip.
  Rect a, b, c;
  bool show_category = false;  // W >= 760 (and a factory preset in use)
  bool show_voicing = false;   // W >= 760
  bool show_description = false;  // W > 1100
};
GlornPanelLayout glorn_panel_layout(const Rect& rect, bool browser_open);

// The preset name a device state text names ("Init" when none).
std::string glorn_preset_in_use(const std::optional<std::string>& state_text);

// The factory index a step button loads: from index i of n, previous (i + n - 1) mod n and
// next (i + 1) mod n; a name not in the bank gives 0; none for an empty bank.
std::optional<std::size_t> glorn_step_target(std::span<const GlornPreset> bank, std::string_view name, bool next);

// The meter bar's colour for the held peak.
Rgba glorn_meter_colour(float hold);

void glorn_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view salt, PanelSnapshot& snapshot,
                 float& level_hold, GlornPanelState& state);

extern const OwnPanel kGlornOwnPanel;

}  // namespace brovane
