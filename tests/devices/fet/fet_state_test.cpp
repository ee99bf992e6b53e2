// Running state: blocks of any size give the same bits, nothing allocates on the audio
// path, silence settles every state to exactly 0, a NaN leaves nothing behind, and the
// vector passes (the DC blockers' groups among them) equal their scalar twins.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/devices/dynamics/classic_kernels.hpp"
#include "engine/devices/dynamics/dc_blocker.hpp"
#include "engine/devices/dynamics/fet/fet_kernels.hpp"
#include "engine/devices/dynamics/fet/fet_processor.hpp"
#include "tests/devices/fet/fet_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace fet_test;

// Comparing floats as integers makes a NaN equal to itself and tells -0 from +0, neither of which
// float equality would do.
std::vector<std::uint32_t> bits_of(const std::vector<float>& v) {
  std::vector<std::uint32_t> out;
  for (float x : v) out.push_back(std::bit_cast<std::uint32_t>(x));
  return out;
}

// What two renders must agree on: the output, the history of three meter lanes and the three
// latest meter levels.
struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  std::vector<float> levels;
};

// Noise with loud bursts, and a change of settings halfway that glides (all mode on, ratio
// 20, output down) while the signal runs.
Outcome render(std::initializer_list<std::size_t> sizes) {
  const std::size_t half = 12000;
  Stereo in(noise(2 * half, 0.1, 21), noise(2 * half, 0.08, 22));
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Frames 1500 to 2999 are loud, then 6000 to 7499 and so on, five bursts in all. Two of them
    // fall after the change at frame 12000, so both settings see attacks and releases.
    if ((i / 1500) % 3 == 1) {
      in.l[i] *= 8.0f;
      in.r[i] *= 6.0f;
    }
  }
  FetCompressor f;
  prepare(f, {{"input_db", 12.0}, {"attack_us", 50.0}, {"release_ms", 60.0}, {"mix", 0.8}});
  Outcome o;
  o.audio = in;
  // Each half gets its own run, so the change of settings lands on frame 12000 for any list of
  // block sizes.
  Stereo first(std::vector<float>(in.l.begin(), in.l.begin() + half),
               std::vector<float>(in.r.begin(), in.r.begin() + half));
  Stereo second(std::vector<float>(in.l.begin() + half, in.l.end()),
                std::vector<float>(in.r.begin() + half, in.r.end()));
  run_blocks(f, first, sizes);
  // Settings left out of the map go back to their defaults, as the glide test shows for output_db
  // and ratio. The 12000 frames that follow are 12.5 glide time constants of 960 frames.
  fet_set_params(f, {{"input_db", 12.0}, {"all", 1.0}, {"ratio", 20.0}, {"output_db", -6.0}});
  run_blocks(f, second, sizes);
  o.audio = Stereo(concat({first.l, second.l}), concat({first.r, second.r}));
  for (std::size_t lane = 0; lane < 3; ++lane) o.lanes.push_back(lane_values(*f.meter.tap, lane));
  for (std::size_t k = 0; k < 3; ++k) o.levels.push_back(f.meter.tap->level(k));
  return o;
}

// The sizes cover single frames, blocks that are no multiple of four, a whole half at once, and a
// mix holding an empty block, which must not move any state.
TEST(FetState, BlockSizesGiveTheSameBits) {
  const Outcome whole = render({256});
  for (auto sizes :
       {std::initializer_list<std::size_t>{1}, {7}, {12000}, {1, 7, 256, 3, 129, 0, 64}}) {
    const Outcome cut = render(sizes);
    EXPECT_EQ(bits_of(cut.audio.l), bits_of(whole.audio.l));
    EXPECT_EQ(bits_of(cut.audio.r), bits_of(whole.audio.r));
    EXPECT_EQ(cut.lanes, whole.lanes);
    EXPECT_EQ(cut.levels, whole.levels);
  }
}

