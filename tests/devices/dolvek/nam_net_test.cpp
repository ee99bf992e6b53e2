// The capture networks: the rational tanh and the activations on every vector path, the
// products by row count, and the WaveNet, LSTM and Linear steps against double-precision
// references that read the weights in the file's own layout.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "engine/devices/dolvek/nam/nam_model.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::dolvek::nam_net_test {
namespace {

using namespace nam_fixture;

std::vector<SimdPath> paths() { return testing::simd_paths(SimdPath::Scalar, SimdPath::Avx2); }

// Goes back to the process's path when a test is done with others.
struct PathGuard {
  // Runs on every way out of a test, including the early return of a failed ASSERT, so a forced
  // path can't leak into the tests that follow.
  ~PathGuard() { simd_use_chosen_path(); }
};

// Stricter than == for zeros, since +0 and -0 differ here, and looser for NaN, where any two count
// as the same whatever their payload bits.
bool same_bits(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Reports the builder's message on failure and carries on with an empty model, as a function that
// returns a value can't use ASSERT.
NamModel built(const Capture& c) {
  auto m = build_nam_model(c);
  EXPECT_TRUE(m) << m.message();
  return m ? std::move(m.value()) : NamModel{};
}

TEST(NamActivations, TanhSigmoidAndTheKindsAtTheirMarks) {
  EXPECT_EQ(fast_tanh(0.0f), 0.0f);
  EXPECT_NEAR(fast_tanh(1.0f), 0.7615942f, 1e-7f);
  // Exact equality shows that the input is clamped at 4.97, not merely that the curve is flat out
  // there.
  EXPECT_EQ(fast_tanh(10.0f), fast_tanh(4.97f));
  // The clamped curve ends just short of 1, which is why the mark is 0.9999994 and not 1.
  EXPECT_NEAR(fast_tanh(10.0f), 0.9999994f, 1e-7f);
  EXPECT_NEAR(fast_tanh(-10.0f), -0.9999994f, 1e-7f);
  EXPECT_EQ(fast_sigmoid(0.0f), 0.5f);
  struct Case {
    NamActivation kind;
    float x, want;
  } cases[] = {
      {NamActivation::LeakyHardtanh, 3.0f, 1.02f}, {NamActivation::LeakyHardtanh, -3.0f, -1.02f},
      {NamActivation::LeakyHardtanh, 0.5f, 0.5f},  {NamActivation::LeakyReLU, -1.0f, -0.01f},
      {NamActivation::LeakyReLU, 2.0f, 2.0f},      {NamActivation::Hardtanh, 2.0f, 1.0f},
      {NamActivation::Hardtanh, -0.25f, -0.25f},   {NamActivation::ReLU, -3.0f, 0.0f},
      {NamActivation::ReLU, 3.0f, 3.0f},           {NamActivation::Sigmoid, 0.0f, 0.5f},
      {NamActivation::SiLU, 2.0f, 2.0f * fast_sigmoid(2.0f)}, {NamActivation::Tanh, 1.0f, fast_tanh(1.0f)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(nam_activation_scalar(c.kind, c.x), c.want, 1e-6f) << int(c.kind) << " at " << c.x;
  }
}

TEST(NamActivations, EveryPathMatchesTheScalarFormOnSpecialValues) {
  PathGuard guard;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float sub = std::numeric_limits<float>::denorm_min();
  // Both zeros, numbers below the normal range, infinities and NaN are where vector minimum,
  // maximum and compare instructions can differ from scalar code. The values around 4.97 sit at
  // the tanh clamp.
  std::vector<float> values = {0.0f, -0.0f, sub, -sub, 1e-39f, -1e-39f, inf, -inf, nan, -nan,
                               1.0f, -1.0f, 4.97f, -4.97f, 5.0f, 1e30f, -1e30f, 0.5f, -2.5f};
  // Thirty spread values between -6 and 6, so that ordinary inputs on both sides of the clamp are
  // covered too.
  for (int i = 0; i < 30; ++i) values.push_back(std::sin(i * 1.7f) * 6.0f);
  for (auto path : paths()) {
    simd_use_path(path);
    // The kinds are reached by number, so a new kind with a value above 6 is tested only once this
    // bound is raised.
    for (int k = 0; k <= 6; ++k) {
      const auto kind = static_cast<NamActivation>(k);
      // Every start offset so that each value meets each lane and the scalar tail.
      for (std::size_t start = 0; start < 9; ++start) {
        std::vector<float> v(values.begin() + static_cast<std::ptrdiff_t>(start), values.end());
        // nam_activation works in place, so the inputs are kept for the scalar form to use
        // afterwards.
        const std::vector<float> in = v;
        nam_activation(kind, v);
        for (std::size_t i = 0; i < v.size(); ++i) {
          ASSERT_TRUE(same_bits(v[i], nam_activation_scalar(kind, in[i])))
              << "path " << int(path) << " kind " << k << " x " << in[i] << " got " << v[i];
        }
      }
    }
  }
}

TEST(NamProducts, EveryRowCountKernelGivesTheScalarBits) {
  PathGuard guard;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-2.0f, 2.0f);
  // Alongside the round sizes, counts such as 3, 10, 17 and 101 leave rows past the last full
  // vector: 101 is twelve vectors of 8 and 5 single rows.
  for (std::size_t rows : {1, 4, 6, 8, 12, 16, 20, 24, 32, 40, 48, 64, 10, 3, 17, 96, 101}) {
    for (std::size_t cols : {1, 2, 3, 16, 17}) {
      std::vector<float> m(rows * cols), in(cols), start(rows);
      for (auto& x : m) x = d(rng);
      for (auto& x : in) x = d(rng);
      // The product is added to what the output already holds, so the start values are random; a
      // kernel that overwrote the output would pass with zeros.
      for (auto& x : start) x = d(rng);
      std::vector<float> want = start;
      for (std::size_t c = 0; c < cols; ++c) {
        // The matrix is stored column by column, and each row adds its columns in rising order
        // with a separate multiply and add. Another order, or a fused multiply-add that rounds
        // once, could change the last bits and fail the test.
        for (std::size_t r = 0; r < rows; ++r) want[r] = want[r] + m[c * rows + r] * in[c];
      }
      for (auto path : paths()) {
        simd_use_path(path);
        std::vector<float> got = start;
        nam_matvec(m.data(), rows, cols, in.data(), got.data());
        for (std::size_t r = 0; r < rows; ++r) {
          ASSERT_TRUE(same_bits(got[r], want[r])) << rows << "x" << cols << " path " << int(path) << " row " << r;
        }
      }
    }
  }
}

struct WaveNetCase {
  const char* what;
  std::vector<ArraySpec> arrays;
  float gain = 1.0f;  // on the test signal: loud enough to reach every activation's outer parts
};

// The layouts shared by the reference test and the bit-equality test, so a layout added here is
// covered by both.
std::vector<WaveNetCase> wavenet_cases() {
  std::vector<WaveNetCase> cases;
  cases.push_back({"standard", standard_wavenet()});
  cases.push_back({"gated ReLU", {ArraySpec{1, 6, 1, 3, {1, 3, 9}, "ReLU", true, true}}});
  // With kernel 1 no layer looks back, so the receptive field is a single sample and the pre-roll
  // a single step.
  cases.push_back({"kernel 1", {ArraySpec{1, 4, 1, 1, {1, 1}, "Tanh", false, false}}});
  // Each array's input size is the channels of the one before, and its head size the channels of
  // the one after: 10, 6 and 5 channels with heads of 6, 5 and 1.
  cases.push_back({"three chained arrays",
                   {ArraySpec{1, 10, 6, 2, {1, 2, 4}, "SiLU", false, true},
                    ArraySpec{10, 6, 5, 3, {1, 5}, "Hardtanh", true, false},
                    ArraySpec{6, 5, 1, 4, {2, 3}, "LeakyReLU", false, true}}});
  // Several spellings lead to the same curve. Each is built from its config text, so this also
  // checks that the builder knows the name.
  for (const char* act : {"Tanh", "Fasttanh", "Hardtanh", "ReLU", "LeakyReLU", "PReLU", "Sigmoid", "SiLU",
                          "LeakyHardtanh", "LeakyHardTanh"}) {
    cases.push_back({act, {ArraySpec{1, 8, 1, 3, {1, 2, 4, 8}, act, false, true}}, 8.0f});
  }
  return cases;
}

TEST(NamWaveNet, MatchesTheReferenceAfterThePreroll) {
  for (const auto& c : wavenet_cases()) {
    SCOPED_TRACE(c.what);
    auto input = test_signal(1200, 48000.0);
    for (float& v : input) v *= c.gain;
    const auto weights = wavenet_weights(c.arrays, 11);
    NamModel model = built(make_capture("WaveNet", wavenet_config(c.arrays), weights));
    // A reference into the model, so playing the net moves the model's own state.
    auto& net = std::get<NamWaveNet>(model.net);
    const std::uint64_t rf = receptive_field(c.arrays);
    EXPECT_EQ(net.receptive_field, rf);
    EXPECT_EQ(net.sample_index, rf) << "one silent step per receptive-field sample";
    RefWaveNet ref(c.arrays, weights);
    // The builder has already run the net on silence. Biases make its layers produce non-zero
    // values even then, so the reference must take the same number of silent steps before the
    // outputs can be compared.
    for (std::uint64_t i = 0; i < rf; ++i) ref.step(0.0);
    std::vector<float> got(input.size());
    std::vector<double> want(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
      got[i] = run_wavenet(net, input[i]);
      want[i] = ref.step(input[i]);
    }
    // The limit allows for float rounding against doubles; a wrong tap or a shifted frame would
    // end up far above it.
    EXPECT_LT(error_db(got, want), -100.0);
  }
}

TEST(NamWaveNet, TheStandardLayoutHasItsWeightCountAndPreroll) {
  const auto arrays = standard_wavenet();
  // The first array has 16 + 10 x 1072 + 128 = 10864 weights, the second 128 + 10 x 280 + 8 + 1 =
  // 2937, and the output scale is one more.
  EXPECT_EQ(wavenet_weights(arrays, 1).size(), 13802u);
  EXPECT_EQ(receptive_field(arrays), 4093u);
  // One array of kernel 3 and dilations 1, 2, 4 pre-rolls 15 steps.
  const std::vector<ArraySpec> small = {ArraySpec{1, 2, 1, 3, {1, 2, 4}}};
  const NamModel m = built(make_capture("WaveNet", wavenet_config(small), wavenet_weights(small, 1)));
  EXPECT_EQ(std::get<NamWaveNet>(m.net).sample_index, 15u);
}

TEST(NamWaveNet, EveryPathAndTheBlockEntryGiveTheSameBits) {
  PathGuard guard;
  // The last list is used in a cycle, so small and large blocks follow each other with the state
  // carried over.
  const std::vector<std::vector<std::size_t>> blockings = {{1}, {7}, {64}, {256}, {1, 7, 64, 3, 256, 2, 100}};
  // Every layout of the reference cases: gated arrays, each activation, row counts that
  // leave rows past the last full vector.
  for (const auto& c : wavenet_cases()) {
    SCOPED_TRACE(c.what);
    const Capture cap = make_capture("WaveNet", wavenet_config(c.arrays), wavenet_weights(c.arrays, 5));
    auto input = test_signal(700, 48000.0, 9);
    for (float& v : input) v *= c.gain;
    // The path is chosen before the model is built, because building already runs the pre-roll.
    // The expected samples thus come from the scalar path from the first silent step on.
    simd_use_path(SimdPath::Scalar);
    NamModel ref_model = built(cap);
    std::vector<float> want(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) want[i] = run_wavenet(std::get<NamWaveNet>(ref_model.net), input[i]);
    for (auto path : paths()) {
      simd_use_path(path);
      NamModel step_model = built(cap);
      for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_TRUE(same_bits(run_wavenet(std::get<NamWaveNet>(step_model.net), input[i]), want[i]))
            << "path " << int(path) << " sample " << i;
      }
      for (const auto& sizes : blockings) {
        // A new model for each blocking, as playing changes the state and a used one would start
        // from other history.
        NamModel m = built(cap);
        std::vector<float> got(input.size());
        for (std::size_t at = 0, b = 0; at < input.size(); ++b) {
          // The last block is cut to what remains. In the mixed list, 508 of the 700 samples are
          // done when 256 comes round again, so that block has 192.
          const std::size_t n = std::min(sizes[b % sizes.size()], input.size() - at);
          run_wavenet_block(std::get<NamWaveNet>(m.net), input.data() + at, got.data() + at, n);
          at += n;
        }
        for (std::size_t i = 0; i < input.size(); ++i) {
          ASSERT_TRUE(same_bits(got[i], want[i])) << "path " << int(path) << " block " << sizes[0] << " sample " << i;
        }
      }
    }
  }
}

// Outputs of n steps of each form on the signal.
std::vector<float> play(NamNet& net, const std::vector<float>& x) {
  std::vector<float> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (auto* w = std::get_if<NamWaveNet>(&net)) y[i] = run_wavenet(*w, x[i]);
    if (auto* l = std::get_if<NamLstm>(&net)) y[i] = nam_lstm_step(*l, x[i]);
    if (auto* l = std::get_if<NamLinear>(&net)) y[i] = nam_linear_step(*l, x[i]);
  }
  return y;
}

