// After the correction: the map it is given, its bits passed through when the post stage
// is neutral, the drive's blend against an independent double-precision shaper, the trim,
// and the dry part of the mix lined up with the reported latency.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/devices/voice/tune/tune_processor.hpp"
#include "tests/devices/voice/voice_fixture.hpp"

namespace brovane {
namespace {

using namespace voice_test;

// The correction's map of a voice at its defaults, with `more` on top.
ParamMap tune_map(const ParamMap& more) {
  ParamMap m = {{"hard_tune", 0}, {"voice", 1}, {"key", 0}, {"scale", 0}, {"follow_project", 1},
                {"_pkey", -1}, {"_pscale", 2}, {"speed_ms", 0}, {"humanize", 0}, {"vibrato", 1},
                {"amount", 0}, {"tolerance", 0}, {"transpose", 0}, {"detune", 0}, {"formant", 0},
                {"mix", 1}, {"mode", 0}};
  for (std::string_view note : {"note_c", "note_cs", "note_d", "note_ds", "note_e", "note_f",
                                "note_fs", "note_g", "note_gs", "note_a", "note_as", "note_b"}) {
    m.emplace(note, 0.0);
  }
  for (const auto& [k, v] : more) m[k] = v;
  return m;
}

Stereo voice_input() {
  return Stereo(device_test::concat({saw(9000, 0.5, 233.0, kRate), saw(6000, 0.4, 310.0, kRate),
                                     device_test::noise(3000, 0.2, 5)}),
                device_test::concat({saw(9000, 0.3, 233.0, kRate), saw(6000, 0.3, 310.0, kRate),
                                     device_test::noise(3000, 0.2, 6)}));
}

TEST(VoicePost, NeutralPostStageGivesTheCorrectionsBits) {
  const struct {
    const char* name;
    ParamMap voice;
    ParamMap tune;
  } cases[] = {
      {"defaults", {}, tune_map({})},
      {"shift, formant, mix mode, low voice",
       {{"pitch", -5.0}, {"formant", 3.0}, {"mode", 1.0}, {"voice", 0.0}},
       tune_map({{"transpose", -5.0}, {"formant", 3.0}, {"mode", 1.0}, {"voice", 0.0}})},
      {"quantize on a track key",
       {{"quantize", 1.0}, {"pitch", 7.0}, {"follow_project", 0.0}, {"key", 2.0}, {"scale", 15.0}},
       tune_map({{"amount", 1.0}, {"detune", -700.0}, {"speed_ms", 12.0}, {"transpose", 7.0},
                 {"follow_project", 0.0}, {"key", 2.0}, {"scale", 12.0}})},
      {"robot on E with the project's key",
       {{"robot", 1.0}, {"robot_note", 4.4}, {"pitch", 3.0}, {"key", 5.0}, {"_pkey", 7.0}},
       tune_map({{"hard_tune", 1.0}, {"amount", 1.0}, {"detune", -300.0}, {"transpose", 3.0},
                 {"vibrato", 0.0}, {"follow_project", 0.0}, {"scale", 13.0}, {"note_e", 1.0},
                 {"_pkey", 7.0}, {"_pscale", 2.0}})},
  };
  const Stereo in = voice_input();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = make_voice(c.voice);
    EXPECT_EQ(v->voice().tune_params, c.tune);
    TuneProcessor t;
    t.prepare(48000.0f, 1024);
    t.set_params(c.tune);
    EXPECT_EQ(v->latency(), t.latency());
    Stereo a = in, b = in;
    run(*v, a);
    run(t, b);
    EXPECT_EQ(std::memcmp(a.l.data(), b.l.data(), a.size() * 4), 0);
    EXPECT_EQ(std::memcmp(a.r.data(), b.r.data(), a.size() * 4), 0);
  }
}

// Once drive, mix and trim have glided back to neutral, the correction's bits again.
TEST(VoicePost, GlidesBackToTheCorrectionsBits) {
  auto v = make_voice({{"drive_db", 6.0}, {"mix", 0.5}, {"output_db", -6.0}});
  v->set_params({});
  TuneProcessor t;
  t.prepare(48000.0f, 1024);
  t.set_params(tune_map({}));
  Stereo a = voice_input(), b = voice_input();
  run(*v, a);
  run(t, b);
  EXPECT_GT(std::fabs(a.l[500] - b.l[500]), 1e-3f);  // still gliding
  const std::size_t settled = 15000;  // 20 ms glides from 0.5 land within 1e-7 by then
  EXPECT_EQ(std::memcmp(a.l.data() + settled, b.l.data() + settled, (a.size() - settled) * 4), 0);
  EXPECT_EQ(std::memcmp(a.r.data() + settled, b.r.data() + settled, (a.size() - settled) * 4), 0);
}

// The shaper for a wet sample w at gain g, from the previous pre-gained sample, in long
// double with the library's functions.
long double antiderivative(long double z) {
  const long double a = std::fabs(z);
  return a + std::log1p(std::exp(-2.0L * a)) - std::log(2.0L);
}
double shaped(double w, double g, double& xp) {
  const long double x = static_cast<float>(g * w);
  const long double d = x - xp;
  const long double y = std::fabs(d) < 1e-4L ? std::tanh((x + xp) / 2.0L)
                                              : (antiderivative(x) - antiderivative(xp)) / d;
  xp = static_cast<double>(x);
  return static_cast<double>(0.25L / std::tanh(0.25L * g) * y);
}

// Against the neutral output w (the correction's), the drive adds blend x (shaped - w); the
// mix then blends with the dry input and the trim scales.
TEST(VoicePost, DriveBlendsInOverItsFirstSixDecibels) {
  const struct {
    const char* name;
    double drive_db, blend, mix, output_db;
  } cases[] = {
      {"3 dB: half", 3.0, 0.5, 1.0, 0.0},
      {"6 dB: all", 6.0, 1.0, 1.0, 0.0},
      {"12 dB", 12.0, 1.0, 1.0, 0.0},
      {"beyond the row, up to 36 dB", 40.0, 1.0, 1.0, 0.0},
      {"1.5 dB with a double and a trim", 1.5, 0.25, 0.5, -6.0},
      {"trim alone", 0.0, 0.0, 1.0, 4.0},
  };
  const Stereo in(saw(9600, 0.3, 233.0, kRate), device_test::noise(9600, 0.25, 9));
  Stereo neutral = in;
  run(*make_voice({}), neutral);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stereo out = in;
    run(*make_voice({{"drive_db", c.drive_db}, {"mix", c.mix}, {"output_db", c.output_db}}), out);
    const double g = std::pow(10.0, std::min(c.drive_db, 36.0) / 20.0);
    const double trim = std::pow(10.0, c.output_db / 20.0);
    for (int ch = 0; ch < 2; ++ch) {
      const std::vector<float>& w = ch == 0 ? neutral.l : neutral.r;
      const std::vector<float>& dry = ch == 0 ? in.l : in.r;
      const std::vector<float>& o = ch == 0 ? out.l : out.r;
      double xp = 0.0, along = 0.0, norm = 0.0, worst = 0.0;
      for (std::size_t i = 0; i < o.size(); ++i) {
        const double s = c.drive_db > 0.0 ? shaped(w[i], g, xp) : w[i];
        // Undo the mix and trim to read the driven wet sample.
        const double driven = (o[i] / trim - dry[i]) / c.mix + dry[i];
        along += (driven - w[i]) * (s - w[i]);
        norm += (s - w[i]) * (s - w[i]);
        worst = std::max(worst, std::fabs(driven - (w[i] + c.blend * (s - w[i]))));
      }
      if (c.blend > 0.0) {
        EXPECT_NEAR(along / norm, c.blend, 0.002) << ch;
      }
      EXPECT_LT(worst, 2e-5) << ch;
    }
  }
}

// Mix 0.5 in mix mode: the dry half comes out delayed by exactly the reported latency, so
// the output correlates best with the input at that lag.
TEST(VoicePost, DryPartLinesUpWithTheLatency) {
  const std::vector<float> in = device_test::concat(
      {vibrato_saw(16000, 0.4, 233.0, 30.0, 5.5), device_test::noise(8000, 0.3, 4)});
  for (double mode : {0.0, 1.0}) {
    SCOPED_TRACE(mode);
    auto p = make_voice({{"pitch", 5.0}, {"mix", 0.5}, {"mode", mode}});
    const std::size_t latency = p->latency();
    EXPECT_EQ(latency > 0, mode > 0.5);
    Stereo s(in);
    run(*p, s);
    std::size_t best = 0;
    double best_sum = -1.0;
    for (std::size_t lag = 0; lag < 1500; ++lag) {
      double sum = 0.0;
      for (std::size_t i = 4000; i + lag < in.size(); ++i) sum += static_cast<double>(s.l[i + lag]) * in[i];
      if (sum > best_sum) {
        best_sum = sum;
        best = lag;
      }
    }
    EXPECT_EQ(best, latency);
  }
}

}  // namespace
}  // namespace brovane
