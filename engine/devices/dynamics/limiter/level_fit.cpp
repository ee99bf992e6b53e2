/*
 * Finds the output level that meets a loudness goal by repeated rendering, and writes a level into
 * a preset's header line. The search corrects the level by the measured miss until it is within
 * tolerance, meets a level again or runs out of rounds.
 */
#include "engine/devices/dynamics/limiter/level_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace brovane {

LevelFitResult fit_output_level(const std::function<LevelMeasure(double level_db)>& render, const LevelGoal& goal,
                                double start_db) {
  const auto step = [&goal](double db) { return std::clamp(std::round(db * 10.0) / 10.0, goal.min_db, goal.max_db); };
  LevelFitResult fit;
  fit.level_db = step(start_db);
  // A soft-clipping output eases into full scale, so a loud sound can take a few rounds; a
  // level tried twice means the 0.1 dB grid cannot come closer.
  std::vector<double> tried;
  for (int round = 0; round < 24; ++round) {
    fit.measure = render(fit.level_db);
    const double loudness_move = goal.lufs - fit.measure.lufs;
    // The smaller move wins: 2 LU too quiet but 0.5 dB over the ceiling gives moves of 2 and -0.5,
    // so the level drops by 0.5.
    const double peak_move = goal.peak_ceiling_db ? *goal.peak_ceiling_db - fit.measure.peak_db : loudness_move;
    fit.peak_set = peak_move < loudness_move;
    const double move = std::min(loudness_move, peak_move);
    fit.within = std::abs(move) <= goal.tolerance;
    if (fit.within) break;
    tried.push_back(fit.level_db);
    const double next = step(fit.level_db + move);
    // This also ends the search at the edge of the range, where the clamp returns the level just
    // tried.
    if (std::find(tried.begin(), tried.end(), next) != tried.end()) break;
    fit.level_db = next;
  }
  return fit;
}

std::string header_with_level(std::string_view line, double level) {
  const bool cr = line.ends_with('\r');
  if (cr) line.remove_suffix(1);
  std::size_t cut = std::string_view::npos, bars = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '|' && ++bars == 4) {
      cut = i;
      break;
    }
  }
  // With fewer than four bars, cut stays npos and the whole line is kept.
  std::string head(line.substr(0, cut));
  while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.pop_back();
  char number[32];
  std::snprintf(number, sizeof number, "%.1f", level == 0.0 ? 0.0 : level);
  return head + " | " + number + (cr ? "\r" : "");
}

}  // namespace brovane