std::vector<Capture> one_of_each() {
  const std::vector<ArraySpec> wn = {ArraySpec{1, 6, 3, 3, {1, 2, 4}, "Tanh", true, true},
                                     ArraySpec{6, 3, 1, 2, {1, 8}, "SiLU", false, false}};
  Json linear_cfg{{"receptive_field", 32}, {"bias", true}};
  WeightMaker lin(4);
  // 32 taps and the bias, which comes last.
  lin.add(33, 0.3);
  return {make_capture("WaveNet", wavenet_config(wn), wavenet_weights(wn, 2)),
          make_capture("LSTM", lstm_config(2, 12), lstm_weights(2, 12, 3), 44100.0),
          make_capture("Linear", linear_cfg, lin.all)};
}

TEST(NamModels, ResetAndStateCopyContinueExactlyAsTheOriginal) {
  const auto x = test_signal(400, 48000.0, 21);
  const std::vector<float> head(x.begin(), x.begin() + 150);
  const std::vector<float> tail(x.begin() + 150, x.end());
  for (const Capture& cap : one_of_each()) {
    SCOPED_TRACE(cap.architecture);
    NamModel fresh = built(cap);
    // The yardstick for the reset: a newly built net that plays only the tail.
    const auto want = play(fresh.net, tail);
    // Played, then reset: as freshly built.
    NamModel used = built(cap);
    play(used.net, head);
    reset_nam_model(used);
    const auto after_reset = play(used.net, tail);
    // Copied mid-way into a copy of the same build that played something else.
    NamModel a = built(cap);
    NamModel b = built(cap);
    play(a.net, head);
    // Gives b a history unlike a's, so any state that the copy misses would show in the tail.
    play(b.net, tail);
    // The target comes first and the source second. Both nets come from the same capture, so their
    // states have the same shape.
    copy_nam_state(b.net, a.net);
    const auto a_tail = play(a.net, tail);
    const auto b_tail = play(b.net, tail);
    for (std::size_t i = 0; i < tail.size(); ++i) {
      ASSERT_TRUE(same_bits(after_reset[i], want[i])) << "reset, sample " << i;
      ASSERT_TRUE(same_bits(b_tail[i], a_tail[i])) << "copy, sample " << i;
    }
    // A clone is deep: playing it leaves the original alone.
    NamModel c = built(cap);
    NamNet twin = clone_nam_net(c.net);
    play(twin, head);
    // Had the clone shared any state with c, playing the twin would have moved it and this output
    // would no longer match a new build.
    EXPECT_EQ(play(c.net, tail), want);
  }
  // Different forms are left alone.
  auto caps = one_of_each();
  NamModel w = built(caps[0]);
  NamModel l = built(caps[1]);
  // Played on a clone so that w itself stays at its starting state for the comparison below. The
  // pointer is there because play needs a net it can modify, and the temporary lives until the
  // call is over.
  const auto before = play(*std::make_unique<NamNet>(clone_nam_net(w.net)), head);
  copy_nam_state(w.net, l.net);
  EXPECT_EQ(play(w.net, head), before);
}

