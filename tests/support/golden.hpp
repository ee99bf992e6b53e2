#pragma once
// Golden outputs: a device test names 4 to 8 settings, renders the fixed input below
// through each, and compares 128 output samples per setting, bit for bit, with a table
// kept in the test source. BROVANE_GOLDEN=1 prints the tables, ready to paste over the
// old ones, instead of comparing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/param_map.hpp"

namespace brovane::golden {

inline constexpr std::size_t kFrames = 4096;       // frames rendered per setting
inline constexpr std::size_t kSamples = 128;       // output samples kept per setting
inline constexpr float kSampleRate = 48000.0f;

struct Case {
  const char* name;
  ParamMap params;
  bool sidechain = false;        // whether the device hears golden_key() as its key
  std::vector<float> expected;   // kSamples values; empty until first printed
};

struct Stereo {
  std::vector<float> left, right;
};

// Noise at -12 dBFS (fixed seeds) with a 0.7-amplitude sine burst (440 Hz left, 660 Hz
// right) over frames 1024 .. 2048, then noise again: attack, hold and release.
Stereo golden_input();
// A key for sidechain settings: quiet noise with a loud 100 Hz burst over frames
// 2560 .. 3328.
Stereo golden_key();

// The kSamples values kept from a rendered run: frames at an even stride over the whole
// run, left and right alternately.
std::vector<float> pick(const Stereo& out);

// Renders one case (from golden_input(), at kSampleRate) and returns the whole output.
using Render = std::function<Stereo(const Case&)>;

// Compares every case with its table on every vector path this machine runs (a failure
// names the case, the path and the first sample that differs), or, with BROVANE_GOLDEN=1,
// prints the cases with their new tables from the process's path.
void check(std::string_view device, std::span<const Case> cases, const Render& render);

}  // namespace brovane::golden
