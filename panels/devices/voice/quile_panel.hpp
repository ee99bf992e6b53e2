#pragma once
// The vocoder's editor, Quile: a header with the mark, the title, a line on what the
// vocoder is doing and the played and sung notes; the voice and carrier bands with their
// echoes, two lamps and (wide) the twelve-note grid; the carrier and notes row; six knobs
// with the freeze switch and (wide and tall) the synthesizer row. The editor root draws it
// every frame and keeps its record for the life of the window.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr std::size_t kQuileFrameBands = 32;  // values in one band frame of the tap
inline constexpr std::size_t kQuileEchoes = 5;
inline constexpr std::array<std::string_view, 12> kQuileNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                     "F#", "G",  "G#", "A",  "A#", "B"};

// What the panel keeps between frames.
struct QuilePanelState {
  std::string id;                 // the salt the record was set up for ("plugin")
  std::vector<float> read_buffer; // reused by every meter read
  std::array<float, kQuileFrameBands> voice_levels{};    // smoothed, 0..1
  std::array<float, kQuileFrameBands> carrier_levels{};  // smoothed, 0..1
  float held_sung_note = 0.0f;  // MIDI note number
  float hold_left = 0.0f;       // seconds the held sung note is still shown
};

// Geometry shared by the sections, in points.
struct QuileLayout {
  bool wide = false;   // width >= 780
  bool tall = false;   // height >= 400
  float margin = 0.0f;
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;  // inner edges
  float header_height = 0.0f;
  float header_y = 0.0f;    // centre line of the header
  float rows_base = 0.0f;
  float knob_top = 0.0f;
  float row_top = 0.0f, row_bottom = 0.0f;  // the carrier and notes row
  Rect visual;
  float unit = 0.0f;        // column unit of the carrier and notes row
  float knob_size = 0.0f;
  bool synth_row = false;   // wide and tall
};
QuileLayout quile_layout(const Rect& rect);

// The choices read from the parameters at the start of a frame.
struct QuileChoices {
  bool external = false;  // the sidechain is the carrier
  int notes = 0;          // 0 melody, 1 hold chord, 2 MIDI, 3 and above harmony
  int chord = 0;          // at least 0 (names cap it at 5)
  int key = 0;            // 0..11
  int scale = 0;          // 0..12
  std::array<bool, 12> in_key{};
};
QuileChoices quile_choices(const EditorSurface& editor);

// "C4" for 60: the rounded note (NaN as 0), octave floor(n / 12) - 1.
std::string quile_note_text(float note);
// The header's line on what the vocoder is doing.
std::string quile_description(const QuileChoices& choices, double root);

// One frame's reading of the tap.
struct QuileMeterFrame {
  int bands = 20;  // 8..32
  std::array<std::array<float, kQuileFrameBands>, kQuileEchoes> echoes{};  // levels of older frames
  float sung = 0.0f;        // the sung note shown, 0 for none
  float played = 0.0f;      // the note the carrier plays, 0 for none
  std::uint32_t sounding = 0;  // pitch-class mask
  bool gate = false;
  bool consonant = false;
};

// -60..0 dB of a band value onto 0..1; a value that is not finite reads as 0.
float quile_band_level(float value);
// The band palette at 0..1 (opaque).
Rgba quile_palette(float position);

// Sets up the record on its first frame, chooses the band count, reads the tap into the
// smoothed levels and echoes, and holds the sung note for 0.5 s.
void quile_meter_update(QuilePanelState& state, const MeterTap* tap, double bands_param, float dt,
                        QuileMeterFrame& frame);

// The sections, in drawing order.
void quile_header(Painter& p, const QuileLayout& layout, const QuileChoices& choices,
                  const QuileMeterFrame& meter, double root);
// The visual needs the band range and the formant shift in semitones.
void quile_visual(Painter& p, const QuileLayout& layout, const QuilePanelState& state, const QuileMeterFrame& meter,
                  const QuileChoices& choices, float low_hz, float high_hz, float formant);
void quile_note_grid(Painter& p, const QuileLayout& layout, const QuileMeterFrame& meter,
                     const QuileChoices& choices);
void quile_controls_row(EditorSurface& editor, Ui& ui, const QuileLayout& layout, const QuileChoices& choices);
void quile_knob_rows(EditorSurface& editor, Ui& ui, const QuileLayout& layout);

// The whole panel for one frame.
void quile_panel(EditorSurface& editor, Ui& ui, const Rect& rect, const MeterTap* tap, QuilePanelState& state);

}  // namespace brovane
