/*
 * Builds a map of tempo and meter segments and converts positions on it. build_tempo_map stores
 * the start of each tempo segment in both beats and seconds, so a conversion needs one binary
 * search and one closed formula. The builder, beat_to_seconds and ramp_beats share one ramp law;
 * changing it in one place would make times jump at segment borders. next_grid_point works in
 * beats and turns its result into seconds last.
 */
#include "engine/tempo/tempo_map.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brovane {
namespace {

constexpr double kMergeBeats = 1e-9;
constexpr double kRampEpsilon = 1e-9;

// Index of the last element whose key is at or below `value`; 0 when the value lies
// before all of them (or is not a number).
template <class T, class Key>
std::size_t find_at_or_below(const std::vector<T>& items, double value, Key key) {
  // The items must be ascending by key. With keys 0, 4, 8 and value 4 the search stops at 8, and
  // one step back gives index 1. Of equal keys the last is found.
  auto it = std::upper_bound(items.begin(), items.end(), value,
                             [&](double v, const T& item) { return v < key(item); });
  return it == items.begin() ? 0 : static_cast<std::size_t>(it - items.begin()) - 1;
}

const TempoSegment& segment_by_seconds(const TempoMap& map, double seconds) {
  return map.segments[find_at_or_below(map.segments, seconds,
                                       [](const TempoSegment& s) { return s.start_seconds; })];
}

const TempoSegment& segment_by_beat(const TempoMap& map, double beat) {
  return map.segments[find_at_or_below(map.segments, beat,
                                       [](const TempoSegment& s) { return s.start_beat; })];
}

// Beats since the start of a ramp after `x` seconds.
double ramp_beats(const TempoSegment& seg, double x) {
  // The tempo is linear in beats, so beats grow exponentially with time; k is the change in BPM
  // per beat. From 120 to 60 BPM over 4 beats k is -15, and 2.7726 s gives -8 * (0.5 - 1) = 4
  // beats. Callers test is_ramp first, since k = 0 would divide by zero.
  const double s = seg.start_bpm;
  const double k = (seg.end_bpm - s) / seg.length_beats;
  return (s / k) * (std::exp(k * x / 60.0) - 1.0);
}

}  // namespace

double clamp_tempo_bpm(double bpm) {
  if (!std::isfinite(bpm)) return 120.0;
  return std::clamp(bpm, 20.0, 999.0);
}

std::uint32_t clamp_meter_value(std::uint32_t v) { return std::clamp<std::uint32_t>(v, 1, 64); }

bool is_ramp(const TempoSegment& seg) {
  return std::isfinite(seg.length_beats) && std::fabs(seg.start_bpm - seg.end_bpm) > kRampEpsilon;
}

TempoMap build_tempo_map(double default_bpm, std::uint32_t default_num, std::uint32_t default_den,
                         std::span<const TempoPoint> points, std::span<const MeterChange> meters) {
  TempoMap map;

  std::vector<TempoPoint> sorted;
  sorted.reserve(points.size() + 1);
  for (const TempoPoint& p : points) {
    if (std::isfinite(p.beat)) sorted.push_back(p);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TempoPoint& a, const TempoPoint& b) { return a.beat < b.beat; });

  std::vector<TempoPoint> kept;
  kept.reserve(sorted.size() + 1);
  for (const TempoPoint& p : sorted) {
    // The earlier of two close points wins, which for equal beats is the first in the input.
    if (!kept.empty() && std::fabs(p.beat - kept.back().beat) < kMergeBeats) continue;
    kept.push_back(p);
  }
  if (kept.empty() || kept.front().beat > kMergeBeats) {
    kept.insert(kept.begin(), TempoPoint{0.0, default_bpm, false});
  }

  map.segments.reserve(kept.size());
  double t = 0.0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    TempoSegment seg;
    seg.start_beat = kept[i].beat;
    seg.start_seconds = t;
    seg.start_bpm = clamp_tempo_bpm(kept[i].bpm);
    if (i + 1 < kept.size()) {
      seg.length_beats = kept[i + 1].beat - kept[i].beat;
      seg.end_bpm = kept[i].ramp ? clamp_tempo_bpm(kept[i + 1].bpm) : seg.start_bpm;
      const double s = seg.start_bpm;
      const double len = seg.length_beats;
      if (is_ramp(seg)) {
        const double k = (seg.end_bpm - s) / len;
        // This is 60 / tempo integrated over the beats: 120 to 60 BPM over 4 beats takes -4 *
        // ln(0.5) = 2.77 s.
        t += 60.0 / k * std::log((len * k + s) / s);
      } else {
        t += len * 60.0 / s;
      }
    } else {
      // The last tempo holds without end, so positions past the last point still convert.
      seg.length_beats = std::numeric_limits<double>::infinity();
      seg.end_bpm = seg.start_bpm;
    }
    map.segments.push_back(seg);
  }

  std::vector<MeterChange> changes(meters.begin(), meters.end());
  std::stable_sort(changes.begin(), changes.end(),
                   [](const MeterChange& a, const MeterChange& b) { return a.bar < b.bar; });
  map.meters.reserve(changes.size() + 1);
  // A change at bar 0 adds a second segment at beat 0; find_at_or_below picks the later one, so it
  // overrides this default.
  map.meters.push_back(
      MeterSegment{0, 0.0, clamp_meter_value(default_num), clamp_meter_value(default_den)});
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (i > 0 && changes[i].bar == changes[i - 1].bar) continue;  // the first at a bar stays
    const std::uint32_t num = clamp_meter_value(changes[i].num);
    const std::uint32_t den = clamp_meter_value(changes[i].den);
    const MeterSegment& last = map.meters.back();
    if (num == last.num && den == last.den) continue;
    // Bar length in quarter notes: 6/8 has 6 * 4 / 8 = 3, so a change four bars later starts 12
    // beats on.
    const double bar_beats = static_cast<double>(last.num) * 4.0 / static_cast<double>(last.den);
    const double bars = static_cast<double>(changes[i].bar) - static_cast<double>(last.bar);
    map.meters.push_back(MeterSegment{changes[i].bar, last.beat + bar_beats * bars, num, den});
  }
  return map;
}

