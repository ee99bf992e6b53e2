// The delay, reverb and tape units: the delay against a 64-bit model of its filtered
// repeats, its times, glide, ping-pong and ducking; the reverb handed its settings only
// when they change and emptied by the rack's switch; the tape's speed, level and lag.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/devices/zarv/fx/fx_rack.hpp"
#include "engine/devices/zarv/fx/time_units.hpp"
#include "engine/dsp/biquad.hpp"
#include "tests/devices/zarv/fx_harness.hpp"
#include "tests/devices/zarv/fx_unit_checks.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::zarv {
namespace time_units_test {

using namespace fx_harness;
using fx_unit_checks::fresh;

// A fixed noise (a linear congruential sequence), scaled.
std::vector<float> noise(std::size_t n, float scale, std::uint32_t seed = 1) {
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = scale * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return v;
}

struct Section64 {
  BiquadCoeffs64 c;
  double z1 = 0.0, z2 = 0.0;
  double run(double x) {
    const double y = c.b0 * x + z1;
    z1 = c.b1 * x - c.a1 * y + z2;
    z2 = c.b2 * x - c.a2 * y;
    return y;
  }
};

// Energy of a - b over energy of b, in dB.
double error_db(const std::vector<float>& a, const std::vector<double>& b) {
  double e = 0.0, p = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    e += (a[i] - b[i]) * (a[i] - b[i]);
    p += b[i] * b[i];
  }
  return 10.0 * std::log10(e / p);
}

TEST(ZarvDelayUnit, OutputIsTheTapMixedWithFilteredRepeatsWrittenBack) {
  const struct {
    float feedback, ping_pong, low_cut, high_cut, mix;
  } cases[] = {{0.35f, 0.0f, 150.0f, 7000.0f, 0.25f}, {0.8f, 0.0f, 400.0f, 2500.0f, 0.6f}, {0.6f, 1.0f, 150.0f, 7000.0f, 1.0f}};
  const std::size_t d = 16800, n = 6 * d;
  const std::vector<float> xl = noise(n, 0.5f, 3), xr = noise(n, 0.4f, 9);
  for (const auto& c : cases) {
    DelayUnit u = fresh<DelayUnit>();
    const std::vector<float> s = {350.0f, 0.0f, c.feedback, c.ping_pong, c.low_cut, c.high_cut, c.mix, 0.0f, 0.0f};
    const Stereo y = run(u, s, {xl, xr});
    Section64 hp[2], lp[2];
    for (int k = 0; k < 2; ++k) {
      hp[k].c = design_biquad64(BiquadKind::HighPass, kRate, c.low_cut, 0.707, 0.0);
      lp[k].c = design_biquad64(BiquadKind::LowPass, kRate, c.high_cut, 0.707, 0.0);
    }
    std::vector<double> ml(n, 0.0), mr(n, 0.0), wl(n), wr(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double tl = i >= d ? ml[i - d] : 0.0, tr = i >= d ? mr[i - d] : 0.0;
      const double fl = c.feedback * lp[0].run(hp[0].run(tl)), fr = c.feedback * lp[1].run(hp[1].run(tr));
      if (c.ping_pong > 0.5f) {
        ml[i] = fr + (xl[i] + xr[i]) * 0.5;
        mr[i] = fl;
      } else {
        ml[i] = fl + xl[i];
        mr[i] = fr + xr[i];
      }
      wl[i] = tl * c.mix + xl[i] * (1.0 - c.mix);
      wr[i] = tr * c.mix + xr[i] * (1.0 - c.mix);
    }
    EXPECT_LT(error_db(y.left, wl), -54.0) << c.feedback << " " << c.ping_pong;
    EXPECT_LT(error_db(y.right, wr), -54.0) << c.feedback << " " << c.ping_pong;
  }
}

TEST(ZarvDelayUnit, TimesEchoesAndPingPong) {
  // Where the first echo of an impulse lands: 350 ms, 1/4 at 120 BPM, 1/4 at a tempo of 0.
  const struct {
    float time_ms, sync;
    double bpm;
    std::size_t at;
  } times[] = {{350.0f, 0.0f, 120.0, 16800}, {350.0f, 7.0f, 120.0, 24000}, {350.0f, 7.9f, 0.0, 144000},
               {350.0f, 20.0f, 120.0, 3000}, {0.0f, 0.0f, 120.0, 1}};
  for (const auto& t : times) {
    EXPECT_EQ(delay_target_samples(t.time_ms, t.sync, t.bpm, kRate, 1e9f), static_cast<float>(t.at));
  }
  // Feedback 0: one echo, unfiltered.
  DelayUnit once = fresh<DelayUnit>();
  const Stereo y = run(once, {100.0f, 0.0f, 0.0f, 0.0f, 2000.0f, 500.0f, 1.0f, 1.0f, 0.0f}, {impulse(20000), impulse(20000)});
  for (std::size_t i = 0; i < y.left.size(); ++i) ASSERT_NEAR(y.left[i], i == 4800 ? 1.0f : 0.0f, 1e-15f) << i;
  // Ping-pong with a left-only input: half level on the left, then the right, then the left.
  DelayUnit pp = fresh<DelayUnit>();
  const Stereo z = run(pp, {100.0f, 0.0f, 0.5f, 1.0f, 20.0f, 20000.0f, 1.0f, 0.0f, 0.0f},
                       {impulse(3 * 4800 + 200), std::vector<float>(3 * 4800 + 200, 0.0f)});
  const auto peak = [](const std::vector<float>& v, std::size_t from) {
    float m = 0.0f;
    for (std::size_t i = from; i < from + 150; ++i) m = std::max(m, std::abs(v[i]));
    return m;
  };
  const auto sum = [](const std::vector<float>& v, std::size_t from) {
    double m = 0.0;
    for (std::size_t i = from; i < from + 12; ++i) m += v[i];
    return m;
  };
  EXPECT_NEAR(peak(z.left, 4800), 0.5f, 1e-6f);  // the first echo is not filtered
  EXPECT_LT(peak(z.right, 4800), 1e-6f);
  EXPECT_NEAR(sum(z.right, 9600), 0.25, 0.015);  // filtered once
  EXPECT_LT(peak(z.left, 9600), 1e-6f);
  EXPECT_GT(peak(z.left, 14400), 0.05f);
}

