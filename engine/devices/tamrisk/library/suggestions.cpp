/*
 * Scores each chord of a set as a successor to the played one and returns the ranked list. A
 * candidate starts from a table value for its root interval, then gains or loses by harmonic
 * function, named resolutions, shared tones and the genre's own root moves, which are counted
 * afresh from the progressions on each call. The reason starts as the root move's text and is
 * replaced by later rules, so the last rule that applies names the suggestion. Scores are scaled
 * to the best one after sorting.
 */
#include "engine/devices/tamrisk/library/suggestions.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "engine/devices/tamrisk/library/voicing_settings.hpp"
#include "engine/devices/tamrisk/theory/tensions.hpp"
#include "engine/numeric.hpp"

namespace brovane::tamrisk {

namespace suggestions {

// The reason views a string literal, so suggestions can carry it without owning any text.
struct RootMove {
  double score;
  std::string_view reason;
};

// By the interval from the played root up to the candidate's, in semitones.
constexpr std::array<RootMove, 12> kRootMoves = {{
    {0.25, "same root, new colour"},
    {0.35, "root up a half step"},
    {0.6, "root up a step"},
    {0.45, "root up a third"},
    {0.45, "root up a third"},
    {1.0, "root down a fifth"},
    {0.15, "tritone away"},
    {0.5, "root up a fifth (plagal)"},
    {0.7, "root down a third"},
    {0.7, "root down a third"},
    {0.55, "root down a step"},
    {0.4, "root down a half step"},
}};

// From the played chord's function (rows) to the candidate's (columns).
constexpr double kFunctionMoves[4][4] = {
    {0.05, 0.3, 0.12, 0},
    {0.15, 0, 0.35, 0},
    {0.45, -0.1, 0, 0},
    {0, 0, 0, 0},
};

// These add to the table values: G7 to a C triad in C major scores 1.0 for the root, 0.45 for
// dominant to tonic, 0.6 here and 0.05 for the shared G, 2.1 before any genre share.
constexpr double kResolutionBonus = 0.6;
constexpr double kDeceptiveBonus = 0.2;
constexpr double kSharedToneBonus = 0.05;
constexpr double kGenreWeight = 0.8;
constexpr double kGenreStaple = 0.25;
constexpr double kColourPenalty = 0.12;
constexpr double kScaleFloor = 0.000001;

constexpr std::string_view kDominantResolves = "the dominant resolves";
constexpr std::string_view kDiminishedResolves = "the diminished chord resolves up a half step";
constexpr std::string_view kDeceptive = "deceptive: V to vi";
constexpr std::string_view kGenreStapleReason = "a genre staple";

// Semitones above the tonic, 0 to 11, not scale steps: C in the key of A is 0 - 9 = -9, wrapped to
// 3.
int degree_in(const NoteName& root, const Key& key) { return mod12(root.pitch_class() - key.tonic.pitch_class()); }

// Looks at the major third and minor seventh alone, so the fifth and any tensions may be anything.
bool dominant_seventh_shape(const Chord& c) { return has_tone(c.tones, 3, 0) && has_tone(c.tones, 7, -1); }

// Root moves between degrees in the progressions of one genre, each progression a loop.
struct GenreMoves {
  // Indexed by from, then to; total[from] is the sum of that row, which makes odds a share between
  // 0 and 1.
  std::array<std::array<std::uint32_t, 12>, 12> count{};
  std::array<std::uint32_t, 12> total{};

  // The share of moves from degree `from` that go to `to`; 0 when none are counted.
  double odds(int from, int to) const {
    const std::uint32_t t = total[static_cast<std::size_t>(from)];
    return t == 0 ? 0.0 : static_cast<double>(count[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)]) / t;
  }
};

// A progression on degrees 0, 5, 0, 7 counts 0 to 5, 5 to 0, 0 to 7 and, closing the loop, 7 to 0,
// so odds(0, 5) is 1/2. Degrees are relative to each progression's own key, which lets songs in
// different keys add up.
GenreMoves genre_moves(std::string_view genre, const std::vector<Progression>& library) {
  GenreMoves moves;
  const std::string g = normalize_genre(genre);
  for (const Progression& p : library) {
    if (normalize_genre(p.genre) != g) continue;
    const auto chords = resolve_progression(p);
    const std::size_t n = chords.size();
    for (std::size_t i = 0; i < n; ++i) {
      const int r = degree_in(chords[i].first.root, p.key);
      const int s = degree_in(chords[(i + 1) % n].first.root, p.key);
      // A repeated root is no move and must not dilute the odds; this also drops a one-chord loop,
      // whose next chord is itself.
      if (r == s) continue;
      ++moves.count[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)];
      ++moves.total[static_cast<std::size_t>(r)];
    }
  }
  return moves;
}

// Roots compare by pitch class, so C sharp and D flat count as the same root.
bool same_chord(const Chord& a, const Chord& b) {
  return a.root.pitch_class() == b.root.pitch_class() && a.quality == b.quality && a.bass == b.bass;
}

}  // namespace suggestions

