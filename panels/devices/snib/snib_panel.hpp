#pragma once
// Snib's editor panel: a header with the mark, the title, a summary of the cuts and the
// open button; the recording's overview with a band per slice; a pad per slice; the
// sound controls. Files come from the file dialog or are dropped on the window; a cut
// runs as the "snib" command off the UI thread and reports in the status line.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/pcm/pcm_cache.hpp"
#include "engine/devices/snib/state/snib_state.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/snib/snib_look.hpp"
#include "panels/editor_surface.hpp"
#include "panels/own_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr std::array<std::string_view, 7> SNIB_AUDIO_EXTENSIONS = {"wav", "aif", "aiff", "flac",
                                                                         "mp3", "ogg", "m4a"};
inline constexpr std::size_t kSnibOverviewPoints = 1200;
// A source whose overview failed is tried again after this long.
inline constexpr double kSnibOverviewRetry = 2.0;

struct SnibOverview {
  std::string source;
  PcmOverview data;
};

struct SnibPanelState : OwnPanelState {
  std::string scope;
  std::vector<float> pad_levels;
  std::optional<SnibOverview> overview;
  std::optional<std::string> cutting;
  // The source whose overview failed last, and when.
  std::optional<std::string> failed_source;
  double failed_at = 0.0;
  // The state text as last parsed, and its state.
  std::optional<std::string> parsed_text;
  bool parsed_once = false;
  snib::State state;
  // Per waveform column: whether its centre time lies inside a slice (kept between frames).
  std::vector<std::uint8_t> column_inside;
  // The columns' mesh, rebuilt every frame in kept storage.
  std::vector<MeshVertex> column_vertices;
  std::vector<std::uint32_t> column_indices;
};

// What the frame works out before drawing.
struct SnibFrame {
  snib_ui::SnibLayout l;
  Rgba accent;
  bool grey = false;
  float dt = 0.0f;
  const snib::State* state = nullptr;
  std::size_t n = 0;
  int keymap = 0;
  std::size_t sel = 0;
  double position = 0.0;
  std::string_view salt;
};

// The keymap parameter as the panel reads it: rounded, 0 .. 2.
int snib_keymap(double value);
// The selected cut: the tap's slot 1 when there is a tap, else the "slice" parameter; at
// most n - 1.
std::size_t snib_selected_cut(const MeterTap* tap, double slice_param, std::size_t n);

// The header's one-line summary.
std::string snib_summary(const snib::State& state, int keymap, std::size_t sel, double split);
// The open button's label.
std::string_view snib_open_label(const SnibPanelState& state, std::size_t n);
// The first path whose lower-cased text ends in "." and an accepted extension.
std::optional<std::string> snib_first_audio(std::span<const std::string> paths);

// Starts the "snib" cut of a file on the asynchronous runner.
void start_snib_cut(EditorSurface& editor, SnibPanelState& state, std::string_view path, std::string_view how);

// The slicer's mark: a sine cut into four steps with three cut lines.
void paint_snib_mark(Painter& p, float cx, float cy, Rgba colour);

void snib_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view salt, const PanelSnapshot& snapshot,
                SnibPanelState& state);

// Sections (drawn by snib_panel in this order).
void snib_update_overview(EditorSurface& editor, SnibPanelState& state);
void snib_wave_box(EditorSurface& editor, Ui& ui, const SnibFrame& f, const PanelSnapshot& snapshot,
                   SnibPanelState& state);
void snib_update_levels(EditorSurface& editor, SnibPanelState& state, std::size_t n, float dt);
void snib_pads(EditorSurface& editor, Ui& ui, const SnibFrame& f, const PanelSnapshot& snapshot,
               const SnibPanelState& state);
void snib_controls(EditorSurface& editor, Ui& ui, const SnibFrame& f, const PanelSnapshot& snapshot,
                   SnibPanelState& state);

// The band's hover text: "Cut 4 · 250 ms · sung C4 · reversed · -2 st · click to hear".
std::string snib_band_tooltip(std::size_t i, const snib::Slice& slice);

// The pad grid of n slices in the pads band.
struct SnibPadGrid {
  std::size_t columns = 0, rows = 0;
  float cw = 0.0f, ch = 0.0f;
  float left = 0.0f, top = 0.0f;
  Rect pad(std::size_t i) const;
};
SnibPadGrid snib_pad_grid(std::size_t n, float x0, float x1, float top, float bottom);
// The pad fill for a flash amount (0 .. 0.85).
Rgba snib_pad_fill(float flash);

// Plays one slice (and picks it for the keys in Split and Keys).
void audition_snib_slice(EditorSurface& editor, std::string_view target, const PanelSnapshot& snapshot,
                         std::size_t i, int keymap);

// The control row's widths (key map, play, stutter, cut mode, mono, in tune) from x0 to x1.
std::array<float, 6> snib_control_widths(float x0, float x1);
// The cut mode shown for a state's "how".
std::size_t snib_cut_mode_index(std::string_view how);
// The knob colour of a parameter.
Rgba snib_knob_colour(std::string_view param, bool filter_on, bool grey);
// The knob row's step.
float snib_knob_step(float x0, float x1, float d);

struct SnibCutMode {
  std::string_view narrow;
  std::string_view wide;
  std::string_view how;
  double grid;
};
inline constexpr std::array<SnibCutMode, 4> SNIB_CUT_MODES = {{
    {"Notes", "Cut by notes", "notes", 0.5},
    {"Hits", "Cut by transients", "transients", 0.5},
    {"1/8 grid", "Cut on 1/8 grid", "grid", 0.5},
    {"1/16 grid", "Cut on 1/16 grid", "grid", 0.25},
}};

extern const OwnPanel kSnibOwnPanel;

}  // namespace brovane
