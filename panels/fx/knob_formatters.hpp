#pragma once
// Value texts that effect panels pass to their knobs in place of the unit's text.
// Plain functions (no captured state), usable wherever a formatter is expected.
#include <string>

#include "engine/param_map.hpp"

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

// Echo feedback: "50 % · 10 rep.", the repeats it takes to fall 60 dB (1 to 99; 1 at or
// below 0.001 and at or above 1, where nothing decays).
std::string format_feedback_repeats(double value);
// Echo feel, in percent already: "straight" below 0.5 in magnitude, else "+33 %".
std::string format_feel(double value);
// Echo width: "as is" within 0.005 of 1, "mono" below 0.005, else the percentage.
std::string format_delay_width(double value);
// Reverb width: "mono" below 0.005, else the percentage.
std::string format_reverb_width(double value);
// Reverb early/late balance: "tail only" below 0.02, "early only" above 0.98.
std::string format_early_balance(double value);
// "0.50 Hz" (two decimals always).
std::string format_hz_2(double value);
// Modulation rates: "0.50 Hz" below 1, "2.0 Hz" from 1.
std::string format_rate_hz(double value);
// A whole count: "6" for 5.6.
std::string format_count(double value);
// A signed percentage: "+25 %", "-25 %".
std::string format_signed_percent(double value);
// "12.5 ms" (one decimal always).
std::string format_ms_1(double value);
// A crossover that can be off: "off" below 20 Hz, else the frequency text.
std::string format_mono_below(double value);
// "{:.0} dB" and "{:.1} dB".
std::string whole_db_text(double value);
std::string tenth_db_text(double value);
// "0 st" below 0.005 in magnitude, else "+3.0 st".
std::string semitone_text(double value);
// "ROBOT A" with the name of `robot_note` (rounded, held to 0..11, A when missing) while
// the robot is on, else the semitone text of the value.
std::string pitch_shift_text(bool robot, const ParamMap& params, double value);

// Sweep-view axes: the frequency text; "0" below 0.0001 in magnitude, else "1.5 ms";
// the percentage.
std::string sweep_axis_hz(float value);
std::string sweep_axis_ms(float value);
std::string sweep_axis_percent(float value);

}  // namespace brovane
