#include "engine/pitch_class.hpp"

#include "engine/text/ascii.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

std::optional<int> natural(char letter) {
  switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<int> parse_pitch_class(std::string_view text) noexcept {
  const std::string_view t = trim_unicode_whitespace(text);
  // Only ASCII texts of one or two bytes can name a pitch class: no character outside
  // ASCII has a full upper-case mapping made of the letters A-G, B or "#" (the few that
  // map into ASCII give I, S, SS or ligature letters such as FF and ST), so upper-casing ASCII
  // alone decides exactly as the full mapping would, without building a string.
  if (t.empty() || t.size() > 2) return std::nullopt;
  const char letter = ascii_upper(t[0]);
  const std::optional<int> base = natural(letter);
  if (!base) return std::nullopt;
  if (t.size() == 1) return base;
  const char mark = ascii_upper(t[1]);
  if (mark == '#') {
    if (letter == 'E' || letter == 'B') return std::nullopt;  // E# and B# are not accepted
    return *base + 1;
  }
  if (mark == 'B') {
    if (letter == 'C' || letter == 'F') return std::nullopt;  // Cb and Fb are not accepted
    return *base - 1;
  }
  return std::nullopt;
}

}  // namespace brovane
