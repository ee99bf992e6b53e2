// Every vector path the processor runs gives the bits of the scalar band pass: odd block
// lengths, every placement, fades, glides, cuts with one-pole sections, band counts that
// fill the vectors and ones that leave lanes over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/devices/eq/eq_wave.hpp"
#include "tests/devices/eq/eq_fixture.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane {
namespace {

using namespace eq_test;

// Bands 1 .. count: bells only, or bells, shelves, cuts of odd and even slopes and a
// notch; every other band at `place`, the rest on both channels when `mixed`.
ParamMap bands(std::size_t count, int place, bool mixed, bool bells) {
  ParamMap p;
  const int kinds[] = {0, 1, 4, 0, 3, 2, 5, 0, 7, 6};
  const double slopes[] = {12, 18, 6, 24, 96, 36};
  for (std::size_t i = 0; i < count; ++i) {
    const int b = static_cast<int>(i) + 1;
    const int at = mixed && i % 2 == 1 ? 0 : place;
    add_band(p, b, bells ? 0 : kinds[i % 10], 40.0 * (i + 1) * (i + 1), static_cast<double>(i % 7) - 3.0,
             0.6 + 0.1 * static_cast<double>(i % 5), slopes[i % 6], at);
  }
  return p;
}

struct Render {
  Stereo out;
  std::vector<EqBandState> states;
  std::vector<float> levels;
};

// Renders `input` in blocks of the given odd lengths with `level`, switching to `later`
// a third of the way in and back to `first` some frames on, while bands still fade.
Render render(SimdPath level, const ParamMap& first, const ParamMap& later, const Stereo& input) {
  const testing::SimdPathScope scope(level);
  auto eq = make_eq(first);
  const std::size_t n = input.size();
  Render r{input, {}, {}};
  const std::size_t lengths[] = {1, 7, 13, 101, 163, 257, 31, 3};
  std::size_t pos = 0;
  for (std::size_t k = 0; pos < n; ++k) {
    const std::size_t change = n / 3, back = change + 140;
    if (pos >= back && pos < back + 257) {
      eq_set_params(*eq, first);
    } else if (pos >= change && pos < back) {
      eq_set_params(*eq, later);
    }
    const std::size_t m = std::min(lengths[k % 8], n - pos);
    run(*eq, r.out, pos, pos + m);
    pos += m;
  }
  r.states.assign(eq->bands.begin(), eq->bands.end());
  for (std::size_t i = 0; i < 25; ++i) r.levels.push_back(eq->meter.tap->level(i));
  return r;
}

Render render(SimdPath level, const ParamMap& first, const ParamMap& later) {
  return render(level, first, later, Stereo(noise(3000, 0.5, 61), noise(3000, 0.5, 62)));
}

void expect_same(const Render& a, const Render& b) {
  ASSERT_EQ(a.out.size(), b.out.size());
  EXPECT_EQ(std::memcmp(a.out.l.data(), b.out.l.data(), a.out.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(a.out.r.data(), b.out.r.data(), a.out.size() * sizeof(float)), 0);
  EXPECT_EQ(a.levels, b.levels);
  for (std::size_t i = 0; i < a.states.size(); ++i) {
    const EqBandState& x = a.states[i];
    const EqBandState& y = b.states[i];
    EXPECT_EQ(x.mix, y.mix) << i;
    EXPECT_EQ(std::memcmp(x.state_a.data(), y.state_a.data(), sizeof x.state_a), 0) << i;
    EXPECT_EQ(std::memcmp(x.state_b.data(), y.state_b.data(), sizeof x.state_b), 0) << i;
    EXPECT_EQ(std::memcmp(x.sections.data(), y.sections.data(), sizeof x.sections), 0) << i;
  }
}

TEST(EqWave, EveryPathMatchesTheScalarPass) {
  ASSERT_NE(simd_machine_path(), SimdPath::Scalar);
  for (std::size_t count : {24u, 7u, 1u}) {
    for (int place = 0; place <= 4; ++place) {
      for (int variant = 0; variant < 3; ++variant) {
        const bool mixed = variant == 1, bells = variant == 2;
        // Later: band 1 glides (or switches on and fades in), band 2 fades out, the last
        // band's q glides.
        const ParamMap first = bands(count, place, mixed, bells);
        ParamMap later = first;
        later["b1_freq"] = 2500.0;
        later["b1_gain"] = 6.0;
        if (count > 1) later["b2_on"] = 0.0;
        later[key(static_cast<int>(count), "q")] = 3.0;
        ParamMap fading = first;
        fading["b1_on"] = 0.0;
        const ParamMap* starts[] = {&first, &fading};
        for (const ParamMap* start : starts) {
          SCOPED_TRACE(::testing::Message() << count << " bands, place " << place << ", variant "
                                            << variant << (start == &fading ? ", fading in" : ""));
          const Render ref = render(SimdPath::Scalar, *start, later);
          for (SimdPath level : testing::simd_paths(SimdPath::Sse2)) {
            SCOPED_TRACE(simd_path_name(level));
            expect_same(render(level, *start, later), ref);
          }
        }
      }
    }
  }
}

// Bands of one two-pole section each, of every type, so that the vectors' output forms
// differ on every width: a bell beside a shelf, bells beside notches, band-passes, cuts,
// and shelves and tilts at 0 dB (m0 = 1, m2 = 0) beside ones at a gain; then high shelves
// only, every vector of one form. The shelves glide through 0 dB and back. The input is
// -0 before and after the noise and +0 at the end, so that outputs pass through exact
// zeros of either sign with the states at 0.
TEST(EqWave, EveryOutputFormMatchesTheScalarPass) {
  struct Kind {
    int type;
    double gain;
  };
  // Types: 0 bell, 1 low shelf, 2 high shelf, 3 low cut, 4 high cut, 5 notch, 6 band-pass,
  // 7 tilt. Bands 13-16 are bells, 17-20 low shelves and cuts, 21-24 band-passes.
  const Kind mixed[] = {{0, 4},  {1, 4}, {0, -3}, {0, 2},  {5, 0},  {6, 0}, {2, -4}, {0, 3},
                        {3, 0},  {1, 0}, {7, 3},  {4, 0},  {0, -2}, {0, 5}, {0, -6}, {0, 1},
                        {1, -2}, {3, 0}, {1, 3},  {3, 0},  {6, 0},  {6, 0}, {6, 0},  {6, 0}};
  Kind shelves[24];
  for (Kind& k : shelves) k = {2, 0.0};
  const auto zeros = [](std::size_t m, float v) { return std::vector<float>(m, v); };
  const auto channel = [&](std::uint32_t seed) {
    return concat(
        {zeros(120, -0.0f), noise(1080, 0.5, seed), zeros(1800, -0.0f), zeros(600, 0.0f)});
  };
  const Stereo input(channel(63), channel(64));
  const Kind* const sets[] = {mixed, shelves};
  for (const Kind* kinds : sets) {
    for (std::size_t count : {24u, 13u}) {
      ParamMap first, later;
      for (std::size_t i = 0; i < count; ++i) {
        const int b = static_cast<int>(i) + 1;
        const double freq = 1000.0 + 450.0 * static_cast<double>(i);
        const double q = 0.6 + 0.1 * static_cast<double>(i % 4);
        const Kind k = kinds[i];
        const bool shelf = k.type == 1 || k.type == 2 || k.type == 7;
        add_band(first, b, k.type, freq, k.gain, q);
        add_band(later, b, k.type, freq, shelf ? (k.gain == 0.0 ? 5.0 : 0.0) : k.gain, q);
      }
      later["b1_freq"] = 3000.0;
      SCOPED_TRACE(::testing::Message()
                   << count << " bands" << (kinds == shelves ? ", shelves" : ""));
      const Render ref = render(SimdPath::Scalar, first, later, input);
      // The states have flushed to 0 before the -0 ends.
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(ref.states[i].state_a[0].s1, 0.0) << i;
        EXPECT_EQ(ref.states[i].state_b[0].s2, 0.0) << i;
      }
      EXPECT_EQ(ref.out.l[input.size() - 601], 0.0f);
      for (SimdPath level : testing::simd_paths(SimdPath::Sse2)) {
        SCOPED_TRACE(simd_path_name(level));
        expect_same(render(level, first, later, input), ref);
      }
    }
  }
}

// A wave that runs the same settled bands block after block keeps its lanes between
// blocks; whatever changes the bands in between must make it lay them out again, or the
// next block runs on stale states or coefficients: a block chunk by chunk (a band
// soloed), a reset, a redesign at a block's first chunk, another band in the place of one
// switched off, a new rate.
TEST(EqWave, BandsChangedBetweenBlocksMatchTheScalarPass) {
  ParamMap p;
  for (int b = 1; b <= 16; ++b) add_band(p, b, 0, 60.0 * b * b, (b % 5) - 2.0, 1.1);
  ParamMap solo = p, gain = p, swapped = p;
  solo["solo_band"] = 3.0;
  gain["b5_gain"] = 4.0;
  swapped["b4_on"] = 0.0;
  add_band(swapped, 20, 0, 700.0, 3.0, 2.0);
  struct Event {
    const char* what;
    std::function<void(ParametricEq&)> apply;
  };
  const Event events[] = {
      {"solo for a block", [&](ParametricEq& eq) { eq_set_params(eq, solo); }},
      {"solo off", [&](ParametricEq& eq) { eq_set_params(eq, p); }},
      {"reset", [](ParametricEq& eq) { eq_reset(eq); }},
      {"gain", [&](ParametricEq& eq) { eq_set_params(eq, gain); }},
      {"swapped", [&](ParametricEq& eq) { eq_set_params(eq, swapped); }},
      {"rate", [&](ParametricEq& eq) {
         eq_prepare(eq, 44100.0);
         eq_set_params(eq, swapped);
       }},
  };
  const std::size_t block = 256, settle = 4096, n = settle + 6 * 2 * block * 4;
  const auto render_events = [&](SimdPath level) {
    const testing::SimdPathScope scope(level);
    auto eq = make_eq(p);
    Render r{Stereo(noise(n, 0.5, 81), noise(n, 0.5, 82)), {}, {}};
    run(*eq, r.out, 0, settle);
    std::size_t pos = settle;
    for (const Event& e : events) {
      // Each event between two blocks, then long enough for the bands to settle again.
      e.apply(*eq);
      for (std::size_t k = 0; k < 8; ++k, pos += block) run(*eq, r.out, pos, pos + block);
    }
    r.states.assign(eq->bands.begin(), eq->bands.end());
    return r;
  };
  const Render ref = render_events(SimdPath::Scalar);
  for (SimdPath level : testing::simd_paths(SimdPath::Sse2)) {
    SCOPED_TRACE(simd_path_name(level));
    expect_same(render_events(level), ref);
  }
}

// Noise, then silence until every state has decayed through the flush level: each chunk
// end zeroes a state below it on the frame the scalar pass does, or the tiny outputs and
// the states that follow differ. Settled bells, so the steps run in long spans; short
// blocks put the wave's fill and drain on the frames where states pass the level.
TEST(EqWave, ChunkEndFlushesMatchTheScalarPassAsStatesDecay) {
  const std::size_t n = 4000;
  for (std::size_t count : {24u, 16u, 5u}) {
    ParamMap p;
    for (std::size_t i = 0; i < count; ++i) {
      add_band(p, static_cast<int>(i) + 1, 0, 1500.0 + 700.0 * static_cast<double>(i),
               static_cast<double>(i % 5) - 2.0, 0.5);
    }
    const auto render_decay = [&](SimdPath level) {
      const testing::SimdPathScope scope(level);
      auto eq = make_eq(p);
      Render r{Stereo(concat({noise(300, 0.5, 71), std::vector<float>(n - 300, 0.0f)}),
                      concat({noise(300, 0.5, 72), std::vector<float>(n - 300, 0.0f)})),
               {}, {}};
      const std::size_t lengths[] = {37, 256, 13, 7, 101, 3};
      for (std::size_t pos = 0, k = 0; pos < n; ++k) {
        const std::size_t m = std::min(lengths[k % 6], n - pos);
        run(*eq, r.out, pos, pos + m);
        pos += m;
      }
      r.states.assign(eq->bands.begin(), eq->bands.end());
      return r;
    };
    SCOPED_TRACE(::testing::Message() << count << " bands");
    const Render ref = render_decay(SimdPath::Scalar);
    // The outputs pass below the flush level before they end at 0.
    bool tiny = false;
    for (float v : ref.out.l) tiny = tiny || (v != 0.0f && std::fabs(v) < 1e-29f);
    EXPECT_TRUE(tiny);
    EXPECT_EQ(ref.out.l.back(), 0.0f);
    for (SimdPath level : testing::simd_paths(SimdPath::Sse2)) {
      SCOPED_TRACE(simd_path_name(level));
      expect_same(render_decay(level), ref);
    }
  }
}

// Every band count, settled: bells; one-section bands of mixed types (bells, shelves,
// notches, band-passes, tilts); and those with cuts of several sections between them.
// Each count lays its bands out over the vectors differently (the last band's lanes,
// lanes left over), so a band in the wrong lanes, the wrong band's output taken or a
// chunk-end flush on the wrong band changes the output. Noise then silence, so that the
// states decay through the flush level.
TEST(EqWave, EveryBandCountMatchesTheScalarPass) {
  const std::size_t n = 4000;
  const Stereo input(concat({noise(300, 0.5, 91), std::vector<float>(n - 300, 0.0f)}),
                     concat({noise(300, 0.5, 92), std::vector<float>(n - 300, 0.0f)}));
  const int bells[] = {0};
  const int singles[] = {0, 1, 5, 2, 0, 6, 7, 0};
  const int cuts[] = {0, 3, 1, 4, 5};
  struct Set {
    const char* name;
    const int* types;
    std::size_t size;
  };
  const Set sets[] = {{"bells", bells, 1}, {"one section", singles, 8}, {"with cuts", cuts, 5}};
  for (const Set& set : sets) {
    for (std::size_t count = 1; count <= kEqBandCount; ++count) {
      ParamMap p;
      for (std::size_t i = 0; i < count; ++i) {
        add_band(p, static_cast<int>(i) + 1, set.types[i % set.size],
                 1500.0 + 700.0 * static_cast<double>(i), static_cast<double>(i % 5) - 2.0, 0.5,
                 i % 3 == 0 ? 48.0 : 24.0);
      }
      SCOPED_TRACE(::testing::Message() << count << " bands, " << set.name);
      const Render ref = render(SimdPath::Scalar, p, p, input);
      for (SimdPath level : testing::simd_paths(SimdPath::Sse2)) {
        SCOPED_TRACE(simd_path_name(level));
        expect_same(render(level, p, p, input), ref);
      }
    }
  }
}

}  // namespace
}  // namespace brovane