TEST(FetState, NoAllocationOnTheAudioPath) {
  std::unique_ptr<Processor> p = create_builtin_processor("fet");
  ASSERT_NE(p, nullptr);
  p->prepare(48000.0f, 1024);
  p->set_params({{"input_db", 18.0}});
  Stereo s(noise(1024, 0.5, 5));
  // Built before the counting starts, since constructing the map could itself allocate.
  const ParamMap change = {{"input_db", 24.0}, {"all", 1.0}, {"ratio", 12.0}};
  testing::AllocationScope scope;
  // Processing is in place, so each pass feeds on the last one's output. The first change starts
  // the glides, and the next passes run while they are under way.
  for (int k = 0; k < 20; ++k) {
    p->process(s.l.data(), s.r.data(), 1024, ProcessContext{});
    p->process(s.l.data(), s.r.data(), 7, ProcessContext{});
    p->set_params(change);
  }
  p->reset();
  p->process(s.l.data(), s.r.data(), 0, ProcessContext{});
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

// The 1e-20 limit lies far above the float denormals, which begin below about 1.2e-38. A NaN fails
// both halves of the test.
bool settled(float v) { return v == 0.0f || (std::isfinite(v) && std::fabs(v) >= 1e-20f); }

void expect_settled_states(const FetCompressor& f) {
  EXPECT_TRUE(settled(f.envelope_db)) << f.envelope_db;
  for (int c = 0; c < 2; ++c) {
    EXPECT_TRUE(settled(f.dc.x1[c])) << f.dc.x1[c];
    EXPECT_TRUE(settled(f.dc.y1[c])) << f.dc.y1[c];
  }
}

// After loud noise, silence takes the envelope and the blockers to exactly 0, and the
// output to exact zeros, without resting in denormals on the way.
TEST(FetState, SilenceSettlesEveryStateToZero) {
  FetCompressor f;
  prepare(f, {{"input_db", 24.0}, {"all", 1.0}});
  Stereo loud(noise(4800, 0.5, 8), noise(4800, 0.4, 9));
  run(f, loud);
  // A new buffer is needed each second because the run overwrites it. Looking at the states every
  // second also catches one that rests at a tiny value on its way down.
  for (int second_index = 0; second_index < 30; ++second_index) {
    Stereo second(std::vector<float>(48000, 0.0f));
    run(f, second);
    for (float v : second.l) ASSERT_TRUE(v == 0.0f || std::fabs(v) >= 1e-20f) << v;
    expect_settled_states(f);
  }
  // The settled check would still accept a small finite value, so the end state is compared with 0
  // itself.
  EXPECT_EQ(f.envelope_db, 0.0f);
  EXPECT_EQ(f.dc.y1[0], 0.0f);
  EXPECT_EQ(f.dc.y1[1], 0.0f);
}

// A block with NaN and infinite samples: those frames may come out broken, but no state
// keeps a NaN and the frames after it are compressed as before (once the release has let
// go of the infinite peaks' reduction).
TEST(FetState, NonFiniteInputLeavesNothingBehind) {
  FetCompressor f;
  prepare(f, {{"input_db", 0.0}});
  std::vector<float> x = square_wave(4800, 1.0, 1000.0, kRate);
  x[1000] = std::numeric_limits<float>::quiet_NaN();
  x[1500] = std::numeric_limits<float>::infinity();
  Stereo s(x, square_wave(4800, 1.0, 1000.0, kRate));
  s.r[2000] = -std::numeric_limits<float>::infinity();
  run(f, s);
  expect_settled_states(f);
  EXPECT_TRUE(std::isfinite(f.envelope_db));
  // Four seconds give the release time to finish. The expected values are those of the untouched
  // square at ratio 4: 10 dB over the threshold times 1 - 1/4 is 7.5 dB.
  Stereo after(square_wave(4 * 48000, 1.0, 1000.0, kRate));
  run(f, after);
  for (float v : after.l) ASSERT_TRUE(std::isfinite(v));
  EXPECT_NEAR(f.envelope_db, 7.5, 0.005);
  EXPECT_NEAR(gain_to_db(peak(after.l, after.size() - 4800, after.size())), -7.48, 0.01);
}

std::vector<float> awkward_values(std::size_t n, std::uint32_t seed, double amp) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<float> v = noise(n, amp, seed);
  const float special[] = {std::nanf(""), inf, -inf, 0.0f, -0.0f, 1e-30f, 0.316f};
  // Every fifth value is special, so in groups of four the specials move through the lanes: index
  // 0 is in lane 0, 5 in lane 1, 10 in lane 2. All seven kinds appear only from 31 values up, here
  // at n = 128.
  for (std::size_t i = 0; i < n; i += 5) v[i] = special[(i / 5) % 7];
  return v;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return bits_of(a) == bits_of(b);
}

