// The retro effect whatever the blocks: the same bits at every block size, nothing
// allocated in process, tails free of subnormals, recovery from non-finite input, and
// the block passes against their scalar twins.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "engine/devices/colour/retro/retro_kernels.hpp"
#include "engine/devices/colour/retro/retro_processor.hpp"
#include "tests/devices/processor_checks.hpp"
#include "tests/devices/retro/retro_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace retro_test;

// Every module on, the settings changed once so that everything glides.
const ParamMap kBusy = {{"noise", 0.8},   {"noise_type", 0.0}, {"wobble", 0.9}, {"distort", 0.7},
                        {"digital", 0.4}, {"bits", 6.0},       {"space", 0.6},  {"magnetic", 0.9},
                        {"tone", -0.6}};

// Every render starts from a fresh effect, so a difference between two outputs can only come from
// the way the 12000 frames were cut. The single 12000-frame block is the reference, and each
// shorter pattern must reproduce it.
TEST(RetroBlocks, SameBitsWhateverTheBlocks) {
  const Stereo input(concat({noise(6000, 0.4, 21), sine(6000, 0.7, 300.0, kRate)}), noise(12000, 0.3, 22));
  // Types 0, 1 and 3 are crackle, hiss and the 60 Hz hum, so random clicks, filtered noise and a
  // running oscillator each have to carry their state across block boundaries.
  for (double type : {0.0, 1.0, 3.0}) {
    auto render = [&](std::initializer_list<std::size_t> sizes) {
      auto r = make_retro({});
      ParamMap p = kBusy;
      p["noise_type"] = type;
      // The settings arrive as a second change on an already prepared effect. Handing them to
      // make_retro instead would make them the first ones set, and the glides might then not be
      // exercised.
      retro_set_params(*r, p);
      Stereo x = input;
      run(*r, x, true, sizes);
      return x;
    };
    const Stereo whole = render({12000});
    // Blocks of 7 do not divide 12000 (1714 of them leave 2 frames), and the mixed pattern adds up
    // to 434 frames, so boundaries fall at ever different places in the effect's internal periods.
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {31, 1, 64, 33, 5, 300}}) {
      const Stereo s = render(sizes);
      // Comparing bytes is stricter than comparing floats: it tells -0.0 from 0.0. The 4 is the
      // size of a float.
      EXPECT_EQ(std::memcmp(s.l.data(), whole.l.data(), s.size() * 4), 0) << type << " " << *sizes.begin();
      EXPECT_EQ(std::memcmp(s.r.data(), whole.r.data(), s.size() * 4), 0) << type << " " << *sizes.begin();
    }
  }
  device_test::expect_same_output_whatever_the_blocks("retro", kBusy);
}

TEST(RetroBlocks, NothingAllocatedInProcess) {
  ParamMap later = kBusy;
  // The second settings switch crackle to hiss and take the tone from -0.6 to 0.8, from the
  // low-pass side to the high-pass side, so a change of source and filter has to work without
  // allocating too.
  later["noise_type"] = 1.0;
  later["tone"] = 0.8;
  device_test::expect_no_allocation("retro", kBusy, later);
  // At a low rate the pieces are single frames.
  RetroProcessor p;
  // The latency of 288 frames at 48 kHz is 6 ms, which comes to only about 6 frames at this rate.
  device_test::expect_no_allocation(p, kBusy, 1000.0f);
}

