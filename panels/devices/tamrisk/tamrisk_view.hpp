#pragma once
// What the chord tool's panel keeps between frames (its view state, the cached set view)
// and the pieces its views share: the status-board decoding, the framed card, fitted
// labels, note labels and the press-and-hold audition of keys and pads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/tamrisk/library/chord_map_rows.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/own_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr std::size_t kTamriskSlots = 24;

// The palette of the chord tool's panel.
namespace tmk {
inline constexpr Rgba kText = Rgba::hex(0xd9dce1);
inline constexpr Rgba kSecondary = Rgba::hex(0x9aa0a9);
inline constexpr Rgba kDim = Rgba::hex(0x6e757f);
inline constexpr Rgba kControl = Rgba::hex(0x2a2e33);
inline constexpr Rgba kHovered = Rgba::hex(0x363b42);
inline constexpr Rgba kOpen = Rgba::hex(0x584c38);
inline constexpr Rgba kOutline = Rgba::hex(0x0a0b0c);
inline constexpr Rgba kCard = Rgba::hex(0x202327);
inline constexpr Rgba kAmber = Rgba::hex(0xe3a545);
inline constexpr Rgba kBlue = Rgba::hex(0x4fb3c8);
inline constexpr Rgba kViolet = Rgba::hex(0xd880b0);
inline constexpr Rgba kGreen = Rgba::hex(0x58b98a);
}  // namespace tmk

// The active set's texts and its 24 chord map rows, rebuilt only when the parameters or
// the state text change.
struct SetView {
  std::string name;
  std::string slug;
  std::string genre;
  std::string moods;  // joined with " · "
  std::string about;
  std::vector<tamrisk::ChordMapRow> rows;
  std::uint64_t hash = 0;
  std::uint64_t scale = 0;
  bool layout_pads = false;
  std::uint8_t tonic_pc = 0;
  std::uint8_t base_note = 48;
};

struct LiveFlags {
  std::array<bool, 128> sounding{};
  std::array<bool, 128> keys{};
  std::array<bool, kTamriskSlots> slots{};
  bool any_sounding() const;
};

// The pad or key held down with the mouse: its slot and the widget the press began on.
struct HeldAudition {
  std::uint8_t slot = 0;
  WidgetId widget;
};

struct PanelSuggestion {
  std::uint8_t slot = 0;
  std::string reason;
};

struct SuggestionKey {
  std::uint64_t hash = 0;
  bool has_active = false;
  std::uint32_t active = 0;
  friend bool operator==(const SuggestionKey&, const SuggestionKey&) = default;
};

struct TamriskPanelState final : OwnPanelState {
  std::optional<std::size_t> mood_choice;
  std::optional<HeldAudition> held;
  bool held_claimed = false;  // a widget answered for the held slot in this frame
  std::optional<std::uint32_t> active_slot;  // the slot the processor reported last
  std::optional<SuggestionKey> suggestion_key;
  std::string set_search;
  std::string progression_search;
  std::vector<PanelSuggestion> suggestions;
  SetView view;
  std::optional<std::string> progression_genre;
  std::optional<std::string> playing_progression;
  std::size_t set_genre_row = 0;
  std::array<float, kTamriskSlots> glow{};
  float set_scroll = 0.0f;
  float progression_scroll = 0.0f;
  bool browser_open = false;
  // The progression list's written-out texts by progression index (chords in the panel's
  // key, numerals and rhythm), kept while the panel's key stays.
  std::vector<std::optional<std::pair<std::string, std::string>>> progression_texts;
  std::optional<std::pair<std::uint64_t, std::uint8_t>> progression_texts_key;
  // The listed progressions (indices) for the genre filter and search they were made for.
  std::vector<std::size_t> progression_listed;
  std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> progression_listed_key;
  // The genre chips' widths, measured once for the fonts they were measured with.
  std::vector<float> progression_chip_widths;
  const void* progression_chip_fonts = nullptr;
  // How often the suggestions and the set view were rebuilt (for tests and benchmarks).
  std::uint64_t suggestion_builds = 0;
  std::uint64_t view_builds = 0;
};

// The change detector over the parameter map and the state text.
std::uint64_t snapshot_hash(const PanelSnapshot& snapshot);

// Rebuilds the view when the snapshot's hash changed or the view has no rows; answers
// whether it rebuilt.
bool refresh_set_view(SetView& view, const PanelSnapshot& snapshot);

// The status board's values 0 .. 20 (values past the end read 0).
LiveFlags decode_live_values(const float* values, std::size_t count);
LiveFlags decode_live_values(const MeterTap& tap);
// Value 10 as an unsigned integer (negative and NaN give 0).
std::uint32_t live_unsigned(float value);

// A framed card with an optional title; returns the content rectangle.
Rect section_card(Painter& p, const Rect& r, std::string_view title, Rgba accent);

// One line at a point, shrunk from start_size toward min_size until it fits max_width,
// elided at min_size when it still does not.
void label_fit(Painter& p, float x, float y, Align2 align, std::string_view text, float start_size,
               float min_size, float max_width, Rgba colour);

// "C4" for 60, "C#4" for 61, "C-1" for 0.
std::string note_label(int note);

// A proportional line at a size (label_at is fixed at 9.5).
Rect tmk_label(Painter& p, float x, float y, Align2 align, std::string_view text, float size, Rgba colour);

// A rounded filter chip (moods, genres) of the browser and the progression list: its
// word centred at size 10; returns the area's record.
Response filter_chip(Ui& ui, const Rect& r, WidgetId id, std::string_view text, bool selected, Rgba selected_fill);
// A chip's width for its word: the text at size 10 plus 14.
float filter_chip_width(Painter& p, std::string_view text);

// A scrolled list: the wheel over `area` moves `scroll`, which is then held to
// 0 .. max(0, content - area height).
void scroll_list(Ui& ui, const Rect& area, float content, float& scroll);

// True when the text has a character other than white space.
bool has_words(std::string_view text);

// Press and hold on a key or pad widget: the slot's chord sounds while the press that
// began on this widget lasts.
void key_audition(EditorSurface& editor, const Response& response, std::string_view track,
                  TamriskPanelState& state, std::uint8_t slot);
// After the views: a held slot no drawn widget answered for is released.
void release_unclaimed_audition(EditorSurface& editor, std::string_view track, TamriskPanelState& state);
// When the editor closes.
void release_held_audition(EditorSurface& editor, std::string_view track, TamriskPanelState& state);

}  // namespace brovane