TEST(FetKernels, VectorPassesMatchTheirScalarTwins) {
  using namespace fet_kernels;
  // Lengths below, at and just above a group of four exercise the leftover frames alone, whole
  // groups alone, and both together.
  for (std::size_t n : {1u, 3u, 4u, 5u, 17u, 128u}) {
    SCOPED_TRACE(n);
    const std::vector<float> l = awkward_values(n, 1, 4.0);
    const std::vector<float> r = awkward_values(n, 2, 2.0);
    std::vector<float> gain = noise(n, 2.0, 3), slope = noise(n, 0.4, 4), knee = noise(n, 3.0, 5);
    std::vector<float> env = noise(n, 20.0, 7);
    // Shifts the noise into usable ranges: gain 0 to 4, slope 0.5 to 0.9 (ratios 2 to 10, as slope
    // is 1 - 1/ratio) and a reduction of 0 to 20 dB.
    for (std::size_t i = 0; i < n; ++i) {
      gain[i] += 2.0f;
      slope[i] = 0.5f + std::fabs(slope[i]);
      knee[i] = 3.0f + knee[i];  // 0 .. 6 dB, the hard knee included
      env[i] = std::fabs(env[i]);
    }
    const std::vector<float> all_varying = [&] {
      std::vector<float> a = noise(n, 0.5, 6);
      for (float& v : a) v += 0.5f;
      // Noise would hardly hit 0 exactly, so the end of the range is set by hand.
      a[0] = 0.0f;
      return a;
    }();
    const std::vector<float> zeros(n, 0.0f), ones(n, 1.0f);
    for (const std::vector<float>* amount : {&zeros, &ones, &all_varying}) {
      const std::vector<float>& all = *amount;
      // The flag is varied independently of the amounts, so the twins must agree even where the
      // two do not match.
      for (bool all_on : {false, true}) {
        const Glides g{gain.data(), slope.data(), knee.data(), all.data()};
        std::vector<float> vdl(n), vdr(n), vlev(n), vt(n), sdl(n), sdr(n), slev(n), st(n);
        target_block(l.data(), r.data(), g, all_on, vdl.data(), vdr.data(), vlev.data(), vt.data(),
                     n);
        target_block_scalar(l.data(), r.data(), g, all_on, sdl.data(), sdr.data(), slev.data(),
                            st.data(), n);
        EXPECT_TRUE(same_bits(vdl, sdl));
        EXPECT_TRUE(same_bits(vdr, sdr));
        EXPECT_TRUE(same_bits(vlev, slev));
        EXPECT_TRUE(same_bits(vt, st));
      }
      // This compares addresses, not contents. The scalar twin takes no such flag, so whatever the
      // vector pass does for a constant amount must give the bits of the general form.
      const bool constant = amount != &all_varying;
      std::vector<float> vl = l, vr = r, sl = l, sr = r;
      colour_block(vl.data(), vr.data(), env.data(), all.data(), constant, n);
      colour_block_scalar(sl.data(), sr.data(), env.data(), all.data(), n);
      EXPECT_TRUE(same_bits(vl, sl));
      EXPECT_TRUE(same_bits(vr, sr));
    }
    // The dry/wet output, with an output gain and at unity.
    for (const float* out_gain :
         {static_cast<const float*>(gain.data()), static_cast<const float*>(nullptr)}) {
      // The passes work in place and need fresh copies. The opposite channels stand in as the dry
      // signal so that wet and dry differ, and slope merely supplies a varying mix.
      std::vector<float> vl = l, vr = r, sl = l, sr = r, vlev(n), slev(n);
      classic_kernels::wet_mix_block(vl.data(), vr.data(), r.data(), l.data(), out_gain,
                                     slope.data(), vlev.data(), n);
      classic_kernels::wet_mix_block_scalar(sl.data(), sr.data(), r.data(), l.data(), out_gain,
                                            slope.data(), slev.data(), n);
      EXPECT_TRUE(same_bits(vl, sl));
      EXPECT_TRUE(same_bits(vr, sr));
      EXPECT_TRUE(same_bits(vlev, slev));
    }
  }
}

// The DC blockers four frames at a time against frame by frame: the same outputs and
// state for whole and short groups, with and without outputs the guard must settle.
TEST(FetKernels, DcBlockerGroupsMatchFrameByFrame) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<float> tone = noise(64, 0.5, 31);
  struct Case {
    const char* name;
    std::vector<float> left, right;
  };
  // The bad samples are on the right only, beside a healthy left channel. The tiny input lies
  // below the 1e-20 limit used for settled states.
  const Case cases[] = {
      {"noise", tone, noise(64, 0.3, 32)},
      {"silence", std::vector<float>(64, 0.0f), std::vector<float>(64, 0.0f)},
      {"a NaN and an infinity", tone, [&] {
         std::vector<float> v = tone;
         v[9] = kNan;
         v[22] = -kInf;
         return v;
       }()},
      {"tiny", std::vector<float>(64, 1e-21f), tone},
  };
  for (const Case& c : cases) {
    for (std::size_t count : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", groups of " << count);
      StereoDcBlocker start;
      start.coeff = dc_blocker_coeff(48000.0f);
      // Unequal starting states in the two channels would show up a channel swap or a state that
      // was not loaded.
      start.x1[0] = 0.25f;
      start.y1[1] = -0.125f;
      StereoDcRun group(start), frames(start);
      // Groups of 3 cover 63 of the 64 frames; the last one is left out of both runs.
      for (std::size_t i = 0; i + count <= c.left.size(); i += count) {
        simd::f32x4 l = simd::load_part(c.left.data() + i, count);
        simd::f32x4 r = simd::load_part(c.right.data() + i, count);
        // Replaces l and r with their outputs, as step does for fl and fr, so the comparison below
        // is output against output.
        group.step_group(l, r, count);
        for (std::size_t k = 0; k < count; ++k) {
          float fl = c.left[i + k], fr = c.right[i + k];
          frames.step(fl, fr);
          ASSERT_EQ(std::bit_cast<std::uint32_t>(l[k]), std::bit_cast<std::uint32_t>(fl)) << i + k;
          ASSERT_EQ(std::bit_cast<std::uint32_t>(r[k]), std::bit_cast<std::uint32_t>(fr)) << i + k;
        }
      }
      StereoDcBlocker a = start, b = start;
      // The runs hold the state while they step; saving writes it back, and only then can the
      // blockers be compared.
      group.save(a);
      frames.save(b);
      for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a.x1[ch]), std::bit_cast<std::uint32_t>(b.x1[ch]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a.y1[ch]), std::bit_cast<std::uint32_t>(b.y1[ch]));
      }
    }
  }
}

}  // namespace
}  // namespace brovane