double tempo_at(const TempoMap& map, double seconds) {
  const TempoSegment& seg = segment_by_seconds(map, seconds);
  const double x = seconds - seg.start_seconds;
  const double s = seg.start_bpm;
  if (!is_ramp(seg) || !(x > 0.0)) return s;
  const double len = seg.length_beats;
  const double b = std::min(ramp_beats(seg, x), len);
  return s + (seg.end_bpm - s) * std::clamp(b / len, 0.0, 1.0);
}

double beat_to_seconds(const TempoMap& map, double beat) {
  const TempoSegment& seg = segment_by_beat(map, beat);
  const double x = beat - seg.start_beat;
  const double s = seg.start_bpm;
  // Before the first segment x is negative, and its start tempo is extended backwards.
  if (!is_ramp(seg) || !(x > 0.0)) return seg.start_seconds + x * 60.0 / s;
  const double len = seg.length_beats;
  const double e = seg.end_bpm;
  const double k = (e - s) / len;
  return seg.start_seconds + (60.0 / k) * std::log((std::min(x, len) * k + s) / s) +
         std::max(0.0, x - len) * 60.0 / e;
}

double seconds_to_beat(const TempoMap& map, double seconds) {
  const TempoSegment& seg = segment_by_seconds(map, seconds);
  const double x = seconds - seg.start_seconds;
  if (!is_ramp(seg) || !(x > 0.0)) return seg.start_beat + x * seg.start_bpm / 60.0;
  return seg.start_beat + std::min(ramp_beats(seg, x), seg.length_beats);
}

GridPoint next_grid_point(const TempoMap& map, double seconds, std::uint32_t subdivision) {
  const std::uint32_t sub = subdivision == 0 ? 1 : subdivision;
  const double p = seconds_to_beat(map, seconds);

  const std::size_t mi =
      find_at_or_below(map.meters, p + 1e-9, [](const MeterSegment& m) { return m.beat; });
  const MeterSegment& m = map.meters[mi];

  // A meter beat is a 1/den note: in 6/8 with two lines per beat a step is 4 / 8 / 2 = 0.25
  // quarter notes.
  const double step = 4.0 / static_cast<double>(m.den) / static_cast<double>(sub);
  // Without the slack, a position converted from a line's own time could round to just after it
  // and skip to the next.
  double n = std::ceil((p - m.beat) / step - 1e-7);
  if (!(n > 0.0)) n = 0.0;  // also catches a position that is not a number
  const double line = m.beat + n * step;

  const auto next = std::upper_bound(map.meters.begin(), map.meters.end(), m.beat + 1e-9,
                                     [](double v, const MeterSegment& s) { return v < s.beat; });
  // Line counting restarts at a meter change, so a line that reaches it is replaced by the bar
  // line there.
  if (next != map.meters.end() && line >= next->beat - 1e-9) {
    return GridPoint{GridKind::Bar, beat_to_seconds(map, next->beat)};
  }

  const double per_beat = static_cast<double>(sub);
  const double per_bar = per_beat * static_cast<double>(std::max<std::uint32_t>(m.num, 1));
  GridKind kind = GridKind::Subdivision;
  // n counts lines from a bar start and is a whole number, so the remainders are exact. In 6/8
  // with two lines per beat, n = 12 is a bar and n = 4 a beat.
  if (std::fmod(n, per_bar) == 0.0) {
    kind = GridKind::Bar;
  } else if (std::fmod(n, per_beat) == 0.0) {
    kind = GridKind::Beat;
  }
  return GridPoint{kind, beat_to_seconds(map, line)};
}

}  // namespace brovane