// Half a second of noise with the transport playing fills all the state, then a long stop lets it
// decay. Both the output and the state behind it are checked.
TEST(RetroBlocks, SilenceAfterNoiseLeavesNoSubnormals) {
  for (double type : {0.0, 1.0, 2.0}) {
    ParamMap p = kBusy;
    p["noise_type"] = type;
    auto r = make_retro(p);
    Stereo x(noise(24000, 0.5, 23));
    run(*r, x);
    // The transport stops and the input falls silent for a long time.
    Stereo quiet(std::vector<float>(20 * 48000, 0.0f));
    // Subnormal floats begin about 759 dB below 1. A decay of 60 dB in 0.414 s, the gate's
    // measured pace, would need some 5.2 s to get there, so 20 s leaves ample time for slower
    // tails to show.
    run(*r, quiet, false);
    EXPECT_FALSE(any_subnormal(quiet.l)) << type;
    EXPECT_FALSE(any_subnormal(quiet.r)) << type;
    // The output alone is not enough: a recursive value can sit in the subnormal range and slow
    // down each frame while the sum it feeds looks normal. State added to the effect that decays
    // by feedback belongs in this list as well.
    std::vector<float> states = {r->click, r->drift1, r->drift2, r->dropout_gain, r->held_l, r->held_r};
    for (const auto& g : r->glides) states.push_back(g.value);
    for (const BiquadLanes* b : {&r->crackle, &r->hiss_hp, &r->hiss_shelf, &r->bump, &r->top,
                                 &r->tone_lp, &r->tone_hp}) {
      for (int k = 0; k < 4; ++k) states.insert(states.end(), {b->z1[k], b->z2[k]});
    }
    for (const BiquadLanes* cascade : {r->os.up.sections.data(), r->os.down.sections.data()}) {
      for (std::size_t s = 0; s < kOversamplerSections; ++s) {
        for (int k = 0; k < 4; ++k) states.insert(states.end(), {cascade[s].z1[k], cascade[s].z2[k]});
      }
    }
    for (int k = 0; k < 4; ++k) states.push_back(r->room_damping[k]);
    // The buffers are scanned whole, because a fading tail can leave tiny values in any frame.
    for (const auto& m : r->memory) states.insert(states.end(), m.begin(), m.end());
    for (const auto& line : r->room) states.insert(states.end(), line.begin(), line.end());
    EXPECT_FALSE(any_subnormal(states)) << type;
  }
}

TEST(RetroBlocks, NonFiniteInputDoesNotLockTheEffect) {
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    auto r = make_retro(kBusy);
    Stereo x(sine(48000, 0.3, 200.0, kRate));
    // One bad sample, in the left channel only, while both outputs are checked. The delay memory
    // holds 1024 frames at this rate, so the sample is overwritten by frame 2024, well before the
    // checks begin at 4096.
    x.l[1000] = bad;
    run(*r, x);
    for (std::size_t i = 4096; i < x.size(); ++i) {
      ASSERT_TRUE(std::isfinite(x.l[i]) && std::isfinite(x.r[i])) << i;
    }
    // Silence would also pass the finite check, so the second half must still carry a clear part
    // of the 0.3 sine.
    EXPECT_GT(peak(x.l, 24000, 48000), 0.05);
    // Slot 4 is the output peak; a NaN caught by the meter must not stay there.
    EXPECT_TRUE(std::isfinite(r->meter.tap->level(4)));
  }
}

