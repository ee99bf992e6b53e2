#pragma once
// Small painters of Glorn's panel: the mark, the value text of a parameter, the knob
// face, a piano keyboard strip and a waveform thumbnail. Only the mark keeps state: its
// texture, made once per toolkit context.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/builtin_spec.hpp"
#include "engine/devices/glorn/voice/glorn_voice.hpp"
#include "panels/ui/painter.hpp"
#include "panels/ui/ui.hpp"
#include "panels/widgets/marks.hpp"

namespace brovane {

// The mark's 512 x 512 RGBA PNG, embedded by the build from glorn_mark.png.
std::string_view embedded_glorn_mark_png();

// The context's mark entry, kept under "glorn-mark-texture": failed when the image did
// not decode or no renderer could take it (the vector form is drawn then).
using GlornMarkEntry = ImageMarkEntry;

// The mark's image stretched over `r`, its vector form when the image is not at hand.
void paint_glorn_mark(Ui& ui, Painter& p, const Rect& r);
// The same from other image bytes (for the decoding's failures).
void paint_glorn_mark_from(Ui& ui, Painter& p, const Rect& r, std::span<const std::uint8_t> png);
// How many times any context decoded a Glorn mark image.
std::uint64_t glorn_mark_decodes();

// The value as the panel prints it for the row's unit ("1.00 kHz", "9.5 ms", "+40%", an
// option name; empty past a choice row's options).
std::string glorn_value_text(const ParamSpec& row, double value);

// A knob face at (x, y) with diameter `size`: track, value arc from the zero position,
// an optional live dot, body, knurl, cap and pointer. Positions are 0..1.
void paint_glorn_knob(Painter& p, float x, float y, float size, float value, float zero, Rgba colour, bool hovered,
                      bool live, float live_position);

// Keys from `low` to `high` inclusive (MIDI notes), white keys across the rectangle and
// the black keys over them; C keys labelled "C4" and so on.
void paint_keyboard_strip(Painter& p, const Rect& r, int low, int high, bool highlight, int note, Rgba colour);

// One and a half cycles of the mixed wave, a quarter cycle in; with `animate` a wide
// faint copy under the line.
void paint_wave_thumbnail(Painter& p, const Rect& r, const WaveMix& mix, Rgba colour, bool animate);

// The thumbnail's value at phase `phase` (the sum of the weighted naive waves, held to
// -1.3..1.3).
float glorn_wave_value(const WaveMix& mix, float phase);

// The wave picture of an oscillator's wave index and shape.
WaveMix glorn_wave_mix(int wave, double shape);

}  // namespace brovane
