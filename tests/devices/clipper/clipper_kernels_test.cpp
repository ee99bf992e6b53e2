// The clipper's vector passes against their scalar twins, bit for bit, on runs whose
// length is not a multiple of four.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/devices/dynamics/clipper/clipper_kernels.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane {
namespace {

using namespace clipper_kernels;
using device_test::noise;

// Feeds the clipper's vector passes and their scalar twins the same noise and requires matching
// results, then checks the taps of the resampling filter. The first test chains its passes: the
// drive runs are interpolated and clipped into four phases per channel, and those phases then go
// through decimation. The second takes the guard passes one by one and ends with the output mix.
// Runs that need a past are handed over as a pointer kBack floats into their buffer.
constexpr std::size_t kN = 127;
constexpr std::size_t kBack = 48;  // history before frame 0
constexpr std::size_t kRun = kBack + kN + 4;

std::vector<float> run_of(double amp, std::uint32_t seed) {
  std::vector<float> v = noise(kRun, amp, seed);
  return v;
}

// Stricter than comparing with ==: memcmp tells 0.0f from -0.0f, and it accepts two NaNs when
// their bits agree.
bool same_bits(const float* a, const float* b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(float)) == 0;
}

// Lengths below one vector of eight, a whole number of them, and a run with a tail.
TEST(ClipperKernels, ClipAndResamplingMatchTheirTwins) {
  const ClipperTapSets taps = clipper_tap_sets();
  const std::vector<float> dl = run_of(1.5, 1), dr = run_of(0.4, 2);
  // Ceilings and shapes that move per frame, including hard knees and shapes past 1.
  std::vector<float> ceiling(kN + 4), shape(kN + 4);
  // Shapes start at or below zero (frame 1 has -0.188), turn positive at frame 17 (0.004) and
  // first pass 1 at frame 101 (1.012), so only the kN run reaches that end. The ceiling climbs
  // from 0.3 to 0.93 at frame 126.
  for (std::size_t i = 0; i < kN + 4; ++i) {
    ceiling[i] = 0.3f + 0.005f * static_cast<float>(i);
    shape[i] = i % 5 == 0 ? 0.0f : -0.2f + 0.012f * static_cast<float>(i);
  }
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    SCOPED_TRACE(simd_path_name(path));
    const testing::SimdPathScope scope(path);
    for (const std::size_t n : {std::size_t{3}, std::size_t{16}, std::size_t{21}, kN}) {
      SCOPED_TRACE(n);
      std::array<std::array<std::vector<float>, 4>, 2> vec, one;
      ClipRuns cv{}, cs{};
      for (std::size_t ch = 0; ch < 2; ++ch) {
        cv.drive[ch] = cs.drive[ch] = (ch == 0 ? dl : dr).data() + kBack;
        for (std::size_t k = 0; k < 4; ++k) {
          // Seeds 10 to 17 give each of the eight channel and phase pairs its own history. The
          // twin gets a copy, so a difference after the pass comes from the pass itself.
          vec[ch][k] = run_of(0.5, static_cast<std::uint32_t>(10 + 4 * ch + k));  // history
          one[ch][k] = vec[ch][k];
          // The run structs hold raw pointers into these vectors, which must not be resized until
          // decimation has read them.
          cv.phase[ch][k] = vec[ch][k].data() + kBack;
          cs.phase[ch][k] = one[ch][k].data() + kBack;
        }
      }
      cv.ceiling = cs.ceiling = ceiling.data();
      cv.shape = cs.shape = shape.data();
      interpolate_clip(cv, taps, n);
      interpolate_clip_scalar(cs, taps, n);
      for (std::size_t ch = 0; ch < 2; ++ch) {
        for (std::size_t k = 0; k < 4; ++k) {
          EXPECT_TRUE(same_bits(cv.phase[ch][k], cs.phase[ch][k], n)) << ch << " " << k;
        }
      }

      std::vector<float> out_v[2] = {std::vector<float>(kN + 4), std::vector<float>(kN + 4)};
      std::vector<float> out_s[2] = {std::vector<float>(kN + 4), std::vector<float>(kN + 4)};
      DecimateRuns rv{}, rs{};
      for (std::size_t ch = 0; ch < 2; ++ch) {
        // Both decimators read the scalar twin's phases, so a mismatch in the clip pass cannot
        // show up again as a decimation failure.
        for (std::size_t k = 0; k < 4; ++k) rv.phase[ch][k] = rs.phase[ch][k] = cs.phase[ch][k];
        rv.out[ch] = out_v[ch].data();
        rs.out[ch] = out_s[ch].data();
      }
      decimate(rv, taps, n);
      decimate_scalar(rs, taps, n);
      for (std::size_t ch = 0; ch < 2; ++ch) {
        EXPECT_TRUE(same_bits(out_v[ch].data(), out_s[ch].data(), n));
      }
    }
  }
}

