// The recipe renderer's machinery: the hash, the table and its names, the cycle
// transform, kind words, the vector loops against their one-float twins, workspaces
// (made once per thread, a failed one leaving silence), short and long spans, threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/devices/zarv/wavetable/recipe_feedback.hpp"
#include "engine/devices/zarv/wavetable/recipe_render.hpp"
#include "engine/devices/zarv/wavetable/wavetable_recipes.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::zarv {
namespace recipe_render_test {

using Spectrum = std::vector<std::complex<float>>;

Spectrum render(const WavetableRecipe& row, float pos, RecipePath path = RecipePath::lanes8) {
  static thread_local RecipeWorkspace ws = recipe_workspace_new();
  Spectrum bins(kRecipeBins);
  EXPECT_TRUE(render_recipe_with(ws, path, row.kind, row.numbers, pos, bins));
  return bins;
}

bool same_bits(const Spectrum& a, const Spectrum& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) return false;
  }
  return true;
}

TEST(RecipeMachinery, HashUnitGivesItsPinnedValues) {
  EXPECT_EQ(hash_unit(0), 5345729.0f / 16777216.0f);
  EXPECT_EQ(hash_unit(1), 6874128.0f / 16777216.0f);
  for (std::uint32_t x : {2u, 0xffffffffu, 0x9e3779b9u}) {
    EXPECT_GE(hash_unit(x), 0.0f);
    EXPECT_LT(hash_unit(x), 1.0f);
  }
}

TEST(RecipeTable, NamesAreTheOneListOfTableNames) {
  const auto names = table_names();
  ASSERT_EQ(names.size(), 163u);
  EXPECT_EQ(names[52], "Soft Saw Stack");
  EXPECT_EQ(names[97], "Slow Zarv");
  EXPECT_EQ(names[159], "Shift Register");
  EXPECT_EQ(names[162], "User 3");
  for (std::size_t r = 0; r < WAVETABLE_RECIPES.size(); ++r) {
    EXPECT_EQ(WAVETABLE_RECIPES[r].name, names[kGeneratedTableCount + r]) << r;
  }
  // Rows that pin the alignment of names, kinds and numbers at the table's seams.
  struct Anchor {
    std::size_t row;
    std::string_view name, kind;
    std::uint64_t frames;
    std::array<float, 6> numbers;
  } anchors[] = {
      {0, "Soft Saw Stack", "additive", 16, {64, 1.2f, 2, 0, 0, 0}},
      {45, "Slow Zarv", "additive", 64, {24, 1.4f, 0, 2, 0, 0}},
      {70, "FM Inner Sweep", "fm", 64, {1, 2, -2.5f, 5, 3, 0}},
      {86, "Hard Sub", "fold", 32, {0, 1, 14, 0, 2, 0}},
      {107, "Shift Register", "chip", 16, {3, 0, 0, 0, 0, 0}},
  };
  for (const Anchor& a : anchors) {
    const WavetableRecipe& row = WAVETABLE_RECIPES[a.row];
    EXPECT_EQ(row.name, a.name);
    EXPECT_EQ(row.kind, a.kind) << a.name;
    EXPECT_EQ(row.frames, a.frames) << a.name;
    EXPECT_EQ(row.numbers, a.numbers) << a.name;
  }
  EXPECT_EQ(WAVETABLE_RECIPES[87].description, "12 scattered partials growing brighter: dark bronze bell");
}

TEST(RecipeTable, RowsPerKindAndCategory) {
  std::map<std::string, int> kinds;
  for (const WavetableRecipe& row : WAVETABLE_RECIPES) {
    ++kinds[std::string(row.kind)];
    EXPECT_TRUE(row.frames == 16 || row.frames == 32 || row.frames == 48 || row.frames == 64) << row.name;
    EXPECT_FALSE(row.description.empty()) << row.name;
  }
  const std::map<std::string, int> want = {
      {"additive", 12}, {"vocal", 12}, {"fm", 12},   {"morph", 10}, {"growl", 10},
      {"metal", 8},     {"fold", 7},   {"sync", 7},  {"walk", 5},   {"band", 5},
      {"organ", 5},     {"crush", 4},  {"comb", 4},  {"chip", 4},   {"pd", 3}};
  EXPECT_EQ(kinds, want);
  struct Range {
    std::string_view category;
    std::size_t first, last;
  } ranges[] = {{"analog", 0, 7},     {"sync", 8, 14},      {"digital", 15, 27}, {"spectral", 28, 40},
                {"evolving", 41, 50}, {"vocal", 51, 62},    {"fm", 63, 74},      {"growl", 75, 86},
                {"metallic", 87, 94}, {"organ", 95, 99},    {"noise", 100, 103}, {"chiptune", 104, 107}};
  std::size_t next = 0;
  for (const Range& r : ranges) {
    EXPECT_EQ(r.first, next);
    for (std::size_t i = r.first; i <= r.last; ++i) EXPECT_EQ(WAVETABLE_RECIPES[i].category, r.category) << i;
    next = r.last + 1;
  }
  EXPECT_EQ(next, WAVETABLE_RECIPES.size());
}

