// The slicer's analysis and cutting on recordings made here: sines and sung-like tones
// for the pitch track, noise bursts and clicks for the onsets, and beat grids.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/analysis/onsets.hpp"
#include "engine/analysis/pitch_track.hpp"
#include "engine/devices/snib/slice/slice_recording.hpp"
#include "engine/dsp/simd/simd_path.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/devices/snib/snib_fixtures.hpp"

namespace brovane::snib {
namespace {

using analysis::PitchTrack;

std::vector<float> sine_at(std::size_t n, double freq, float rate, float amp = 0.5f) {
  return device_test::sine(n, amp, freq, rate);
}

// A sung-like tone: five harmonics falling off, a 5 Hz vibrato of 20 cents, a soft onset.
std::vector<float> sung(std::size_t n, double freq, float rate) {
  std::vector<float> v(n);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double f = freq * std::exp2(0.2 / 12.0 * std::sin(2.0 * std::numbers::pi * 5.0 * t));
    phase += 2.0 * std::numbers::pi * f / rate;
    double s = 0.0;
    for (int h = 1; h <= 5; ++h) s += std::sin(h * phase) / (h * h);
    v[i] = static_cast<float>(0.4 * std::min(1.0, t / 0.03) * s);
  }
  return v;
}

TEST(SnibPitchTrack, SinesAndSungTones) {
  const auto a = sine_at(24000, 440.0, 48000.0f);
  const PitchTrack track = analysis::detect_pitch_track(a, 48000.0f);
  EXPECT_EQ(track.frequencies.size(), (24000 - 2048) / 256 + 1);
  const auto notes = analysis::pitch_track_to_notes(track, 48000.0f);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].note, 69);
  EXPECT_NEAR(notes[0].pitch, 69.0f, 0.05f);

  std::vector<float> two = sine_at(8000, 220.0, 16000.0f);
  const auto b = sine_at(8000, 247.0, 16000.0f);
  two.insert(two.end(), b.begin(), b.end());
  const auto pair = analysis::pitch_track_to_notes(analysis::detect_pitch_track(two, 16000.0f), 16000.0f);
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_NEAR(pair[0].pitch, 57.0f, 0.05f);
  EXPECT_NEAR(pair[1].pitch, 59.0f, 0.05f);
  EXPECT_LT(pair[0].end, pair[1].start + 1);

  const auto voice = sung(48000, 196.0, 48000.0f);  // G3, MIDI 55
  const auto sungs = analysis::pitch_track_to_notes(analysis::detect_pitch_track(voice, 48000.0f), 48000.0f);
  ASSERT_EQ(sungs.size(), 1u);
  EXPECT_EQ(sungs[0].note, 55);
  EXPECT_NEAR(sungs[0].pitch, 55.0f, 0.25f);
  EXPECT_GT(sungs[0].wobble, 1.0f);  // the vibrato shows
}

TEST(SnibPitchTrack, EdgesOfTheTrack) {
  EXPECT_TRUE(analysis::detect_pitch_track(std::vector<float>(1, 0.5f), 48000.0f).frequencies.empty());
  for (std::size_t n : {2u, 100u, 2048u}) {
    EXPECT_EQ(analysis::detect_pitch_track(sine_at(n, 440.0, 48000.0f), 48000.0f).frequencies.size(), 1u) << n;
  }
  const PitchTrack silent = analysis::detect_pitch_track(std::vector<float>(48000, 0.0f), 48000.0f);
  for (float f : silent.frequencies) ASSERT_EQ(f, 0.0f);
  EXPECT_TRUE(analysis::pitch_track_to_notes(silent, 48000.0f).empty());
  // A lone voiced frame goes; a note shorter than 13 frames at 48 kHz goes.
  std::vector<float> burst(48000, 0.0f);
  const auto tone = sine_at(2048 + 256 * 4, 300.0, 48000.0f);
  std::copy(tone.begin(), tone.end(), burst.begin() + 10240);
  const auto short_notes = analysis::pitch_track_to_notes(analysis::detect_pitch_track(burst, 48000.0f), 48000.0f);
  EXPECT_TRUE(short_notes.empty());
  // A step over 0.8 semitone opens a new note; 0.7 stays in one.
  for (const auto& [step, count] : {std::pair{0.81, 2u}, {0.7, 1u}}) {
    PitchTrack t;
    for (int i = 0; i < 40; ++i) t.frequencies.push_back(static_cast<float>(220.0 * std::exp2((i < 20 ? 0.0 : step) / 12.0)));
    EXPECT_EQ(analysis::pitch_track_to_notes(t, 48000.0f).size(), count) << step;
  }
}