TEST(NamWaveNet, SilentStepAndWrappingCounterKeepTheRingsInStep) {
  const std::vector<ArraySpec> arrays = {ArraySpec{1, 4, 1, 3, {1, 2, 4, 16}, "Tanh", false, true}};
  const Capture cap = make_capture("WaveNet", wavenet_config(arrays), wavenet_weights(arrays, 8));
  const auto x = test_signal(120, 48000.0, 4);
  NamModel a = built(cap);
  NamModel b = built(cap);
  // The silent step must leave the same state as a normal step on a zero sample; its saving may
  // only be in work whose result nobody hears.
  run_wavenet_silent(std::get<NamWaveNet>(a.net));
  run_wavenet(std::get<NamWaveNet>(b.net), 0.0f);
  EXPECT_EQ(play(a.net, x), play(b.net, x));

  // The same state with the counter just short of 2^64: every ring is turned so that
  // each frame sits where the wrapped counter looks for it.
  NamModel plain = built(cap);
  NamModel wrapping = built(cap);
  auto& p = std::get<NamWaveNet>(plain.net);
  auto& w = std::get<NamWaveNet>(wrapping.net);
  const std::uint64_t start = ~std::uint64_t{0} - 2;  // 2^64 - 3
  for (std::size_t li = 0; li < w.layer_arrays[0].layers.size(); ++li) {
    const NamLayer& from = p.layer_arrays[0].layers[li];
    NamLayer& to = w.layer_arrays[0].layers[li];
    const std::size_t c = 4, frames = from.history_mask + 1;
    for (std::size_t f = 0; f < frames; ++f) {
      // A ring length is a power of two, so it divides 2^64 and the unsigned difference gives the
      // right turn even across the wrap. The pre-roll leaves the counter at 47, so in a ring of 32
      // frames, frame 0 moves to (2^64 - 50) mod 32 = 14.
      const std::size_t g = (f + (start - p.sample_index)) & from.history_mask;
      std::copy_n(from.history.begin() + f * c, c, to.history.begin() + g * c);
    }
  }
  // Set only after all rings are turned; the frames and the counter must agree before the next
  // step.
  w.sample_index = start;
  EXPECT_EQ(play(wrapping.net, x), play(plain.net, x));
  // This sum wraps as well: 2^64 - 3 + 120 is 117.
  EXPECT_EQ(w.sample_index, start + x.size());
  EXPECT_LT(w.sample_index, 200u) << "the counter wrapped";
}