TEST(RecipeMachinery, CycleSpectrumOfASinePutsMinusOneOnItsBin) {
  RecipeWorkspace ws = recipe_workspace_new();
  ASSERT_TRUE(ws.ready());
  for (std::size_t n = 0; n < kCycleLength; ++n) {
    ws.cycle[n] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * 5.0 * n / kCycleLength));
  }
  // A span longer than 1024 bins: harmonics past 1023 are never written.
  Spectrum bins(1500, {9.0f, 9.0f});
  ASSERT_TRUE(cycle_spectrum(ws, bins));
  EXPECT_EQ(bins[0], std::complex<float>(9.0f, 9.0f));
  EXPECT_NEAR(bins[5].real(), 0.0f, 1e-6f);
  EXPECT_NEAR(bins[5].imag(), -1.0f, 1e-6f);
  for (std::size_t k = 1; k < kRecipeBins; ++k) {
    if (k != 5) {
      EXPECT_LT(std::abs(bins[k]), 1e-6f) << k;
    }
  }
  for (std::size_t k = kRecipeBins; k < bins.size(); ++k) ASSERT_EQ(bins[k], std::complex<float>(9.0f, 9.0f)) << k;
}

TEST(RecipeMachinery, KindWordsAreComparedExactly) {
  const std::array<float, 6> numbers{1, 1, 3, 0, 0, 0};
  for (std::string_view word : {"Fm", "fm ", " fm", "FM", "", "additiv", "additives", "growl\n"}) {
    Spectrum bins(kRecipeBins);
    EXPECT_FALSE(render_recipe(word, numbers, 0.5f, bins)) << "'" << word << "'";
    EXPECT_TRUE(same_bits(bins, Spectrum(kRecipeBins))) << "'" << word << "' wrote bins";
  }
  Spectrum bins(kRecipeBins);
  EXPECT_TRUE(render_recipe("fm", numbers, 0.5f, bins));
}

// Every row at three positions (pd and sync at a fourth): the eight- and four-lane loops and
// their one-float twins, built for each vector path, give the bits of the one-float loop's
// baseline build, and a second render repeats the first.
TEST(RecipeMachinery, VectorAndScalarPathsGiveTheSameBits) {
  // Beside the rows, fm whose innermost ratio is not whole (the rows' all are) or whose
  // phases pass 2^31, and crush with thousands of steps (4000 at 0, more past 0.37), which
  // their loops take other ways.
  std::vector<WavetableRecipe> rows(WAVETABLE_RECIPES.begin(), WAVETABLE_RECIPES.end());
  rows.push_back({"fm 1.5", "", "", "fm", 2, {1.0f, 1.5f, 3.0f, 0.0f, 0.0f, 0.0f}});
  rows.push_back({"fm 2.5 over 3", "", "", "fm", 2, {2.0f, 3.0f, 2.0f, 2.5f, 1.0f, 0.0f}});
  rows.push_back({"fm 5e9", "", "", "fm", 2, {1.0f, 5e9f, 2.0f, 0.0f, 0.0f, 0.0f}});
  rows.push_back({"fm 5e9 over 3", "", "", "fm", 2, {5e9f, 2.0f, 1.0f, 3.0f, 1.0f, 0.0f}});
  rows.push_back({"crush 4000 steps", "", "", "crush", 2, {3.0f, 7.0f, 9.0f, 4000.0f, 9000.0f, 0.0f}});
  for (const WavetableRecipe& row : rows) {
    // pd and sync loops take another form where a position past the row turns the ratio
    // of their phase negative.
    std::vector<float> positions{0.0f, 0.37f, 1.0f};
    if (row.kind == "pd" || row.kind == "sync") positions.push_back(-2.0f);
    for (float pos : positions) {
      Spectrum scalar;
      {
        const testing::SimdPathScope baseline(SimdPath::Sse2);
        scalar = render(row, pos, RecipePath::scalar);
      }
      for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
        const testing::SimdPathScope scope(path);
        const std::string_view on = simd_path_name(path);
        EXPECT_TRUE(same_bits(scalar, render(row, pos, RecipePath::lanes8)))
            << row.name << " at " << pos << " " << on;
        EXPECT_TRUE(same_bits(scalar, render(row, pos, RecipePath::lanes4)))
            << row.name << " at " << pos << " " << on;
        EXPECT_TRUE(same_bits(scalar, render(row, pos, RecipePath::scalar)))
            << row.name << " again at " << pos << " " << on;
      }
    }
  }
}

