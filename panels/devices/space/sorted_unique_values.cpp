/*
 * Expands each chip into straight, dotted and triplet lengths, then sorts them so that one pass
 * can drop near-equal neighbours.
 */
#include "panels/devices/space/sorted_unique_values.hpp"

#include <algorithm>
#include <cmath>

namespace brovane {

std::vector<double> sorted_unique_values(std::span<const BeatChoice> rows, double max_beats) {
  std::vector<double> all;
  all.reserve(rows.size() * 3);
  const double limit = max_beats + 1e-9;
  for (const BeatChoice& row : rows) {
    if (!(row.beats > 0.0)) continue;
    // With max_beats at 0.5, a 0.5 row keeps 0.5 and 0.333 but loses 0.75.
    for (double v : {row.beats, row.beats * 1.5, 2.0 * row.beats / 3.0}) {
      if (v <= limit) all.push_back(v);
    }
  }
  std::stable_sort(all.begin(), all.end());
  std::vector<double> out;
  out.reserve(all.size());
  for (double v : all) {
    if (out.empty() || std::fabs(v - out.back()) > 1e-6) out.push_back(v);
  }
  return out;
}

}  // namespace brovane
