// The amp matcher playing rigs with a model: captures and learned networks at their own
// rate, through the rate converters, against plain double-precision references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "engine/devices/dolvek/dolvek_processor.hpp"
#include "tests/devices/dolvek/dolvek_fixture.hpp"
#include "tests/devices/dolvek/learned_fixture.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::dolvek::dolvek_model_test {
namespace {

using device_test::Stereo;
using namespace learned_fixture;

// An EQ-only rig around a model: 15 Hz tight, flat tone, unit level; the cabinet blend
// comes from the controls.
Rig model_rig(std::optional<Capture> nam, std::optional<Learned> learned = std::nullopt) {
  Rig rig = starting_rig(RigInstrument::guitar, "linear");
  rig.tight_hz = 15.0;
  rig.push_db = 0.0;
  rig.gain_db = 0.0;
  rig.level_db = 0.0;
  rig.sag = 0.0;
  rig.low_clean = 0.0;
  rig.nam = std::move(nam);
  rig.learned = std::move(learned);
  return rig;
}

Capture standard_capture() {
  const auto arrays = nam_fixture::standard_wavenet();
  return nam_fixture::make_capture("WaveNet", nam_fixture::wavenet_config(arrays),
                                   nam_fixture::wavenet_weights(arrays, 5));
}

// A Linear capture that passes its input (plus a little of the last sample).
Capture linear_capture(double rate, std::vector<float> taps = {1.0f}) {
  return nam_fixture::make_capture("Linear", nam_fixture::Json{{"receptive_field", taps.size()}}, taps, rate);
}

// A processor at a host rate playing the rig, the swap from the starting rig done and its
// state back at the start.
std::unique_ptr<Processor> playing(const Rig& rig, float rate, const ParamMap& params) {
  std::unique_ptr<Processor> p = create_builtin_processor("dolvek");
  p->prepare(rate, 1024);
  p->load_state(serialize_rig(rig));
  p->set_params(params);
  // The fade-out, the swap, the fade-in.
  std::vector<float> l(2048, 0.0f), r(2048, 0.0f);
  p->process(l.data(), r.data(), 2048, {});
  p->process(l.data(), r.data(), 2048, {});
  p->reset();
  return p;
}

const DolvekProcessor& as_dolvek(const Processor& p) { return dynamic_cast<const DolvekProcessor&>(p); }

// The 15 Hz high-pass as the chain's front runs it (a 32-bit section; its own tests
// measure it), so that the comparison is about the model part.
std::vector<double> high_passed(const std::vector<float>& x, double rate) {
  BiquadSection hp;
  hp.c = design_biquad(BiquadKind::HighPass, static_cast<float>(rate), 15.0f, 0.707f, 0.0f);
  std::vector<double> y;
  for (float v : x) y.push_back(hp.process(v));
  return y;
}

TEST(DolvekModel, StandardWaveNetPlaysTheHighPassThenTheModel) {
  const auto arrays = nam_fixture::standard_wavenet();
  const std::vector<float> weights = nam_fixture::wavenet_weights(arrays, 5);
  std::unique_ptr<Processor> p = playing(model_rig(standard_capture()), 48000.0f, {{"cab_blend", 0.0}});
  EXPECT_EQ(p->latency(), 0u);
  Stereo s(nam_fixture::test_signal(4000, 48000.0, 3), nam_fixture::test_signal(4000, 48000.0, 4));
  const Stereo in = s;
  p->process(s.l.data(), s.r.data(), 4000, {});
  for (int ch = 0; ch < 2; ++ch) {
    nam_fixture::RefWaveNet ref(arrays, weights);
    for (std::uint64_t i = nam_fixture::receptive_field(arrays); i > 0; --i) ref.step(0.0);
    std::vector<double> want;
    for (double v : high_passed(ch == 0 ? in.l : in.r, 48000.0)) want.push_back(ref.step(v));
    EXPECT_LT(nam_fixture::error_db(ch == 0 ? s.l : s.r, want), -80.0) << ch;
  }
}

TEST(DolvekModel, ACaptureAtAnotherRateReportsItsLatencyWhilePendingAndPlaysThroughTheConverters) {
  std::unique_ptr<Processor> p = create_builtin_processor("dolvek");
  p->prepare(48000.0f, 1024);
  EXPECT_EQ(p->latency(), 0u);
  p->load_state(serialize_rig(model_rig(linear_capture(44100.0))));
  p->set_params({{"cab_blend", 0.0}});
  ASSERT_TRUE(as_dolvek(*p).dolvek().pending);
  EXPECT_EQ(p->latency(), 37u);
  std::vector<float> l(2048, 0.0f), r(2048, 0.0f);
  p->process(l.data(), r.data(), 2048, {});
  EXPECT_FALSE(as_dolvek(*p).dolvek().pending);
  EXPECT_EQ(p->latency(), 37u);
  p->reset();
  // A click comes out of the pass-through capture 37 host samples late.
  Stereo s(device_test::impulse(1000, 300), device_test::impulse(1000, 300));
  p->process(s.l.data(), s.r.data(), 1000, {});
  std::size_t peak = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s.l[i]) > std::fabs(s.l[peak])) peak = i;
  }
  EXPECT_EQ(peak, 337u);
  EXPECT_GT(s.l[peak], 0.8f);
  for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(s.l[i], 0.0f);
  // Back to a rig without a model: no latency, already while it is pending.
  p->load_state(serialize_rig(starting_rig(RigInstrument::guitar, "crunch")));
  EXPECT_EQ(p->latency(), 0u);
}