// fm without feedback, its operators nested as written with the scalar sine, gives the
// bits of the renderer (which reads whole ratios' sines from a table, runs each operator as
// a pass and leaves out the wrap's tests for phases it knows are short).
TEST(RecipeMachinery, FmWithoutFeedbackIsItsNestedSinesBitForBit) {
  std::vector<WavetableRecipe> rows;
  for (const WavetableRecipe& row : WAVETABLE_RECIPES) {
    if (row.kind == "fm" && row.numbers[5] == 0.0f) rows.push_back(row);
  }
  rows.push_back({"fm 1.5", "", "", "fm", 2, {1.0f, 1.5f, 3.0f, 0.0f, 0.0f, 0.0f}});
  rows.push_back({"fm 5e9", "", "", "fm", 2, {1.0f, 5e9f, 2.0f, 0.0f, 0.0f, 0.0f}});
  rows.push_back({"fm 5e9 over 3", "", "", "fm", 2, {5e9f, 2.0f, 1.0f, 3.0f, 1.0f, 0.0f}});
  RecipeWorkspace ws = recipe_workspace_new();
  ASSERT_TRUE(ws.ready());
  using kernels::sin_2pi_scalar;
  for (const WavetableRecipe& row : rows) {
    const auto& p = row.numbers;
    for (float pos : {0.0f, 0.37f, 1.0f}) {
      const float depth1 = (p[2] < 0.0f ? -p[2] : p[2] * pos) * 0.15915494309189535f;
      const float depth2 = (p[2] < 0.0f ? p[4] * pos : p[4]) * 0.15915494309189535f;
      for (std::size_t n = 0; n < kCycleLength; ++n) {
        const float t = static_cast<float>(n) * (1.0f / static_cast<float>(kCycleLength));
        float inner = p[1] * t;
        if (p[3] > 0.0f) inner = inner + depth2 * sin_2pi_scalar(p[3] * t);
        ws.cycle[n] = sin_2pi_scalar(p[0] * t + depth1 * sin_2pi_scalar(inner));
      }
      Spectrum want(kRecipeBins);
      ASSERT_TRUE(cycle_spectrum(ws, want));
      for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
        const testing::SimdPathScope scope(path);
        EXPECT_TRUE(same_bits(want, render(row, pos))) << row.name << " at " << pos << " " << simd_path_name(path);
      }
    }
  }
}

// Frames rendered together (the fm rows' feedback passes eight to a vector) give each
// frame's own bits: a run of eleven positions spans a full vector, a partial one and the
// frame at 0, which has no feedback; a short span in the batch keeps its length.
TEST(RecipeMachinery, FramesRenderedTogetherGiveEachFramesBits) {
  std::vector<float> positions;
  for (int i = 0; i < 11; ++i) positions.push_back(static_cast<float>(i) / 10.0f);
  // Beside the rows, a carrier whose phases pass 2^31.
  std::vector<WavetableRecipe> rows(WAVETABLE_RECIPES.begin(), WAVETABLE_RECIPES.end());
  rows.push_back({"fm 5e9 with feedback", "", "", "fm", 2, {5e9f, 1.0f, 2.0f, 0.0f, 0.0f, 0.8f}});
  for (const WavetableRecipe& row : rows) {
    if (row.kind != "fm" || row.numbers[5] <= 0.0f) continue;
    std::vector<Spectrum> single;
    for (float pos : positions) single.push_back(render(row, pos));
    for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
      const testing::SimdPathScope scope(path);
      std::vector<Spectrum> together(positions.size(), Spectrum(kRecipeBins));
      together[3].assign(40, {7.0f, 7.0f});
      std::vector<RecipeBins> spans(together.begin(), together.end());
      ASSERT_TRUE(render_recipe_frames(row.kind, row.numbers, positions, spans));
      for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i == 3) {
          Spectrum want(single[3].begin(), single[3].begin() + 40);
          want[0] = {7.0f, 7.0f};
          EXPECT_TRUE(same_bits(want, together[3])) << row.name << " short span " << simd_path_name(path);
        } else {
          EXPECT_TRUE(same_bits(single[i], together[i]))
              << row.name << " at " << positions[i] << " " << simd_path_name(path);
        }
      }
    }
  }
}