struct LstmCase {
  std::size_t layers, hidden, weights;
  double rate;
};

TEST(NamLstm, MatchesTheReferenceAfterHalfASecondOfSilence) {
  const LstmCase cases[] = {{1, 16, 1201, 48000.0}, {2, 12, 1933, 44100.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layers << "x" << c.hidden);
    const auto w = lstm_weights(c.layers, c.hidden, 17);
    // Checks the fixture before the model: two layers of 12 units take 696 + 1224 weights and the
    // head 13, together 1933.
    ASSERT_EQ(w.size(), c.weights);
    NamModel model = built(make_capture("LSTM", lstm_config(c.layers, c.hidden), w, c.rate));
    EXPECT_EQ(model.sample_rate, static_cast<float>(c.rate));
    RefLstm ref(c.layers, c.hidden, w);
    // The pre-roll lasts half a second at the capture's own rate: 24000 steps at 48 kHz and 22050
    // at 44.1 kHz. The reference must take them too, since the gates keep moving the cell in
    // silence.
    for (int i = 0; i < static_cast<int>(c.rate / 2); ++i) ref.step(0.0);
    const auto x = test_signal(2000, c.rate);
    std::vector<float> got(x.size());
    std::vector<double> want(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      got[i] = nam_lstm_step(std::get<NamLstm>(model.net), x[i]);
      want[i] = ref.step(x[i]);
    }
    EXPECT_LT(error_db(got, want), -100.0);
  }
}

