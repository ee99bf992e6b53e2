#pragma once
// Musical time (beats, a beat is a quarter note) to real time (seconds) and back, over
// tempo segments with linear ramps (integrated exactly) and meter segments.
//
// The conversions allocate nothing and search the segments in logarithmic time, so
// processors may call them on the audio thread. Building a map allocates.
#include <cstdint>
#include <span>
#include <vector>

namespace brovane {

struct TempoPoint {
  double beat = 0.0;
  double bpm = 120.0;
  bool ramp = false;  // the tempo moves linearly (in beats) to the next point's tempo
};

struct MeterChange {
  std::uint32_t num = 4;
  std::uint32_t den = 4;
  std::uint32_t bar = 0;  // counted from 0
};

struct TempoSegment {
  double start_beat = 0.0;
  double start_seconds = 0.0;
  double start_bpm = 120.0;
  double end_bpm = 120.0;
  double length_beats = 0.0;  // infinite for the last segment
};

struct MeterSegment {
  std::uint64_t bar = 0;
  double beat = 0.0;  // where that bar starts
  std::uint32_t num = 4;
  std::uint32_t den = 4;
};

// Both lists are ascending and never empty.
struct TempoMap {
  std::vector<TempoSegment> segments;
  std::vector<MeterSegment> meters;
};

// Finite tempos are clamped to 20 .. 999 BPM; a non-finite tempo reads as 120.
double clamp_tempo_bpm(double bpm);
// 0 becomes 1, above 64 becomes 64.
std::uint32_t clamp_meter_value(std::uint32_t v);

// A segment ramps when its length is finite and its two tempos differ by more than 1e-9.
bool is_ramp(const TempoSegment& seg);

// Points are sorted by beat (stably) and merged when closer than 1e-9 beats; a point at
// beat 0 with the default tempo is put in front when no point starts the map. Points whose
// beat is not a finite number cannot be placed and are left out. The inputs are not changed.
TempoMap build_tempo_map(double default_bpm, std::uint32_t default_num, std::uint32_t default_den,
                         std::span<const TempoPoint> points, std::span<const MeterChange> meters);

double tempo_at(const TempoMap& map, double seconds);
double beat_to_seconds(const TempoMap& map, double beat);
double seconds_to_beat(const TempoMap& map, double seconds);

enum class GridKind : std::uint8_t { Bar = 0, Beat = 1, Subdivision = 2 };

struct GridPoint {
  GridKind kind = GridKind::Bar;
  double seconds = 0.0;
};

// The first bar, beat or subdivision line at or after `seconds`; `subdivision` is lines per
// beat (0 counts as 1). A line less than 1e-7 of a step before the position still counts.
GridPoint next_grid_point(const TempoMap& map, double seconds, std::uint32_t subdivision);

}  // namespace brovane
