#pragma once
// The compressor's editor: a transfer graph with the static curve of the gain computer,
// draggable threshold, knee and ratio handles and a live detector dot; a level and
// gain-reduction history with a draggable threshold line; a gain-reduction bar; the
// extended key strip; and a row of seven knobs. Every change is a parameter write
// through the toolkit widgets; nothing is kept between frames.
#include <string_view>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct FxContext;
struct MeterTap;

// The fixed dB window of both graph axes.
inline constexpr float kCompLowDb = -60.0f;
inline constexpr float kCompHighDb = 6.0f;
inline constexpr float kCompSpanDb = 66.0f;
inline constexpr float kCompHistoryFullScaleDb = 24.0f;
inline constexpr Rgba kCompressorAccent = Rgba::hex(0xe3a545);
inline constexpr Rgba kDimmedAccent = Rgba::hex(0x6e757f);

// The static curve: the compressor's gain computer without range and smoothing.
struct CompCurve {
  float threshold = -18.0f;
  float ratio = 3.0f;
  float knee = 6.0f;
  float makeup = 0.0f;
  // Gain reduction in dB at input level x (dB).
  float reduction(float x) const;
  // x - reduction(x) + makeup.
  float out(float x) const { return x - reduction(x) + makeup; }
};

// The areas of the panel in a panel rectangle.
struct CompressorLayout {
  Rect graph;        // G
  Rect band;         // K, the knob box
  float knob = 30.0f;
  Rect transfer;     // T
  Rect history;      // H
  Rect plot;         // the history's plot below its header rule
  Rect bar;          // R
  Rect key_strip;
};
CompressorLayout compressor_layout(const Rect& panel);

// dB to screen on the transfer graph (both axes) and on the history's vertical axis.
float comp_x(const Rect& t, float db);
float comp_y(const Rect& t, float db);
float history_y(const Rect& plot, float db);

// Where the handles sit and sense for one curve.
struct CompressorHandles {
  Rect threshold;
  Rect knee;
  Rect ratio;
  Rect history_threshold;
  Vec2 knee_point;
  Vec2 ratio_point;
  // The knee point is drawn at rest only when more than 8 px from the threshold line.
  bool knee_apart = false;
};
CompressorHandles compressor_handles(const CompressorLayout& layout, const CompCurve& curve);

// The 161 points of the drawn curve (y held to 20 px beyond the graph).
std::vector<Vec2> transfer_curve_points(const Rect& t, const CompCurve& curve);

// Draws the panel and applies the user's edits. `musical` is not read.
void compressor_panel(EditorSurface& editor, const FxContext* musical, Ui& ui, const Rect& rect,
                      const PanelSnapshot& snapshot, const MeterTap* tap);

}  // namespace brovane
