#pragma once
// The true-peak limiter's editor: the input after gain, the output and the gain
// reduction as level history with the ceiling as a draggable line, a gain-reduction bar,
// the true-peak and loudness cards, three knobs and the look-ahead note. Nothing is kept
// between frames.
#include <cstdint>
#include <string>

#include "engine/panel_snapshot.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct FxPanelContext;
struct MeterTap;

inline constexpr Rgba kLimiterAccent = Rgba::hex(0xe3a545);
inline constexpr Rgba kLimiterOverCeiling = Rgba::hex(0xe05545);
inline constexpr float kLimiterLowDb = -36.0f;
inline constexpr float kLimiterHighDb = 6.0f;

// The areas of the panel in a panel rectangle at a ceiling.
struct LimiterLayout {
  Rect graph;     // G
  Rect band;      // K
  float knob = 30.0f;
  float row_height = 0.0f;
  float column_width = 104.0f;  // the readout column
  Rect plot;      // P
  Rect levels;    // A
  Rect bar;       // R
  float ceiling_y = 0.0f;
  Rect ceiling_handle;  // empty when A has no height
  float card_height = 0.0f;  // 0: no cards
  Rect card(std::size_t k) const;
};
LimiterLayout limiter_layout(const Rect& panel, double ceiling_db);

// A card's value text: "{:.1} {unit}" for a finite readout of at least -90 when live,
// else "—  {unit}".
std::string limiter_card_text(float readout, bool live, std::string_view unit);
// Whether a peak readout shows red: above the ceiling by more than 0.3 dB (in float, so
// the exact tie is not red).
bool limiter_peak_over(float peak_db, double ceiling_db);
// The whole samples of the 5 ms look-ahead at a rate (negative and NaN read 0).
std::int64_t limiter_lookahead_samples(double sample_rate);

// Draws the panel and applies the user's edits.
void limiter_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   const MeterTap* tap);

}  // namespace brovane