TEST(ZarvDelayUnit, ATimeChangeGlidesOverAboutThirtyMilliseconds) {
  // A ramp read back shows the delay: 100 ms, then 200 ms asked.
  const std::size_t n = 48000;
  std::vector<float> ramp(n);
  for (std::size_t i = 0; i < n; ++i) ramp[i] = static_cast<float>(i);
  DelayUnit u = fresh<DelayUnit>();
  std::vector<float> s = {100.0f, 0.0f, 0.0f, 0.0f, 150.0f, 7000.0f, 1.0f, 0.0f, 0.0f};
  Stereo x = {ramp, ramp};
  const FxContext context{ProcessContext{}, kRate, 220.0f};
  std::vector<float> delay(n);
  for (std::size_t at = 0; at < n; at += kStep) {
    if (at == 24000) s[0] = 200.0f;
    u.process(s, std::span(x.left).subspan(at, kStep), std::span(x.right).subspan(at, kStep), context);
  }
  for (std::size_t i = 12000; i < n; ++i) delay[i] = ramp[i] - x.left[i];
  EXPECT_NEAR(delay[23990], 4800.0f, 0.01f);
  const double g = 1.0 - std::exp(-1.0 / (0.03 * 48000.0));
  for (const std::size_t after : {1u, 480u, 1440u, 4320u}) {
    const double want = 9600.0 - 4800.0 * std::pow(1.0 - g, static_cast<double>(after));
    EXPECT_NEAR(delay[24000 + after - 1], want, 0.5) << after;
  }
}

TEST(ZarvDelayUnit, DuckingMutesTheRepeatsWhileTheInputPlays) {
  // A loud 100 ms burst, then silence: its echoes come while the ducker recovers.
  const std::size_t n = 48000;
  std::vector<float> x(n, 0.0f);
  for (std::size_t i = 0; i < 4800; ++i) x[i] = (i % 2 == 0) ? 0.5f : -0.5f;
  DelayUnit u = fresh<DelayUnit>();
  const Stereo y = run(u, {50.0f, 0.0f, 0.9f, 0.0f, 20.0f, 20000.0f, 1.0f, 0.0f, 1.0f}, {x, x});
  for (std::size_t i = 2400; i < 4800; ++i) ASSERT_LT(std::abs(y.left[i]), 1e-6f) << i;  // repeats muted
  // After the burst the level falls over 250 ms; the wet gain opens once 6 x level < 1.
  const double fall = std::exp(-1.0 / (0.25 * 48000.0));
  const double level_at = [&] {
    double level = 0.0;
    for (std::size_t i = 0; i < 4800; ++i) level += (1.0 - std::exp(-1.0 / 240.0)) * (0.5 - level);
    return level;
  }();
  // The repeats there: the unducked unit's output scaled by the wet gain.
  DelayUnit open = fresh<DelayUnit>();
  const Stereo free = run(open, {50.0f, 0.0f, 0.9f, 0.0f, 20.0f, 20000.0f, 1.0f, 0.0f, 0.0f}, {x, x});
  for (const std::size_t after : {2400u, 12000u, 24000u, 40000u}) {
    const double level = level_at * std::pow(fall, static_cast<double>(after + 1));
    const double gain = 1.0 - std::min(6.0 * level, 1.0);
    const std::size_t i = 4800 + after;
    EXPECT_NEAR(y.left[i], free.left[i] * gain, 2e-3 * std::abs(free.left[i]) + 1e-6) << after;
  }
}

