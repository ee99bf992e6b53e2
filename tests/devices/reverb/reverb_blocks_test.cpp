// The reverb's output, meters and state do not depend on how a signal is cut into
// blocks, and its eight-lane steps give the bits of their scalar twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/devices/space/reverb/classic_bank_kernels.hpp"
#include "engine/devices/space/reverb/space_reverb_kernels.hpp"
#include "tests/devices/reverb/reverb_fixture.hpp"

namespace brovane {
namespace {

using namespace reverb_test;

// What a render leaves behind: the processed audio, the values of two meter lanes, and four meter
// slots read after the last block.
struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  float slots[4];
};

// Each call builds its own reverb, so no tail or modulation phase leaks from one render into the
// next. The input is copied first because processing overwrites the audio in place.
Outcome render(const ParamMap& params, const Stereo& in, std::initializer_list<std::size_t> sizes,
               float rate = 44100.0f) {
  auto r = make_reverb(params, rate);
  Outcome o;
  o.audio = in;
  run_blocks(*r, o.audio, sizes);
  for (std::size_t lane = 0; lane < 2; ++lane) o.lanes.push_back(lane_values(*r->meter.tap, lane));
  // The slots are read once, after the last block. Comparing them across block patterns therefore
  // demands meters whose final reading does not depend on how long that last block was.
  for (std::size_t k = 0; k < 4; ++k) o.slots[k] = r->meter.tap->level(k);
  return o;
}

// The cases step through the algorithms with different settings, and each is rendered once in a
// single block as the reference and then again in several patterns.
TEST(ReverbBlocks, ResultDoesNotDependOnBlockSize) {
  const ParamMap cases[] = {
      {},
      {{"algo", 1.0}, {"duck", 0.7}},
      {{"algo", 2.0}, {"high_cut", 8000.0}, {"predelay_sync", 0.1}},
      {{"algo", 3.0}, {"width", 0.3}, {"early", 0.8}},
      {{"algo", 4.0}, {"damping", 0.0}, {"mod_depth", 1.0}, {"mod_rate", 5.0}},
      {{"algo", 5.0}, {"size", 1.0}, {"decay_s", 20.0}, {"duck", 1.0}},
  };
  const std::size_t n = 9000;
  Stereo in(noise(n, 0.3, 21), noise(n, 0.3, 22));
  for (std::size_t i = 0; i < n; ++i) {
    // Stretches of 1500 frames alternate between noise and silence: frames 0 to 1499 sound, 1500
    // to 2999 are silent, and so on. The tail is thus heard alone, and ducking has to follow an
    // input that stops and returns.
    if ((i / 1500) % 2 == 1) in.l[i] = in.r[i] = 0.0f;
  }
  for (const ParamMap& params : cases) {
    SCOPED_TRACE(params.size());
    const Outcome whole = render(params, in, {n});
    // The last pattern contains a block of 0 frames, which must leave both the audio and the state
    // untouched. Its sizes add up to 460, so the cuts shift against the 1500-frame stretches.
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 64}}) {
      const Outcome cut = render(params, in, sizes);
      // The vectors are compared with plain equality and no tolerance, so even a last-bit
      // difference fails, and so does any NaN.
      EXPECT_EQ(cut.audio.l, whole.audio.l);
      EXPECT_EQ(cut.audio.r, whole.audio.r);
      EXPECT_EQ(cut.lanes, whole.lanes);
      for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(cut.slots[k], whole.slots[k]);
    }
  }
}

// At 8 kHz the classic all-passes are shorter than a chunk, so the bank runs in shorter
// runs: the result still matches frame-by-frame processing.
TEST(ReverbBlocks, ShortClassicDelaysAtLowRatesDoNotDependOnBlockSize) {
  const std::size_t n = 3000;
  Stereo in(noise(n, 0.3, 23), noise(n, 0.3, 24));
  for (const ParamMap& params : {ParamMap{{"algo", 0.0}, {"size", 0.9}}, ParamMap{{"algo", 5.0}}}) {
    const Outcome whole = render(params, in, {n}, 8000.0f);
    // With one frame per call no run of several frames can form, which makes this render the check
    // on the runs in the other.
    const Outcome cut = render(params, in, {1}, 8000.0f);
    EXPECT_EQ(cut.audio.l, whole.audio.l);
    EXPECT_EQ(cut.audio.r, whole.audio.r);
  }
}