TEST(NamLstm, PrerollCountsHalfTheRateInSteps) {
  // One unit whose cell creeps up by g x i each silent step and never settles within the
  // pre-roll: the first output tells exactly how many steps ran.
  const float f_bias = 20.0f, g_bias = 0.0002f, cell0 = 0.25f, head = 0.8f;
  // With all gate weights at zero the gates depend on their biases alone, so they stay constant
  // and the run can be worked out by hand.
  std::vector<float> w(8, 0.0f);  // 4 x (1 + 1) gate weights
  // In the file's order: input gate, forget gate, candidate, output gate. The forget bias of 20
  // keeps nearly the whole cell, and each step adds about 0.0002 x 0.5 = 0.0001.
  for (float v : {0.0f, f_bias, g_bias, 0.0f}) w.push_back(v);
  w.push_back(0.0f);   // initial hidden
  w.push_back(cell0);  // initial cell
  w.push_back(head);
  w.push_back(0.0f);  // head bias
  // Half of 8001 is 4000.5, and the expected 4000 shows that the fraction is dropped.
  for (const auto& [rate, steps] : {std::pair{48000.0, 24000}, std::pair{44100.0, 22050}, std::pair{8001.0, 4000}}) {
    NamModel m = built(make_capture("LSTM", lstm_config(1, 1), w, rate));
    const float i = fast_sigmoid(0.0f), f = fast_sigmoid(f_bias), g = fast_tanh(g_bias), o = fast_sigmoid(0.0f);
    float c = cell0;
    // Runs once more than the pre-roll, because the step whose output is compared below updates
    // the cell too.
    for (int n = 0; n <= steps; ++n) c = f * c + g * i;
    // Compared exactly, so the float operations here must keep the same order as in the step; one
    // silent step more or less gives another value.
    EXPECT_EQ(nam_lstm_step(std::get<NamLstm>(m.net), 0.0f), 0.0f + head * (fast_tanh(c) * o)) << rate;
  }
}