// The feedback passes, which stop once a pass repeats the one before, one sample at a time
// and with pass 0 in eight stretches side by side, against three whole passes, bit for bit:
// a step that settles at once, one whose second pass never meets the first (only the third
// meets the second), one that never settles and whose last sample alone always matches (so
// no stretched lane meets the pass either), and one that differs from the pass before only
// in the sign of its zeros. Every sample's inputs are readied before it is worked out.
TEST(RecipeMachinery, FeedbackPassesKeepTheThirdWholePass) {
  using Step = float (*)(std::size_t, float, float);
  const struct {
    const char* name;
    Step step;
  } cases[] = {
      {"settling",
       [](std::size_t n, float y1, float y2) { return 0.5f * y1 + 0.25f * y2 + static_cast<float>(n * 37 % 11); }},
      {"running maximum", [](std::size_t n, float y1, float) { return std::max(y1, static_cast<float>(n)); }},
      {"every other sample", [](std::size_t n, float, float y2) { return n % 2 == 0 ? y2 + 1.0f : 0.0f; }},
      {"signed zeros",
       [](std::size_t n, float y1, float) { return n + 2 >= kCycleLength || std::signbit(y1) ? -0.0f : 0.0f; }},
  };
  using recipe_lanes::f32x8;
  for (const auto& c : cases) {
    std::vector<float> want(kCycleLength);
    float y1 = 0.0f, y2 = 0.0f;
    for (int pass = 0; pass < 3; ++pass) {
      for (std::size_t n = 0; n < kCycleLength; ++n) {
        const float y = c.step(n, y1, y2);
        y2 = y1;
        y1 = y;
        want[n] = y;
      }
    }
    for (const bool stretched : {false, true}) {
      std::vector<float> a(kCycleLength), b(kCycleLength), lanes(8 * recipe_detail::kLaneSteps);
      std::vector<bool> readied(kCycleLength, false);
      std::size_t unready = 0;
      auto ready = [&readied](std::size_t i) {
        std::fill_n(readied.begin() + static_cast<std::ptrdiff_t>(i), 8, true);
      };
      auto step = [&](std::size_t n, float h1, float h2) {
        unready += readied[n] ? 0 : 1;
        return c.step(n, h1, h2);
      };
      auto lane_step = [&c](f32x8 n, f32x8 h1, f32x8 h2) {
        f32x8 y;
        for (std::size_t l = 0; l < 8; ++l) y[l] = c.step(static_cast<std::size_t>(n[l]), h1[l], h2[l]);
        return y;
      };
      const float* kept = nullptr;
      if (stretched) {
        const std::size_t done =
            recipe_detail::stretched_first_pass(lane_step, ready, step, a.data(), lanes.data());
        kept = recipe_detail::later_feedback_passes<f32x8>(ready, step, a.data(), b.data(), a[kCycleLength - 1],
                                                          a[kCycleLength - 2], done);
      } else {
        kept = recipe_detail::feedback_passes<f32x8>(ready, step, a.data(), b.data());
      }
      const char* form = stretched ? " stretched" : " one sample at a time";
      EXPECT_EQ(unready, 0u) << c.name << form;
      std::size_t differ = 0;
      for (std::size_t n = 0; n < kCycleLength; ++n) {
        differ += std::bit_cast<std::uint32_t>(kept[n]) != std::bit_cast<std::uint32_t>(want[n]);
      }
      EXPECT_EQ(differ, 0u) << c.name << form;
    }
  }
}