TEST(SnibPitchTrack, VectorDifferenceMatchesItsScalarTwin) {
  const auto x = device_test::noise(2048 + 64, 0.7, 11);
  for (std::size_t tau_max : {738u, 37u, 5u, 1023u}) {
    std::vector<float> scalar(tau_max), vec(tau_max);
    analysis::pitch_difference_scalar(x.data(), 1024, tau_max, scalar.data());
    for (SimdPath p : {SimdPath::Sse2, SimdPath::Avx2}) {
      simd_use_path(p);
      analysis::pitch_difference(x.data(), 1024, tau_max, vec.data());
      for (std::size_t i = 0; i < tau_max; ++i) ASSERT_EQ(vec[i], scalar[i]) << tau_max << " lag " << i + 1;
    }
    simd_use_chosen_path();
  }
  // Frames measured together: five frames 256 apart, every lag as the scalar twin gives it
  // frame by frame (lag counts that leave a short last group, or none).
  const auto y = device_test::noise(4 * 256 + 2048, 0.7, 12);
  for (std::size_t tau_max : {738u, 37u, 16u, 5u, 1019u, 1023u}) {
    std::vector<float> want(5 * tau_max), got(5 * tau_max, -1.0f);
    for (std::size_t q = 0; q < 5; ++q) analysis::pitch_difference_scalar(y.data() + 256 * q, 1024, tau_max, want.data() + q * tau_max);
    for (SimdPath p : {SimdPath::Sse2, SimdPath::Avx2}) {
      simd_use_path(p);
      analysis::pitch_difference_frames(y.data(), 5, tau_max, got.data(), tau_max);
      for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << tau_max << " frame " << i / tau_max << " lag " << i % tau_max + 1;
    }
    simd_use_chosen_path();
  }
  // Workers split the frames and give the same track.
  const auto voice = sung(48000, 220.0, 48000.0f);
  EXPECT_EQ(analysis::detect_pitch_track(voice, 48000.0f, 3).frequencies,
            analysis::detect_pitch_track(voice, 48000.0f, 1).frequencies);
}

std::vector<float> bursts(std::size_t n, std::initializer_list<std::size_t> starts) {
  std::vector<float> v(n, 0.0f);
  std::uint32_t seed = 4;  // each burst its own noise
  for (std::size_t s : starts) {
    const auto noise = device_test::noise(n - s, 0.8, seed++);
    for (std::size_t i = s; i < n; ++i) v[i] += noise[i - s] * std::exp(-static_cast<float>(i - s) / 1500.0f);
  }
  return v;
}

TEST(SnibOnsets, BurstsAreFoundWhereTheyStart) {
  const auto x = bursts(96000, {12000, 38400, 62400});
  EXPECT_EQ(analysis::detect_onsets(x, 48000.0f, 1.0f), (std::vector<std::uint64_t>{12000, 38400, 62400}));
  EXPECT_TRUE(analysis::detect_onsets(std::vector<float>(96000, 0.0f), 48000.0f, 1.0f).empty());
  EXPECT_TRUE(analysis::detect_onsets(bursts(1791, {100}), 48000.0f, 1.0f).empty());
  const auto spec = analysis::stft_magnitudes(x, 1024, 256);
  EXPECT_EQ(spec.frame_count, (96000 - 1024) / 256 + 1);
  EXPECT_EQ(spec.bins(), 513u);
  // A burst at the very start refines from sample 1 at the earliest.
  const auto first = analysis::detect_onsets(bursts(48000, {0, 24000}), 48000.0f, 1.0f);
  for (std::uint64_t o : first) EXPECT_GE(o, 1u);
}

TEST(SnibSlicing, GridSlices) {
  const auto loud = fixtures::cosine(480000, 100.0, 0.5f);
  SliceHow grid{SliceHow::Kind::grid, 0.125, 120.0};
  const auto slices = slice_recording(std::span<const float>(loud.data(), 48000), 48000.0f, grid, 48);
  ASSERT_EQ(slices.size(), 16u);
  EXPECT_NEAR((slices[1].e - slices[0].e) * 48000.0, 3000.0, 1e-6);
  grid.beats = 0.1;
  EXPECT_TRUE(slice_recording(std::span<const float>(loud.data(), 48000), 48000.0f, grid, 48).empty());
  // 40 slices of 12000; the 16 strongest stay, in time order. Slice k is louder the higher
  // (7k mod 40) is.
  std::vector<float> varied = loud;
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] *= 0.1f + 0.02f * static_cast<float>((7 * (i / 12000)) % 40);
  grid.beats = 0.5;
  EXPECT_EQ(slice_recording(varied, 48000.0f, grid, 48).size(), 40u);
  const auto kept = slice_recording(varied, 48000.0f, grid, 16);
  ASSERT_EQ(kept.size(), 16u);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto k = static_cast<std::size_t>(std::lround(kept[i].s / 0.25));
    EXPECT_GE((7 * k) % 40, 24u) << k;
    if (i > 0) EXPECT_LT(kept[i - 1].s, kept[i].s);
  }
  // A rate so low that the step would be 0 still cuts and ends.
  EXPECT_LE(slice_recording(std::vector<float>(100, 0.5f), 20.0f, grid, 48).size(), 48u);
}

