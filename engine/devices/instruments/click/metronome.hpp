#pragma once
// The metronome click: while the transport plays, a short synthesized click on every
// bar, beat and (optionally) subdivision of the tempo and meter, the bar's first beat
// accented. Two voices, so a click never cuts the one before it. MIDI is ignored.
//
// Meter: no lanes; slot 0 the kind of the last click (0 bar, 1 beat, 2 subdivision),
// slot 1 its amplitude.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/instruments/click/click_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

enum class ClickKind : std::uint8_t { Bar = 0, Beat = 1, Subdivision = 2 };

struct ClickVoice {
  std::uint32_t remaining = 0;  // samples left; 0 = silent
  std::uint32_t elapsed = 0;
  std::uint32_t length = 0;
  float amplitude = 0.0f;
  float frequency = 0.0f;
  std::uint32_t noise = 0;
  std::uint8_t sound = 0;  // 0 Beep, 1 Wood, 2 Tick, 3 Bell
};

// The shape of every click the current sound set can start (four sounds, three pitches),
// before its amplitude and end fade, rendered at prepare: a sounding click then reads it.
struct ClickShapes {
  struct Slot {
    std::uint32_t offset = 0, length = 0;
    float frequency = 0.0f;
  };
  std::vector<float> samples;
  std::array<Slot, 12> slots{};
  float rate = 0.0f;  // 0 while none are rendered
};

struct Metronome {
  MeterTapWriter meter = meter_tap_new(0, 0);
  std::span<const ParamSpec> rows = click_rows();
  std::array<ClickVoice, 2> voices{};
  std::size_t next_voice = 0;
  float sample_rate = 48000.0f;
  float accent_db = 6.0f;
  std::uint32_t subdivision = 1;
  float level = 0.501187f;  // 10^(-6/20)
  std::uint8_t sound = 0;
  bool accent = true;
  ClickShapes shapes;

  Metronome() = default;
  Metronome(const Metronome&) = delete;
  Metronome& operator=(const Metronome&) = delete;
};

struct ClickPoint {
  std::uint64_t position;  // sample
  ClickKind kind;
};

// The first click at or after sample b of the song, from the context's tempo map when it
// has one, else from its tempo and time signature; none when four tries find nothing.
std::optional<ClickPoint> next_click(float sample_rate, std::uint32_t subdivision, const ProcessContext& context,
                                     std::uint64_t b);

void metronome_prepare(Metronome& m, float sample_rate);
void metronome_set(Metronome& m, const ClickSettings& s);
void metronome_set_params(Metronome& m, const ParamMap& params);
void metronome_reset(Metronome& m);
// Adds the clicks into both channels over their common length.
void metronome_process(Metronome& m, std::span<float> left, std::span<float> right, const ProcessContext& context);
// One sample of a voice, advancing it.
float render_click_voice(ClickVoice& v, float sample_rate);
// The voice's next n samples into out[0..n) (0 where it is silent), advancing it: four
// samples at a time, the same values render_click_voice gives one by one.
void render_click_run(ClickVoice& v, float sample_rate, float* out, std::size_t n);
void render_click_run_scalar(ClickVoice& v, float sample_rate, float* out, std::size_t n);
// The voice's next n samples read from its rendered shape when it has one (the values
// render_click_voice gives one by one, its scalar twin), else rendered.
void play_click_run(const ClickShapes& shapes, ClickVoice& v, float sample_rate, float* out, std::size_t n);

}  // namespace brovane