TEST(DolvekModel, LearnedRigsPlayTheirNetworkLessItsOffsetThroughTheirOwnCabinet) {
  struct Case {
    Learned learned;
    double drive_db;
  };
  const std::vector<Case> cases = {
      {make_learned(tcn_arch(1, 6, 3, {1, 2, 4}), 24, true), 6.0},
      {make_learned(gru_arch(2, 8), 16, false), 0.0},
  };
  for (const Case& c : cases) {
    Rig rig = model_rig(std::nullopt, c.learned);
    rig.gain_db = c.drive_db;
    std::unique_ptr<Processor> p = playing(rig, 48000.0f, {});
    const std::vector<float> x = nam_fixture::test_signal(3000, 48000.0, 9);
    Stereo s(x, x);
    p->process(s.l.data(), s.r.data(), 3000, {});
    // The reference: high-pass, the network, its offset taken off, the cabinet taps.
    const std::vector<float> values = learned_values(c.learned.arch, c.learned.cab_taps);
    const std::size_t n = learned_weight_count(c.learned.arch);
    const double drive = std::pow(10.0, c.drive_db / 20.0);
    const std::vector<double> zeros(c.learned.arch.inputs, 0.0);
    const std::vector<double> hp = high_passed(x, 48000.0);
    std::vector<double> model;
    auto run = [&](auto& ref) {
      double offset = 0.0;
      for (std::uint64_t i = learned_warmup_steps(c.learned.arch); i > 0; --i) offset = ref.step(zeros);
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (c.learned.solo) {
          model.push_back(ref.step({hp[i] * drive}) - offset);
        } else {
          model.push_back(hp[i] + (ref.step({static_cast<double>(x[i]), hp[i]}) - offset));
        }
      }
    };
    if (c.learned.arch.kind == ArchKind::tcn) {
      TcnReference ref(c.learned, values);
      run(ref);
    } else {
      GruReference ref(c.learned, values);
      run(ref);
    }
    std::vector<double> want(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
      for (std::size_t k = 0; k < c.learned.cab_taps && k <= i; ++k) want[i] += values[n + k] * model[i - k];
    }
    EXPECT_LT(nam_fixture::error_db(s.l, want), -80.0) << static_cast<int>(c.learned.arch.kind);
    EXPECT_EQ(s.l, s.r);
  }
}

TEST(DolvekModel, LeavingMonoCopiesModelAndConverterState) {
  const Rig rigs[] = {model_rig(linear_capture(44100.0, {0.7f, 0.2f, 0.1f})),
                      model_rig(std::nullopt, make_learned(tcn_arch(2, 4, 3, {1, 2}), 16))};
  for (const Rig& rig : rigs) {
    std::unique_ptr<Processor> p = playing(rig, 48000.0f, {});
    const std::vector<float> x = nam_fixture::test_signal(60000, 48000.0, 2);
    Stereo s(x, x);
    // Over a second of identical input, then one frame apart.
    s.r[50000] += 1e-4f;
    for (std::size_t i = 0; i < s.size(); i += 500) p->process(s.l.data() + i, s.r.data() + i, 500, {});
    ASSERT_TRUE(as_dolvek(*p).dolvek().mono == false);
    double worst = 0.0;
    for (std::size_t i = 50000; i < s.size(); ++i) worst = std::fmax(worst, std::fabs(s.l[i] - s.r[i]));
    EXPECT_LT(worst, 1e-3) << rig.name;
    EXPECT_GT(device_test::peak(s.l, 50000, s.size()), 0.05);
  }
}