TEST(ReverbKernels, EightLaneStepsMatchTheirScalarTwins) {
  using kernels::Lanes8;
  const std::size_t n = 613;
  const std::vector<float> ring = noise(n * 8, 1.0, 3);
  const std::vector<float> d0 = noise(64, 400.0, 4);
  // From positions 0 and 5 most delays reach back across the start of the ring, while n - 1 is the
  // last position before the wrap.
  for (std::size_t pos : {std::size_t{0}, std::size_t{5}, n - 1}) {
    for (std::size_t j = 0; j + 8 <= d0.size(); j += 8) {
      Lanes8 d;
      // The noise spans -400 to 400, so the delays run from about -100 to 700 against a ring of
      // 613 frames: some fall below the valid range and some above it.
      for (std::size_t k = 0; k < 8; ++k) d[k] = d0[j + k] + 300.0f;  // some beyond the ring
      // The results are compared as floats, so a NaN delay must yield an ordinary sample, and the
      // same one in both versions.
      d[3] = std::nanf("");
      d[5] = 1.0f;
      EXPECT_EQ(kernels::to_lanes(kernels::read_taps8(ring.data(), kernels::from_lanes(d), pos, n)),
                kernels::read_taps8_scalar(ring.data(), d, pos, n));
    }
  }
  Lanes8 state, pole, gain, y, c, s, sine, target;
  for (std::size_t k = 0; k < 8; ++k) {
    state[k] = 0.1f * static_cast<float>(k) - 0.3f;
    pole[k] = 0.05f * static_cast<float>(k);
    gain[k] = 0.9f - 0.01f * static_cast<float>(k);
    y[k] = static_cast<float>(k % 3) - 1.0f;
    c[k] = std::cos(0.77f * static_cast<float>(k));
    s[k] = std::sin(0.77f * static_cast<float>(k));
    sine[k] = k % 2 == 0 ? 1e-4f : 1.13e-4f;
    target[k] = 100.0f * static_cast<float>(k);
  }
  state[2] = 1e-30f;  // flushed
  // The vector copy has to be taken before the scalar call on the next line, which updates the
  // state in place. Taken later, it would start one step ahead and the comparison would mean
  // nothing.
  simd::f32x8 vs = kernels::from_lanes(state);
  const Lanes8 out = kernels::damp8_scalar(state, pole, gain, y);
  EXPECT_EQ(kernels::to_lanes(kernels::damp8(vs, kernels::from_lanes(pole), kernels::from_lanes(gain),
                                             kernels::from_lanes(y))),
            out);
  // The return values matched above; this checks the state that both versions leave for the next
  // step.
  EXPECT_EQ(kernels::to_lanes(vs), state);
  simd::f32x8 vc = kernels::from_lanes(c), vsn = kernels::from_lanes(s);
  // Both versions turn their pairs in place, so the scalar arrays end up holding the expected
  // values.
  kernels::rotate8(vc, vsn, 0.99999f, kernels::from_lanes(sine));
  kernels::rotate8_scalar(c, s, 0.99999f, sine);
  EXPECT_EQ(kernels::to_lanes(vc), c);
  EXPECT_EQ(kernels::to_lanes(vsn), s);
  simd::f32x8 vg = kernels::from_lanes(gain);
  // A glide step covers a fixed share of the remaining distance. Lane 1 starts at 0.89 with a
  // target of 100, so it moves by 0.003 x 99.11 to about 1.187.
  kernels::glide8(vg, kernels::from_lanes(target), 0.003f);
  kernels::glide8_scalar(gain, target, 0.003f);
  EXPECT_EQ(kernels::to_lanes(vg), gain);
}

