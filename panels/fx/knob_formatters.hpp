#pragma once
// Value texts that effect panels pass to their knobs in place of the unit's text.
// Plain functions (no captured state), usable wherever a formatter is expected.
#include <string>

namespace brovane {

using KnobFormatter = std::string (*)(double value);

std::string knob_text_percent(double value);   // "50 %"
std::string knob_text_hz(double value);        // format_hz: "440 Hz"
std::string knob_text_ms(double value);        // "250 ms", "12.3 ms", "1.50 ms"
std::string knob_text_degrees(double value);   // "90°"

// Pitch correction while hard tuning overrides the knob: fixed texts.
std::string knob_text_zero_ms(double value);       // "0 ms"
std::string knob_text_zero_percent(double value);  // "0 %"
std::string knob_text_full_percent(double value);  // "100 %"
// "0 ms" below 0.05, else the Ms value text.
std::string knob_text_ms_or_zero(double value);
// "keep" above 0.995, "flat" below 0.005, else the percentage.
std::string knob_text_keep_flat(double value);
// Retro degrader: "dark 50" below -0.02, "thin 30" above 0.02, else "flat".
std::string knob_text_dark_thin(double value);
std::string knob_text_bits(double value);  // "8 bit"

// A clipping knee's shape: "hard" below 0.02, "soft" above 0.98, else "{:.0} %" of it.
std::string format_shape(double value);
// "{:.0} µs".
std::string format_microseconds(double value);

}  // namespace brovane
