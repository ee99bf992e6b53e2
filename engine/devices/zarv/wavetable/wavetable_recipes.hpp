#pragma once
// Zarv's recipe wavetables (built-in tables 52 to 159): one constant row per table, a kind
// word and six numbers from which render_recipe computes the spectrum of each frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/devices/zarv/wavetable/wavetable_names.hpp"

namespace brovane::zarv {

struct WavetableRecipe {
  std::string_view name;         // the table's name in wavetable_names
  std::string_view category;     // one of the twelve category words
  std::string_view description;  // one line on the sound, for the picker
  std::string_view kind;         // one of the fifteen kind words
  std::uint64_t frames = 0;      // 16, 32, 48 or 64
  std::array<float, 6> numbers{};  // p0..p5, their meaning by kind
};

// Row r is built-in table kGeneratedTableCount + r.
extern const std::array<WavetableRecipe, kRecipeTableCount> WAVETABLE_RECIPES;

// The 163 table names (generated, recipe, then "User 1" to "User 3"): the choices of the
// oscillator table parameters.
std::span<const std::string_view> table_names();

}  // namespace brovane::zarv
