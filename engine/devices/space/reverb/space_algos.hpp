#pragma once
// The reverb's algorithms: 0 classic (parallel combs and series all-passes), 1 to 5 the
// feedback delay network voiced by one row each of kSpaceAlgos. Times are nominal
// milliseconds, scaled by the size factor clamp(size, 0, 1) + 0.5.
#include <array>
#include <cstddef>
#include <cstdint>

namespace brovane {

inline constexpr std::uint32_t kClassicAlgo = 0;
inline constexpr std::uint32_t kPlateAlgo = 1;
inline constexpr std::uint32_t kSpaceAlgo = 5;
inline constexpr std::uint32_t kAlgoCount = 6;

struct SpaceAlgo {
  std::array<float, 8> early_ms;    // reflection times
  std::array<float, 8> early_gain;  // reflection gains
  std::array<float, 8> line_ms;
  std::array<float, 4> diffuser_ms;
  float diffusion;      // the diffusers' all-pass coefficient
  float early_level;
  float mod_depth_ms;
  float allpass_ms;     // in-line all-pass (space only)
  float output_gain;
};

// Rows for algorithms 1 to 5 (index algo - 1).
extern const std::array<SpaceAlgo, 5> kSpaceAlgos;

// The row an algorithm reads: its own for 1..5, the plate row for classic.
const SpaceAlgo& space_algo_row(std::uint32_t algo);

// Classic tunings in samples at 44.1 kHz; the right channel adds kClassicStereoSpread.
inline constexpr std::array<std::uint32_t, 8> kClassicCombTunings = {1116, 1188, 1277, 1356,
                                                                     1422, 1491, 1557, 1617};
inline constexpr std::array<std::uint32_t, 4> kClassicAllpassTunings = {556, 441, 341, 225};
inline constexpr std::uint32_t kClassicStereoSpread = 23;

// An algorithm value: rounded to the nearest integer, clamped to 0..5 (a NaN reads 0).
std::uint32_t space_algo_choice(double value);

// The size factor of a size value: clamp(size, 0, 1) + 0.5.
inline float space_size_factor(float size) {
  const float c = size > 0.0f ? (size < 1.0f ? size : 1.0f) : 0.0f;  // a NaN reads 0
  return c + 0.5f;
}

}  // namespace brovane
