#pragma once
// Cutting a mono recording into the slices Snib plays: at sung notes, at transients or on
// a beat grid; weak slices dropped, the strongest kept, starts moved onto upward zero
// crossings and each slice's sung pitch measured.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "engine/analysis/pitch_track.hpp"
#include "engine/devices/snib/state/snib_state.hpp"

namespace brovane::snib {

struct SliceHow {
  enum class Kind { notes, transients, grid };
  Kind kind = Kind::transients;
  double beats = 0.25;  // grid step in beats
  double bpm = 120.0;
};

// Slices in time order, bounds in seconds; at most `max_slices` (taken as 1 to 48).
// `workers` threads (1 to 4) measure the pitch track.
std::vector<Slice> slice_recording(std::span<const float> samples, float rate, const SliceHow& how,
                                   std::size_t max_slices, unsigned workers = 1);

// The upward zero crossing nearest `position` within `window` samples before it (and
// fewer after), the earlier of two equally near; `position` itself without one.
std::size_t snap_to_zero_crossing(std::span<const float> samples, std::size_t position, std::size_t window);

// The median MIDI pitch of the voiced frames over [start, end), or none when fewer than
// 3 or under 30 percent of the covered frames are voiced.
std::optional<float> slice_sung_pitch(const analysis::PitchTrack& track, std::size_t start, std::size_t end);

}  // namespace brovane::snib
