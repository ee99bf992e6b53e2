#pragma once
// The drum machine's editor panel, kit side: the root (replies, meters, header, body),
// the cached kit view, the kit browser, the kit bus and microphone knobs, the kit status
// record and card, the narrow body, and the small drawing and text routines the panel's
// pieces share. The pad grid, pad knobs and pad editor keep their rectangles empty here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/thrumel/kit/kit_cache.hpp"
#include "engine/devices/thrumel/kit/manifest.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "engine/devices/thrumel/mod/settings.hpp"
#include "engine/devices/thrumel/state/state.hpp"
#include "panels/own_panel.hpp"

namespace brovane {

namespace tml {
inline constexpr Rgba kAccent = Rgba::hex(0xf2b544);
inline constexpr Rgba kText = Rgba::hex(0xd9dce1);
inline constexpr Rgba kSecondary = Rgba::hex(0x9aa0a9);
inline constexpr Rgba kDim = Rgba::hex(0x6e757f);
inline constexpr Rgba kSection = Rgba::hex(0x101215);
inline constexpr Rgba kOutline = Rgba::hex(0x1e2126);
inline constexpr Rgba kWell = Rgba::hex(0x0d0e10);
inline constexpr Rgba kPanelFill = Rgba::hex(0x0a0b0d);
inline constexpr Rgba kNameButton = Rgba::hex(0x17191d);
inline constexpr Rgba kNameHovered = Rgba::hex(0x212429);
inline constexpr Rgba kNameOpen = Rgba::hex(0x4e4027);
inline constexpr Rgba kMeterGreen = Rgba::hex(0x4cb87c);
inline constexpr Rgba kMeterYellow = Rgba::hex(0xd8c24a);
inline constexpr Rgba kMeterRed = Rgba::hex(0xe05545);
inline constexpr Rgba kSelectedFill = Rgba::hex(0x332c1f);
inline constexpr Rgba kHoverFill = Rgba::hex(0x23262a);
inline constexpr Rgba kGainReduction = Rgba::hex(0xe06a4a);
inline constexpr Rgba kMuteAccent = Rgba::hex(0xc97a3a);
// The Raw overlay: #0c0d0f at alpha 127.
inline Rgba raw_overlay() { return Rgba::from_straight(0x0c, 0x0d, 0x0f, 127); }
}  // namespace tml

// Where the kit-making link points (the vendor's site); it sends no command.
inline constexpr std::string_view kThrumelKitMakingAddress = "https://brovane.com/";
// The panel is wide from this inner width on.
inline constexpr float kThrumelWideWidth = 760.0f;

// The cached view of the project's kit, rebuilt only when its inputs change.
struct PanelKitView {
  thrumel::State state;
  std::optional<std::string> state_text;
  std::optional<thrumel::Manifest> kit;
  thrumel::ThrumelSettings settings;
  double rate = 0.0;
  std::uint64_t kit_identity = 0;
  double built_at = -1.0e300;  // the first frame rebuilds
  std::uint64_t library_generation = 0;
  bool any_solo = false;
};

// Brings the view up to date; true when it was rebuilt.
bool panel_kit_view(PanelKitView& view, const PanelSnapshot& snapshot, double rate, double now);
// The same with the library generation given (the panel reads the process's counter).
bool panel_kit_view(PanelKitView& view, const PanelSnapshot& snapshot, double rate, double now,
                    std::uint64_t generation);

struct PickedCell {
  std::uint32_t layer = 0;
  std::uint32_t hit = 0;
  bool operator==(const PickedCell&) const = default;
};

struct ThrumelPanelState : OwnPanelState {
  std::optional<PickedCell> selected_cell;
  std::string search_text;
  std::vector<float> pad_flash = std::vector<float>(128, 0.0f);
  std::vector<float> pad_level = std::vector<float>(128, 0.0f);
  std::vector<double> pad_clicked_at = std::vector<double>(128, -10.0);
  std::string save_name;
  PanelKitView view;
  std::optional<std::string> selected_kit;
  std::optional<nlohmann::ordered_json> kits_reply;
  std::uint32_t category = 0;
  double kits_asked_at = 0.0;
  float scroll = 0.0f;
  std::optional<std::uint8_t> selected_note;
  bool browser_open = false;
  std::uint8_t tab = 0;
  bool kits_pending = false;
  bool online_asked = false;
  std::uint8_t pick_pad = 0;
  std::uint8_t bank = 0;  // the pad grid's bank of sixteen
  // The held output peaks (left, right), kept from frame to frame.
  std::array<float, 2> meter_hold{};
  // Numbers of the knob drags, for their "ui-{n}" gesture keys.
  std::uint64_t gesture_serial = 0;
  std::uint64_t view_builds = 0;
  // The pad editor's hit picture and EQ curve, drawn again as they are while unchanged.
  KeptDrawing hit_picture;
  KeptDrawing eq_picture;
};

// One frame of the panel.
void thrumel_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track, PanelSnapshot& snapshot,
                   ThrumelPanelState& state);