TEST(NamLinear, TapsBiasAndHistory) {
  NamModel two = built(make_capture("Linear", Json{{"receptive_field", 2}}, {1.0f, 0.5f}));
  auto& lin = std::get<NamLinear>(two.net);
  // The first weight applies to the newest sample. A single 1 at the input therefore plays the
  // taps back in order, followed by silence.
  EXPECT_EQ(play(two.net, {1.0f, 0.0f, 0.0f}), (std::vector<float>{1.0f, 0.5f, 0.0f}));
  EXPECT_EQ(lin.history.size(), 4u);

  for (const bool bias : {false, true}) {
    WeightMaker m(6);
    m.add(32 + (bias ? 1 : 0), 0.4);
    NamModel model = built(make_capture("Linear", Json{{"receptive_field", 32}, {"bias", bias}}, m.all));
    const auto x = test_signal(300, 48000.0);
    std::vector<double> want(x.size());
    for (std::size_t t = 0; t < x.size(); ++t) {
      // The bias is the weight after the 32 taps and is added once per sample.
      want[t] = bias ? m.all[32] : 0.0;
      // Stops at the first sample, since earlier history is silence; this also keeps t - k from
      // wrapping below zero.
      for (std::size_t k = 0; k < 32 && k <= t; ++k) want[t] += double(m.all[k]) * x[t - k];
    }
    EXPECT_LT(error_db(play(model.net, x), want), -100.0) << bias;
  }
}

