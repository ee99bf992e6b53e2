#pragma once
// Genre texts in one canonical form, the producer voicing styles a chord set names, and
// the voicing settings a style gives under the tool's voicing parameters.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/param_map.hpp"

namespace brovane::tamrisk {

// "R&B", "rnb" and "r & b" are all "r&b"; "Lo-Fi" is "lo fi".
std::string normalize_genre(std::string_view text);

enum class VoicingKind : std::uint8_t { Close = 0, Open = 1, Spread = 2, Drop2 = 3, Drop3 = 4, Shell = 5, Quartal = 6 };

struct ProducerStyle {
  std::string_view name;
  std::string_view description;
  std::uint8_t voices = 4;
  std::uint8_t register_note = 64;
  std::uint8_t range_lo = 52;
  std::uint8_t range_hi = 84;
  std::uint8_t bass = 1;
  VoicingKind kind = VoicingKind::Close;
  std::uint8_t rootless = 0;
};

extern const std::array<ProducerStyle, 16> PRODUCER_STYLES;

// The row of that exact name, else "piano".
const ProducerStyle& producer_style(std::string_view name);

struct VoicingSettings {
  bool rootless = false;
  bool lead = true;
  VoicingKind kind = VoicingKind::Close;
  std::uint8_t voices = 4;
  std::uint8_t range_lo = 52;
  std::uint8_t range_hi = 84;
  std::uint8_t register_note = 64;
  std::uint8_t bass = 1;
  std::uint8_t top = 0;  // 0 any, 1 root, 3 third, 5 fifth, 7 seventh, 9 highest tension
  friend bool operator==(const VoicingSettings&, const VoicingSettings&) = default;
};

// The style's settings, overridden by "voicing", "voices", "bass", "top", "register",
// "range_lo", "range_hi" and "lead" where the map sets them (a non-finite value counts
// as missing).
VoicingSettings read_voicing_settings(const ParamMap& params, const ProducerStyle& style);

}  // namespace brovane::tamrisk