// The eight-lane feedback passes, which stop once pass 1 meets pass 0 at a mark in every
// lane, against three whole passes of each lane, bit for bit: every lane settling (each
// meeting at its own sample), one lane whose second pass never meets the first among
// settling ones, and every lane a step of its own.
TEST(RecipeMachinery, FeedbackLanePassesKeepTheThirdWholePass) {
  using Step = float (*)(std::size_t, float, float, std::size_t);
  auto settling = [](std::size_t n, float y1, float y2, std::size_t l) {
    return 0.5f * y1 + 0.25f * y2 + static_cast<float>((n * 37 + l) % 11);
  };
  auto slow = [](std::size_t n, float y1, float y2, std::size_t l) {
    return l == 5 ? std::max(y1, static_cast<float>(n)) : 0.9f * y1 + 0.05f * y2 + static_cast<float>(n % 3);
  };
  auto mixed = [](std::size_t n, float y1, float y2, std::size_t l) {
    switch (l % 4) {
      case 0: return 0.5f * y1 + 0.25f * y2 + static_cast<float>(n * 37 % 11);
      case 1: return n % 2 == 0 ? y2 + 1.0f : 0.0f;
      case 2: return n + 2 >= kCycleLength || std::signbit(y1) ? -0.0f : 0.0f;
      default: return 0.99f * y1 - static_cast<float>(l);
    }
  };
  const struct {
    const char* name;
    Step step;
  } cases[] = {{"settling", settling}, {"one lane never meets", slow}, {"a step per lane", mixed}};
  using recipe_lanes::f32x8;
  for (const auto& c : cases) {
    std::vector<float> want(8 * kCycleLength);
    for (std::size_t l = 0; l < 8; ++l) {
      float y1 = 0.0f, y2 = 0.0f;
      for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t n = 0; n < kCycleLength; ++n) {
          const float y = c.step(n, y1, y2, l);
          y2 = y1;
          y1 = y;
          want[n * 8 + l] = y;
        }
      }
    }
    std::vector<float> kept(8 * kCycleLength), marks(recipe_detail::kFeedbackMarkFloats);
    recipe_detail::feedback_lane_passes(
        [&c](std::size_t n, f32x8 h1, f32x8 h2) {
          f32x8 y;
          for (std::size_t l = 0; l < 8; ++l) y[l] = c.step(n, h1[l], h2[l], l);
          return y;
        },
        kept.data(), marks.data());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      differ += std::bit_cast<std::uint32_t>(kept[i]) != std::bit_cast<std::uint32_t>(want[i]);
    }
    EXPECT_EQ(differ, 0u) << c.name;
  }
}

TEST(RecipeMachinery, BinZeroIsNeverWritten) {
  for (const WavetableRecipe& row : WAVETABLE_RECIPES) {
    Spectrum bins(kRecipeBins);
    bins[0] = {3.0f, 4.0f};
    ASSERT_TRUE(render_recipe(row.kind, row.numbers, 0.8f, bins));
    EXPECT_EQ(bins[0], std::complex<float>(3.0f, 4.0f)) << row.name;
  }
}

void* no_memory(std::size_t, std::size_t) { return nullptr; }

TEST(RecipeWorkspaces, WithoutMemoryAFrameStaysSilentAndNothingThrows) {
  RecipeWorkspace ws = recipe_workspace_new(no_memory);
  EXPECT_FALSE(ws.ready());
  for (const WavetableRecipe& row : WAVETABLE_RECIPES) {
    Spectrum bins(kRecipeBins);
    EXPECT_TRUE(render_recipe_with(ws, RecipePath::lanes8, row.kind, row.numbers, 0.5f, bins)) << row.name;
    EXPECT_TRUE(same_bits(bins, Spectrum(kRecipeBins))) << row.name;
  }
  Spectrum bins(kRecipeBins);
  EXPECT_FALSE(render_recipe_with(ws, RecipePath::lanes8, "Fm", {}, 0.5f, bins));
  EXPECT_FALSE(cycle_spectrum(ws, bins));
}

// A workspace whose every byte is refilled with NaN before each render: what a render
// reads of it must be what it wrote first.
struct Poisoned {
  void* block = nullptr;
  std::size_t bytes = 0;
};
Poisoned poisoned;

