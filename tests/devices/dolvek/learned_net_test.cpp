/*
 * Follows a learned record from its check to its output. check_learned_arch gives the decoded
 * weights or nothing, build_learned_net turns them into a network already run on silence, and
 * single steps or blocks advance its state. Steps are held against double-precision references,
 * and blocks against scalar steps bit for bit, because the rounding must not depend on block size
 * or SIMD path. Reset and state copies are judged by the output that follows them, and a last test
 * covers how the kind of model changes the tight control.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/devices/dolvek/dolvek_settings.hpp"
#include "engine/devices/dolvek/neural/learned_net.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "tests/devices/dolvek/learned_fixture.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::dolvek {
namespace {

using namespace learned_fixture;

// The network has 125 weights, which with the 16 taps make 141 floats. That is 564 bytes, a
// multiple of three, so the text is 752 characters with no spare bits at its end.
Learned base_record() { return make_learned(tcn_arch(2, 4, 3, {1, 2}), 16); }

struct ArchCase {
  const char* name;
  std::function<void(Learned&)> edit;
  bool accepted;
};

// Re-encodes the weights for the edited architecture unless the case edits them itself.
Learned edited(const ArchCase& c) {
  // Each case edits a fresh record, so no change carries over to the next.
  Learned l = base_record();
  c.edit(l);
  return l;
}

// The weights are generated again to fit the new shape. A refusal then comes from the architecture
// itself and not from a wrong number of weights.
void rearch(Learned& l, const Arch& a, bool solo = false) { l = make_learned(a, l.cab_taps, solo); }

std::vector<float> base_values() { return learned_values(base_record().arch, 16); }

TEST(LearnedCheck, AcceptsAndRefusesArchitecturesAndWeights) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Most limits appear as a pair, the last value accepted and the first refused: width 1 to 64,
  // kernel 1 to 8, 1 to 16 dilations of 1 to 4096 each, and 16 to 8192 cabinet taps.
  const std::vector<ArchCase> cases = {
      {"base", [](Learned&) {}, true},
      {"width 1", [](Learned& l) { rearch(l, tcn_arch(2, 1, 3, {1, 2})); }, true},
      {"width 64", [](Learned& l) { rearch(l, tcn_arch(2, 64, 3, {1, 2})); }, true},
      {"width 0", [](Learned& l) { rearch(l, tcn_arch(2, 0, 3, {1, 2})); }, false},
      {"width 65", [](Learned& l) { rearch(l, tcn_arch(2, 65, 3, {1, 2})); }, false},
      {"inputs 1", [](Learned& l) { rearch(l, tcn_arch(1, 4, 3, {1, 2})); }, true},
      {"inputs 1 solo", [](Learned& l) { rearch(l, tcn_arch(1, 4, 3, {1, 2}), true); }, true},
      // More features than the chain feeds: two beside the stages, one alone.
      {"inputs 2 solo", [](Learned& l) { rearch(l, tcn_arch(2, 4, 3, {1, 2}), true); }, false},
      {"inputs 3", [](Learned& l) { rearch(l, tcn_arch(3, 4, 3, {1, 2})); }, false},
      {"inputs 8", [](Learned& l) { rearch(l, tcn_arch(8, 4, 3, {1, 2})); }, false},
      {"inputs 0", [](Learned& l) { rearch(l, tcn_arch(0, 4, 3, {1, 2})); }, false},
      {"inputs 9", [](Learned& l) { rearch(l, tcn_arch(9, 4, 3, {1, 2})); }, false},
      {"kernel 1", [](Learned& l) { rearch(l, tcn_arch(2, 4, 1, {1, 2})); }, true},
      {"kernel 8", [](Learned& l) { rearch(l, tcn_arch(2, 4, 8, {1, 2})); }, true},
      {"kernel 0", [](Learned& l) { rearch(l, tcn_arch(2, 4, 0, {1, 2})); }, false},
      {"kernel 9", [](Learned& l) { rearch(l, tcn_arch(2, 4, 9, {1, 2})); }, false},
      {"one dilation", [](Learned& l) { rearch(l, tcn_arch(2, 4, 3, {1})); }, true},
      {"16 dilations", [](Learned& l) { rearch(l, tcn_arch(2, 4, 3, std::vector<std::uint32_t>(16, 1))); }, true},
      {"no dilations", [](Learned& l) { rearch(l, tcn_arch(2, 4, 3, {})); }, false},
      {"17 dilations", [](Learned& l) { rearch(l, tcn_arch(2, 4, 3, std::vector<std::uint32_t>(17, 1))); }, false},
      {"dilation 4096", [](Learned& l) { rearch(l, tcn_arch(2, 4, 3, {4096})); }, true},
      {"dilation 0", [](Learned& l) { rearch(l, tcn_arch(2, 4, 3, {0})); }, false},
      {"dilation 4097", [](Learned& l) { rearch(l, tcn_arch(2, 4, 3, {4097})); }, false},
      {"gru without kernel", [](Learned& l) { rearch(l, gru_arch(2, 4)); }, true},
      {"tcn without kernel", [](Learned& l) { rearch(l, Arch{ArchKind::tcn, 2, 4, 0, {}}); }, false},
      {"cab_taps 8192", [](Learned& l) { l = make_learned(l.arch, 8192); }, true},
      {"cab_taps 17", [](Learned& l) { l = make_learned(l.arch, 17); }, true},
      {"cab_taps 15", [](Learned& l) { l = make_learned(l.arch, 15); }, false},
      {"cab_taps 8193", [](Learned& l) { l = make_learned(l.arch, 8193); }, false},
      {"a gain short", [](Learned& l) { l.in_gain.pop_back(); }, false},
      {"a gain too many", [](Learned& l) { l.in_gain.push_back(1.0f); }, false},
      {"a NaN gain", [nan](Learned& l) { l.in_gain[1] = nan; }, false},
      {"an infinite gain", [inf](Learned& l) { l.in_gain[0] = inf; }, false},
      {"one trailing =", [](Learned& l) { l.weights += "="; }, true},
      {"two trailing =", [](Learned& l) { l.weights += "=="; }, true},
      {"five trailing =", [](Learned& l) { l.weights += "====="; }, true},
      {"a space", [](Learned& l) { l.weights.insert(8, " "); }, false},
      {"a line break", [](Learned& l) { l.weights.insert(8, "\n"); }, false},
      {"an = inside", [](Learned& l) { l.weights[8] = '='; }, false},
      {"a -", [](Learned& l) { l.weights[8] = '-'; }, false},
      {"a _", [](Learned& l) { l.weights[8] = '_'; }, false},
      {"an impossible length", [](Learned& l) { l.weights += "A"; }, false},
      {"set trailing bits",
       [](Learned& l) {
         // 4 (N + 17) bytes leave one byte over: its last character has four spare bits.
         l = make_learned(l.arch, 17);
         // 142 floats are 568 bytes, which is 189 groups of three and one byte over. The text has
         // 756 + 2 = 758 characters and no padding.
         ASSERT_EQ(l.weights.size() % 4, 2u);
         // With its four spare bits clear, the last character is A, Q, g or w. The next one is
         // still in the alphabet and decodes to the same byte, so only a check of the spare bits
         // can refuse it.
         l.weights.back() = static_cast<char>(l.weights.back() + 1);
       },
       false},
      {"one float fewer",
       [](Learned& l) {
         std::vector<float> v = base_values();
         // 140 floats decode without trouble; the refusal has to come from comparing the count
         // with what the architecture and taps ask for.
         v.pop_back();
         l.weights = encode_capture_weights(v);
       },
       false},
      {"one float more",
       [](Learned& l) {
         std::vector<float> v = base_values();
         v.push_back(0.5f);
         l.weights = encode_capture_weights(v);
       },
       false},
      {"a NaN in the cabinet",
       [nan](Learned& l) {
         std::vector<float> v = base_values();
         // The last float belongs to the cabinet and v[3] in the next case to the network, so both
         // parts have to be searched for non-finite values.
         v.back() = nan;
         l.weights = encode_capture_weights(v);
       },
       false},
      {"an infinity in the network",
       [inf](Learned& l) {
         std::vector<float> v = base_values();
         v[3] = -inf;
         l.weights = encode_capture_weights(v);
       },
       false},
  };
  for (const ArchCase& c : cases) {
    const Learned l = edited(c);
    const auto d = check_learned_arch(l);
    EXPECT_EQ(d.has_value(), c.accepted) << c.name;
    if (d && c.accepted) {
      // The decoded list holds the network and the cabinet together, in that order.
      EXPECT_EQ(d->weights.size(), learned_weight_count(l.arch) + l.cab_taps) << c.name;
    }
  }
  // Padding changes nothing of what decodes.
  Learned padded = base_record();
  padded.weights += "==";
  EXPECT_EQ(check_learned_arch(padded)->weights, check_learned_arch(base_record())->weights);
  EXPECT_EQ(check_learned_arch(base_record())->weights, base_values());
}

TEST(LearnedNet, RingsAndWarmUp) {
  struct Case {
    Arch arch;
    std::uint64_t frames;  // first layer's ring
    std::uint64_t warmup;
  };
  // A ring holds (kernel - 1) * dilation + 1 frames rounded up to a power of two: kernel 3 at
  // dilation 4 needs 9 and gets 16. The warm-up is (kernel - 1) times the sum of the dilations,
  // plus 2: 8 + 2 = 10 in the first row, 7 + 2 = 9 in the third. A gru has no such fixed reach and
  // takes 4096 steps; its ring size here is unused.
  const std::vector<Case> cases = {
      {tcn_arch(1, 3, 3, {4}), 16, 10},
      {tcn_arch(1, 3, 1, {1, 8}), 1, 2},
      {tcn_arch(2, 3, 2, {1, 2, 4}), 2, 9},
      {gru_arch(1, 3), 0, 4096},
  };
  for (const Case& c : cases) {
    const auto d = check_learned_arch(make_learned(c.arch));
    ASSERT_TRUE(d);
    const LearnedNet net = build_learned_net(*d);
    EXPECT_EQ(learned_warmup_steps(c.arch), c.warmup);
    if (c.arch.kind == ArchKind::tcn) {
      ASSERT_FALSE(net.layers.empty());
      // The mask is the ring's size less one, so a position is wrapped with a bitwise and.
      EXPECT_EQ(net.layers[0].history_mask + 1, c.frames);
      // The build has already taken the warm-up steps, which is why a new network does not start
      // at position 0.
      EXPECT_EQ(net.position, c.warmup);
      // Delays are listed oldest tap first, in the order of the stored kernel weights, and end
      // with the present frame at 0.
      EXPECT_EQ(net.layers[0].tap_delays.back(), 0u);
      EXPECT_EQ(net.layers[0].tap_delays.front(), (c.arch.kernel - 1) * c.arch.dilations[0]);
    } else {
      EXPECT_TRUE(net.gru.has_value());
    }
  }
}

// Features: the signal, and (for two inputs) a clipped copy of it.
std::vector<double> features_at(const std::vector<float>& x, std::size_t i, std::size_t inputs) {
  std::vector<double> f{x[i]};
  if (inputs > 1) f.push_back(std::tanh(3.0 * x[i]));
  return f;
}

TEST(LearnedNet, StepsFollowTheDoubleReference) {
  const std::vector<std::pair<Arch, bool>> cases = {
      {tcn_arch(2, 6, 3, {1, 2, 4}), false},
      {tcn_arch(1, 16, 3, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512}), true},
      {tcn_arch(2, 5, 1, {1, 1}), false},
      {gru_arch(2, 8), false},
      {gru_arch(1, 32), true},
      {gru_arch(2, 13), false},
  };
  const std::vector<float> x = nam_fixture::test_signal(6000, 48000.0);
  for (const auto& [arch, solo] : cases) {
    const Learned l = make_learned(arch, 16, solo);
    const auto d = check_learned_arch(l);
    ASSERT_TRUE(d);
    LearnedNet net = build_learned_net(*d);
    // These must be the values make_learned encoded, so the taps and the default seed have to
    // match.
    const std::vector<float> values = learned_values(arch, 16);
    std::vector<float> got;
    std::vector<double> want;
    const std::vector<double> zeros(arch.inputs, 0.0);
    if (arch.kind == ArchKind::tcn) {
      TcnReference ref(l, values);
      // The built network has already heard this much silence. Without the same steps, the
      // reference would start with its own settling and the first samples would disagree.
      for (std::uint64_t s = learned_warmup_steps(arch); s > 0; --s) ref.step(zeros);
      for (std::size_t i = 0; i < x.size(); ++i) want.push_back(ref.step(features_at(x, i, arch.inputs)));
    } else {
      GruReference ref(l, values);
      for (std::uint64_t s = learned_warmup_steps(arch); s > 0; --s) ref.step(zeros);
      for (std::size_t i = 0; i < x.size(); ++i) want.push_back(ref.step(features_at(x, i, arch.inputs)));
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
      const std::vector<double> f = features_at(x, i, arch.inputs);
      const float ff[2] = {static_cast<float>(f[0]), f.size() > 1 ? static_cast<float>(f[1]) : 0.0f};
      got.push_back(learned_net_step(net, ff, arch.inputs));
    }
    // -100 dB is an amplitude ratio of 1e-5, which leaves room for float rounding and for the
    // approximation of tanh, but not for a misplaced weight or tap.
    EXPECT_LT(nam_fixture::error_db(got, want), -100.0) << static_cast<int>(arch.kind) << " width " << arch.width;
  }
}

TEST(LearnedNet, BlockEntryGivesTheStepsBitsOnEveryPath) {
  // Taps reaching back inside a tile of samples and beyond it, one-frame rings, a kernel
  // of 8, one and two features, and a gru.
  const std::vector<std::pair<Arch, bool>> cases = {
      {tcn_arch(2, 6, 3, {1, 2, 4}), false},
      {tcn_arch(1, 16, 3, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512}), true},
      {tcn_arch(2, 5, 1, {1, 1}), false},
      {tcn_arch(1, 9, 8, {1, 3}), true},
      {gru_arch(2, 8), false},
  };
  const std::vector<float> x = nam_fixture::test_signal(700, 48000.0);
  // Sizes repeat in turn and the last is cut to fit. The mixed row covers 433 samples in its first
  // round; the second takes 1, 7, 64 and 3, and its 256 is cut to the 192 left.
  const std::vector<std::vector<std::size_t>> blockings = {{1}, {7}, {64}, {1, 7, 64, 3, 256, 2, 100}};
  for (const auto& [arch, solo] : cases) {
    SCOPED_TRACE(arch.width);
    const auto d = check_learned_arch(make_learned(arch, 16, solo));
    ASSERT_TRUE(d);
    const std::size_t in = arch.inputs;
    std::vector<float> f(x.size() * in);
    for (std::size_t i = 0; i < x.size(); ++i) {
      for (std::size_t j = 0; j < in; ++j) f[i * in + j] = j == 0 ? x[i] : std::tanh(3.0f * x[i]);
    }
    std::vector<float> want(x.size());
    {
      // The inner braces limit the scalar path to the reference run, so the loop below can select
      // its own.
      testing::SimdPathScope scalar(SimdPath::Scalar);
      LearnedNet net = build_learned_net(*d);
      for (std::size_t i = 0; i < x.size(); ++i) want[i] = learned_net_step(net, f.data() + i * in, in);
    }
    for (SimdPath path : testing::simd_paths(SimdPath::Scalar, SimdPath::Avx2)) {
      testing::SimdPathScope on(path);
      for (const auto& sizes : blockings) {
        // Every blocking gets a newly built network, so all of them start from the same warm state
        // as the reference.
        LearnedNet net = build_learned_net(*d);
        std::vector<float> got(x.size());
        for (std::size_t at = 0, b = 0; at < x.size(); ++b) {
          const std::size_t n = std::min(sizes[b % sizes.size()], x.size() - at);
          learned_net_block(net, f.data() + at * in, in, got.data() + at, n);
          at += n;
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
          // Comparing bits also tells 0 from -0, which == on floats would let pass.
          ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
              << "path " << static_cast<int>(path) << " block " << sizes[0] << " sample " << i;
        }
      }
    }
  }
}

TEST(LearnedNet, SilenceAfterBuildAndReset) {
  const std::vector<Arch> archs = {tcn_arch(2, 6, 3, {1, 4}), tcn_arch(1, 4, 1, {1}), gru_arch(2, 8)};
  const std::vector<float> x = nam_fixture::test_signal(2000, 48000.0);
  const float zeros[2] = {0.0f, 0.0f};
  for (const Arch& a : archs) {
    const auto d = check_learned_arch(make_learned(a));
    ASSERT_TRUE(d);
    LearnedNet net = build_learned_net(*d);
    // The copy is taken before any step and keeps the state the build left.
    LearnedNet twin = net;
    const float first = learned_net_step(net, zeros, a.inputs);
    if (a.kind == ArchKind::tcn) {
      // Once a tcn's rings hold only the response to silence its output is constant, and the build
      // stores that value. A gru's state may still be drifting, so nothing of the kind is asked of
      // it.
      EXPECT_EQ(first, net.silence_offset);
    }
    for (float v : x) {
      const float f[2] = {v, 0.5f * v};
      learned_net_step(net, f, a.inputs);
    }
    // Reset has to bring back the warm state. Rings or a hidden state merely set to 0 would play
    // the start-up transient again.
    reset_learned_net(net);
    EXPECT_EQ(learned_net_step(net, zeros, a.inputs), first);
    // A second step on silence: the restored ring or hidden state goes on as the warm one.
    EXPECT_EQ(learned_net_step(net, zeros, a.inputs), (learned_net_step(twin, zeros, a.inputs),
                                                       learned_net_step(twin, zeros, a.inputs)));
  }
}

TEST(LearnedNet, StateCopiesBetweenNetsOfOneShape) {
  const Arch a = tcn_arch(1, 4, 3, {1, 2});
  const auto d = check_learned_arch(make_learned(a));
  LearnedNet left = build_learned_net(*d);
  LearnedNet right = build_learned_net(*d);
  const std::vector<float> x = nam_fixture::test_signal(300, 48000.0);
  for (float v : x) learned_net_step(left, &v, 1);
  // The destination comes first. Both networks must then stay equal over 300 further steps, which
  // they would not if the position were copied without the rings.
  copy_learned_state(right, left);
  for (float v : x) EXPECT_EQ(learned_net_step(right, &v, 1), learned_net_step(left, &v, 1));
  // Another shape keeps its own state.
  LearnedNet other = build_learned_net(*check_learned_arch(make_learned(tcn_arch(1, 5, 3, {1, 2}))));
  // The left network has taken 600 steps since its build and this one none, so a copied position
  // would show.
  const std::uint64_t before = other.position;
  copy_learned_state(other, left);
  EXPECT_EQ(other.position, before);
}

TEST(LearnedNet, TightMovesUpwardsOnlyForSoloNetworksAndCaptures) {
  const DolvekControls up = [] {
    DolvekControls c = dolvek_default_controls();
    c[kTight] = 1.0f;
    return c;
  }();
  Rig base = starting_rig(RigInstrument::guitar, "crunch");
  // From 20 Hz, four octaves up is 320 Hz, still under the 500 Hz limit on this setting, while one
  // and a half octaves gives about 56.6 Hz. The low start keeps the two ranges apart without
  // either reaching the limit.
  base.tight_hz = 20.0;
  Rig solo = base, duo = base, capture = base;
  solo.learned = make_learned(tcn_arch(1, 4, 3, {1}), 16, true);
  duo.learned = make_learned(tcn_arch(2, 4, 3, {1}), 16, false);
  // An empty capture is enough, because only its presence decides the range. For the learned rigs
  // it is the solo flag: the network beside the stages moves like the rig that has no model.
  capture.nam = Capture{};
  EXPECT_FLOAT_EQ(chain_settings_for(up, solo).tight, 320.0f);
  EXPECT_FLOAT_EQ(chain_settings_for(up, capture).tight, 320.0f);
  EXPECT_NEAR(chain_settings_for(up, duo).tight, 20.0f * std::exp2(1.5f), 1e-3);
  EXPECT_NEAR(chain_settings_for(up, base).tight, 20.0f * std::exp2(1.5f), 1e-3);
}

}  // namespace
}  // namespace brovane::dolvek