// The editor's entry for the panel.
extern const OwnPanel kThrumelOwnPanel;

// --- Meters -----------------------------------------------------------------------

// The newest 128 values of a tap lane in write order, zero-padded at the front; values
// that are not finite count as 0.
std::array<float, 128> thrumel_lane_values(const MeterTap* tap, std::size_t lane);
// One frame of the held peaks, pad levels and flashes; true when a flash is above 0.01.
bool update_thrumel_meters(ThrumelPanelState& state, const std::array<float, 128>& lane0,
                           const std::array<float, 128>& lane1, float peak_left, float peak_right, double now);
// The output meter's fill colour for a held peak.
Rgba output_meter_colour(float v);
// The fill fraction of the output meter (-48 dBFS to 0 dBFS).
float output_meter_fraction(float v);

// The kit a step button loads: the index into `installed` of the row after (forward) or
// before the project's kit, wrapping; row 0 when the kit is not listed; none when empty.
std::optional<std::size_t> thrumel_step_target(const nlohmann::ordered_json& installed, std::string_view kit_id,
                                               bool forward);
// "12.3 MB  ·  72 hits  ·  2 mics".
std::string loaded_kit_text(std::uint64_t bytes, std::uint64_t hits, std::uint64_t mics);

// --- Kit status -------------------------------------------------------------------

struct KitStatus {
  std::string kit_id;
  std::string name;
  std::string stage;
  std::optional<std::string> detail;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  bool starter = false;
};

// The id a project asks for: its kit id, else the last folder of its kit path (UTF-8).
std::optional<std::string> status_kit_id(const thrumel::State& state);
// The record of a kit id from its install progress row (none: not known yet).
KitStatus kit_status_of(std::string_view kit_id, const std::optional<thrumel::InstallProgress>& row);
// None when the project's kit is installed or names no usable id.
std::optional<KitStatus> kit_status_line(const thrumel::State& state);

// --- Browser ----------------------------------------------------------------------

inline constexpr std::size_t kKitCategoryCount = 7;
// Whether an install progress row is still running (downloading, verifying, unpacking).
bool install_row_running(const nlohmann::ordered_json& row);
// The rows that pass the category (index 0..6) and every word, in their order.
std::vector<const nlohmann::ordered_json*> filter_kit_rows(std::span<const nlohmann::ordered_json> rows,
                                                           std::size_t category,
                                                           std::span<const std::string> words);
// The search text's lower-cased words.
std::vector<std::string> search_words(std::string_view text);
void request_kit_list(EditorSurface& editor, ThrumelPanelState& state, bool online);
void kit_browser(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& rect, std::string_view track,
                 std::string_view loaded_kit_id);
// The credits line of the details: credit and licence as present.
std::string kit_credits_line(std::string_view credit, std::string_view licence);
// The size text of a row: "12 pads  ·  40 MB".
std::string kit_size_text(const nlohmann::ordered_json& row, bool download_tab);

// --- Knobs ------------------------------------------------------------------------

enum class BusFormat : std::uint8_t { Decibels, Amount, Percent, Seconds, Lateness, VelocitySpread, Crossfade, Count };
std::string bus_value_text(BusFormat format, double v);

