#pragma once
// Safe file stems made from user text, and the renames of older preset names.
#include <string>
#include <string_view>

namespace brovane {

// The text trimmed of white space, with letters and digits of any script, the space and
// "&", "'", "+", "-", ".", "_" kept and every other character (and every ill-formed byte
// run) turned into "_"; "preset" when nothing is left. A stem of only full stops has
// each turned into "_", so that "." and ".." never name a folder above or the same.
// "Warm Pad #2" -> "Warm Pad _2", "A/B: test?" -> "A_B_ test_".
std::string preset_file_stem(std::string_view text);

// Older wavetable-synthesizer names: "moog bass" -> "Ladder Bass", "wurli" -> "Reed Piano"
// (trimmed, ASCII case ignored); any other name comes back unchanged.
std::string rename_old_preset(std::string_view name);
// Older monophonic-synthesizer names: "glorn organ" -> "Hearth Organ",
// "clavinet bite" -> "Clav Bite"; any other name comes back unchanged.
std::string rename_old_preset_more(std::string_view name);

}  // namespace brovane