TEST(SnibSlicing, SilenceAndLimits) {
  const std::vector<float> silent(48000, 0.0f);
  for (auto kind : {SliceHow::Kind::notes, SliceHow::Kind::transients, SliceHow::Kind::grid}) {
    EXPECT_TRUE(slice_recording(silent, 48000.0f, SliceHow{kind}, 48).empty());
    EXPECT_TRUE(slice_recording({}, 48000.0f, SliceHow{kind}, 48).empty());
  }
  const auto loud = fixtures::cosine(480000, 100.0, 0.5f);
  EXPECT_EQ(slice_recording(loud, 48000.0f, SliceHow{SliceHow::Kind::grid, 0.25, 120.0}, 0).size(), 1u);
  EXPECT_EQ(slice_recording(loud, 48000.0f, SliceHow{SliceHow::Kind::grid, 0.125, 120.0}, 100).size(), 48u);
}

TEST(SnibSlicing, TransientsAndNotes) {
  const auto x = bursts(96000, {12000, 38400, 62400});
  const auto cut = slice_recording(x, 48000.0f, SliceHow{SliceHow::Kind::transients}, 48);
  ASSERT_EQ(cut.size(), 3u);
  // The lead-in before the first onset is left out: the first slice starts at its onset.
  EXPECT_NEAR(cut[0].s * 48000.0, 12000.0, 96.0);
  // Fewer than 3 notes: the same as transients.
  EXPECT_EQ(slice_recording(x, 48000.0f, SliceHow{SliceHow::Kind::notes}, 48), cut);
  // Three sung notes with gaps: one slice each, pitched.
  std::vector<float> song;
  for (double f : {196.0, 247.0, 294.0}) {
    const auto n = sung(19200, f, 48000.0f);
    song.insert(song.end(), n.begin(), n.end());
    song.insert(song.end(), 9600, 0.0f);
  }
  const auto notes = slice_recording(song, 48000.0f, SliceHow{SliceHow::Kind::notes}, 48);
  ASSERT_EQ(notes.size(), 3u);
  const float expected[3] = {55.0f, 59.0f, 62.0f};
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(notes[i].pitch.has_value()) << i;
    EXPECT_NEAR(*notes[i].pitch, expected[i], 0.3f) << i;
    EXPECT_LT(notes[i].s, notes[i].e);
  }
  // Clicks at a low rate: onsets may come out of order there, the slices never do.
  std::vector<float> clicks(16000, 0.0f);
  for (std::size_t at = 300; at + 64 < clicks.size(); at += 700 + (at % 3) * 150) {
    for (std::size_t i = 0; i < 64; ++i) clicks[at + i] = 0.9f * std::exp(-static_cast<float>(i) / 12.0f) * (i % 2 ? -1.0f : 1.0f);
  }
  const auto low = slice_recording(clicks, 8000.0f, SliceHow{SliceHow::Kind::transients}, 48);
  ASSERT_FALSE(low.empty());
  for (std::size_t i = 0; i < low.size(); ++i) {
    EXPECT_LT(low[i].s, low[i].e);
    if (i > 0) EXPECT_LE(low[i - 1].s, low[i].s);
  }
}

TEST(SnibSlicing, ZeroCrossingsAndSungPitch) {
  // Upward crossings: one exactly Z before the start is taken, one exactly Z after is not.
  std::vector<float> x(400, 1.0f);
  x[199] = -1.0f;  // crossing at 200
  EXPECT_EQ(snap_to_zero_crossing(x, 296, 96), 200u);
  EXPECT_EQ(snap_to_zero_crossing(x, 104, 96), 104u);
  x[249] = -1.0f;  // a nearer one at 250; of two equally near the earlier wins
  EXPECT_EQ(snap_to_zero_crossing(x, 225, 96), 200u);
  EXPECT_EQ(snap_to_zero_crossing(std::vector<float>(400, 1.0f), 50, 96), 50u);
  struct Case {
    std::size_t voiced, covered;
    bool pitched;
  };
  for (const Case& c : {Case{3, 10, true}, Case{2, 10, false}, Case{3, 11, false}}) {
    PitchTrack t;
    t.frequencies.assign(c.covered, 0.0f);
    for (std::size_t i = 0; i < c.voiced; ++i) t.frequencies[i] = 440.0f;
    const auto p = slice_sung_pitch(t, 0, c.covered * 256);
    EXPECT_EQ(p.has_value(), c.pitched) << c.voiced << "/" << c.covered;
    if (p) EXPECT_EQ(*p, 69.0f);
  }
}

}  // namespace
}  // namespace brovane::snib