void bus_knob(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, float x, float y, float d,
              const PanelSnapshot& snapshot, std::string_view key, std::string_view label, Rgba accent,
              BusFormat format);
void mic_knob(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, float x, float y, float d,
              std::string_view track, std::string_view mic, std::size_t control, std::string_view label);
// "0.0 dB" within 0.05 of 0, else signed with one decimal.
std::string signed_db_text(double v);

// --- Pad controls -----------------------------------------------------------------

struct PadKnobSpec {
  std::size_t control = 0;  // index into PAD_CONTROLS
  std::string_view label;
};

// A pad's values from the kit and the mix in use (defaults without a record), and the
// same with the user's edits of that pad laid over them.
thrumel::PadValues pad_kit_values(const ThrumelPanelState& state, std::uint8_t note);
thrumel::PadValues pad_shown_values(const ThrumelPanelState& state, std::uint8_t note);

// A row of pad knobs centred in left..right from top; each drags, resets on a
// double-click and sends "thrumel_pad_set".
struct PadKnobRow {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
};
void pad_knob_row(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const PadKnobRow& row, float d,
                  std::string_view track, std::uint8_t note, std::span<const PadKnobSpec> specs, Rgba accent);
// The knob row's slot width and the first slot's left edge.
std::pair<float, float> pad_knob_slots(const PadKnobRow& row, float d, std::size_t n);
// The pad-knob drag's value from the press value and the vertical travel (points).
double pad_knob_drag_value(std::size_t control, double start, float dy, bool shift);
// A pill bound to an on/off pad control.
void pad_toggle(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& rect, std::string_view track,
                std::uint8_t note, std::size_t control, std::string_view label, Rgba accent);

// Header buttons laid out from the right edge leftwards.
struct ButtonRow {
  Rect row;
  float right = 0.0f;
};
bool panel_button(ButtonRow& cursor, Ui& ui, std::string_view label, std::string_view salt);

std::string bus_format_level(double x);
std::string bus_format_amount(double x);
std::string bus_format_percent(double x);
std::string bus_format_seconds(double x);
std::string bus_format_loosen(double x);
std::string bus_format_vary(double x);
std::string bus_format_xfade(double x);
std::string bus_format_count(double x);

// The played hit's envelope across a waveform plot: start point (0..1), plotted span
// (s of sample), pitch ratio, attack, hold and decay (s; infinite when off).
struct HitEnvelope {
  double start = 0.0;
  double span = 1.0;
  double ratio = 1.0;
  double attack = 0.0;
  double hold = 0.0;
  double decay = 0.0;
};
float hit_envelope_gain(const HitEnvelope& e, float x);
float unity_curve_gain(float x);

// A drag's gesture number: a new one when the drag starts, kept under the widget's id.
void thrumel_gesture_start(Ui& ui, ThrumelPanelState& state, const Response& r);
std::uint64_t thrumel_gesture_number(Ui& ui, ThrumelPanelState& state, const Response& r);
// "thrumel_pad_set" of one control (a value that is not finite goes as null).
void send_pad_set(EditorSurface& editor, std::string_view track, std::uint8_t note, std::size_t control, double v,
                  std::optional<std::uint64_t> gesture);

// --- Pad editor -------------------------------------------------------------------

// How a hit is plotted for a pad's values: pitch ratio, decay (s, infinite when off),
// the span worth showing S, the overview points shown m, their seconds T and the start
// point's place 0..1.
struct HitPlot {
  double ratio = 1.0;
  double decay = 0.0;
  double span = 0.0;
  std::size_t points = 0;
  double plotted = 0.0;
  double start = 0.0;
};
// None for a hit without length or overview (a silent hit has nothing to plot).
std::optional<HitPlot> hit_plot(const thrumel::PadValues& v, double length_s, std::size_t overview_points);
// The time ruler's step for a plotted span (s).
double hit_ruler_step(double span);
// "D2 · 38".
std::string pad_note_text(std::uint8_t note);
// The header's group and choke text: the group, then "  ·  CHOKE n" for a group of 1 or more.
std::string pad_group_text(const thrumel::PadDef& pad, double shown_choke);
void pad_group_text_into(std::string& out, const thrumel::PadDef& pad, double shown_choke);
// The audible length text of the info line (ms in).
std::string audible_length_text(double ms);
// The displayed cell of a pad: the selected one while it exists, else the last layer's first hit.
PickedCell displayed_cell(const thrumel::PadDef& pad, const std::optional<PickedCell>& selected);

