#pragma once
// Parameter values as the short texts panels show, typed text back to values, and note
// names. Pure functions; every call returns a new text.
#include <optional>
#include <string>
#include <string_view>

#include "panels/widgets/unit_kind.hpp"

namespace brovane {

// The value text of a kind: "440 Hz", "-12.5 dB", "0.71", "50 %", "250 ms", "4.0:1",
// "-12 ct", "+7.0 st", "C4".
std::string format_value_by_kind(UnitKind kind, double value);

// "12.5 kHz", "1.25 kHz", "440 Hz", "20.0 Hz".
std::string format_hz(double hz);

// The value text for the unit text of a parameter row ("50%", "Q 0.71", "+3.0 dB",
// "free" / "0.25 bt" for beats, "2.00 x" for any other unit).
std::string format_value_with_unit(double value, std::string_view unit);

// Typed text to a value in base units (hertz, decibels, milliseconds, the fraction of
// a percentage): "2.5 kHz", "2.5k" and "2500" all give 2500 for Hz. No range check.
std::optional<double> parse_value_by_kind(UnitKind kind, std::string_view text);

// "A4", "A4 +20c", "D#0 +49c"; empty for a frequency at or below 0.
std::string freq_to_note_text(double hz);

// A MIDI note number from a number ("60") or a note name with octave ("C#4", "Bb-1").
std::optional<float> parse_note_name(std::string_view text);

// The name and octave of a MIDI note, clamped to 0..127 ("C-1" .. "G9").
std::string midi_note_text(long long note);

}  // namespace brovane
