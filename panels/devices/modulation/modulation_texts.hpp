#pragma once
// Value and grid texts of the phaser, flanger and tremolo panels.
#include <string>

namespace brovane {

std::string mod_text_signed_percent(double value);  // "+30 %"
std::string mod_text_count(double value);           // "6"
std::string mod_text_tenth_ms(double value);        // "2.0 ms"
std::string mod_grid_ms(double value);              // "0" below 0.0001 in magnitude, else "1.3 ms"

// "{} per sweep" (or the given word) with the note length of a sync above 0, else
// "{:.2} Hz" of the free rate.
std::string mod_rate_caption(double sync, double rate_hz, const char* per);

// "{caption} · {n} notch(es)": n = max(stages / 2, 1) with the stages rounded (0 when not
// a number), "es" from 4 stages.
std::string phaser_notch_text(const std::string& caption, double stages);

}  // namespace brovane