TEST(DolvekModel, SameBitsWhateverTheBlocksWithAndWithoutConverters) {
  struct Case {
    Rig rig;
    float rate;
  };
  const std::vector<Case> cases = {
      {model_rig(standard_capture()), 48000.0f},
      {model_rig(linear_capture(44100.0, {0.6f, 0.3f})), 48000.0f},
      {model_rig(std::nullopt, make_learned(tcn_arch(2, 4, 3, {1, 2}), 32)), 44100.0f},
  };
  const Stereo in(device_test::noise(5000, 0.4, 21), device_test::noise(5000, 0.4, 22));
  const ParamMap params{{"gain", 4.0}, {"cab_blend", 0.7}, {"treble", 3.0}};
  for (const Case& c : cases) {
    Stereo whole = in;
    playing(c.rig, c.rate, params)->process(whole.l.data(), whole.r.data(), 5000, {});
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {3, 64, 129}}) {
      Stereo s = in;
      std::unique_ptr<Processor> p = playing(c.rig, c.rate, params);
      device_test::run_blocks(s, sizes, nullptr, [&p](std::span<float> l, std::span<float> r, const ProcessContext& ctx) {
        p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), ctx);
      });
      EXPECT_EQ(std::memcmp(s.l.data(), whole.l.data(), s.size() * 4), 0) << c.rate << " " << *sizes.begin();
      EXPECT_EQ(std::memcmp(s.r.data(), whole.r.data(), s.size() * 4), 0) << c.rate << " " << *sizes.begin();
    }
  }
}

// The audio thread runs on a thread of its own here; the main thread gives state texts and
// frees what the message slot hands back.
TEST(DolvekModel, NothingIsFreedOnTheAudioThread) {
  std::unique_ptr<Processor> p = create_builtin_processor("dolvek");
  p->prepare(48000.0f, 1024);
  std::vector<float> l = device_test::noise(1024, 0.3, 5), r = device_test::noise(1024, 0.3, 6);
  ::brovane::testing::AllocationCounts audio{};
  auto on_audio = [&](auto&& work) {
    std::thread t([&] {
      ::brovane::testing::AllocationScope scope;
      work();
      const ::brovane::testing::AllocationCounts c = scope.counts();
      audio.allocations += c.allocations;
      audio.frees += c.frees;
    });
    t.join();
  };
  auto play = [&] {
    for (int i = 0; i < 4; ++i) p->process(l.data(), r.data(), 1024, {});
  };
  const Rig rigs[] = {model_rig(standard_capture()), model_rig(linear_capture(44100.0)),
                      model_rig(std::nullopt, make_learned(gru_arch(2, 4), 16)),
                      starting_rig(RigInstrument::bass, "driven")};
  std::uint64_t returned = 0;
  for (const Rig& rig : rigs) {
    p->load_state(serialize_rig(rig));
    on_audio(play);
    EXPECT_FALSE(as_dolvek(*p).dolvek().pending) << rig.name;
    auto box = std::make_unique<RetiredRigMessage>();
    on_audio([&] { EXPECT_TRUE(p->message(*box)); });
    ASSERT_TRUE(box->runtime.has_value());
    ::brovane::testing::AllocationScope main_scope;
    box.reset();
    returned += main_scope.counts().frees;
  }
  // Texts one after the other with no box between: each frees the last retired one here.
  p->load_state(serialize_rig(rigs[0]));
  on_audio(play);
  p->load_state(serialize_rig(rigs[1]));
  on_audio(play);
  EXPECT_EQ(audio.allocations, 0u);
  EXPECT_EQ(audio.frees, 0u);
  EXPECT_GT(returned, 4u);
}

}  // namespace
}  // namespace brovane::dolvek::dolvek_model_test