TEST(RetroKernels, BlockPassesMatchTheirTwins) {
  constexpr std::size_t kN = 31;  // whole vectors and a tail
  // Shared by the passes below. Slots 3, 4 and 5 are pinned because later checks look up those
  // indices, so moving them means changing those checks too.
  const std::vector<float> amount = [] {
    std::vector<float> a = noise(kN, 0.5, 24);
    for (float& v : a) v += 0.5f;  // 0 .. 1
    a[3] = 0.0f;                   // off
    a[4] = 1e-4f;                  // off: the threshold itself
    a[5] = 2.0f;                   // beyond the range
    return a;
  }();
  {
    const std::vector<float> wow = noise(kN, 1.0, 25), flutter = noise(kN, 3.0, 26), drift = noise(kN, 1.0, 27);
    std::vector<float> a(kN), b(kN);
    kernels::retro_delay_block(amount.data(), wow.data(), flutter.data(), drift.data(), 288.0f, 48000.0f, a.data(), kN);
    kernels::retro_delay_block_scalar(amount.data(), wow.data(), flutter.data(), drift.data(), 288.0f, 48000.0f, b.data(), kN);
    EXPECT_EQ(a, b);
    // At a wow phase of a quarter the swing is 2.6 ms plus the drift.
    const float quarter = 0.25f, one = 1.0f, zero = 0.0f;
    float d = 0.0f;
    kernels::retro_delay_block(&one, &quarter, &zero, &zero, 288.0f, 48000.0f, &d, 1);
    // A quarter turn puts the wow's sine at 1, and 0.0026 x 48000 is 124.8 frames, so the delay
    // should be 412.8.
    EXPECT_NEAR(d, 288.0f + 0.0026f * 48000.0f, 1e-3f);
  }
  {
    const std::vector<float> left = noise(1024, 1.0, 28), right = noise(1024, 1.0, 29);
    std::vector<float> d = noise(kN, 170.0, 30);
    for (float& v : d) v += 288.0f;
    d[0] = 288.0f;  // whole frames read the sample itself
    std::vector<float> al(kN), ar(kN), bl(kN), br(kN);
    // Delays lie between 118 and 458 frames. The run starts at position 1010 of a 1024-frame ring,
    // so from its frame 14 on the position has passed the end and must wrap.
    kernels::retro_delay_read_block(left.data(), right.data(), 1024, 1010, d.data(), al.data(), ar.data(), kN);
    kernels::retro_delay_read_block_scalar(left.data(), right.data(), 1024, 1010, d.data(), bl.data(), br.data(), kN);
    EXPECT_EQ(al, bl);
    EXPECT_EQ(ar, br);
    EXPECT_EQ(al[0], left[1010 - 288]);
    EXPECT_EQ(ar[0], right[1010 - 288]);
  }
  {
    // Four consecutive values share one amount, hence 4 x kN samples for kN amounts.
    std::vector<float> a = noise(4 * kN, 2.0, 31), b = a;
    const std::vector<float> in = a;
    kernels::retro_distort_block(amount.data(), a.data(), kN);
    kernels::retro_distort_block_scalar(amount.data(), b.data(), kN);
    EXPECT_EQ(a, b);
    // Frame 3 covers values 12 to 15, which must come back exactly as they went in.
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(a[4 * 3 + j], in[4 * 3 + j]);  // amount 0
  }
  {
    std::vector<float> al = noise(kN, 2.0, 32), ar = noise(kN, 2.0, 33);
    std::vector<float> bl = al, br = ar;
    const std::vector<float> in = al;
    kernels::retro_magnetic_block(amount.data(), al.data(), ar.data(), kN);
    kernels::retro_magnetic_block_scalar(amount.data(), bl.data(), br.data(), kN);
    EXPECT_EQ(al, bl);
    EXPECT_EQ(ar, br);
    EXPECT_EQ(al[3], in[3]);
    // The threshold itself counts as off: exact equality demands a bypass, not merely a very weak
    // effect.
    EXPECT_EQ(al[4], in[4]);
    EXPECT_NE(al[5], in[5]);
  }
  {
    const std::vector<float> wl = noise(kN, 1.0, 34), wr = noise(kN, 1.0, 35), dl = noise(kN, 1.0, 36),
                             dr = noise(kN, 1.0, 37), gain = noise(kN, 2.0, 38);
    std::vector<float> mix = amount;
    // The amount of 2.0 at this slot is put back to 1, so the mix stays within 0 to 1.
    mix[5] = 1.0f;
    std::vector<float> bad_copy = wl;
    bad_copy[7] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float>& wl_bad = bad_copy;
    for (const std::vector<float>* wet : {&wl, &wl_bad}) {
      std::vector<float> al(kN), ar(kN), am(kN), bl(kN), br(kN), bm(kN);
      // Both flags start true and must be cleared by the pass that meets the NaN. With the clean
      // input they have to stay true.
      bool fa = true, fb = true;
      const float pa = kernels::retro_output_block(wet->data(), wr.data(), dl.data(), dr.data(), mix.data(),
                                                   gain.data(), al.data(), ar.data(), am.data(), kN, fa);
      const float pb = kernels::retro_output_block_scalar(wet->data(), wr.data(), dl.data(), dr.data(), mix.data(),
                                                          gain.data(), bl.data(), br.data(), bm.data(), kN, fb);
      // A NaN never equals itself, so the two outputs that the left wet signal reaches are
      // compared as bytes. The right one stays finite and can be compared as floats.
      EXPECT_EQ(std::memcmp(al.data(), bl.data(), kN * 4), 0);
      EXPECT_EQ(ar, br);
      EXPECT_EQ(std::memcmp(am.data(), bm.data(), kN * 4), 0);
      EXPECT_EQ(pa, pb);
      EXPECT_EQ(fa, fb);
      EXPECT_EQ(fa, wet == &wl);
      // The returned value must remain finite even when one wet sample is NaN.
      EXPECT_TRUE(std::isfinite(pa));
    }
  }
}

}  // namespace
}  // namespace brovane
