/*
 * Checks how a rig's NAM capture or learned network becomes a playable model. Three tests build a
 * model from a rig and look at its chains, their cabinet lengths and rates and the bridges, or run
 * stereo audio through it; the last drives a single chain sample by sample against a copy of its
 * network. Networks carry state from one step to the next, so the comparisons rely on both sides
 * starting alike and receiving the same input in the same order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/devices/dolvek/neural/model_chains.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "tests/devices/dolvek/dolvek_fixture.hpp"
#include "tests/devices/dolvek/learned_fixture.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"

namespace brovane::dolvek {
namespace {

using namespace learned_fixture;

// Three weights for three taps and no bias, which is the exact count a Linear model needs, so the
// capture builds at the rates used here.
Capture linear_capture(double rate) {
  return nam_fixture::make_capture("Linear", nam_fixture::Json{{"receptive_field", 3}}, {0.8f, 0.25f, -0.1f}, rate);
}

Rig rig_with(RigInstrument instrument, std::optional<Capture> nam, std::optional<Learned> learned = std::nullopt) {
  Rig rig = starting_rig(instrument, "linear");
  rig.nam = std::move(nam);
  rig.learned = std::move(learned);
  return rig;
}

TEST(RigModel, NoneWithoutAPlayableModel) {
  EXPECT_FALSE(build_rig_model(starting_rig(RigInstrument::guitar, "crunch"), 48000.0f));
  Capture refused = linear_capture(48000.0);
  refused.architecture = "ConvNet";
  // The network is first shown to build alone, so the two refusals after it can only come from the
  // bad capture and the extra gain.
  const Learned valid = make_learned(tcn_arch(2, 4, 3, {1, 2}));
  EXPECT_TRUE(build_rig_model(rig_with(RigInstrument::guitar, std::nullopt, valid), 48000.0f));
  // A refused capture does not fall back to the learned network, even a valid one.
  EXPECT_FALSE(build_rig_model(rig_with(RigInstrument::guitar, refused, valid), 48000.0f));
  Learned broken = valid;
  broken.in_gain.push_back(1.0f);
  EXPECT_FALSE(build_rig_model(rig_with(RigInstrument::guitar, std::nullopt, broken), 48000.0f));
}

TEST(RigModel, CabinetsAtTheModelRateAndConvertersOnlyBetweenRates) {
  struct Case {
    RigInstrument instrument;
    double capture_rate;
    float engine_rate;
    std::size_t taps;
    bool bridges;
  };
  // Taps follow the model rate, not the engine rate: 1024 for guitar and 2048 for bass at 48 kHz,
  // scaled and rounded, so 1024 * 44100 / 48000 = 940.8 gives 941. Rates 0.4 Hz apart count as
  // equal and need no bridges; 0.6 Hz apart they do.
  const std::vector<Case> cases = {
      {RigInstrument::guitar, 48000, 48000.0f, 1024, false}, {RigInstrument::bass, 48000, 44100.0f, 2048, true},
      {RigInstrument::guitar, 44100, 48000.0f, 941, true},   {RigInstrument::bass, 44100, 44100.0f, 1882, false},
      {RigInstrument::guitar, 96000, 48000.0f, 2048, true},  {RigInstrument::bass, 96000, 96000.0f, 4096, false},
      {RigInstrument::guitar, 48000, 48000.4f, 1024, false}, {RigInstrument::guitar, 48000, 48000.6f, 1024, true},
  };
  for (const Case& c : cases) {
    const auto mc = build_rig_model(rig_with(c.instrument, linear_capture(c.capture_rate)), c.engine_rate);
    ASSERT_TRUE(mc);
    for (const RigChain& chain : mc->chains) {
      EXPECT_EQ(chain.cab.taps, c.taps) << c.capture_rate;
      EXPECT_EQ(chain.sample_rate, static_cast<float>(c.capture_rate));
      EXPECT_TRUE(chain.nam && chain.nam->settled);
      EXPECT_FALSE(chain.learned);
    }
    EXPECT_EQ(mc->bridges.has_value(), c.bridges) << c.capture_rate << " at " << c.engine_rate;
  }
  // A learned network runs at 48 kHz with its own taps; the capture wins over it.
  const Learned learned = make_learned(gru_arch(2, 4), 40);
  for (float engine : {48000.0f, 96000.0f}) {
    const auto mc = build_rig_model(rig_with(RigInstrument::bass, std::nullopt, learned), engine);
    ASSERT_TRUE(mc);
    EXPECT_EQ(mc->chains[0].cab.taps, 40u);
    EXPECT_EQ(mc->chains[0].sample_rate, 48000.0f);
    EXPECT_TRUE(mc->chains[1].learned);
    EXPECT_EQ(mc->bridges.has_value(), engine != 48000.0f);
  }
  const auto both = build_rig_model(rig_with(RigInstrument::guitar, linear_capture(44100.0), learned), 48000.0f);
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->chains[0].nam);
  EXPECT_FALSE(both->chains[0].learned);
}

TEST(RigModel, BothChannelsPlayTheSame) {
  // The first rig runs at 44.1 kHz inside a 48 kHz engine and so passes through the bridges; the
  // second runs at the engine rate without them.
  const Rig rigs[] = {rig_with(RigInstrument::guitar, linear_capture(44100.0)),
                      rig_with(RigInstrument::guitar, std::nullopt, make_learned(tcn_arch(2, 4, 3, {1, 2}), 64))};
  const ChainSettings s = dolvek_test::flat_settings();
  const std::vector<float> x = nam_fixture::test_signal(3000, 48000.0);
  for (const Rig& rig : rigs) {
    auto mc = build_rig_model(rig, 48000.0f);
    ASSERT_TRUE(mc);
    const RigVoicing& v = find_voicing(rig.instrument, rig.voicing);
    std::vector<float> l = x, r = x;
    // The ramps hold one run of constant values and are reused from their start for each block, so
    // no block may be longer than kChainRun.
    const std::vector<float> ones(kChainRun, 1.0f), blends(kChainRun, 1.0f);
    const FrameRamps ramps{ones.data(), blends.data(), ones.data()};
    for (RigChain& c : mc->chains) update_chain_filters(c, s, v, rig.instrument);
    for (std::size_t i = 0; i < x.size(); i += kChainRun) {
      run_model_block(*mc, l.data() + i, r.data() + i, std::min(kChainRun, x.size() - i), s, ramps, v);
    }
    EXPECT_EQ(l, r);
    double energy = 0.0;
    for (float y : l) energy += static_cast<double>(y) * y;
    // Two silent channels would be equal too, so the output must also carry some energy.
    EXPECT_GT(energy, 1.0);
  }
}

// The model step: solo replaces the signal by the network's output less its offset, two
// features add it; a network's non-finite output counts as 0 either way.
TEST(RigModel, LearnedFeedingAndNonFiniteOutputs) {
  ChainSettings s = dolvek_test::flat_settings();
  s.model_drive = 2.0f;
  for (bool solo : {true, false}) {
    const Learned l = make_learned(tcn_arch(solo ? 1 : 2, 4, 3, {1, 2}), 16, solo);
    const auto decoded = check_learned_arch(l);
    ASSERT_TRUE(decoded);
    RigChain chain = new_rig_chain(48000.0f);
    chain.learned = build_learned_net(*decoded);
    // The copy is taken before the first step, so both networks hold the same state and can be
    // compared exactly.
    LearnedNet twin = *chain.learned;
    for (float g : {0.0f, 0.3f, -0.7f}) {
      const float a = 0.5f * g + 0.1f;
      // For g = 0.3, solo feeds the driven sample, 0.3 * 2 = 0.6; with two features the network
      // gets a = 0.25 and then the undriven g.
      const float feats[2] = {solo ? g * 2.0f : a, g};
      const float want = solo ? learned_net_step(twin, feats, 1) - twin.silence_offset
                              : g + (learned_net_step(twin, feats, 2) - twin.silence_offset);
      EXPECT_EQ(run_chain_model(chain, g, a, s), want) << solo << " " << g;
    }
    // A network gone bad (a weight made infinite here) gives 0 from its part.
    chain.learned->out_bias = std::numeric_limits<float>::infinity();
    // Solo has nothing else to play and gives 0, while the two-feature form still passes g = 0.25
    // through.
    EXPECT_EQ(run_chain_model(chain, 0.25f, 0.1f, s), solo ? 0.0f : 0.25f);
  }
}

}  // namespace
}  // namespace brovane::dolvek
