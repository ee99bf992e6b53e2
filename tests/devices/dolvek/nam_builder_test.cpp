// The model builder's gate: every refusal with its exact text in the order the checks
// run, the limits that keep a small hostile file from asking for huge rings or an
// endless pre-roll, and the layouts it accepts at its edges.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "engine/devices/dolvek/nam/nam_model.hpp"
#include "engine/text/base64.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"

namespace brovane::dolvek::nam_builder_test {
namespace {

using namespace nam_fixture;

// The key goes between the two halves, which supply its quotation marks.
const std::string kMissing = "this capture's layout is missing \"";
const std::string kMissingEnd = "\" (a newer or unknown NAM format)";
// Shared by text that does not decode, weights that are not finite and a count above
// kMaxCaptureWeights.
const char* kDamaged = "the capture's weights are damaged";
// Expected only for the exact spelling "ConvNet"; "convnet" gets the general text that quotes the
// unknown name.
const char* kConvNet =
    "this is a NAM ConvNet capture; Dolvek plays WaveNet, LSTM and Linear captures (nearly every capture is a WaveNet)";
// Both ends of the range, 8000 and 384000 Hz, are accepted, so the refused rates sit half a hertz
// outside them.
const char* kRate = "this capture's sample rate is unusable";
// The count must equal receptive_field, plus one when bias is the JSON value true; a bias of 1
// adds nothing. A field of 0 or above 65536 gets this text even if the count agrees.
const char* kLinear = "this capture's Linear model does not match its weights";
// Given for an LSTM input_size of 2 or a WaveNet condition_size of 2. A WaveNet input_size of 2 is
// refused as not mono instead.
const char* kParametric = "this capture takes extra control inputs (a parametric model); Dolvek plays single-input captures";
const char* kLstmSize = "this capture's LSTM has an unusable size";
// Means that the config holds no list of layers. An empty list is still a list and ends in
// kNotMono.
const char* kNoLayers = "this capture's WaveNet has no layers";
// Only for the head at the top of the config, where null passes but an empty object does not. A
// head inside an array gives kNewer, even when null.
const char* kHead = "this capture uses a WaveNet head Dolvek can't play yet (a newer NAM format)";
// Unknown keys pass while they are null or false and are refused once they carry a real value.
// Inside an array, head, film and gating_mode are stricter: null or false there can be refused as
// well.
const char* kNewer = "this capture uses a newer NAM WaveNet layout Dolvek can't play yet";
const char* kNoDilations = "WaveNet layer without dilations";
const char* kSize = "this capture's WaveNet has an unusable size";
// Each array after the first must have channels equal to the previous head_size and input_size
// equal to the previous channels.
const char* kNoFit = "this capture's WaveNet arrays don't fit together";
const char* kNotMono = "this capture's WaveNet is not mono in, mono out";
const char* kFewerLong = "the capture has fewer weights than its architecture needs (a damaged or unsupported file)";
// Expected when exactly one weight is missing; with two or more missing the longer text above
// applies.
const char* kFewerShort = "the capture has fewer weights than its architecture needs";
const char* kMore = "the capture has more weights than its architecture uses (a damaged or unsupported file)";

// A value of the wrong type counts as missing too: 16.0 and -1 are reported this way because
// neither is an unsigned integer in the JSON.
std::string missing(const char* key) { return kMissing + key + kMissingEnd; }
// The value is given as JSON text, so a string keeps its quotation marks inside the brackets.
std::string activation(const char* value) {
  return std::string("this capture uses an activation Dolvek can't play yet (") + value + ")";
}

// The fields are input_size, channels, head_size, kernel_size and dilations: a mono array of two
// channels with one layer, small enough that an edit to one key is what decides the outcome.
const ArraySpec kSmall{1, 2, 1, 2, {1}};

// A WaveNet capture of the arrays, its config edited, with `delta` weights more or fewer.
Capture wavenet(std::vector<ArraySpec> arrays, const std::function<void(Json&)>& edit = {}, long delta = 0) {
  Json cfg = wavenet_config(arrays);
  if (edit) edit(cfg);
  // The weights follow the arrays and not the edited config, so an edit that changes a size leaves
  // the old count in place. Such a case expects the size refusal to come before the weights are
  // counted.
  auto w = wavenet_weights(arrays, 1);
  // The sign is turned before the cast, so -2 removes two values; the array must hold at least
  // that many.
  if (delta < 0) w.resize(w.size() - static_cast<std::size_t>(-delta));
  for (long i = 0; i < delta; ++i) w.push_back(0.25f);
  return make_capture("WaveNet", cfg, w);
}
Capture small(const std::function<void(Json& array)>& edit, long delta = 0) {
  // The lambda keeps a reference to edit, which is fine because wavenet calls it before returning.
  return wavenet({kSmall}, [&](Json& cfg) { edit(cfg["layers"][0]); }, delta);
}
// layers and h size the weights independently of cfg, so a config can claim 9 layers over the
// weights of one.
Capture lstm(Json cfg, std::size_t layers, std::size_t h, long delta = 0, double rate = 48000.0) {
  auto w = lstm_weights(layers, h, 1);
  if (delta < 0) w.resize(w.size() - static_cast<std::size_t>(-delta));
  for (long i = 0; i < delta; ++i) w.push_back(0.25f);
  return make_capture("LSTM", std::move(cfg), w, rate);
}
// Each weight is 0.5, the last one included, so a model with a bias reads 0.5 for it too.
Capture linear(Json cfg, std::size_t weights) { return make_capture("Linear", std::move(cfg), std::vector<float>(weights, 0.5f)); }
Capture with_text(Capture c, std::string weights) {
  c.weights = std::move(weights);
  return c;
}
Capture with_rate(Capture c, double rate) {
  c.sample_rate = rate;
  return c;
}
Capture with_arch(Capture c, std::string arch) {
  c.architecture = std::move(arch);
  return c;
}

struct Refusal {
  const char* what;
  Capture capture;
  // The whole message, compared for equality and not as a fragment.
  std::string message;
};

std::vector<Refusal> refusals() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Capture ok = wavenet({kSmall});
  // With kernel 2 and dilation 1 these 65 layers span only 66 frames, so it is their number that
  // is refused and not their reach.
  std::vector<std::size_t> dil65(65, 1);
  std::vector<std::size_t> long_reach(63, 1);
  // With kernel 64 the 64 layers span 63 * (4096 + 63) + 1 = 262018 frames, just under the 262144
  // limit. The case therefore gets past the receptive field check and is left to the cost of its
  // pre-roll.
  long_reach.insert(long_reach.begin(), 4096);
  // Channels, head sizes and inputs are all 2 between arrays, with one input at the start and one
  // output at the end. The chain fits together and is mono, which leaves the count of nine as the
  // reason for refusal.
  std::vector<ArraySpec> nine_arrays = {ArraySpec{1, 2, 2, 2, {1}}};
  for (int i = 0; i < 7; ++i) nine_arrays.push_back(ArraySpec{2, 2, 2, 2, {1}});
  nine_arrays.push_back(ArraySpec{2, 2, 1, 2, {1}});
  // Several rows break two rules at once to pin the order of the checks: damaged text is reported
  // before ConvNet, and a rate of 1e15 is refused as a rate before anything is sized from it. In
  // the row whose second array has an unknown activation, the 60 missing weights end the reading
  // before that activation is reached.
  return {
      {"Base64 damage comes before the architecture", with_arch(with_text(ok, "A"), "ConvNet"), kDamaged},
      {"a character outside the alphabet", with_text(ok, "AAA*"), kDamaged},
      {"set trailing bits", with_text(ok, "AB"), kDamaged},
      {"a NaN weight", make_capture("Linear", Json{{"receptive_field", 2}}, {1.0f, nan}), kDamaged},
      {"an infinite weight", make_capture("Linear", Json{{"receptive_field", 2}}, {-inf, 1.0f}), kDamaged},
      {"more weights than any capture holds", linear(Json{{"receptive_field", 8}}, kMaxCaptureWeights + 1), kDamaged},
      {"ConvNet", with_arch(ok, "ConvNet"), kConvNet},
      {"convnet in other letters", with_arch(ok, "convnet"),
       "this capture's architecture (convnet) is not one Dolvek can play yet"},
      {"no architecture", with_arch(ok, ""), "this capture's architecture () is not one Dolvek can play yet"},
      {"rate below 8 kHz", with_rate(ok, 7999.5), kRate},
      {"rate above 384 kHz", with_rate(ok, 384000.5), kRate},
      {"rate 0", with_rate(ok, 0.0), kRate},
      {"rate NaN", with_rate(ok, std::numeric_limits<double>::quiet_NaN()), kRate},
      {"rate 1e15", with_rate(lstm(lstm_config(1, 4), 1, 4), 1e15), kRate},
      // Linear
      {"Linear without receptive_field", linear(Json{{"bias", true}}, 3), missing("receptive_field")},
      {"Linear receptive_field 16.0", linear(Json{{"receptive_field", 16.0}}, 16), missing("receptive_field")},
      {"Linear receptive_field 0", linear(Json{{"receptive_field", 0}}, 0), kLinear},
      {"Linear receptive_field 65537", linear(Json{{"receptive_field", 65537}}, 65537), kLinear},
      {"Linear one weight too many", linear(Json{{"receptive_field", 3}}, 4), kLinear},
      {"Linear bias 1 is no bias", linear(Json{{"receptive_field", 3}, {"bias", 1}}, 4), kLinear},
      {"Linear bias true needs one more", linear(Json{{"receptive_field", 3}, {"bias", true}}, 3), kLinear},
      // LSTM
      {"LSTM without num_layers", lstm(Json{{"input_size", 1}, {"hidden_size", 4}}, 1, 4), missing("num_layers")},
      {"LSTM without hidden_size", lstm(Json{{"num_layers", 1}, {"input_size", 1}}, 1, 4), missing("hidden_size")},
      {"LSTM input_size 2", lstm(Json{{"num_layers", 1}, {"input_size", 2}, {"hidden_size", 4}}, 1, 4), kParametric},
      {"LSTM 9 layers", lstm(lstm_config(9, 4), 1, 4), kLstmSize},
      {"LSTM 513 hidden", lstm(lstm_config(1, 513), 1, 4), kLstmSize},
      {"LSTM 0 hidden", lstm(lstm_config(1, 0), 1, 4), kLstmSize},
      {"LSTM whose pre-roll passes 2^31 multiply-adds", lstm(lstm_config(2, 160), 1, 4), kLstmSize},
      {"LSTM one weight short", lstm(lstm_config(2, 3), 2, 3, -1), kFewerShort},
      {"LSTM two weights short", lstm(lstm_config(2, 3), 2, 3, -2), kFewerLong},
      {"LSTM one weight extra", lstm(lstm_config(2, 3), 2, 3, 1), kMore},
      // WaveNet configuration
      {"config a list", make_capture("WaveNet", Json::array({1}), {1.0f}), kNoLayers},
      {"config empty", make_capture("WaveNet", Json::object(), {1.0f}), kNoLayers},
      {"head {}", wavenet({kSmall}, [](Json& c) { c["head"] = Json::object(); }), kHead},
      {"another config key switched on", wavenet({kSmall}, [](Json& c) { c["film"] = true; }), kNewer},
      {"layers not a list", wavenet({kSmall}, [](Json& c) { c["layers"] = "x"; }), kNoLayers},
      {"no layers", wavenet({kSmall}, [](Json& c) { c["layers"] = Json::array(); }), kNotMono},
      {"array head null", small([](Json& a) { a["head"] = nullptr; }), kNewer},
      {"array film false", small([](Json& a) { a["film"] = false; }), kNewer},
      {"gating_mode null", small([](Json& a) { a["gating_mode"] = nullptr; }), kNewer},
      {"gating_mode blended", small([](Json& a) { a["gating_mode"] = "blended"; }), kNewer},
      {"another array key switched on", small([](Json& a) { a["bottleneck"] = 4; }), kNewer},
      {"array without input_size", small([](Json& a) { a.erase("input_size"); }), missing("input_size")},
      {"condition_size 2", small([](Json& a) { a["condition_size"] = 2; }), kParametric},
      {"channels 16.0", small([](Json& a) { a["channels"] = 16.0; }), missing("channels")},
      {"kernel_size -1", small([](Json& a) { a["kernel_size"] = -1; }), missing("kernel_size")},
      {"no dilations", small([](Json& a) { a.erase("dilations"); }), kNoDilations},
      {"dilations a number", small([](Json& a) { a["dilations"] = 1; }), kNoDilations},
      {"empty dilations", small([](Json& a) { a["dilations"] = Json::array(); }), kSize},
      {"dilation 0", small([](Json& a) { a["dilations"] = {0}; }), kSize},
      {"dilation as text", small([](Json& a) { a["dilations"] = {"1"}; }), kSize},
      {"dilation 65537", small([](Json& a) { a["dilations"] = {65537}; }), kSize},
      {"channels 257", small([](Json& a) { a["channels"] = 257; }), kSize},
      {"kernel_size 65", small([](Json& a) { a["kernel_size"] = 65; }), kSize},
      {"channels 0", small([](Json& a) { a["channels"] = 0; }), kSize},
      {"65 layers in an array", small([&](Json& a) { a["dilations"] = dil65; }), kSize},
      {"nine arrays", wavenet(nine_arrays), kSize},
      {"64 layers of kernel 64 at dilation 65536",
       wavenet({ArraySpec{1, 16, 1, 2, {1}}}, [](Json& c) {
         // Kernel 64 and dilation 65536 are each accepted alone, but together 64 such layers reach
         // 64 * 63 * 65536 + 1 frames, over 264 million. The weights still belong to one small
         // layer, so the refusal must come from the config.
         c["layers"][0]["kernel_size"] = 64;
         c["layers"][0]["dilations"] = std::vector<std::size_t>(64, 65536);
       }),
       kSize},
      {"rings beyond 4194304 values", small([](Json& a) {
         // One layer needs 2 * 8192 + 1 = 16385 frames, and times 256 channels that is 4194560
         // values, 256 above the limit even before the ring is rounded up to a power of two.
         a["channels"] = 256;
         a["kernel_size"] = 3;
         a["dilations"] = {8192};
       }),
       kSize},
      {"receptive field beyond 262144", small([](Json& a) {
         // The span is 2 * (65536 + 65536) + 1 = 262145 frames, one too many. The accepting test
         // lowers one dilation to 65535 and lands on 262143.
         a["kernel_size"] = 3;
         a["dilations"] = {65536, 65536};
       }),
       kSize},
      {"pre-roll beyond 2^31 multiply-adds", wavenet({ArraySpec{1, 8, 1, 64, long_reach}}), kSize},
      {"activation in other letters", small([](Json& a) { a["activation"] = "relu"; }), activation("\"relu\"")},
      {"activation object with a second entry",
       small([](Json& a) { a["activation"] = Json{{"type", "ReLU"}, {"negative_slope", 0.5}}; }),
       activation("{\"negative_slope\":0.5,\"type\":\"ReLU\"}")},
      {"activation missing", small([](Json& a) { a.erase("activation"); }), activation("null")},
      {"activation a number", small([](Json& a) { a["activation"] = 5; }), activation("5")},
      {"activation type not a text", small([](Json& a) { a["activation"] = Json{{"type", 1}}; }),
       activation("{\"type\":1}")},
      {"channels against the previous head_size",
       wavenet({ArraySpec{1, 4, 3, 2, {1}}, ArraySpec{4, 2, 1, 2, {1}}}), kNoFit},
      {"input_size against the previous channels",
       wavenet({ArraySpec{1, 4, 3, 2, {1}}, ArraySpec{5, 3, 1, 2, {1}}}), kNoFit},
      {"weights run out before a later refusal",
       wavenet({ArraySpec{1, 4, 3, 2, {1}}, ArraySpec{4, 3, 1, 2, {1}}},
               [](Json& c) { c["layers"][1]["activation"] = "Swish"; }, -60),
       kFewerLong},
      {"input_size 2", wavenet({ArraySpec{2, 2, 1, 2, {1}}}), kNotMono},
      {"head_size 2 at the end", wavenet({ArraySpec{1, 2, 2, 2, {1}}}), kNotMono},
      {"WaveNet one weight short", wavenet(standard_wavenet(), {}, -1), kFewerShort},
      {"WaveNet two weights short", wavenet(standard_wavenet(), {}, -2), kFewerLong},
      {"WaveNet one weight extra", wavenet(standard_wavenet(), {}, 1), kMore},
  };
}

TEST(NamBuilder, RefusesWithTheTextOfTheFirstFailingCheck) {
  for (const Refusal& r : refusals()) {
    const auto built = build_nam_model(r.capture);
    // A fatal check, since reading the message only makes sense once the build has failed.
    ASSERT_FALSE(built) << r.what;
    EXPECT_EQ(built.message(), r.message) << r.what;
  }
}

struct Accepted {
  const char* what;
  Capture capture;
  // May be empty, in which case building without a refusal is all that is asked.
  std::function<void(const NamModel&)> check;
};

TEST(NamBuilder, AcceptsTheLayoutsAtItsEdges) {
  // The return type is spelled out so that the lambda hands back a reference into the model and
  // not a copy of the array.
  auto first_array = [](const NamModel& m) -> const NamLayerArray& {
    return std::get<NamWaveNet>(m.net).layer_arrays.at(0);
  };
  ArraySpec gated = kSmall;
  // Set on the spec so that the generated weights include those of the gate, as the gated configs
  // below need.
  gated.gated = true;
  auto gated_with = [&](const std::function<void(Json&)>& edit) {
    return wavenet({gated}, [&](Json& c) {
      // The generated key is removed first, so that each edit alone decides how gating is
      // requested.
      c["layers"][0].erase("gated");
      edit(c["layers"][0]);
    });
  };
  // The ring sizes follow from (kernel - 1) * dilation + 1 frames, rounded up to a power of two.
  // Kernel 2 at dilation 65536 needs 65537 frames and gets 131072, hence the mask 131071; kernel 1
  // needs one frame at any dilation, hence the mask 0.
  const Accepted cases[] = {
      {"head null and head_scale", wavenet({kSmall}), {}},
      {"another config key left off", wavenet({kSmall}, [](Json& c) { c["film"] = false; c["extra"] = nullptr; }), {}},
      {"another array key left off", small([](Json& a) { a["bottleneck"] = nullptr; a["residual"] = false; }), {}},
      {"gated true wins over gating_mode none",
       gated_with([](Json& a) { a["gated"] = true; a["gating_mode"] = "none"; }),
       [&](const NamModel& m) { EXPECT_TRUE(first_array(m).gated); }},
      {"gating_mode gated alone", gated_with([](Json& a) { a["gating_mode"] = "gated"; }),
       [&](const NamModel& m) { EXPECT_TRUE(first_array(m).gated); }},
      {"gated 1 is not gated", small([](Json& a) { a["gated"] = 1; }),
       [&](const NamModel& m) { EXPECT_FALSE(first_array(m).gated); }},
      {"PReLU plays as LeakyReLU", small([](Json& a) { a["activation"] = "PReLU"; }),
       [&](const NamModel& m) { EXPECT_EQ(first_array(m).activation, NamActivation::LeakyReLU); }},
      {"activation type object", small([](Json& a) { a["activation"] = Json{{"type", "ReLU"}}; }),
       [&](const NamModel& m) { EXPECT_EQ(first_array(m).activation, NamActivation::ReLU); }},
      {"activation name object", small([](Json& a) { a["activation"] = Json{{"name", "SiLU"}}; }),
       [&](const NamModel& m) { EXPECT_EQ(first_array(m).activation, NamActivation::SiLU); }},
      {"channels 256", wavenet({ArraySpec{1, 256, 1, 1, {1}}}), {}},
      {"kernel_size 64", wavenet({ArraySpec{1, 2, 1, 64, {1}}}),
       [&](const NamModel& m) { EXPECT_EQ(first_array(m).layers[0].history.size(), 64u * 2u); }},
      {"dilation 65536", wavenet({ArraySpec{1, 1, 1, 2, {65536}}}),
       [&](const NamModel& m) { EXPECT_EQ(first_array(m).layers[0].history_mask, 131071u); }},
      {"kernel 1 has a one-frame ring", wavenet({ArraySpec{1, 3, 1, 1, {4}}}),
       [&](const NamModel& m) { EXPECT_EQ(first_array(m).layers[0].history_mask, 0u); }},
      {"receptive field just inside", wavenet({ArraySpec{1, 1, 1, 3, {65536, 65535}}}),
       [](const NamModel& m) { EXPECT_EQ(std::get<NamWaveNet>(m.net).receptive_field, 262143u); }},
      {"Linear bias true with one more", linear(Json{{"receptive_field", 3}, {"bias", true}}, 4),
       [](const NamModel& m) { EXPECT_EQ(std::get<NamLinear>(m.net).bias, 0.5f); }},
      {"Linear 65536 taps", linear(Json{{"receptive_field", 65536}}, 65536), {}},
      {"LSTM 8 layers", lstm(lstm_config(8, 2), 8, 2), {}},
      {"rate 8000", with_rate(wavenet({kSmall}), 8000.0), {}},
      {"rate 384000", with_rate(linear(Json{{"receptive_field", 1}}, 1), 384000.0),
       [](const NamModel& m) { EXPECT_EQ(m.sample_rate, 384000.0f); }},
      {"a trailing remainder of bytes", [] {
         Capture c = linear(Json{{"receptive_field", 1}}, 1);
         // Read in little-endian order the first four bytes are 0x3f000000, which is 0.5f. The
         // last two cannot fill a float and are dropped without a refusal.
         c.weights = base64_encode(std::vector<std::uint8_t>{0, 0, 0, 0x3f, 0x12, 0x34});  // 0.5 and two bytes
         return c;
       }(),
       [](const NamModel& m) { EXPECT_EQ(std::get<NamLinear>(m.net).weights, std::vector<float>{0.5f}); }},
  };
  for (const auto& c : cases) {
    const auto built = build_nam_model(c.capture);
    ASSERT_TRUE(built) << c.what << ": " << built.message();
    // An accepted model must come back with its settled state already filled in, whatever its
    // kind.
    EXPECT_TRUE(built.value().settled.has_value()) << c.what;
    // Calling an empty std::function throws, so rows without a check are skipped here.
    if (c.check) c.check(built.value());
  }
}

// The 12 zeros are four gates with one input and one hidden weight each, plus four biases. The
// expected 2^-4000 lies far below the smallest float, 2^-149, so the settled cell is compared with
// exactly 0.
TEST(NamBuilder, AZeroLstmHalvesItsCellEachStep) {
  // All gates at sigmoid(0) = 0.5 and g = 0: c <- 0.5 c from the stored cell.
  std::vector<float> w(4 * 1 * 2 + 4, 0.0f);
  // The stored initial state follows the gate weights and biases, hidden before cell, and the head
  // comes last.
  w.push_back(0.0f);        // initial hidden
  // A nonzero start is needed, since a cell that begins at 0 would stay there and show no halving.
  w.push_back(1.0f);        // initial cell
  w.push_back(1.0f);        // head weight
  w.push_back(0.0f);        // head bias
  NamModel m = build_nam_model(make_capture("LSTM", lstm_config(1, 1), w, 8000.0)).value();
  auto& net = std::get<NamLstm>(m.net);
  EXPECT_EQ(net.layers[0].cell[0], std::ldexp(1.0f, -4000)) << "4000 steps of halving from 1 underflow to 0";
  // The pre-roll has used up the stored cell, so it is set back to 1 to make single steps visible:
  // 1, then 0.5, then 0.25.
  net.layers[0].cell[0] = 1.0f;
  nam_lstm_step(net, 0.0f);
  EXPECT_EQ(net.layers[0].cell[0], 0.5f);
  // The input weights are zero, so an input of 0.7 must halve the cell just as silence did.
  nam_lstm_step(net, 0.7f);
  EXPECT_EQ(net.layers[0].cell[0], 0.25f);
}

}  // namespace
}  // namespace brovane::dolvek::nam_builder_test