// The velocity-layer card: a layer's column between the editor's edges x0..x1, a cell's
// fill, and the card itself.
struct LayerColumn {
  float left = 0.0f;
  float right = 0.0f;
};
LayerColumn layer_column(float x0, float x1, double lo, double hi);
Rgba layer_cell_fill(std::size_t layer, std::size_t layers, bool hovered, double weight);
void velocity_layer_card(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& card,
                         std::string_view track, const thrumel::PadDef& pad, const thrumel::PadValues& v,
                         const PickedCell& shown);

// The controls card under the velocity layers: its rectangle, the inner edges, the
// column width, row height, knob diameter and the space above the knobs.
struct PadControlsGrid {
  Rect card;
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;  // the editor's bottom edge
  float column = 0.0f;
  float row = 0.0f;
  float knob = 0.0f;
  float offset = 0.0f;
  float width() const { return right - left; }
  float second_top() const { return top + row + 4.0f; }
  float third_top() const { return top + 2.0f * row + 8.0f; }
};
PadControlsGrid pad_controls_grid(const Rect& editor_rect, float layers_bottom);
// The CHOKE GROUP options (the kit's choice, "None", "1" .. "8") and the shown choke's index.
std::vector<std::string> choke_choice_labels(const thrumel::PadDef& pad);
void choke_choice_labels_into(std::vector<std::string>& out, const thrumel::PadDef& pad);
std::size_t choke_choice_index(double choke);
// Rows 1 and 2 of the card (pitch, amp, filter, send; envelope, plays, toggles, choke)
// and then the third row.
void pad_controls_card(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const PadControlsGrid& grid,
                       std::string_view track, const thrumel::PadDef& pad, const thrumel::PadValues& v);

// The third row's EQ graph: its box, the grid inside it and the two axes.
struct PadEqGraph {
  Rect box;
  Rect grid;
  float centre = 0.0f;
  float half = 0.0f;  // points for 18 dB
  float x_of(double hz) const;
  float y_of(double db) const;
};
PadEqGraph pad_eq_graph(const PadControlsGrid& grid);
// The pad EQ's response across the graph: the sections of the bands with a gain, at 48 kHz.
void pad_eq_response(const PadEqGraph& graph, const thrumel::PadValues& v, std::vector<Vec2>& out);
// A handle drag's packed value (gain + 50 + hertz x 1000) from its start, the pointer
// travel and Shift; the hertz clamped to `band`'s range and whole.
double pad_eq_drag_value(const PadEqGraph& graph, std::size_t band, double start, float dx, float dy, bool shift);
// The hertz and tenths of a dB a packed value sends.
std::pair<double, double> pad_eq_unpack(double packed);
// The EQ graph, compressor, transient and saturation sections and, with Raw on, the veil.
void pad_dynamics_row(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const PadControlsGrid& grid,
                      std::string_view track, std::uint8_t note, const thrumel::PadValues& v);

// The selected pad's editor: header row, hit waveform box and velocity-layer card.
void pad_editor(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& rect, std::string_view track,
                std::span<const thrumel::PadDef> pads, std::uint8_t note, const thrumel::LoadedKit* loaded,
                bool loading);

// --- Pad grid ---------------------------------------------------------------------

// The PADS card; true when it took the editor's dropped files this frame.
bool pad_grid(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& rect, std::string_view track,
              std::span<const thrumel::PadDef> pads, std::uint8_t selected);
// Whether the State's sample assignments hold one for the note.
bool pad_has_user_sample(const thrumel::State& s, std::uint8_t note);
// The velocity of a click at height y on a tile from top to bottom.
int pad_click_velocity(float top, float bottom, std::optional<float> y);
// "Kick · note 36 · 2 layers · click to play ...".
std::string pad_hover_text(const thrumel::PadDef& pad);

