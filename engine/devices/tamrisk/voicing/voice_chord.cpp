/*
 * Turns a chord's tone table into MIDI notes close to a wanted register and, with leading on,
 * close to the previous voicing. choose_tones picks the pitch classes, build_shape stacks them
 * from each possible bottom note, and place_shape moves each stack through eight octaves.
 * candidate_cost rates every placement, and the cheapest one inside the range wins over any
 * outside it. add_bass runs last, since it needs the final lowest note. All work is done in fixed
 * arrays, without heap storage.
 */
#include "engine/devices/tamrisk/voicing/voice_chord.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brovane::tamrisk {

namespace {

// The degree stays with the pitch class because the wish for a certain top note is checked by
// degree.
struct Pick {
  int pc = 0;  // above the root, 0..11
  int degree = 1;
};

struct Picks {
  std::array<Pick, 8> items{};
  int count = 0;

  bool has_pc(int pc) const {
    for (int i = 0; i < count; ++i) {
      if (items[static_cast<std::size_t>(i)].pc == pc) return true;
    }
    return false;
  }
  // The first tone on a pitch class stays, so the order of calls is a ranking: a #9 after a minor
  // third is dropped.
  void add(int pc, int degree) {
    if (count < 8 && !has_pc(pc)) items[static_cast<std::size_t>(count++)] = {pc, degree};
  }
};

bool table_has(const ChordTones& t, int degree, int alteration) {
  for (int i = 0; i < t.count; ++i) {
    if (t.degrees[static_cast<std::size_t>(i)] == degree && t.alterations[static_cast<std::size_t>(i)] == alteration) {
      return true;
    }
  }
  return false;
}

Picks choose_tones(const ChordTones& t, const VoicingSettings& s) {
  Picks p;
  const int voices = std::clamp<int>(s.voices, 2, 6);
  if (t.count == 0) {
    p.add(0, 1);
    return p;
  }
  // A power chord is root and fifth, however many voices are set.
  if (t.count == 2 && table_has(t, 5, 0)) {
    p.add(0, 1);
    p.add(7, 5);
    return p;
  }
  const bool shell = s.kind == VoicingKind::Shell;
  // A natural eleventh beside a major third pushes the third out.
  const bool clash = table_has(t, 11, 0) && table_has(t, 3, 0);
  bool root_wanted = true;
  // From four tones up, a separate bass, a shell or the rootless setting drops the root, except in
  // a chord with a diminished seventh.
  if (t.count >= 4 && (s.bass != 0 || shell || s.rootless)) root_wanted = table_has(t, 7, -2);

  auto each = [&](auto&& want) {
    for (int i = 0; i < t.count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (want(t.degrees[k], t.alterations[k])) p.add(t.semitones[k] % 12, t.degrees[k]);
    }
  };
  // From here on the tones go in by importance: third or suspension, sixth or seventh, altered
  // fifth, tensions, plain fifth, root.
  each([&](int d, int) { return d == 2 || d == 4 || (d == 3 && !clash); });
  each([](int d, int) { return d == 6 || d == 7; });
  if (!(shell && p.count > 1)) each([](int d, int a) { return d == 5 && a != 0; });
  if (shell) {
    // A shell takes a single tension, the highest degree present.
    for (int degree : {13, 11, 9}) {
      bool met = false;
      for (int i = 0; i < t.count && !met; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (t.degrees[k] == degree) {
          p.add(t.semitones[k] % 12, degree);
          met = true;
        }
      }
      if (met) break;
    }
  } else {
    for (int degree : {13, 11, 9}) each([&](int d, int) { return d == degree; });
  }
  // The plain fifth only fills up: in small chords, when fewer than three tones are in, or when a
  // non-shell has voices to spare.
  if (table_has(t, 5, 0) && (t.count < 4 || p.count < 3 || (p.count < voices && !shell))) {
    for (int i = 0; i < t.count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (t.degrees[k] == 5 && t.alterations[k] == 0) p.add(t.semitones[k] % 12, 5);
    }
  }
  if ((root_wanted || p.count < 3) && !p.has_pc(0) && p.count < 8) {
    // With all voices taken the root replaces the last one. C9 in four voices, with no bass, shell
    // or rootless setting, picks 4, 10, 2 and 7; the root overwrites the 7, leaving 0, 2, 4 and 10
    // once sorted.
    const int at = std::min(p.count, voices - 1);
    p.items[static_cast<std::size_t>(at)] = {0, 1};
    p.count = at + 1;
  }
  // Must come before the sort: the list is still ranked here, so the cut drops the least important
  // tones. Sorting then makes each rotation an inversion.
  p.count = std::min(p.count, voices);
  // Insertion sort: stable and, unlike std::stable_sort, without a heap buffer.
  for (int i = 1; i < p.count; ++i) {
    for (int j = i; j > 0 && p.items[static_cast<std::size_t>(j - 1)].pc > p.items[static_cast<std::size_t>(j)].pc; --j) {
      std::swap(p.items[static_cast<std::size_t>(j - 1)], p.items[static_cast<std::size_t>(j)]);
    }
  }
  return p;
}

struct Candidate {
  std::array<int, Voicing::kMaxNotes> notes{};
  std::array<int, Voicing::kMaxNotes> degrees{};
  int count = 0;
};

// Cost of a step of d semitones in a quartal stack. The perfect fourth is free, its neighbours
// follow, and the other distances cost at least 6.
int quartal_cost(int d) {
  switch (d) {
    case 5: return 0;
    case 6: return 1;
    case 4: return 2;
    case 7: return 3;
    case 3: return 4;
    default: return d + 5;
  }
}

// Upward distance between pitch classes, a unison counted as an octave.
int up_interval(int from, int to) {
  const int d = mod12(to - from);
  return d == 0 ? 12 : d;
}

// Drops a note equal to the one below it, after clamping into MIDI.
void clamp_and_dedupe(Candidate& c) {
  // Needs ascending notes, as only neighbours are compared. Near the top 125, 129 and 132 become
  // 125 and 127.
  int kept = 0;
  for (int i = 0; i < c.count; ++i) {
    const int note = std::clamp(c.notes[static_cast<std::size_t>(i)], 0, 127);
    if (kept > 0 && c.notes[static_cast<std::size_t>(kept - 1)] == note) continue;
    c.notes[static_cast<std::size_t>(kept)] = note;
    c.degrees[static_cast<std::size_t>(kept)] = c.degrees[static_cast<std::size_t>(i)];
    ++kept;
  }
  c.count = kept;
}

// The shape of one rotation with its bottom note in octave 0, ascending. Every octave
// of it is the same shape moved by 12 semitones (clamped into MIDI at the ends).
void build_shape(const Picks& p, int root_pc, int chord_tone_count, VoicingKind kind, int rotation, Candidate& c) {
  const int n = p.count;
  c.count = 0;
  auto pick = [&](int i) -> const Pick& { return p.items[static_cast<std::size_t>(i)]; };
  auto push = [&](int note, int degree) {
    c.notes[static_cast<std::size_t>(c.count)] = note;
    c.degrees[static_cast<std::size_t>(c.count)] = degree;
    ++c.count;
  };
  const int bottom = mod12(root_pc + pick(rotation).pc);
  push(bottom, pick(rotation).degree);
  // Builds a chain: from the last note, go up to the unused tone with the cheapest step. Pitch
  // classes 0, 2 and 7 over root C, started on 2, give 2, 7, 12.
  if (kind == VoicingKind::Quartal) {
    std::array<bool, 8> used{};
    used[static_cast<std::size_t>(rotation)] = true;
    int last = rotation;
    for (int placed = 1; placed < n; ++placed) {
      int best = -1, best_cost = std::numeric_limits<int>::max(), best_d = 0;
      for (int j = 0; j < n; ++j) {
        if (used[static_cast<std::size_t>(j)]) continue;
        const int d = up_interval(pick(last).pc, pick(j).pc);
        const int cost = quartal_cost(d);
        if (cost < best_cost) best = j, best_cost = cost, best_d = d;
      }
      used[static_cast<std::size_t>(best)] = true;
      push(c.notes[static_cast<std::size_t>(c.count - 1)] + best_d, pick(best).degree);
      last = best;
    }
  } else {
    // Close position: each tone goes to its next place above the note before. A C triad from its
    // third gives 4, 7, 12.
    for (int k = 1; k < n; ++k) {
      const int i = (rotation + k) % n;
      const int prev = c.notes[static_cast<std::size_t>(c.count - 1)];
      push(prev + up_interval(prev, root_pc + pick(i).pc), pick(i).degree);
    }
    const int m = c.count;
    // Shifts count from the bottom of the close stack, before sorting. Drop2 turns 0, 4, 7, 11
    // into -5, 0, 4, 11; notes below zero are fine here because placing starts at octave 1.
    auto shift = [&](int index, int by) { c.notes[static_cast<std::size_t>(index)] += by; };
    switch (kind) {
      case VoicingKind::Open:
        if (m >= 3) shift(1, 12);
        if (m >= 5) shift(3, 12);
        break;
      case VoicingKind::Spread:
        for (int i = 1; i < m && m >= 2; i += 2) shift(i, 12);
        break;
      case VoicingKind::Drop2:
        if (m >= 4) shift(m - 2, -12);
        break;
      case VoicingKind::Drop3:
        if (m >= 4) shift(m - 3, -12);
        break;
      default: break;
    }
    // A true triad in open or spread form gets its bottom note doubled: 0, 7, 16 becomes 0, 7, 12,
    // 16. A larger chord cut to three tones does not.
    if ((kind == VoicingKind::Open || kind == VoicingKind::Spread) && n == 3 && chord_tone_count == 3) {
      push(bottom + 12, pick(rotation).degree);
    }
  }
  // Notes and degrees move together. Placing, costs and the bass rely on ascending order.
  for (int i = 1; i < c.count; ++i) {
    for (int j = i; j > 0 && c.notes[static_cast<std::size_t>(j - 1)] > c.notes[static_cast<std::size_t>(j)]; --j) {
      std::swap(c.notes[static_cast<std::size_t>(j - 1)], c.notes[static_cast<std::size_t>(j)]);
      std::swap(c.degrees[static_cast<std::size_t>(j - 1)], c.degrees[static_cast<std::size_t>(j)]);
    }
  }
}

// The shape in octave o: ascending, inside MIDI, no repeated note.
void place_shape(const Candidate& shape, int octave, Candidate& c) {
  // Works on a copy, since clamping loses notes and the shape is used again for the next octave.
  c.count = shape.count;
  for (int i = 0; i < shape.count; ++i) {
    c.notes[static_cast<std::size_t>(i)] = shape.notes[static_cast<std::size_t>(i)] + 12 * octave;
    c.degrees[static_cast<std::size_t>(i)] = shape.degrees[static_cast<std::size_t>(i)];
  }
  clamp_and_dedupe(c);
}

// A wish for the third also accepts a suspension, one for the seventh a sixth, and one for the
// ninth any tension or a sixth.
bool top_matches(int top, int degree) {
  switch (top) {
    case 3: return degree == 2 || degree == 3 || degree == 4;
    case 7: return degree == 7 || degree == 6;
    case 9: return degree > 8 || degree == 6;
    default: return degree == top;
  }
}

double candidate_cost(const Candidate& c, const VoicingSettings& s, const Voicing& previous) {
  double sum = 0;
  for (int i = 0; i < c.count; ++i) sum += c.notes[static_cast<std::size_t>(i)];
  // Needs at least one note, which holds because choose_tones falls back to the root when it finds
  // nothing else.
  const double distance = std::abs(sum / c.count - s.register_note);
  double cost = 0;
  if (s.lead && previous.count > 0) {
    double movement = 0;
    // With equal counts, voices are paired from the bottom up.
    if (previous.count == c.count) {
      for (int i = 0; i < c.count; ++i) movement += std::abs(c.notes[static_cast<std::size_t>(i)] - previous.notes[static_cast<std::size_t>(i)]);
    } else {
      auto nearest = [](int note, auto&& list, int count) {
        int best = std::numeric_limits<int>::max();
        for (int i = 0; i < count; ++i) best = std::min(best, std::abs(note - static_cast<int>(list[static_cast<std::size_t>(i)])));
        return best;
      };
      // With unequal counts each note looks for its nearest partner, in both directions, and the
      // total is halved. Going from 60, 64, 67 to the same plus 70 costs 3 / 2 = 1.5.
      double both = 0;
      for (int i = 0; i < c.count; ++i) both += nearest(c.notes[static_cast<std::size_t>(i)], previous.notes, previous.count);
      for (int i = 0; i < previous.count; ++i) both += nearest(previous.notes[static_cast<std::size_t>(i)], c.notes, c.count);
      movement = both / 2;
    }
    // With leading on, the register only pulls gently, so that small movements decide; without it
    // the register is the main term.
    cost = 0.35 * distance + movement;
  } else {
    cost = 1.5 * distance;
  }
  // Narrow gaps low down cost extra. 48 and 51 add 3; 58 and 59 add 2 for the gap and 1 more for
  // the semitone.
  for (int i = 0; i + 1 < c.count; ++i) {
    const int l = c.notes[static_cast<std::size_t>(i)];
    const int g = c.notes[static_cast<std::size_t>(i + 1)] - l;
    if (l < 55 && g < 5) {
      cost += 3;
    } else if (l < 60 && g < 3) {
      cost += 2;
    }
    if (g == 1 && l < 66) cost += 1;
  }
  // A wrong top note is a penalty, not a ban: 14 weighs as much as 14 semitones of movement.
  if (s.top != 0 && !top_matches(s.top, c.degrees[static_cast<std::size_t>(c.count - 1)])) cost += 14;
  return cost;
}

void add_bass(const ChordTones& t, const VoicingSettings& s, Voicing& v) {
  if (v.count == 0) return;
  const int lowest = v.notes[0];
  const int bass_pc = t.has_slash_bass ? t.bass_pc : t.root_pc;
  if (s.bass == 1 || s.bass == 2) {
    // Starts at most at 52 for setting 1 and 40 for setting 2, then goes down to the bass's pitch
    // class. Under a chord from 60 up, a C bass becomes 48 or 36.
    int x = std::min(lowest, 57) + 7 - 12 * s.bass;
    x -= mod12(x - bass_pc);
    while (x < 28) x += 12;
    // Under a chord that starts below E2 the floor would land on or above its lowest
    // note: go down until the bass is under it.
    while (x >= lowest) x -= 12;
    // If no such note is left above zero, the chord goes without a bass.
    if (x >= 0) v.bass = static_cast<std::uint8_t>(std::min(x, 127));
    return;
  }
  if (s.bass == 0 && t.has_slash_bass && lowest % 12 != bass_pc && v.count < Voicing::kMaxNotes) {
    // With no separate bass a slash bass joins the chord itself, within an octave below it: C/G
    // with lowest note 60 gets 55. Nothing is added if the chord already stands on that pitch
    // class or the array is full.
    const int below = lowest - up_interval(bass_pc, lowest);
    if (below < 0) return;
    for (int i = v.count; i > 0; --i) v.notes[static_cast<std::size_t>(i)] = v.notes[static_cast<std::size_t>(i - 1)];
    v.notes[0] = static_cast<std::uint8_t>(below);
    ++v.count;
  }
}

}  // namespace

