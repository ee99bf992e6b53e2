#pragma once
// The amp matcher's editor panel: the header with the playing rig and its A/B selector,
// the match view with its spectrum plot, the capture loader, the rig lists with saving
// and the tone knobs, in a wide and a compact layout. It reads the playing rig from the
// plug-in's state text and changes the device only through parameters and commands.
#include <cstdint>
#include <string_view>

#include "panels/devices/dolvek/dolvek_view.hpp"
#include "panels/editor_surface.hpp"
#include "panels/own_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// At least 800 x 460.
bool dolvek_wide_layout(const Rect& rect);

struct DolvekWideLayout {
  float l = 0, t = 0, r = 0, b = 0;
  float c = 0;        // content top
  float m = 0;        // main column's right edge
  float q = 0;        // right column's width
  float knob_cell = 0;
  float knob_x = 0;   // the knob row's start
};
DolvekWideLayout dolvek_wide_geometry(const Rect& rect);

struct DolvekCompactLayout {
  float l = 0, t = 0, r = 0, b = 0;
  float c = 0;  // content top
  float v = 0;  // the summary column's right edge (never past r)
  float d = 0;  // the summary's bottom
  Rect spectrum;
  bool draws_spectrum = false;
  std::size_t knobs = 0;
};
DolvekCompactLayout dolvek_compact_geometry(const Rect& rect);

// The match view's text column width: 0.34 of the width, held to 290 .. 380.
float dolvek_match_column_width(float view_width);

// One frame of the panel.
void dolvek_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                  const PanelSnapshot& snapshot, DolvekPanelState& state, std::uint64_t generation);

void dolvek_header(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                   const DolvekPanelState& state, bool compact);
void dolvek_rig_list(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                     DolvekPanelState& state);
// The rig lists' content height for a list of rows.
float dolvek_rig_list_content_height(const std::vector<RigRow>& rows);
void dolvek_match_view(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                       DolvekPanelState& state);

// The header's description of the playing rig, the A/B tooltip and the note beside it
// (empty when the rig has a recorded section).
std::string dolvek_rig_description(const RigView& view);
std::string_view dolvek_ab_tooltip(const RigView& view);
std::string_view dolvek_ab_note(const RigView& view);
// The match view's details line: isolation, seconds used and fitting.
std::string dolvek_match_details(const dolvek::Report& report);
// A starting rig's chip label: the name without a trailing " guitar", then " bass".
std::string dolvek_chip_label(std::string_view name);

// The editor's entry for the panel.
extern const OwnPanel kDolvekOwnPanel;

}  // namespace brovane
