#pragma once
// Analysis marks one pitch period apart on the shifter's input: found by matching a
// one-period template on the mono ring, started from the detector's period and followed
// forward one period at a time.
#include <array>
#include <cstdint>
#include <optional>

#include "engine/devices/voice/shifter/input_rings.hpp"

namespace brovane {

inline constexpr std::size_t kMarkRing = 64;
inline constexpr std::size_t kMarkScratch = 4096;

struct MarkMatch {
  float distance;  // refined lag to the matching period
  float strength;  // its normalised correlation
};

struct MarkPosition {
  double pos;
  float period;
};

struct PitchMarks {
  // Template at 0..127, candidate at 128..255, correlations from 256.
  std::array<float, kMarkScratch> scratch{};
  std::array<double, kMarkRing> mark_pos{};
  std::array<float, kMarkRing> mark_period{};
  std::uint64_t mark_count = 0;
  double last_mark = 0.0;
  std::uint64_t next_search_at = 0;
  float last_period = 0.0f;
  float period_slope = 0.0f;
  float predicted_period = 100.0f;
  float longest_period = 2064.0f;  // search periods are capped at twice this
  std::uint8_t weak_marks = 0;
  std::uint8_t period_mismatches = 0;
  bool locked = false;
};

// Clears the marks and unlocks; the longest period stays.
void reset_marks(PitchMarks& m);

// One template match from `a` (direction +1 forward, -1 backward) for period x; none while
// a forward search would need samples that are not there yet.
std::optional<MarkMatch> find_mark(PitchMarks& m, const InputRings& rings, std::int64_t a,
                                   float x, int dir);

// Locks the marks onto period P (input samples), walking back over the look-ahead L.
void start_marks(PitchMarks& m, const InputRings& rings, float P, std::uint64_t lookahead);

// The per-sample forward search once its time has come (locked only).
void track_marks(PitchMarks& m, const InputRings& rings);

// The mark that governs position q, with its period.
MarkPosition mark_lookup(const PitchMarks& m, double q);

}  // namespace brovane
