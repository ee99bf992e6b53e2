#pragma once
// The basic synthesizer's editor: three boxes over a row of seven knobs. The oscillator
// box shows the selected waveform, or while a voice sounds a triggered trace of the
// live output, with the count of sounding voices and the waveform buttons; the envelope
// box draws the attack, decay, sustain and release with the loudest voice's level; the
// filter box draws the low-pass response with a handle that moves the cutoff sideways
// and the resonance up and down. It keeps nothing between frames.
#include <cstddef>
#include <span>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kSynthAccent = Rgba::hex(0xd46a6a);
inline constexpr Rgba kSynthFilterLine = Rgba::hex(0x4fb3c8);
inline constexpr double kSynthAxisLowHz = 30.0;
inline constexpr double kSynthAxisHighHz = 20000.0;

// The oscillator, envelope and filter boxes of a panel rectangle; empty rectangles when
// the graph area has no room for them.
struct SynthBoxes {
  Rect osc;
  Rect env;
  Rect filter;
};
SynthBoxes synth_boxes(const Rect& panel);

// Where the filter handle sits in the filter box: the cutoff on the log axis 30 Hz to
// 20 kHz, the resonance's peak height in dB on the response scale (0 dB at 40 % of the
// box height, 24 dB per 30 %).
Vec2 synth_handle_at(const Rect& filter, double cutoff, double resonance);

// The envelope's span in milliseconds: attack + decay + release plus the sustain
// plateau of max(attack + decay + release, 200) / 4.
double synth_envelope_span_ms(double attack, double decay, double release);

// Where a triggered trace of the newest samples starts and the peak it is scaled by;
// non-finite samples count as 0. Start: the first rising zero crossing at 1..1023, else 0.
struct SynthTraceStart {
  std::size_t first = 0;
  float peak = 0.0f;
};
// The samples are cleaned in place.
SynthTraceStart synth_trace_start(std::span<float> samples);

void synth_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                 const MeterTap* tap);

}  // namespace brovane
