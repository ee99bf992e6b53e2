#pragma once
// The output level that brings a rendered sound to a loudness, searched on a 0.1 dB grid:
// each round renders at the level tried and moves by the loudness still missing, or, with a
// peak ceiling, by what the sample peak passes it. Used to level factory presets.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brovane {

struct LevelMeasure {
  double lufs = 0.0;
  double peak_db = 0.0;  // sample peak, dBFS
};

struct LevelGoal {
  double lufs = -18.0;
  double min_db = -36.0, max_db = 24.0;  // the level's range
  std::optional<double> peak_ceiling_db;  // none: loudness only
  double tolerance = 0.1;                 // LU, or dB of peak
};

struct LevelFitResult {
  double level_db = 0.0;  // a multiple of 0.1 within the goal's range
  LevelMeasure measure;   // at that level
  bool peak_set = false;  // the ceiling, not the loudness, decided the level
  bool within = false;    // on the goal within its tolerance
};

// Searches from `start_db`; a start already on the goal is kept, so levelling twice changes
// nothing. `render` answers the measure of the sound at a level.
LevelFitResult fit_output_level(const std::function<LevelMeasure(double level_db)>& render, const LevelGoal& goal,
                                double start_db);

// A preset text's header line ("= name | category | about | tags | level") with its fifth
// field set to `level` (one decimal), later fields dropped and a trailing CR kept.
std::string header_with_level(std::string_view line, double level);

}  // namespace brovane
