#pragma once
// The three-band compressor's editor: one log-frequency graph with the bands as tinted
// columns over the input and output spectra, each band with its reduction bar, its
// draggable threshold line, its level bar and its name; two draggable crossovers; below,
// a strip of three knobs per band and the two shared knobs. The two spectrum memories
// live in the editor's view state; nothing else is kept between frames.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"
#include "panels/widgets/spectrum_view.hpp"

namespace brovane {

struct FxPanelContext;
struct MeterTap;

inline constexpr double kMultibandLowHz = 16.0;
inline constexpr double kMultibandHighHz = 24000.0;
inline constexpr std::array<std::string_view, 3> kMultibandPrefixes = {"low", "mid", "high"};
inline constexpr std::array<Rgba, 3> kMultibandColours = {Rgba::hex(0xd46a6a), Rgba::hex(0xe3a545),
                                                          Rgba::hex(0x4fb3c8)};

// The graph's frequency axis: x of a frequency, held to the graph (16 Hz and below on
// the left edge, 24 kHz and above on the right).
float multiband_x(const Rect& g, double hz);
// The frequency at an x of the graph (the left edge's for a graph without width).
double multiband_hz_at(const Rect& g, float x);

// The threshold scale: -60 dB at G.bottom - 16 up to 0 dB (G.height - 46) above it.
struct ThresholdScale {
  float base = 0.0f;  // y of -60 dB
  float span = 0.0f;  // pixels from -60 to 0 dB; no threshold handles when not above 0
  bool usable() const { return span > 0.0f; }
  float y(float db) const;
};
ThresholdScale multiband_threshold_scale(const Rect& g);

// The areas of the panel in a panel rectangle at the two crossovers.
struct MultibandLayout {
  Rect graph;     // G
  Rect band;      // K
  float knob = 30.0f;
  float row_height = 0.0f;
  bool wide = false;
  float low_x = 0.0f;   // the low crossover line
  float high_x = 0.0f;  // the high one, at the crossover the compressor uses
  std::array<Rect, 3> strips{};  // the band strips
  float shared_left = 0.0f;      // span of the two shared knobs
  float shared_right = 0.0f;
  float shared_y = 0.0f;
  // Band k's clipped column span.
  float band_left(std::size_t k) const;
  float band_right(std::size_t k) const;
};
MultibandLayout multiband_layout(const Rect& panel, double low_freq, double high_freq);

// Spectrum display points at a graph width: clamp(W / 2, 64, 640).
std::size_t multiband_spectrum_points(const Rect& g);
// A band's reduction text: "0.0 dB" below 0.05 dB, else "-{:.1} dB".
std::string multiband_reduction_text(float reduction_db);

// One band's strip: a colour tab and the band's threshold, ratio and gain knobs.
void multiband_band_strip(EditorSurface& editor, Ui& ui, const Rect& strip, std::size_t band, float d,
                          Rgba colour);

// Draws the panel and applies the user's edits; `spectra` are the view state's two
// spectrum memories (input, output).
void multiband_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                     const MeterTap* tap, std::span<SpectrumDisplay, 2> spectra);

}  // namespace brovane
