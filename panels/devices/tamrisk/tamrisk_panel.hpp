#pragma once
// The chord tool's editor panel: the header (mark, set steps, set name, key, scale and
// mode), then the set browser or the playing view (pads, keys strip, now playing, the
// control columns and the progression list), in a full or a compact layout.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/devices/tamrisk/theory/keys.hpp"
#include "panels/devices/tamrisk/tamrisk_view.hpp"
#include "panels/own_panel.hpp"

namespace brovane {

struct TamriskLayout {
  Rect inner;
  Rect header;
  Rect body;
  bool compact = false;
  Rect pads;
  Rect keys;
  std::optional<Rect> now_playing;
  std::array<Rect, 3> columns{};  // full layout only
  std::optional<Rect> progressions;
};
TamriskLayout tamrisk_layout(const Rect& rect);

// The header's set name button (for a given inner area).
Rect tamrisk_set_name_button(const Rect& inner);

// One frame of the panel.
void tamrisk_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track, PanelSnapshot& snapshot,
                   TamriskPanelState& state);

// The set a step button chooses: with the active slug found at i of n, "›" (forward)
// takes (i + 1) mod n and "‹" (i + n - 1) mod n; an unknown slug takes the first.
std::size_t step_set_index(std::string_view active_slug, bool forward);

// The progression list's key: the scale (held to 11) on the tonic, spelled with flats when
// the key, or for a minor-third scale its relative major, has a flat tonic.
tamrisk::Key panel_key(std::uint64_t scale, int tonic_pc);
// The host of a web address ("https://brovane.com/x" gives "brovane.com").
std::string site_host(std::string_view address);

// The editor's entry for the panel.
extern const OwnPanel kTamriskOwnPanel;

// The sub-views (each in its own source).
void tamrisk_pad_grid(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                      TamriskPanelState& state, bool compact);
void tamrisk_keys_strip(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                        TamriskPanelState& state, const std::array<bool, 128>& keys, bool compact);
void tamrisk_now_playing(Painter& p, const Rect& rect, const TamriskPanelState& state,
                         const std::array<bool, 128>& sounding, bool compact);
void tamrisk_controls(EditorSurface& editor, Ui& ui, const std::array<Rect, 3>& columns);
void tamrisk_progression_list(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                              TamriskPanelState& state);
void tamrisk_set_browser(EditorSurface& editor, Ui& ui, const Rect& body, std::string_view track,
                         TamriskPanelState& state);

}  // namespace brovane
