#pragma once
// The half-time effect's settings as its parameter rows describe them, already rounded
// and clamped to the ranges the processor works in.
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

enum class HalftimeMode : std::uint8_t { Halftime, Stutter, Reverse, TapeStop };

struct HalftimeSettings {
  HalftimeMode mode;
  double length_beats;  // 0.25 .. 8
  double slice_beats;   // 0.0625 .. 2
  bool active;
  std::uint32_t pattern;  // 0 .. 255, bit k for window k of every eight
  float mix;              // 0 .. 1
  float smooth_ms;        // 1 .. 20
};

// The rows of "halftime"; see device_rows for when to call it.
std::span<const ParamSpec> halftime_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
HalftimeSettings read_halftime_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
