// The reverb's output, meters and state do not depend on how a signal is cut into
// blocks, and its eight-lane steps give the bits of their scalar twins.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/devices/space/reverb/space_reverb_kernels.hpp"
#include "tests/devices/reverb/reverb_fixture.hpp"

namespace brovane {
namespace {

using namespace reverb_test;

struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  float slots[4];
};

Outcome render(const ParamMap& params, const Stereo& in, std::initializer_list<std::size_t> sizes) {
  auto r = make_reverb(params, 44100.0f);
  Outcome o;
  o.audio = in;
  run_blocks(*r, o.audio, sizes);
  for (std::size_t lane = 0; lane < 2; ++lane) o.lanes.push_back(lane_values(*r->meter.tap, lane));
  for (std::size_t k = 0; k < 4; ++k) o.slots[k] = r->meter.tap->level(k);
  return o;
}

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
    if ((i / 1500) % 2 == 1) in.l[i] = in.r[i] = 0.0f;
  }
  for (const ParamMap& params : cases) {
    SCOPED_TRACE(params.size());
    const Outcome whole = render(params, in, {n});
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 64}}) {
      const Outcome cut = render(params, in, sizes);
      EXPECT_EQ(cut.audio.l, whole.audio.l);
      EXPECT_EQ(cut.audio.r, whole.audio.r);
      EXPECT_EQ(cut.lanes, whole.lanes);
      for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(cut.slots[k], whole.slots[k]);
    }
  }
}

TEST(ReverbKernels, EightLaneStepsMatchTheirScalarTwins) {
  using kernels::Lanes8;
  const std::size_t n = 613;
  const std::vector<float> ring = noise(n * 8, 1.0, 3);
  const std::vector<float> d0 = noise(64, 400.0, 4);
  for (std::size_t pos : {std::size_t{0}, std::size_t{5}, n - 1}) {
    for (std::size_t j = 0; j + 8 <= d0.size(); j += 8) {
      Lanes8 d;
      for (std::size_t k = 0; k < 8; ++k) d[k] = d0[j + k] + 300.0f;  // some beyond the ring
      d[3] = std::nanf("");
      d[5] = 1.0f;
      EXPECT_EQ(kernels::to_lanes(kernels::read_lines8(ring.data(), kernels::from_lanes(d), pos, n)),
                kernels::read_lines8_scalar(ring.data(), d, pos, n));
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
  simd::f32x8 vs = kernels::from_lanes(state);
  const Lanes8 out = kernels::damp8_scalar(state, pole, gain, y);
  EXPECT_EQ(kernels::to_lanes(kernels::damp8(vs, kernels::from_lanes(pole), kernels::from_lanes(gain),
                                             kernels::from_lanes(y))),
            out);
  EXPECT_EQ(kernels::to_lanes(vs), state);
  simd::f32x8 vc = kernels::from_lanes(c), vsn = kernels::from_lanes(s);
  kernels::rotate8(vc, vsn, 0.99999f, kernels::from_lanes(sine));
  kernels::rotate8_scalar(c, s, 0.99999f, sine);
  EXPECT_EQ(kernels::to_lanes(vc), c);
  EXPECT_EQ(kernels::to_lanes(vsn), s);
  simd::f32x8 vg = kernels::from_lanes(gain);
  kernels::glide8(vg, kernels::from_lanes(target), 0.003f);
  kernels::glide8_scalar(gain, target, 0.003f);
  EXPECT_EQ(kernels::to_lanes(vg), gain);
}

}  // namespace
}  // namespace brovane
