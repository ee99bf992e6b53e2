/*
 * Turns a length in beats into a note name by scanning a small table for a close entry, with a
 * printed number as the fallback.
 */
#include "engine/tempo/sync_division.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace brovane {
namespace {

struct Division {
  double beats;
  std::string_view label;
};

constexpr Division kDivisions[] = {
    {0.125, "1/32"},      {0.25, "1/16"},  {1.0 / 3.0, "1/8 T"}, {0.5, "1/8"},
    {0.75, "1/8 D"},      {2.0 / 3.0, "1/4 T"}, {1.0, "1/4"},    {1.5, "1/4 D"},
    {2.0, "1/2"},         {4.0, "1 bar"},  {8.0, "2 bars"},      {16.0, "4 bars"},
};

}  // namespace

std::string sync_division_label(double beats) {
  for (const Division& d : kDivisions) {
    // The tolerance lets rounded input match: 0.333 gives "1/8 T". The entries lie much further
    // apart than this, so their order does not matter.
    if (std::fabs(beats - d.beats) < 0.004) return std::string(d.label);
  }
  char buf[512];  // room for the widest double in fixed notation
  const auto r = std::to_chars(buf, buf + sizeof buf, beats, std::chars_format::fixed, 2);
  std::string out = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
  out += " beats";
  return out;
}

}  // namespace brovane