TEST(ReverbKernels, BlockPassesMatchTheirScalarTwins) {
  using kernels::Lanes8;
  using kernels::kCombRun;
  // Frame-wise reads: steady delays (consecutive samples, whole-vector loads), moving and
  // out-of-range ones, and runs that wrap round the ring's end.
  const std::size_t n = 701;
  const std::vector<float> ring = noise(n, 1.0, 5);
  const std::vector<float> jitter = noise(16, 3.0, 6);
  // Four frames starting at n - 2 occupy positions 699, 700, 0 and 1, so the wrap falls inside the
  // vector. Starting at n - 1, it falls after the first frame.
  for (std::size_t pos : {std::size_t{0}, std::size_t{300}, n - 2, n - 1}) {
    // Each entry is the delay of one of four successive frames. At position 300 a steady 250.5
    // reads at 49.5, 50.5, 51.5 and 52.5, all from neighbouring samples, whereas differing delays
    // need separate loads.
    for (const std::array<float, 4>& d :
         {std::array<float, 4>{250.5f, 250.5f, 250.5f, 250.5f},
          std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f},
          std::array<float, 4>{699.0f, 699.0f, 699.0f, 699.0f},
          std::array<float, 4>{40.0f + jitter[0], 40.0f + jitter[1], 40.0f + jitter[2], 40.0f + jitter[3]},
          std::array<float, 4>{-3.0f, std::nanf(""), 5000.0f, 12.25f}}) {
      const simd::f32x4 v = kernels::read_frames4(ring.data(), simd::load4(d.data()), pos, n);
      const std::array<float, 4> want = kernels::read_frames4_scalar(ring.data(), d, pos, n);
      // The lanes are compared one by one so that a failure names the position and the lane.
      for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(v[k], want[k]) << pos << " " << k;
    }
  }
  // Signed lane sums of whole and partial groups of four frames.
  const std::vector<float> lanes = noise(8 * 11, 1.0, 7);
  // Each frame yields v0 + v1 - v2 + v3 - v4 - v5 + v6 - v7. Float addition depends on its order,
  // so exact equality also ties the vector version to the order in which its twin adds. Eleven
  // frames make two groups of four and three left over.
  const Lanes8 signs = {1, 1, -1, 1, -1, -1, 1, -1};
  std::vector<float> got(11), want(11);
  kernels::signed_lane_sums(lanes.data(), kernels::from_lanes(signs), got.data(), 11);
  kernels::signed_lane_sums_scalar(lanes.data(), signs, want.data(), 11);
  EXPECT_EQ(got, want);
  // The comb bank and an all-pass over a run of 7 and a full run, with flushed states.
  for (std::size_t m : {std::size_t{7}, kCombRun}) {
    std::vector<float> reads = noise(8 * kCombRun, 1.0, 8);
    reads[3] = 1e-30f;
    const std::vector<float> in = noise(kCombRun, 0.1, 9);
    std::vector<float> w1(8 * kCombRun), w2(8 * kCombRun), s1(m), s2(m);
    // Lane 1 starts with a large state and lane 4 with a tiny one, while the others start from
    // zero.
    Lanes8 state{};
    state[1] = 0.5f;
    state[4] = 1e-25f;
    // Copied before either version runs, since both advance their state in place.
    simd::f32x8 vstate = kernels::from_lanes(state);
    kernels::classic_combs_run(reads.data(), in.data(), 0.868f, 0.16f, vstate, w1.data(), s1.data(), m);
    kernels::classic_combs_run_scalar(reads.data(), in.data(), 0.868f, 0.16f, state, w2.data(), s2.data(), m);
    EXPECT_EQ(kernels::to_lanes(vstate), state);
    EXPECT_EQ(s1, s2);
    for (std::size_t k = 0; k < 8; ++k) {
      // Each lane's row is kCombRun long whatever the run, so lane k starts at k x kCombRun. Only
      // the first m entries belong to this run: 7 of them in the short case.
      for (std::size_t j = 0; j < m; ++j) EXPECT_EQ(w1[k * kCombRun + j], w2[k * kCombRun + j]);
    }
    // The all-pass changes both of its arrays, so each version gets its own copy of each.
    std::vector<float> c1 = noise(m, 1.0, 11), c2 = c1, a1 = noise(m, 1.0, 12), a2 = a1;
    kernels::classic_allpass_run(c1.data(), a1.data(), m);
    kernels::classic_allpass_run_scalar(c2.data(), a2.data(), m);
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(a1, a2);
  }
}

