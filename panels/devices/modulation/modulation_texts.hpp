#pragma once
// The rate caption and the notch count of the phaser, flanger and tremolo panels.
#include <string>

namespace brovane {

// "{} per sweep" (or the given word) with the note length of a sync above 0, else
// "{:.2} Hz" of the free rate.
std::string mod_rate_caption(double sync, double rate_hz, const char* per);

// "{caption} · {n} notch(es)": n = max(stages / 2, 1) with the stages rounded (0 when not
// a number), "es" from 4 stages.
std::string phaser_notch_text(const std::string& caption, double stages);

}  // namespace brovane