TEST(NamLinear, BlockEntryGivesTheStepsBitsOnEveryPath) {
  PathGuard guard;
  const auto x = test_signal(700, 48000.0, 12);
  const std::vector<std::vector<std::size_t>> blockings = {{1}, {7}, {64}, {256}, {1, 7, 64, 3, 256, 2, 100}};
  // Windows shorter than, equal to and longer than a vector of samples.
  for (std::size_t taps : {1, 2, 3, 8, 16, 17, 32, 100}) {
    WeightMaker m(static_cast<unsigned>(taps));
    m.add(taps + 1, 0.4);
    const Capture cap = make_capture("Linear", Json{{"receptive_field", taps}, {"bias", true}}, m.all);
    NamModel ref = built(cap);
    // The expected samples come from single steps on whichever path is active at this point, so
    // steps and blocks have to agree across paths.
    const auto want = play(ref.net, x);
    for (auto path : paths()) {
      simd_use_path(path);
      for (const auto& sizes : blockings) {
        NamModel model = built(cap);
        std::vector<float> got(x.size());
        for (std::size_t at = 0, b = 0; at < x.size(); ++b) {
          const std::size_t n = std::min(sizes[b % sizes.size()], x.size() - at);
          nam_linear_block(std::get<NamLinear>(model.net), x.data() + at, got.data() + at, n);
          at += n;
        }
        ASSERT_EQ(got, want) << taps << " taps, path " << int(path) << ", blocks of " << sizes[0];
      }
    }
  }
}

TEST(NamModels, StepsAllocateNothing) {
  auto caps = one_of_each();
  caps.push_back(make_capture("WaveNet", wavenet_config(standard_wavenet()), wavenet_weights(standard_wavenet(), 1)));
  const auto x = test_signal(256, 48000.0);
  // The output buffer and both models are made before counting starts, so only the work inside the
  // scope is measured.
  std::vector<float> y(x.size());
  for (const Capture& cap : caps) {
    NamModel m = built(cap);
    NamModel other = built(cap);
    testing::AllocationCounts counts;
    {
      testing::AllocationScope scope;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (auto* w = std::get_if<NamWaveNet>(&m.net)) y[i] = run_wavenet(*w, x[i]);
        if (auto* l = std::get_if<NamLstm>(&m.net)) y[i] = nam_lstm_step(*l, x[i]);
        if (auto* l = std::get_if<NamLinear>(&m.net)) y[i] = nam_linear_step(*l, x[i]);
      }
      if (auto* w = std::get_if<NamWaveNet>(&m.net)) run_wavenet_block(*w, x.data(), y.data(), x.size());
      if (auto* l = std::get_if<NamLstm>(&m.net)) nam_lstm_block(*l, x.data(), y.data(), x.size());
      if (auto* l = std::get_if<NamLinear>(&m.net)) nam_linear_block(*l, x.data(), y.data(), x.size());
      // Resetting and copying state are counted as well as playing, so they too must reuse the
      // memory they have.
      reset_nam_model(m);
      copy_nam_state(other.net, m.net);
      // The counts are taken out before the scope closes and checked after it, as the test macros
      // may allocate memory themselves.
      counts = scope.counts();
    }
    EXPECT_EQ(counts.allocations, 0u) << cap.architecture;
    EXPECT_EQ(counts.frees, 0u) << cap.architecture;
  }
}

}  // namespace
}  // namespace brovane::dolvek::nam_net_test