TEST(ReverbKernels, MirroredLineReadsAndDiffusersMatchTheirScalarTwins) {
  using kernels::Lanes8;
  const std::size_t n = 701;
  // Line reads from a buffer whose extra frame repeats frame 0, written frame by frame
  // over two laps beside a plain ring: position 1 at delay 1.5 reads frame n - 1 and the
  // one after it, the copy.
  std::vector<float> buffer(8 * (n + 1)), ring(8 * n);
  const std::vector<float> written = noise(8 * 2 * n, 1.0, 40);
  const std::vector<float> jitter = noise(8, 3.0, 41);
  Lanes8 d;
  // The delays are spread from about 60 to 420 frames; lanes 0, 3 and 5 are then replaced by a
  // very short one, a NaN and one far beyond the ring.
  for (std::size_t k = 0; k < 8; ++k) d[k] = 60.0f * static_cast<float>(k) + jitter[k];
  d[0] = 1.5f;
  d[3] = std::nanf("");
  d[5] = 5000.0f;
  for (std::size_t i = 0; i < 2 * n; ++i) {
    const std::size_t pos = i % n;
    // Reads are compared only in the second lap, when every frame has been written, at positions
    // 1, 2, 350 and 700. They come before the store, so the slot at the current position still
    // holds the frame from one lap earlier.
    if (i > n && (pos < 3 || pos == 350 || pos == n - 1)) {
      EXPECT_EQ(kernels::to_lanes(kernels::read_mirrored_lines8(buffer.data(), kernels::from_lanes(d), pos, n)),
                kernels::read_lines8_scalar(ring.data(), d, pos, n))
          << pos;
    }
    // The mirrored buffer keeps a copy of frame 0 at index n. A read between the last frame and
    // the first can then load two neighbours without wrapping, where the plain ring has to fold
    // the index back to 0.
    kernels::store_mirrored_frame8(buffer.data(), pos, n, simd::load8(written.data() + 8 * i));
    std::copy_n(written.begin() + 8 * i, 8, ring.begin() + 8 * pos);
  }
  // The diffusers over odd runs from positions that wrap: steady and moving sizes, and
  // delays short enough (below 5 samples) that groups of four frames fall back to frames.
  struct Case {
    // The size grows by a fixed step each frame. From 0.5 in steps of 0.011 it reaches 1.919 at
    // the last of 130 frames. In the third case 3.1 x 0.6 is only 1.86, so the delay starts very
    // short.
    std::array<float, 4> base;
    float size_from, size_step;
  };
  const Case cases[] = {
      {{175.2f, 285.6f, 410.4f, 568.8f}, 1.0f, 0.0f},
      {{175.2f, 285.6f, 410.4f, 568.8f}, 0.5f, 0.011f},
      {{3.1f, 9.7f, 4.4f, 21.0f}, 0.6f, 0.02f},
  };
  for (const Case& c : cases) {
    // From n - 3 the run wraps after three frames, inside the first group of four.
    for (std::size_t pos : {std::size_t{0}, std::size_t{350}, n - 3}) {
      // Neither length is a multiple of four: 37 leaves one frame over and 130 leaves two.
      for (std::size_t m : {std::size_t{37}, std::size_t{130}}) {
        SCOPED_TRACE(testing::Message() << c.base[0] << " " << pos << " " << m);
        std::vector<float> size(m);
        for (std::size_t j = 0; j < m; ++j) size[j] = c.size_from + c.size_step * static_cast<float>(j);
        std::vector<std::vector<float>> rings_v, rings_s;
        for (std::uint32_t k = 0; k < 4; ++k) rings_v.push_back(noise(n, 1.0, 50 + k));
        rings_v[1][pos] = 1e-30f;  // flushed once rewritten
        // Copied after the tiny value is planted, so both versions start from the same rings.
        rings_s = rings_v;
        std::array<float*, 4> pv{}, ps{};
        for (std::size_t k = 0; k < 4; ++k) {
          pv[k] = rings_v[k].data();
          ps[k] = rings_s[k].data();
        }
        std::vector<float> in = noise(m, 0.5, 60);
        in[2] = 1e-30f;
        std::vector<float> got(m), want(m);
        kernels::diffuse_side({pv.data(), c.base.data(), 1.071f, 0.75f}, size.data(), in.data(),
                              got.data(), pos, n, m);
        kernels::diffuse_side_scalar({ps.data(), c.base.data(), 1.071f, 0.75f}, size.data(),
                                     in.data(), want.data(), pos, n, m);
        EXPECT_EQ(got, want);
        // The rings are compared too, because a wrong value written back might only be heard once
        // its delay has passed.
        EXPECT_EQ(rings_v, rings_s);
        // In place, as the header allows.
        std::vector<float> same = in;
        // The samples are copied into the existing buffers because pv holds pointers to them;
        // replacing the vectors could leave those pointers dangling. Both versions then continue
        // from the same state.
        for (std::size_t k = 0; k < 4; ++k) std::copy(rings_s[k].begin(), rings_s[k].end(), rings_v[k].begin());
        // Input and output are the same array here. A version that read an input frame after
        // storing a result over it would differ from the twin, which keeps them apart.
        kernels::diffuse_side({pv.data(), c.base.data(), 1.071f, 0.75f}, size.data(), same.data(),
                              same.data(), pos, n, m);
        kernels::diffuse_side_scalar({ps.data(), c.base.data(), 1.071f, 0.75f}, size.data(),
                                     in.data(), want.data(), pos, n, m);
        EXPECT_EQ(same, want);
      }
    }
  }
}

