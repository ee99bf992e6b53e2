#pragma once
// Names of the oscillator tables, in table-index order: the 52 generated tables, the 108
// recipe tables, then the instance's three custom tables ("User 1" to "User 3").
#include <cstddef>
#include <span>
#include <string_view>

namespace brovane::zarv {

inline constexpr std::size_t kGeneratedTableCount = 52;
inline constexpr std::size_t kRecipeTableCount = 108;
inline constexpr std::size_t kUserTableCount = 3;
inline constexpr std::size_t kWavetableNameCount =
    kGeneratedTableCount + kRecipeTableCount + kUserTableCount;

// Constant data; the custom slots keep their fixed names whatever the user tables are called.
std::span<const std::string_view> wavetable_names();

}  // namespace brovane::zarv
