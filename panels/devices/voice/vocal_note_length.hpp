#pragma once
// The text of a note length given in quarter-note beats: whole bars ("1 bar", "2 bars"),
// plain fractions ("1/4", "1/12"), dotted plain notes ("1/4."), else "0.30 beats".
#include <string>

namespace brovane {

std::string note_length_label(double beats);

}  // namespace brovane