Voicing voice_chord(const ChordTones& tones, const VoicingSettings& settings, const Voicing& previous) noexcept {
  const Picks picks = choose_tones(tones, settings);
  const int lo = settings.range_lo;
  const int hi = settings.range_hi;
  // Widens a narrow range, so that some placement has a chance to fit: 60 to 62 becomes 56 to 66.
  const int window_lo = std::min(lo, hi >= 6 ? hi - 6 : 0);
  const int window_hi = std::max(hi, lo + 6);

  Candidate shape, c;
  Candidate best_in, best_out;
  double cost_in = std::numeric_limits<double>::infinity();
  double cost_out = std::numeric_limits<double>::infinity();
  for (int r = 0; r < picks.count; ++r) {
    build_shape(picks, tones.root_pc, tones.count, settings.kind, r, shape);
    for (int o = 1; o <= 8; ++o) {
      place_shape(shape, o, c);
      const int low = c.notes[0];
      const int high = c.notes[static_cast<std::size_t>(c.count - 1)];
      if (low > 110 || high < 30) continue;
      const double cost = candidate_cost(c, settings, previous);
      if (low >= window_lo && high <= window_hi) {
        // The strict comparison lets the earlier rotation and lower octave win a tie.
        if (cost < cost_in) cost_in = cost, best_in = c;
      } else {
        // Each semitone beyond either end costs 10, so the fallback stays near the range.
        const double outside = cost + 10.0 * (std::max(0, window_lo - low) + std::max(0, high - window_hi));
        if (outside < cost_out) cost_out = outside, best_out = c;
      }
    }
  }
  Voicing v;
  // A placement inside the range wins even if one outside was cheaper.
  const Candidate* best = std::isfinite(cost_in) ? &best_in : std::isfinite(cost_out) ? &best_out : nullptr;
  if (!best) return v;
  v.count = static_cast<std::uint8_t>(best->count);
  for (int i = 0; i < best->count; ++i) v.notes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(best->notes[static_cast<std::size_t>(i)]);
  add_bass(tones, settings, v);
  return v;
}

SoundingNotes voicing_notes(const Voicing& voicing) noexcept {
  SoundingNotes out;
  auto add = [&](std::uint8_t note) {
    for (int i = 0; i < out.count; ++i) {
      if (out.notes[static_cast<std::size_t>(i)] == note) return;
    }
    if (out.count < Voicing::kMaxNotes) out.notes[out.count++] = note;
  };
  // A bass of 0 means none. It goes in first, so it keeps its place if the list fills up, and a
  // chord note equal to it is not added twice.
  if (voicing.bass != 0) add(voicing.bass);
  for (int i = 0; i < voicing.count && i < static_cast<int>(Voicing::kMaxNotes); ++i) add(voicing.notes[static_cast<std::size_t>(i)]);
  std::sort(out.notes.begin(), out.notes.begin() + out.count);
  return out;
}

}  // namespace brovane::tamrisk