// --- Body sections ----------------------------------------------------------------

// The kit bus box, round robins and (two or more mics) the mic mixer of the wide layout.
void thrumel_kit_bus_section(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const PanelSnapshot& snapshot,
                             std::string_view track, float left, float right, float grid_bottom, float bottom,
                             float bus_reduction);
// The mixer's level knob diameter for column width w and height h.
float mic_mixer_knob(float w, float h);
// The body without a kit manifest: hint, browser or status card.
void thrumel_no_kit_body(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& body,
                         std::string_view track, bool wide, const std::optional<KitStatus>& status);
// The status card's byte text and fill fraction.
std::string status_bytes_text(std::uint64_t done, std::uint64_t total);
float status_fraction(std::uint64_t done, std::uint64_t total);
std::string_view status_word(std::string_view stage);

struct ThrumelNarrowLayout {
  Rect grid;
  Rect name;
  float knob = 0.0f;
  Rect first_row;
  Rect second_row;
  bool kit_knobs = false;
  std::array<Vec2, 2> kit_knob_centres{};
  Vec2 expand_hint;
};
ThrumelNarrowLayout thrumel_narrow_layout(const Rect& body);
void thrumel_narrow_body(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& body,
                         std::string_view track);

// --- Shared routines --------------------------------------------------------------

// The text of a pad control value (index 0..38).
std::string format_pad_value(std::size_t index, double x);

// A sample's waveform band; returns the number of columns drawn (0: nothing).
std::size_t plot_curve(Painter& p, const Rect& r, std::span<const std::pair<float, float>> overview, float gain,
                       bool reversed, const std::function<float(float)>& shape, Rgba colour);
// The pieces of `plot_curve`, so curves of one sample fold its overview once: the columns
// of a rect (0 when nothing is drawn), each column's (lowest minimum, highest maximum) of
// its share of the points, both held to include 0, and the band and outlines of them.
std::size_t plot_columns(const Rect& r, std::size_t count);
void fold_columns(std::span<const std::pair<float, float>> overview, bool reversed, std::size_t columns,
                  std::vector<std::pair<float, float>>& out);
void plot_folded(Painter& p, const Rect& r, std::span<const std::pair<float, float>> folded, float gain,
                 const std::function<float(float)>& shape, Rgba colour);
// The framed section box; returns its content rectangle.
Rect section_frame(Painter& p, const Rect& r, std::string_view caption);
// A button with an optional icon (255 none) in a variant (0 primary, 1 secondary ...).
Response icon_text_button(Ui& ui, const Rect& r, std::string_view key, std::string_view label, std::uint8_t icon,
                          std::uint8_t variant, bool enabled);
Response icon_text_button(Ui& ui, const Rect& r, std::string_view key, std::string_view key2, std::string_view label,
                          std::uint8_t icon, std::uint8_t variant, bool enabled);

struct EnvelopeCurve {
  float lead_in = 0.0f;  // fraction of the width before the attack
  double a = 1.0;        // time scale a / b (ms per unit of width)
  double b = 1.0;
  double attack_ms = 0.0;
  double hold_ms = 0.0;
  double decay_ms = 0.0;
};
void envelope_curve_points(const Rect& r, const EnvelopeCurve& e, int first, int last, std::vector<Vec2>& out);

struct EqCurve {
  float x0 = 0.0f;  // the graph's horizontal extent
  float x1 = 0.0f;
  double fmin = 20.0;
  double fmax = 20000.0;
  double rate = 48000.0;
  std::span<const std::array<double, 5>> sections;  // b0, b1, b2, a1, a2 (a0 = 1)
  int points = 0;
  double range_db = 24.0;
  double scale_db = 24.0;
};
void eq_curve_points(const Rect& r, const EqCurve& eq, std::vector<Vec2>& out);

void choke_group_labels(std::span<const std::string> leading, int first, int last, std::vector<std::string>& out);

// A label with a size.
Rect tm_label(Painter& p, float x, float y, Align2 align, std::string_view text, float size, Rgba colour);

}  // namespace brovane
