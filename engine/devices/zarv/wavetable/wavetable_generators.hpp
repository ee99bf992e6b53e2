#pragma once
// Zarv's generated wavetables (built-in tables 0 to 51): one constant row per table
// naming the function that makes the content of one frame at a position (0 at the first
// frame, 1 at the last).
//
// A spectral generator adds its partials into the zeroed bins below `count` (bin k is
// harmonic k; a partial A with phase phi adds (A sin phi, -A cos phi), so it sounds as
// A sin(k theta + phi)). A time-domain generator writes every one of `count` samples
// (kCycleLength) with one cycle, on the chosen vector path (all paths give the same
// bits). Both are pure functions of the position; their seeded phases come from the
// recipes' hash (hash_unit).
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/devices/zarv/wavetable/recipe_render.hpp"
#include "engine/devices/zarv/wavetable/wavetable_names.hpp"

namespace brovane::zarv {

using SpectralGenerator = void (*)(float t, std::complex<float>* bins, std::size_t count);
using CycleGenerator = void (*)(float t, float* samples, std::size_t count, RecipePath path);

struct WavetableDef {
  bool time_domain = false;
  SpectralGenerator spectral = nullptr;  // set when not time_domain
  CycleGenerator cycle = nullptr;        // set when time_domain
  std::string_view name;
  std::string_view category;
  std::string_view description;
  std::uint64_t frames = 0;  // 4 to 64
};

// Row i is built-in table i.
extern const std::array<WavetableDef, kGeneratedTableCount> WAVETABLE_DEFS;

}  // namespace brovane::zarv
