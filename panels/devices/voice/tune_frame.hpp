#pragma once
// One frame of the pitch-correction panel as its bands see it: the layout of the four
// bands, the key, scale and note mask the engine applies, the switches read at the start
// of the frame and the meter reading (all values finite).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/devices/voice/key_scale.hpp"
#include "panels/ui/geometry.hpp"

namespace brovane {

inline constexpr Rgba kTuneAccent = Rgba::hex(0xe3a545);
inline constexpr Rgba kTuneGrey = Rgba::hex(0x6e757f);
inline constexpr float kTuneWideWidth = 780.0f;

struct TuneLayout {
  bool wide = false;
  float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;  // inner edges L, R, T, B
  float knob_top = 0.0f;                                       // KT
  float knob_d = 0.0f;
  Rect knob_card;
  Rect controls;
  Rect grid;   // the note grid row, toggles included
  Rect graph;  // the pitch graph (L..XR, T..YB)
  Rect card;   // the cents card
  std::size_t lane_values = 0;  // N
  float inner_width() const { return right - left; }
};

TuneLayout tune_layout(const Rect& rect);

struct TuneReading {
  std::span<const float> sung, tuned, target;  // N values each, oldest first
  bool voiced = false;
  float sung_now = 0.0f;
  float target_now = 0.0f;
  float moved = 0.0f;
  std::uint32_t midi_mask = 0;  // pitch classes of held MIDI notes
  float rate = 0.0f;            // lane values per second
};

struct TuneFrame {
  TuneLayout layout;
  Rgba accent = kTuneAccent;
  KeyScale key;
  NoteMask mask{};
  bool follow = false;
  bool hard_tune = false;
  bool has_project_key = false;  // the engine receives a project key
  std::string project_key_text;  // "D major" when it does
  TuneReading reading;
  float dt = 0.0f;  // the frame's time step, 0..0.1 s
};

// "C4" for 60: the pitch class name and floor(n / 12) - 1.
std::string tune_note_text(int midi_note);
// The pitch class of a note, 0..11 also for negative notes.
int tune_pitch_class(int midi_note);
// The frame's time step as the bands use it: 0..0.1 s (0 when not finite).
inline float tune_step_dt(float dt) { return dt > 0.0f ? (dt < 0.1f ? dt : 0.1f) : 0.0f; }
// A float rounded to the nearest int, saturating (NaN gives 0).
int tune_round(float v);

inline constexpr std::string_view kTuneNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                         "F#", "G",  "G#", "A",  "A#", "B"};
inline constexpr bool tune_is_black_key(int pitch_class) {
  return pitch_class == 1 || pitch_class == 3 || pitch_class == 6 || pitch_class == 8 || pitch_class == 10;
}

}  // namespace brovane
