#pragma once
#include <string_view>

namespace brovane {

// The engine's version text, written into saved states.
inline constexpr std::string_view kEngineVersion = "1.0.0";

}  // namespace brovane
