#pragma once
// Glorn's step pattern as one line of words, such as "0 12 7 0! 15/ r 3~": each word a
// step, a semitone number or a rest ("r", "R", "_", "-", "." or "rest"), followed by
// marks in any order: "!" accent, "/" glide, "~" tie. Presets, patches and the patch
// description use it; the pattern write puts a step list into a parameter map.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/glorn/glorn_steps.hpp"
#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane {

// 1 to 16 steps, or the message for the first fault (an empty text, a seventeenth word,
// a word that is no step). Notes are clamped to -24..24.
OrMessage<std::vector<GlornStep>> parse_step_pattern(std::string_view text);

// The first seq_length steps of the map (16 when absent, held to 1..16) as text: the
// note, or "r" for a step that is off, then "!", "/", "~" as set; single spaces between.
std::string format_step_pattern(const ParamMap& params);

// Writes the steps into the sixteen steps' rows (steps past the list: on, note 0, no
// tie, accent or glide) and seq_length; values as given, nothing else touched.
void apply_glorn_pattern(ParamMap& params, std::span<const GlornStep> steps);

}  // namespace brovane