void* poisoned_memory(std::size_t alignment, std::size_t bytes) {
  poisoned = {std::aligned_alloc(alignment, bytes), bytes};
  return poisoned.block;
}

TEST(RecipeWorkspaces, ARenderReadsNoScratchLeftByAnother) {
  RecipeWorkspace ws = recipe_workspace_new(poisoned_memory);
  ASSERT_TRUE(ws.ready());
  // Positions between frames: pd, sync and crush then meet ratios and step counts that are
  // not whole.
  for (const WavetableRecipe& row : WAVETABLE_RECIPES) {
    for (float pos : {0.37f, 1.0f}) {
      std::memset(poisoned.block, 0xff, poisoned.bytes);
      Spectrum bins(kRecipeBins);
      ASSERT_TRUE(render_recipe_with(ws, RecipePath::lanes8, row.kind, row.numbers, pos, bins));
      EXPECT_TRUE(same_bits(bins, render(row, pos))) << row.name << " at " << pos;
    }
  }
}

TEST(RecipeWorkspaces, ARenderAfterTheFirstOnAThreadAllocatesNothing) {
  std::thread([] {
    Spectrum bins(kRecipeBins);
    render_recipe("growl", WAVETABLE_RECIPES[75].numbers, 0.5f, bins);
    testing::AllocationScope scope;
    for (const WavetableRecipe& row : WAVETABLE_RECIPES) {
      std::fill(bins.begin(), bins.end(), std::complex<float>());
      render_recipe(row.kind, row.numbers, 0.6f, bins);
    }
    EXPECT_EQ(scope.counts().allocations, 0u);
    EXPECT_EQ(scope.counts().frees, 0u);
  }).join();
}

TEST(RecipeWorkspaces, ThreadsRenderAtOnceWithTheSameResults) {
  constexpr std::size_t kThreads = 4;
  std::vector<Spectrum> results(WAVETABLE_RECIPES.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &results] {
      for (std::size_t r = t; r < WAVETABLE_RECIPES.size(); r += kThreads) {
        results[r].assign(kRecipeBins, {});
        render_recipe(WAVETABLE_RECIPES[r].kind, WAVETABLE_RECIPES[r].numbers, 0.5f, results[r]);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t r = 0; r < WAVETABLE_RECIPES.size(); ++r) {
    EXPECT_TRUE(same_bits(results[r], render(WAVETABLE_RECIPES[r], 0.5f))) << WAVETABLE_RECIPES[r].name;
  }
}

// A span shorter than 1024 bins gets only its own bins written, and the kinds that work on
// every bin up to 1023 give the same numbers there as on a full span; a longer span keeps
// everything from 1024 on.
TEST(RecipeSpans, ShortAndLongSpansKeepToTheirBins) {
  const std::complex<float> mark(7.0f, -7.0f);
  for (const WavetableRecipe& row : WAVETABLE_RECIPES) {
    const Spectrum full = render(row, 0.7f);
    Spectrum wide(1300);
    std::fill(wide.begin() + kRecipeBins, wide.end(), mark);
    render_recipe(row.kind, row.numbers, 0.7f, wide);
    for (std::size_t k = 0; k < kRecipeBins; ++k) ASSERT_EQ(wide[k], full[k]) << row.name << " bin " << k;
    for (std::size_t k = kRecipeBins; k < wide.size(); ++k) ASSERT_EQ(wide[k], mark) << row.name << " bin " << k;

    constexpr std::size_t kShort = 100;
    Spectrum buffer(kRecipeBins + 8, mark);
    std::fill(buffer.begin(), buffer.begin() + kShort, std::complex<float>());
    render_recipe(row.kind, row.numbers, 0.7f, std::span(buffer).first(kShort));
    for (std::size_t k = kShort; k < buffer.size(); ++k) ASSERT_EQ(buffer[k], mark) << row.name << " bin " << k;
    for (std::size_t k = 0; k < kShort; ++k) ASSERT_TRUE(std::isfinite(std::abs(buffer[k]))) << row.name;
    // Only the fold mixes harmonics, so every other kind's short span is the full one cut.
    if (row.kind != "growl") {
      for (std::size_t k = 0; k < kShort; ++k) ASSERT_EQ(buffer[k], full[k]) << row.name << " bin " << k;
    }
  }
}

}  // namespace recipe_render_test
}  // namespace brovane::zarv
