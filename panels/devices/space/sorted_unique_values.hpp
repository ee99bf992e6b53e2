#pragma once
// The note values a tempo-synced control offers: every chip's length in beats with its
// dotted (x 1.5) and triplet (x 2/3) forms, up to a largest value, in ascending order
// without near-duplicates.
#include <span>
#include <string_view>
#include <vector>

namespace brovane {

// One chip of a tempo-sync table; 0 beats is the free-running choice.
struct BeatChoice {
  double beats = 0.0;
  std::string_view label;
};

// For every row above 0 beats: b, 1.5 b and 2 b / 3, each kept when at most
// max_beats + 1e-9; sorted ascending; a value within 1e-6 of the last kept is dropped.
std::vector<double> sorted_unique_values(std::span<const BeatChoice> rows, double max_beats);

}  // namespace brovane