TEST(ClipperKernels, GuardAndOutputPassesMatchTheirTwins) {
  const std::vector<float> a = run_of(1.0, 31), b = run_of(1.0, 32);
  std::vector<float> ceiling(kN + 4, 0.5f);
  // Every third frame differs from its neighbours, so any four frames in a row hold both 0.5 and
  // 0.7.
  for (std::size_t i = 0; i < kN; i += 3) ceiling[i] = 0.7f;
  std::vector<float> v(kRun), s(kRun);
  // Zeroing both buffers before each pair keeps one pass's results from hiding a frame that the
  // next pass fails to write.
  auto check = [&](auto&& vector_pass, auto&& scalar_pass, const char* name) {
    v.assign(kRun, 0.0f);
    s.assign(kRun, 0.0f);
    vector_pass(v.data());
    scalar_pass(s.data());
    EXPECT_TRUE(same_bits(v.data(), s.data(), kN)) << name;
  };
  const float* x = a.data() + kBack;
  const float* y = b.data() + kBack;
  check([&](float* o) { drive(x, ceiling.data(), o, kN); },
        [&](float* o) { drive_scalar(x, ceiling.data(), o, kN); }, "drive");
  check([&](float* o) { guard_targets(x, y, ceiling.data(), o, kN); },
        [&](float* o) { guard_targets_scalar(x, y, ceiling.data(), o, kN); }, "targets");
  check([&](float* o) { window_min(x, o, kN); }, [&](float* o) { window_min_scalar(x, o, kN); },
        "minimum");
  check([&](float* o) { window_mean(x, o, kN); }, [&](float* o) { window_mean_scalar(x, o, kN); },
        "mean");
  const std::vector<float> env_in = run_of(1e-4, 33), env_out = run_of(1e-4, 34);
  check([&](float* o) { reduction_db(env_in.data(), env_out.data(), o, kN); },
        [&](float* o) { reduction_db_scalar(env_in.data(), env_out.data(), o, kN); }, "reduction");

  const std::vector<float> gain = run_of(1.0, 35), delta = run_of(1.0, 36), trim = run_of(2.0, 37);
  // The mix gets equal starting audio on both sides, which lets the comparison below cover all 179
  // floats, including the 52 from frame kN on.
  std::vector<float> audio_v[2] = {run_of(1.0, 38), run_of(1.0, 39)};
  std::vector<float> audio_s[2] = {audio_v[0], audio_v[1]};
  std::vector<float> peaks_v[3], peaks_s[3];
  for (auto* p : {peaks_v, peaks_s}) {
    for (std::size_t k = 0; k < 3; ++k) p[k].assign(kN + 4, 0.0f);
  }
  auto runs = [&](std::vector<float>* audio, std::vector<float>* peaks) {
    OutputRuns r{};
    r.decimated[0] = x;
    r.decimated[1] = y;
    // The dry runs are crossed, y on the left and x on the right, so dry and decimated differ
    // within each channel.
    r.dry[0] = y;
    r.dry[1] = x;
    r.applied = gain.data();
    r.ceiling = ceiling.data();
    r.delta = delta.data();
    r.output_gain = trim.data();
    r.audio[0] = audio[0].data();
    r.audio[1] = audio[1].data();
    r.dry_peak = peaks[0].data();
    r.wet_peak = peaks[1].data();
    r.out_peak = peaks[2].data();
    return r;
  };
  mix_output(runs(audio_v, peaks_v), kN);
  mix_output_scalar(runs(audio_s, peaks_s), kN);
  for (std::size_t ch = 0; ch < 2; ++ch) EXPECT_EQ(audio_v[ch], audio_s[ch]);  // the tail untouched too
  for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(same_bits(peaks_v[k].data(), peaks_s[k].data(), kN));
}

// The resampling filter's own properties: unit gain at DC, symmetry, the exact zeros
// that make sub-sample 0 a pure delay.
TEST(ClipperKernels, PrototypeIsASymmetricQuarterBandLowPass) {
  const auto h = clipper_prototype();
  double sum = 0.0;
  // Summed in double, so rounding in the additions does not use up the 1e-6 tolerance.
  for (float v : h) sum += v;
  EXPECT_NEAR(sum, 1.0, 1e-6);
  // Indexing with 128 - i relies on at most 129 taps, with tap 64 as the centre. Mirrored taps
  // must be equal exactly, not just closely.
  for (std::size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(h[i], h[128 - i]) << i;
    if (i % 4 == 0 && i != 64) {
      EXPECT_EQ(h[i], 0.0f) << i;
    }
  }
  // With the other multiples of four at zero, this tap alone carries sub-sample 0, and 0.25 is a
  // quarter of the unit sum shared by four phases.
  EXPECT_NEAR(h[64], 0.25, 1e-3);
}

}  // namespace
}  // namespace brovane
