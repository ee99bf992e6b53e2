/*
 * Builds fixed stereo inputs, thins a rendered output to a few samples and holds those against
 * stored tables. check() drives this: in printing mode it writes each case as C++ source and
 * returns without comparing; otherwise it renders the cases once per vector path, while that
 * path's scope is open. The comparison is on bit patterns, so a change to the inputs or to the
 * choice of samples makes the stored tables out of date.
 */
#include "tests/support/golden.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <string>

#include "tests/support/simd_paths.hpp"

namespace brovane::golden {
namespace {

std::vector<float> noise(std::size_t n, float amp, std::uint32_t seed) {
  std::vector<float> v(n);
  std::uint32_t x = seed;
  for (float& s : v) {
    // Unsigned arithmetic wraps at 2^32, so a seed always gives the same sequence. The top 24 bits
    // fit a float exactly and map to -1 up to just below 1: 8388608 becomes 0.
    x = x * 1664525u + 1013904223u;
    s = amp * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
  }
  return v;
}

void add_burst(std::vector<float>& v, std::size_t from, std::size_t to, double amp, double hz) {
  for (std::size_t i = from; i < to && i < v.size(); ++i) {
    const double t = static_cast<double>(i - from) / kSampleRate;
    v[i] += static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * hz * t));
  }
}

bool printing() {
  const char* v = std::getenv("BROVANE_GOLDEN");
  return v != nullptr && std::string_view(v) == "1";
}

template <typename T>
std::string number(T v) {
  char buf[40];
  // Without a precision, to_chars writes the shortest text that reads back to the same value, so a
  // pasted table keeps its bits.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // A whole number such as 1 prints without a point, and "1f" is not valid C++, so it becomes
  // "1.0". The 'n' in the set leaves inf and nan as they are.
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

void print_case(const Case& c, const std::vector<float>& got) {
  std::string out = "    {\"" + std::string(c.name) + "\",\n     {";
  std::size_t k = 0;
  for (const auto& [id, value] : c.params) {
    if (k > 0) out += k % 3 == 0 ? ",\n      " : ", ";
    out += "{\"" + id + "\", " + number(value) + "}";
    ++k;
  }
  out += std::string("},\n     ") + (c.sidechain ? "true" : "false") + ",\n     {";
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (i > 0) out += i % 6 == 0 ? ",\n      " : ", ";
    out += number(got[i]) + "f";
  }
  out += "}},\n";
  std::cout << out;
}

}  // namespace

Stereo golden_input() {
  Stereo s{noise(kFrames, 0.25f, 20261), noise(kFrames, 0.25f, 20262)};
  add_burst(s.left, 1024, 2048, 0.7, 440.0);
  add_burst(s.right, 1024, 2048, 0.7, 660.0);
  return s;
}

Stereo golden_key() {
  Stereo s{noise(kFrames, 0.05f, 20263), noise(kFrames, 0.05f, 20264)};
  add_burst(s.left, 2560, 3328, 0.9, 100.0);
  add_burst(s.right, 2560, 3328, 0.9, 100.0);
  return s;
}

std::vector<float> pick(const Stereo& out) {
  std::vector<float> v;
  const std::size_t frames = std::min(out.left.size(), out.right.size());
  const std::size_t stride = frames / (kSamples / 2);
  for (std::size_t k = 0; k < kSamples && stride > 0; ++k) {
    // With 4096 frames the stride is 64: k = 0 takes left frame 0, k = 1 right frame 31, k = 2
    // left frame 64, and k = 127 right frame 4063. Fewer than 64 frames give stride 0 and an empty
    // result.
    const std::size_t frame = (k / 2) * stride + (stride - 1) * (k % 2) / 2;
    v.push_back(k % 2 == 0 ? out.left[frame] : out.right[frame]);
  }
  return v;
}

void check(std::string_view device, std::span<const Case> cases, const Render& render) {
  EXPECT_TRUE(cases.size() >= 4 && cases.size() <= 8) << device << ": name 4 to 8 settings";
  const bool print = printing();
  if (print) {
    std::cout << "// " << device << ": golden tables\n";
    for (const Case& c : cases) print_case(c, pick(render(c)));
    return;
  }
  for (SimdPath path : testing::simd_paths(SimdPath::Scalar)) {
    const testing::SimdPathScope scope(path);
    for (const Case& c : cases) {
      const std::vector<float> got = pick(render(c));
      // A wrong length ends the whole check, since the loop below indexes got up to kSamples.
      ASSERT_EQ(got.size(), kSamples) << c.name;
      if (c.expected.size() != kSamples) {
        ADD_FAILURE() << device << " \"" << c.name << "\": no table of " << kSamples
                      << " samples (BROVANE_GOLDEN=1 prints it)";
        continue;
      }
      std::size_t differ = 0, first = kSamples;
      for (std::size_t i = 0; i < kSamples; ++i) {
        // Comparing bits tells 0.0 from -0.0 and lets identical NaNs match, neither of which == on
        // floats would do.
        if (std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(c.expected[i])) {
          if (differ++ == 0) first = i;
        }
      }
      EXPECT_EQ(differ, 0u) << device << " \"" << c.name << "\" on the " << simd_path_name(path)
                            << " path: " << differ << " samples differ, first at " << first << " (got "
                            << (first < kSamples ? number(got[first]) : "") << ", table "
                            << (first < kSamples ? number(c.expected[first]) : "")
                            << "); BROVANE_GOLDEN=1 prints the new tables";
    }
  }
}

}  // namespace brovane::golden
