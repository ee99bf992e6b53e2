#pragma once
// The tube EQ's settings as its parameter rows describe them, and the band values the
// filters are designed from.
#include <array>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

inline constexpr std::array<float, 4> TUBE_EQ_LOW_FREQS = {20.0f, 30.0f, 60.0f, 100.0f};
inline constexpr std::array<float, 7> TUBE_EQ_HIGH_FREQS = {3000.0f,  4000.0f,  5000.0f, 8000.0f,
                                                            10000.0f, 12000.0f, 16000.0f};
inline constexpr std::array<float, 3> TUBE_EQ_ATTEN_FREQS = {5000.0f, 10000.0f, 20000.0f};

struct TubeEqSettings {
  float low_freq;
  float low_boost_db;
  float low_atten_db;
  float high_freq;
  float high_boost_db;
  float high_bw;
  float high_atten_freq;
  float high_atten_db;
  float drive;
  float output_db;
};

// The eight band values in order: low frequency Hz, low boost dB, low attenuation dB, high
// frequency Hz, high boost dB, high width (0..1), attenuation frequency Hz, high
// attenuation dB.
using TubeEqBands = std::array<float, 8>;

std::span<const ParamSpec> tubeeq_rows();

TubeEqSettings read_tubeeq_settings(const ParamMap& params, std::span<const ParamSpec> rows);

// Index parameters rounded half away from zero and held to their list; the width clamped
// to 0..1; the dB values as they are.
TubeEqBands tube_eq_bands(const TubeEqSettings& s);

// tube_eq_bands of the settings read from a parameter map.
TubeEqBands tube_eq_read_bands(const ParamMap& params);

}  // namespace brovane