TEST(ZarvReverbUnit, MixZeroIsExactAndOnlyTheRoomSettingsReachTheReverb) {
  ReverbUnit u = fresh<ReverbUnit>();
  std::vector<float> s = settings_of(8);
  u.configure(s);
  const Stereo x = {sine(300.0, 0.5, 4800), sine(500.0, 0.4, 4800)};
  s[5] = 0.0f;
  const Stereo y = run(u, s, x);
  EXPECT_EQ(y.left, x.left);
  EXPECT_EQ(y.right, x.right);
  // configure with only the mix changed hands nothing; a new size is handed, without
  // allocating.
  const auto wet_of = [&](ReverbUnit& r, std::vector<float> settings) {
    settings[5] = 1.0f;
    return run(r, settings, {impulse(9600), impulse(9600)}).left;
  };
  ReverbUnit a = fresh<ReverbUnit>(), b = fresh<ReverbUnit>(), c = fresh<ReverbUnit>();
  std::vector<float> base = settings_of(8);
  a.configure(base);
  b.configure(base);
  c.configure(base);
  std::vector<float> mixed = base, larger = base;
  mixed[5] = 0.9f;
  larger[0] = 0.95f;
  {
    testing::AllocationScope scope;
    b.configure(mixed);
    c.configure(larger);
    EXPECT_EQ(scope.counts().allocations, 0u);
  }
  EXPECT_EQ(wet_of(a, base), wet_of(b, base));
  ReverbUnit d = fresh<ReverbUnit>();
  d.configure(base);
  EXPECT_NE(wet_of(d, base), wet_of(c, base));
}

TEST(ZarvReverbUnit, SwitchedOffAndOnInTheRackItStartsWithAnEmptyTail) {
  FxRack rack = new_fx_rack();
  rack_set_sample_rate(rack, kRate, 1024);
  std::vector<float> rows = default_rows();
  rows[row_named("fx_reverb_on")] = 1.0f;
  rows[row_named("fx_reverb_mix")] = 1.0f;
  rack_configure(rack, rows, fx_order_insert(rows), false);
  const auto step = [&](float x) {
    std::vector<float> l(kStep, 0.0f), r(kStep, 0.0f);
    l[0] = r[0] = x;
    rack_process(rack, std::span(rows).subspan(kFxFirstRow, kFxRowCount), l, r, ProcessContext{}, 220.0f);
    return l;
  };
  step(1.0f);
  float tail = 0.0f;
  for (int k = 0; k < 300; ++k) {
    for (const float v : step(0.0f)) tail = std::max(tail, std::abs(v));
  }
  EXPECT_GT(tail, 1e-3f);
  rows[row_named("fx_reverb_on")] = 0.0f;
  for (int k = 0; k < 30; ++k) step(0.0f);
  rows[row_named("fx_reverb_on")] = 1.0f;
  for (int k = 0; k < 300; ++k) {
    for (const float v : step(0.0f)) ASSERT_EQ(v, 0.0f) << k;
  }
}

TEST(ZarvTapeUnit, StopSlowsThePlaybackAndLowersItsLevel) {
  // Stop 0.5: a quarter of the speed at half the level, so 440 Hz comes out at 110 Hz.
  const std::size_t n = 96000;
  TapeUnit u = fresh<TapeUnit>();
  const std::vector<float> x = sine(440.0, 0.5, n);
  const Stereo y = run(u, {0.5f}, {x, x});
  const std::vector<float> at110 = sine(110.0, 0.5, n);
  const double db = 20.0 * std::log10(std::abs(gain_at(at110, y.left, 110.0, 9600)));
  EXPECT_NEAR(db, -6.02, 0.05);
  EXPECT_LT(20.0 * std::log10(std::abs(gain_at(x, y.left, 440.0, 9600))), -40.0);
  // 0.0005 counts as running; fully stopped is silent once engaged.
  TapeUnit running = fresh<TapeUnit>(), stopped = fresh<TapeUnit>();
  EXPECT_EQ(run(running, {0.0005f}, {x, x}).left, x);
  const Stereo silent = run(stopped, {1.0f}, {x, x});
  for (std::size_t i = 960; i < n; ++i) ASSERT_EQ(silent.left[i], 0.0f) << i;
}

TEST(ZarvTapeUnit, BackToRunningFadesToTheLiveSignalAndTheLagStopsGrowing) {
  const std::vector<float> x = sine(440.0, 0.5, 4800);
  TapeUnit u = fresh<TapeUnit>();
  run(u, {0.5f}, {x, x});
  const Stereo back = run(u, {0.0f}, {x, x});
  EXPECT_NE(back.left[900], x[900]);  // still fading at 19 ms
  for (std::size_t i = 960; i < x.size(); ++i) ASSERT_EQ(back.left[i], x[i]) << i;
  // Stop 0.9 for long enough: the lag stops at N - 8 and playback goes on at normal speed
  // that far behind (a ramp read back gives the lag).
  const std::size_t n = 48000 * 8, most = 262144 - 8;
  std::vector<float> ramp(n);
  for (std::size_t i = 0; i < n; ++i) ramp[i] = static_cast<float>(i) * 1e-6f;
  TapeUnit held = fresh<TapeUnit>();
  const Stereo y = run(held, {0.9f}, {ramp, ramp});
  const float level = 0.1f;
  for (std::size_t i = n - 1000; i < n; i += 97) {
    EXPECT_NEAR(y.left[i] / level, ramp[i - most - 1], 2e-6f) << i;
  }
}

}  // namespace time_units_test
}  // namespace brovane::zarv
