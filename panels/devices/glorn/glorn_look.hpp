#pragma once
// What every section of Glorn's panel shares: the state the editor keeps for an open
// panel, the live values read from the processor's tap, the palette and the section
// frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/devices/glorn/voice/ladder_response.hpp"
#include "panels/devices/glorn/glorn_browser.hpp"
#include "panels/own_panel.hpp"
#include "panels/ui/painter.hpp"

namespace brovane {

struct MeterTap;

namespace glorn_ui {
inline constexpr Rgba kBackground = Rgba::hex(0x0f0c0b);
inline constexpr Rgba kSectionFill = Rgba::hex(0x1d1815);
inline constexpr Rgba kHeaderBand = Rgba::hex(0x241e1a);  // also the hovered button
inline constexpr Rgba kOutline = Rgba::hex(0x302721);
inline constexpr Rgba kOuterEdge = Rgba::hex(0x070505);
inline constexpr Rgba kWell = Rgba::hex(0x0a0807);
inline constexpr Rgba kText = Rgba::hex(0xf1e7dc);
inline constexpr Rgba kDim = Rgba::hex(0xa8988a);
inline constexpr Rgba kCaption = Rgba::hex(0x6f6359);
inline constexpr Rgba kAccent = Rgba::hex(0xff5c35);
inline constexpr Rgba kAmber = Rgba::hex(0xf6bd5a);
inline constexpr Rgba kOrange = Rgba::hex(0xff8f3f);
inline constexpr Rgba kRed = Rgba::hex(0xd93b4a);
inline constexpr Rgba kInactive = Rgba::hex(0x3a302a);
inline constexpr Rgba kOpen = Rgba::hex(0x5b2e21);
inline constexpr Rgba kWhite = Rgba::hex(0xffffff);
}  // namespace glorn_ui

// The filter graph's kept values: the smoothed cutoff, the glow and the cached curve.
struct GlornFilterView {
  float displayed_cutoff = 0.0f;
  float glow = 0.0f;
  std::array<std::uint32_t, 6> curve_key{};
  std::optional<std::array<LadderPoint, kLadderCurvePoints>> curve;
  std::uint64_t curve_builds = 0;  // how often the curve was computed
};

// Step recording: armed, how many steps it wrote, and the key-press count it has seen
// (-1 before its first look).
struct GlornRecording {
  bool armed = false;
  std::uint64_t steps = 0;
  float last_key_count = -1.0f;
};

// One record per open editor; everything starts false or empty.
struct GlornPanelState : OwnPanelState {
  bool browser_open = false;
  bool show_sequencer = false;
  bool wide_focus = false;
  GlornFilterView filter;
  GlornRecording recording;
  GlornBrowserState browser;
  float level_hold = 0.0f;  // the header meter's decaying peak
};

// The value slots the panel reads. A value that is not finite reads as 0.
struct GlornLive {
  const MeterTap* tap = nullptr;
  float slot(std::size_t i) const;
  // A tap is present and the synthesizer is awake (slot 14 below 0.5).
  bool live() const;
};

// Paints a section's frame and title; returns the rectangle its content uses.
Rect glorn_section_frame(Painter& p, const Rect& r, std::string_view title, Rgba accent);

}  // namespace brovane
