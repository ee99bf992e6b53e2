#pragma once
// Glorn's sixteen sequencer steps as a parameter map holds them: step N (1..16) in the
// rows seq_sN_note, seq_sN_on, seq_sN_tie, seq_sN_accent and seq_sN_glide.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/param_map.hpp"

namespace brovane {

inline constexpr std::size_t kGlornSteps = 16;
inline constexpr std::size_t kGlornFirstStepRow = 104;  // seq_s1_note; step i (0-based) at 104 + 5i + field

struct GlornStep {
  bool on = true;
  bool tie = false;
  bool accent = false;
  bool glide = false;
  std::int8_t note = 0;  // semitones from the held key
  bool operator==(const GlornStep&) const = default;
};

// Fields of a step's five rows, in row order.
inline constexpr std::size_t kStepNote = 0, kStepOn = 1, kStepTie = 2, kStepAccent = 3, kStepGlide = 4;

// The row name of one field of step i (0-based, below 16).
std::string_view glorn_step_row_name(std::size_t step, std::size_t field);

// A step from its five values: the switches above 0.5, the note rounded (halves away
// from zero) and held to -128..127 (a non-finite note reads as 0).
GlornStep glorn_step_from(double note, double on, double tie, double accent, double glide);

// Appends the steps [first, end) (0-based, end at most 16) read from the map, a missing
// name taking its row default.
void glorn_step_names(const ParamMap& params, std::size_t first, std::size_t end, std::vector<GlornStep>& out);

// The pattern's length as a map holds it: seq_length (16 when absent) rounded and held
// to 1..16.
std::size_t glorn_pattern_length(const ParamMap& params);

}  // namespace brovane
