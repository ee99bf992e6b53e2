// The built-in performance: its length and level, its repeatability, its silences before
// the output filter, the pitch of its notes, and the gated level measure itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/devices/dolvek/excitation.hpp"
#include "engine/dsp/simd/simd_path.hpp"

namespace brovane::dolvek::excitation_test {
namespace {

constexpr float kRate = 48000.0f;

struct PhraseSpan {
  std::size_t start;
  std::size_t length;
};

// Where each phrase lies at kRate (its notes, then a 40 ms gap).
std::vector<PhraseSpan> phrase_spans(RigInstrument instrument) {
  std::vector<PhraseSpan> spans;
  std::size_t at = 0;
  for (const ExcitationPhrase& p : excitation_phrases(instrument)) {
    const auto len = static_cast<std::size_t>(p.duration * kRate);
    spans.push_back({at, len});
    at += len + static_cast<std::size_t>(0.04f * kRate);
  }
  return spans;
}

// The strongest period by normalised autocorrelation, in Hz: the first lag whose
// correlation reaches 0.9 of the best (so a multiple of the period never wins).
double pitch_hz(const std::vector<float>& x, std::size_t from, std::size_t n) {
  const std::size_t min_lag = static_cast<std::size_t>(kRate / 1500.0f);
  const std::size_t max_lag = static_cast<std::size_t>(kRate / 50.0f);
  std::vector<double> r(max_lag + 1, 0.0);
  double best = 0.0;
  for (std::size_t lag = min_lag; lag <= max_lag; ++lag) {
    double num = 0.0, e0 = 0.0, e1 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      num += double(x[from + i]) * x[from + i + lag];
      e0 += double(x[from + i]) * x[from + i];
      e1 += double(x[from + i + lag]) * x[from + i + lag];
    }
    r[lag] = num / std::sqrt(e0 * e1 + 1e-30);
    best = std::max(best, r[lag]);
  }
  for (std::size_t lag = min_lag + 1; lag < max_lag; ++lag) {
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      // Parabolic refinement of the peak.
      const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
      const double den = a - 2 * b + c;
      const double shift = den != 0.0 ? 0.5 * (a - c) / den : 0.0;
      return kRate / (double(lag) + shift);
    }
  }
  return 0.0;
}

TEST(Excitation, LengthLevelAndRepeatability) {
  struct Case {
    RigInstrument instrument;
    std::size_t samples;
  };
  for (const Case c : {Case{RigInstrument::guitar, 708544}, Case{RigInstrument::bass, 457984}}) {
    SCOPED_TRACE(instrument_word(c.instrument));
    const std::vector<float> a = synth_excitation(c.instrument, kRate);
    EXPECT_EQ(a.size(), c.samples);
    EXPECT_NEAR(gated_level_db(a), -24.0, 0.01);
    const std::vector<float> b = synth_excitation(c.instrument, kRate);
    EXPECT_EQ(a, b);
  }
}

TEST(Excitation, ScalarTwinGivesTheSameSamples) {
  const std::vector<float> vec = synth_excitation(RigInstrument::guitar, kRate);
  simd_use_path(SimdPath::Scalar);
  const std::vector<float> sca = synth_excitation(RigInstrument::guitar, kRate);
  simd_use_chosen_path();
  EXPECT_EQ(vec, sca);
}

TEST(Excitation, GapsAndTailSilentBeforeTheFilter) {
  for (const RigInstrument instrument : {RigInstrument::guitar, RigInstrument::bass}) {
    SCOPED_TRACE(instrument_word(instrument));
    const std::vector<float> dry = excitation_dry(instrument, kRate);
    const auto spans = phrase_spans(instrument);
    for (std::size_t k = 0; k < spans.size(); ++k) {
      const std::size_t end = spans[k].start + spans[k].length;
      const std::size_t next = k + 1 < spans.size() ? spans[k + 1].start : dry.size();
      EXPECT_EQ(dry[end - 1], 0.0f) << "phrase " << k + 1 << " does not fade to 0";
      EXPECT_NE(dry[spans[k].start + 100], 0.0f) << "phrase " << k + 1 << " is silent";
      for (std::size_t i = end; i < next; ++i) ASSERT_EQ(dry[i], 0.0f) << "phrase " << k + 1 << " at " << i;
    }
  }
}

TEST(Excitation, NotesSoundAtTheirPitch) {
  const std::vector<float> x = synth_excitation(RigInstrument::guitar, kRate);
  const auto spans = phrase_spans(RigInstrument::guitar);
  struct Case {
    std::size_t phrase;
    double hz;
  };
  for (const Case c : {Case{12, 164.81}, Case{19, 880.0}}) {
    SCOPED_TRACE(c.phrase + 1);
    const double hz = pitch_hz(x, spans[c.phrase].start + 2400, 4096);
    EXPECT_NEAR(hz, c.hz, 0.02 * c.hz);
  }
}

TEST(GatedLevel, SilenceNothingAndTheGate) {
  EXPECT_EQ(gated_level_db(std::vector<float>(4096, 0.0f)), -200.0f);
  EXPECT_EQ(gated_level_db({}), -120.0f);
  // One block at 0.5 among nine 40 dB quieter: below the gate, they leave the mean alone.
  std::vector<float> x(10 * 1024, 0.005f);
  for (std::size_t i = 3 * 1024; i < 4 * 1024; ++i) x[i] = 0.5f;
  EXPECT_NEAR(gated_level_db(x), 20.0 * std::log10(0.5), 1e-4);
  // The same quieter blocks 20 dB down pass the gate and join the mean.
  std::vector<float> y(10 * 1024, 0.05f);
  for (std::size_t i = 3 * 1024; i < 4 * 1024; ++i) y[i] = 0.5f;
  EXPECT_NEAR(gated_level_db(y), 10.0 * std::log10((0.25 + 9 * 0.0025) / 10.0), 1e-4);
  // A short last block counts by its own mean square.
  std::vector<float> z(1024 + 10, 0.0f);
  for (std::size_t i = 1024; i < z.size(); ++i) z[i] = 0.1f;
  EXPECT_NEAR(gated_level_db(z), -20.0, 1e-4);
}

}  // namespace
}  // namespace brovane::dolvek::excitation_test
