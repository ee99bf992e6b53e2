#pragma once
// The voice shifter's editor: the sung and output pitch as a scrolling history on a note
// grid, the voice envelope with the sung and shifted harmonics below it, the PITCH and
// FORMANT knobs in the side column and the quantize, robot, mode and mix controls along
// the bottom.
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/voice/vocal_card.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;
struct EffectPanelCall;

inline constexpr Rgba kVoiceAccent = Rgba::hex(0xe3a545);
inline constexpr Rgba kVoiceShifted = Rgba::hex(0x9a7bd8);
inline constexpr Rgba kVoiceSung = Rgba::hex(0x8a94a3);
inline constexpr float kVoiceSideWidth = 250.0f;

// Where the pitch display's centre and span (semitones) are kept in the view state.
inline constexpr std::size_t kVoiceCentreSlot = 0;
inline constexpr std::size_t kVoiceSpanSlot = 1;

struct VoiceLayout {
  VocalCardLayout card;
  Rect pitch_card;
  Rect envelope_card;
  Rect pitch_area;  // the note grid: below the header, right of the 32-point label column
  Rect formants;    // the envelope graph, 80..8000 Hz
  std::size_t history = 0;  // values a lane: 600 wide, 360 narrow
};
VoiceLayout voice_layout(const Rect& panel);

// The display range after one frame: eased toward the range of the voiced values (above
// 1 semitone; values that are not finite count as 0) at 2.5 per second, taken at once
// while nothing is stored; without voiced values it keeps what is stored, or starts at
// 57 + pitch / 2 over max(14, |pitch| + 8) semitones.
struct PitchRange {
  float centre = 0.0f;
  float span = 0.0f;
};
PitchRange voice_pitch_range(PitchRange stored, std::span<const float> sung, std::span<const float> out,
                             double pitch, float dt);

// The points of one trace: runs of values above 1 and within 2 semitones of the range,
// broken where a value jumps more than 1.5 semitones; runs of one point are dropped.
// Calls draw(span of points) once per run.
template <typename Draw>
void voice_trace_runs(std::span<const float> values, const Rect& area, float lo, float hi, std::vector<Vec2>& run,
                      Draw&& draw);

// The key text shown while quantizing ("KEY F# MINOR PENTATONIC"): the key and scale the
// engine applies to this parameter map.
std::string voice_key_text(const ParamMap& params);

// The two lane histories and the points of the run being drawn, kept in the ui's memory
// between frames (under "voice_scr" and the scope) so steady frames reuse them.
struct VoiceHistory {
  std::vector<float> sung, out;
  std::vector<Vec2> run;
};
VoiceHistory& voice_history(Ui& ui, std::string_view scope);

void voice_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                 FxViewState& state, const MeterTap* tap);

// The dispatcher's entry.
void draw_voice_panel(EffectPanelCall& call);

template <typename Draw>
void voice_trace_runs(std::span<const float> values, const Rect& area, float lo, float hi, std::vector<Vec2>& run,
                      Draw&& draw) {
  const std::size_t n = values.size();
  const float step = n > 1 ? area.width() / static_cast<float>(n - 1) : 0.0f;
  const float span = hi - lo;
  run.clear();
  auto end_run = [&] {
    if (run.size() >= 2) draw(std::span<const Vec2>(run));
    run.clear();
  };
  float prev = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float v = std::isfinite(values[i]) ? values[i] : 0.0f;
    if (i > 0 && std::fabs(v - prev) > 1.5f) end_run();
    prev = v;
    if (v > 1.0f && v > lo - 2.0f && v < hi + 2.0f && span > 0.0f) {
      run.push_back({area.left + step * static_cast<float>(i), area.bottom - (v - lo) / span * area.height()});
    } else {
      end_run();
    }
  }
  end_run();
}

}  // namespace brovane