// The tails' mix with the early reflections and the width over a run that ends in a
// partial vector: early amounts on both sides of 0.5 (the gains' limits), NaN among them,
// with and without early sides.
TEST(ReverbKernels, TailMixAndWidthMatchTheirScalarTwins) {
  const std::size_t n = 37;
  std::vector<float> early = noise(n, 0.6, 70), width = noise(n, 1.0, 71);
  // The amounts spread from about -0.1 to 1.1, a little past both ends of 0 to 1. The exact values
  // 0.5, 0 and 1 are then set by hand, as random noise would hardly hit them.
  for (float& e : early) e += 0.5f;
  early[0] = 0.5f;
  early[1] = 0.0f;
  early[2] = 1.0f;
  early[3] = std::nanf("");
  // Widths run from 0 to 2.
  for (float& w : width) w += 1.0f;
  const std::vector<float> el = noise(n, 0.5, 72), er = noise(n, 0.5, 73);
  for (bool sides : {true, false}) {
    SCOPED_TRACE(sides);
    // Null pointers stand for missing early sides, so the second pass takes the path without them.
    const kernels::TailMix mix{early.data(), sides ? el.data() : nullptr, sides ? er.data() : nullptr,
                               2.318f, 0.35f};
    std::vector<float> l1 = noise(n, 0.5, 74), r1 = noise(n, 0.5, 75), l2 = l1, r2 = r1;
    kernels::tail_mix_block(mix, l1.data(), r1.data(), n);
    kernels::tail_mix_block_scalar(mix, l2.data(), r2.data(), n);
    for (std::size_t j = 0; j < n; ++j) {
      // Frame 3 is NaN, which fails a float comparison even against itself, so the bits are
      // compared instead.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(l1[j]), std::bit_cast<std::uint32_t>(l2[j])) << j;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(r1[j]), std::bit_cast<std::uint32_t>(r2[j])) << j;
    }
    // The NaN amount must reach the output rather than be hidden by the limits on the gains.
    EXPECT_TRUE(std::isnan(l1[3]));
    // The width pass works in place on the results of the mix, which have just been shown to
    // agree, so any difference from here on comes from the width pass alone.
    kernels::width_block(width.data(), l1.data(), r1.data(), n);
    kernels::width_block_scalar(width.data(), l2.data(), r2.data(), n);
    for (std::size_t j = 0; j < n; ++j) {
      if (j == 3) continue;  // NaN
      EXPECT_EQ(l1[j], l2[j]) << j;
      EXPECT_EQ(r1[j], r2[j]) << j;
    }
  }
}

TEST(ReverbKernels, SettledGlideIsOneThatAStepNoLongerMoves) {
  using kernels::Lanes8;
  Lanes8 x, target;
  for (std::size_t k = 0; k < 8; ++k) {
    target[k] = 100.0f * static_cast<float>(k + 1);
    x[k] = target[k];
  }
  EXPECT_TRUE(kernels::glide8_settled(kernels::from_lanes(x), kernels::from_lanes(target), 0.003f));
  // One ulp short: a step of 0.003 of it rounds away, so the glide stands still there.
  x[5] = std::nextafter(target[5], 0.0f);
  // At 600 neighbouring floats are about 6.1e-5 apart. A step of 0.003 of that is 1.8e-7, far less
  // than half the spacing, so the sum rounds back to where it was.
  EXPECT_TRUE(kernels::glide8_settled(kernels::from_lanes(x), kernels::from_lanes(target), 0.003f));
  x[2] = target[2] - 1.0f;
  // Lane 2 is 1 short of 300, so its next step of 0.003 does change the value. One moving lane is
  // enough to make the whole vector unsettled.
  EXPECT_FALSE(kernels::glide8_settled(kernels::from_lanes(x), kernels::from_lanes(target), 0.003f));
}

}  // namespace
}  // namespace brovane