HarmonicFunction harmonic_function(const Chord& chord, const Key& key) {
  // Tested before the degree: a plain B diminished triad in A minor is dominant, while with a
  // minor seventh it falls through to degree 2, predominant.
  if (is_diminished_triad(chord.tones) && !has_tone(chord.tones, 7, -1)) return HarmonicFunction::Dominant;
  switch (suggestions::degree_in(chord.root, key)) {
    case 0:
    case 3:
    case 9: return HarmonicFunction::Tonic;
    case 1:
    case 2:
    case 5:
    case 8: return HarmonicFunction::Predominant;
    // In C major, E7 counts as dominant but Em7 as tonic.
    case 4: return suggestions::dominant_seventh_shape(chord) ? HarmonicFunction::Dominant : HarmonicFunction::Tonic;
    case 7:
    case 11: return HarmonicFunction::Dominant;
    case 10: return scale_at(key.scale).minor_type() ? HarmonicFunction::Dominant : HarmonicFunction::Predominant;
    default: return HarmonicFunction::Other;
  }
}

std::vector<ChordSuggestion> explain_movement(const ChordSet& set, const Key& key, const Chord& played,
                                              std::size_t max_count) {
  return explain_movement(set, key, played, max_count, progressions());
}

std::vector<ChordSuggestion> explain_movement(const ChordSet& set, const Key& key, const Chord& played,
                                              std::size_t max_count, const std::vector<Progression>& library) {
  using namespace suggestions;
  ResolvedSet resolved = resolve_chord_set(set, key);
  // Main chords must come before colour chords: the position in this list becomes the reported
  // index and decides the colour penalty.
  std::vector<Chord> candidates = std::move(resolved.main);
  for (Chord& c : resolved.colour) candidates.push_back(std::move(c));

  const GenreMoves moves = genre_moves(set.genre, library);
  const Scale& scale = scale_at(key.scale);
  // False only for a scale that has step 3 and lacks step 4.
  const bool takes_deceptive = !scale.has_step(3) || scale.has_step(4);
  const int c_pc = played.root.pitch_class();
  const int c_deg = degree_in(played.root, key);
  const auto c_fn = static_cast<std::size_t>(harmonic_function(played, key));
  const std::uint16_t c_pcs = chord_pitch_set(played);
  const bool played_dominant_seventh = dominant_seventh_shape(played);
  const bool played_diminished = is_diminished_triad(played.tones);

  std::vector<ChordSuggestion> out;
  out.reserve(candidates.size());
  for (std::size_t index = 0; index < candidates.size(); ++index) {
    const Chord& cand = candidates[index];
    // Skipped without renumbering, so index still refers to the full candidate list.
    if (same_chord(cand, played)) continue;
    const int interval = mod12(cand.root.pitch_class() - c_pc);
    const int degree = degree_in(cand.root, key);
    double score = kRootMoves[static_cast<std::size_t>(interval)].score;
    std::string_view reason = kRootMoves[static_cast<std::size_t>(interval)].reason;
    score += kFunctionMoves[c_fn][static_cast<std::size_t>(harmonic_function(cand, key))];
    if (interval == 5 && played_dominant_seventh) {
      reason = kDominantResolves;
      score += kResolutionBonus;
    }
    if (interval == 1 && played_diminished) {
      reason = kDiminishedResolves;
      score += kResolutionBonus;
    }
    if (c_fn == static_cast<std::size_t>(HarmonicFunction::Dominant) && degree == 9 && takes_deceptive) {
      reason = kDeceptive;
      score += kDeceptiveBonus;
    }
    // One bit per pitch class: C major and A minor triads share C and E, adding 0.1.
    score += kSharedToneBonus * std::popcount(static_cast<unsigned>(chord_pitch_set(cand) & c_pcs));
    // A share of 0.5 adds 0.4 and takes over the reason; a share of 0.1 adds 0.08 and leaves the
    // reason alone.
    if (const double p = moves.odds(c_deg, degree); p > 0) {
      score += kGenreWeight * p;
      if (p >= kGenreStaple) reason = kGenreStapleReason;
    }
    if (index >= 7) score -= kColourPenalty;
    out.push_back(ChordSuggestion{cand, reason, static_cast<std::uint32_t>(index), score});
  }

  // Stable, so equal scores keep the set's order, main chords ahead of colour chords.
  std::stable_sort(out.begin(), out.end(),
                   [](const ChordSuggestion& a, const ChordSuggestion& b) { return a.score > b.score; });
  if (!out.empty()) {
    // The floor keeps the divisor above zero. With a best score of 2.1, a candidate at 1.05
    // becomes 0.5.
    const double m = std::max(out.front().score, kScaleFloor);
    for (ChordSuggestion& s : out) s.score = round_half_away(s.score / m * 100.0) / 100.0;
  }
  out.resize(std::min(out.size(), std::max<std::size_t>(max_count, 1)));
  return out;
}

}  // namespace brovane::tamrisk
