// Reading ".nam" files: the reader's refusals, the metadata and rate rules, the weights
// text, the capture record inside a rig text, the one-line summary and the cabinet test.
#include <gtest/gtest.h>


#include "engine/devices/dolvek/nam/nam_file.hpp"
#include "engine/devices/dolvek/nam/nam_model.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"

namespace brovane::dolvek::nam_file_test {
namespace {

using namespace nam_fixture;

// Powers of two, so the floats are exact and survive the trip through JSON text unchanged. Their
// number matches the receptive field of 3 in kLinearConfig, since a Linear capture without bias
// has one weight per tap.
const std::vector<float> kLinearWeights = {0.5f, -0.25f, 0.125f};
const Json kLinearConfig{{"receptive_field", 3}};

// A playable Linear capture with the extra top-level keys.
std::string linear_text(const Json& extra = Json::object()) { return nam_text("Linear", kLinearConfig, kLinearWeights, extra); }

// Uses EXPECT because a function that returns a value can't hold ASSERT. A failed read yields a
// default Capture, so the caller's comparisons still run and fail one by one with their own
// messages.
Capture read_ok(const std::string& text, std::string_view path = "/captures/amp.nam") {
  auto c = read_nam_capture(text, path);
  EXPECT_TRUE(c) << c.message();
  return c ? c.value() : Capture{};
}

// The last three cases get past the reader's own checks and show that the builder's verdict comes
// back as the read error, so a capture that can't be played is already refused at reading. In the
// cases before them the expected text names the first rule broken: with neither config nor weights
// present, the complaint is about config.
TEST(NamFile, RefusesWithItsTexts) {
  const std::string bad_json = "not a NAM capture (the file is not valid JSON: ";
  struct Case {
    const char* what;
    std::string text;
    std::string want;  // a whole message, or the start of the JSON one
  } cases[] = {
      {"empty file", "", bad_json},
      {"a character after the object", linear_text() + " x", bad_json},
      {"a key given twice", R"({"architecture":"Linear","architecture":"Linear"})", bad_json},
      {"nested too deep", std::string(100, '[') + std::string(100, ']'), bad_json},
      {"an array at the top", "[1]", "not a NAM capture: no \"architecture\""},
      {"architecture a number", R"({"architecture":1,"config":{},"weights":[]})", "not a NAM capture: no \"architecture\""},
      {"no config, no weights", R"({"architecture":"WaveNet"})", "not a NAM capture: no \"config\""},
      {"no weights", R"({"architecture":"WaveNet","config":null})", "not a NAM capture: no \"weights\""},
      {"weights an object", R"({"architecture":"WaveNet","config":null,"weights":{}})", "not a NAM capture: no \"weights\""},
      {"a weight as text", R"({"architecture":"Linear","config":null,"weights":[1,"2"]})",
       "not a NAM capture: weights are not numbers"},
      {"a weight beyond the float range", R"({"architecture":"Linear","config":null,"weights":[1,3.5e38]})",
       "not a NAM capture: \"weights\" holds a number beyond the 32-bit float range"},
      {"empty weights reach the builder", R"({"architecture":"Linear","config":{"receptive_field":1},"weights":[]})",
       "this capture's Linear model does not match its weights"},
      {"config null reaches the builder", R"({"architecture":"LSTM","config":null,"weights":[1]})",
       "this capture's layout is missing \"num_layers\" (a newer or unknown NAM format)"},
      {"the builder's verdict", R"({"architecture":"ConvNet","config":{},"weights":[1,2.5,-3]})",
       "this is a NAM ConvNet capture; Dolvek plays WaveNet, LSTM and Linear captures (nearly every capture is a WaveNet)"},
  };
  for (const auto& c : cases) {
    const auto got = read_nam_capture(c.text, "x.nam");
    ASSERT_FALSE(got) << c.what;
    // JSON errors carry the parser's detail, so these cases fix only the frame around it: the
    // known start, a position given as " at line " and the closing bracket. All other cases must
    // match the whole message.
    if (c.want == bad_json) {
      // Searching backwards from position 0 can only match at the very start, so this is a
      // starts-with test.
      EXPECT_EQ(got.message().rfind(bad_json, 0), 0u) << c.what << ": " << got.message();
      EXPECT_EQ(got.message().back(), ')') << c.what;
      EXPECT_NE(got.message().find(" at line "), std::string::npos) << c.what << ": " << got.message();
    } else {
      EXPECT_EQ(got.message(), c.want) << c.what;
    }
  }
}

TEST(NamFile, CapsTheWeightCount) {
  std::string text = R"({"architecture":"Linear","config":{"receptive_field":1},"weights":[)";
  // The loop runs up to and including the cap, which makes 2097153 zeros, one more than allowed.
  // The first zero has no comma before it, so the text stays valid JSON.
  for (std::size_t i = 0; i <= kMaxCaptureWeights; ++i) text += i ? ",0" : "0";
  text += "]}";
  const auto got = read_nam_capture(text, "big.nam");
  ASSERT_FALSE(got);
  // The single tap would also clash with this many weights, so getting this message shows that the
  // cap is applied before the builder compares counts. The number is written out to pin
  // kMaxCaptureWeights at 2^21.
  EXPECT_EQ(got.message(), "not a NAM capture: \"weights\" holds more than 2097152 numbers");
}

TEST(NamFile, TakesTheFieldsByItsRules) {
  // The padded values show which texts get trimmed. "modeled_by" is wrapped in a no-break space
  // and an em space, so trimming that knows only ASCII blanks would fail here.
  const Json meta{{"name", "  Plexi Crunch  "}, {"gear_make", " Marshall "}, {"gear_model", "1959"},
                  {"gear_type", " amp_cab "}, {"tone_type", "crunch"}, {"modeled_by", "\u00a0Ana\u2003"},
                  {"loudness", -18.5}};
  const Capture c = read_ok(linear_text(Json{{"metadata", meta}, {"version", " 0.5.2"}, {"sample_rate", 96000}}),
                            "/home/u/caps/plexi v2.nam");
  EXPECT_EQ(c.name, "Plexi Crunch");
  EXPECT_EQ(c.file, "plexi v2.nam");
  EXPECT_EQ(c.architecture, "Linear");
  EXPECT_EQ(c.config, kLinearConfig);
  // A Capture holds its weights as encoded text rather than as floats, so the expected floats are
  // encoded the same way before comparing.
  EXPECT_EQ(c.weights, encode_capture_weights(kLinearWeights));
  EXPECT_EQ(c.sample_rate, 96000.0);
  EXPECT_EQ(c.version, " 0.5.2") << "the version is kept as written";
  EXPECT_EQ(c.gear, "Marshall 1959");
  EXPECT_EQ(c.gear_type, "amp_cab");
  EXPECT_EQ(c.tone_type, "crunch");
  EXPECT_EQ(c.modeled_by, "Ana");
  EXPECT_EQ(c.loudness, -18.5);

  // Without metadata: the name from the file, nothing else.
  const Capture bare = read_ok(linear_text(Json{{"version", 1}}), "rigs/Bassman.nam");
  // With no metadata name, the name is the last part of the path without its extension, while the
  // file field below keeps the extension.
  EXPECT_EQ(bare.name, "Bassman");
  EXPECT_EQ(bare.file, "Bassman.nam");
  EXPECT_EQ(bare.gear, "");
  EXPECT_EQ(bare.version, "") << "a version that is no text";
  EXPECT_EQ(bare.loudness, std::nullopt);
  // No rate was given, so the default of 48 kHz applies.
  EXPECT_EQ(bare.sample_rate, 48000.0);
}

TEST(NamFile, DefaultNameGearAndLoudness) {
  // The loudness is optional so that a missing or unusable value stays distinct from a real 0 dB.
  struct Case {
    const char* what;
    Json meta;
    const char* path;
    const char* name;
    const char* file;
    const char* gear;
    std::optional<double> loudness;
  } cases[] = {
      {"blank name falls back", Json{{"name", "   "}}, "a/b/Twin.nam", "Twin", "Twin.nam", "", std::nullopt},
      {"only the last dot goes", Json::object(), "x/amp.v2.nam", "amp.v2", "amp.v2.nam", "", std::nullopt},
      {"a leading dot is kept", Json::object(), "x/.hidden", ".hidden", ".hidden", "", std::nullopt},
      {"no extension", Json::object(), "Deluxe", "Deluxe", "Deluxe", "", std::nullopt},
      {"no file name", Json::object(), "", "NAM capture", "", "", std::nullopt},
      {"a folder path", Json::object(), "caps/", "NAM capture", "", "", std::nullopt},
      {"a name that is not text", Json::object(), "caps/\xff\xfe.nam", "NAM capture", "", "", std::nullopt},
      {"metadata not an object", Json::array({1}), "m.nam", "m", "m.nam", "", std::nullopt},
      {"model only", Json{{"gear_model", " JCM800 "}}, "m.nam", "m", "m.nam", "JCM800", std::nullopt},
      {"make only", Json{{"gear_make", "Vox"}, {"gear_model", "  "}}, "m.nam", "m", "m.nam", "Vox", std::nullopt},
      {"make as a number", Json{{"gear_make", 5}, {"gear_model", "AC30"}}, "m.nam", "m", "m.nam", "AC30", std::nullopt},
      {"loudness as text", Json{{"loudness", "-12"}}, "m.nam", "m", "m.nam", "", std::nullopt},
      {"loudness an integer", Json{{"loudness", -12}}, "m.nam", "m", "m.nam", "", -12.0},
  };
  for (const auto& c : cases) {
    // Each case changes only the metadata and the path; the model itself stays playable, so odd
    // metadata must never cause a refusal.
    const Capture got = read_ok(linear_text(Json{{"metadata", c.meta}}), c.path);
    // The name is chosen in steps: the trimmed metadata name, then the file name without its last
    // extension, then "NAM capture". "x/amp.v2.nam" gives "amp.v2", and ".hidden" stays whole
    // because its only dot leads.
    EXPECT_EQ(got.name, c.name) << c.what;
    // A path that ends in a slash has no file part, and bytes that aren't valid UTF-8 are dropped
    // as a whole, so both leave the file empty.
    EXPECT_EQ(got.file, c.file) << c.what;
    // Make and model are trimmed and joined by a space. A blank or non-text half is left out
    // together with the space, so a make of 5 and a model of "AC30" give just "AC30".
    EXPECT_EQ(got.gear, c.gear) << c.what;
    EXPECT_EQ(got.loudness, c.loudness) << c.what;
  }
}

TEST(NamFile, SampleRateInsideTheRangeOr48k) {
  // Both ends of the range belong to it: 8000 and 384000 are kept, while 7999 and 400000 become
  // 48000. A fraction such as 44100.5 is kept as it is, and text, null and negative values count
  // as no rate.
  const std::pair<Json, double> cases[] = {
      {96000, 96000.0}, {7999, 48000.0},   {8000, 8000.0},      {384000, 384000.0},     {400000, 48000.0},
      {"48000", 48000.0}, {44100.5, 44100.5}, {-44100, 48000.0}, {nullptr, 48000.0},
  };
  for (const auto& [rate, want] : cases) {
    EXPECT_EQ(read_ok(linear_text(Json{{"sample_rate", rate}})).sample_rate, want) << rate.dump();
  }
}

TEST(NamCapture, WeightsTextAndRoundTripInsideARig) {
  // The float 1.0 is the bytes 00 00 80 3F in little-endian order. In base64 the first three give
  // "AACA" and the last gives "Pw"; the usual "==" padding is not written, though the decoder
  // accepts it below.
  EXPECT_EQ(encode_capture_weights(std::vector<float>{1.0f}), "AACAPw");
  EXPECT_EQ(encode_capture_weights({}), "");
  Capture c;
  c.weights = "AACAPw==";
  EXPECT_EQ(decode_capture_weights(c), std::vector<float>{1.0f});
  // Eight base64 characters hold six bytes: the four of -2.5 and two of the next float. The
  // decoder returns the whole float and drops the two left over.
  c.weights = encode_capture_weights(std::vector<float>{-2.5f, 1.0f}).substr(0, 8);  // six bytes' worth
  EXPECT_EQ(decode_capture_weights(c), std::vector<float>{-2.5f});
  // Five characters leave one over after a full group of four. It carries only 6 bits, less than a
  // byte, so the text is refused rather than cut short.
  c.weights = "AACAP";
  EXPECT_EQ(decode_capture_weights(c), std::nullopt);

  // A capture read from a file, written into a rig and read back.
  const std::vector<ArraySpec> arrays = {ArraySpec{1, 3, 1, 2, {1, 2}, "Tanh", false, true}};
  Json cfg = wavenet_config(arrays);
  // A key the model has no use for, with a null value, must survive the round trip too, because
  // the config is carried whole.
  cfg["layers"][0]["zeta_note"] = nullptr;
  const Capture full = read_ok(nam_text("WaveNet", cfg, wavenet_weights(arrays, 3),
                                        Json{{"metadata", {{"name", "Z"}, {"gear_type", "studio"}, {"loudness", -9.25}}},
                                             {"version", "0.5.4"}, {"sample_rate", 44100}}));
  const std::string text = json::write_as(full);
  // "activation" sorts first among an array's keys, so it must stand directly after the opening of
  // the first layer. Both searches then find the same position.
  EXPECT_EQ(text.find("\"layers\":[{\"activation\""), text.find("\"layers\"")) << "config keys come out sorted: " << text;
  EXPECT_NE(text.find("\"head_scale\":0.02"), std::string::npos) << text;
  const auto back = json::read_as<Capture>(text);
  ASSERT_TRUE(back) << back.error_text();
  EXPECT_EQ(back.value(), full);
  // The equality above can't show this, because nlohmann compares numbers by value and takes 3 and
  // 3.0 as equal. The type matters since a channel count written as a float is read as 0 in the
  // model summary.
  EXPECT_TRUE(back.value().config["layers"][0]["channels"].is_number_unsigned()) << "integers stay integers";
  EXPECT_TRUE(back.value().config["head_scale"].is_number_float());

  // Empty optional texts and no loudness leave their keys out; "file" is always written.
  Capture bare;
  bare.name = "n";
  bare.architecture = "Linear";
  bare.weights = "AACAPw";
  const std::string bare_text = json::write_as(bare);
  // The null config and the default rate are written out even though nothing set them.
  EXPECT_EQ(bare_text, R"({"name":"n","file":"","architecture":"Linear","config":null,"weights":"AACAPw","sample_rate":48000.0})");
  // "file" is missing here as well, yet only the weights are complained about: a rig may leave out
  // "file" but not "weights".
  EXPECT_EQ(json::read_as<Capture>(R"({"name":"n","architecture":"A","config":1,"sample_rate":1})").error().message,
            "missing field `weights`");
  // The keys come in another order, "file" is absent and "other" is unknown, and the record is
  // still accepted. The empty weights also pass, since reading a rig doesn't build the model.
  const auto stored = json::read_as<Capture>(
      R"({"sample_rate":1e15,"weights":"","config":{},"architecture":"A","name":"n","loudness":null,"other":[1]})");
  ASSERT_TRUE(stored) << stored.error_text();
  EXPECT_EQ(stored.value().sample_rate, 1e15) << "a stored rate is taken as stored";
  EXPECT_EQ(stored.value().loudness, std::nullopt);
  // The repeated key is reported although required fields are missing too, so duplicates are
  // caught while the keys are being read.
  EXPECT_EQ(json::read_as<Capture>(R"({"name":"n","name":"m"})").error().message, "duplicate field `name`");
}

TEST(NamFile, DescribesTheModelInOneLine) {
  // Only the architecture and config are set, so the summary has to come from these two alone.
  auto cap = [](std::string arch, Json cfg) {
    Capture c;
    c.architecture = std::move(arch);
    c.config = std::move(cfg);
    return c;
  };
  const Json std_cfg = wavenet_config(standard_wavenet());
  // Six channels match none of the named sizes, so the summary has no size word. The seven
  // dilations are counted as seven layers; their values don't matter.
  const Json arr6{{"channels", 6}, {"dilations", {1, 2, 3, 4, 5, 6, 7}}};
  // The size word follows the first array's channels: 16 standard, 12 lite, 8 feather, 4 nano.
  // Anything that isn't a non-negative integer reads as 0, so 16.0 gives "0 channels" and no size
  // word. Missing dilations count as 0 layers, and without a list of arrays the layer part is
  // empty, which leaves two spaces before "layers".
  const std::pair<Capture, std::string> cases[] = {
      {cap("WaveNet", std_cfg), "WaveNet (standard), 16 channels, 10 + 10 layers"},
      {cap("WaveNet", Json{{"layers", {arr6}}}), "WaveNet, 6 channels, 7 layers"},
      {cap("WaveNet", Json{{"layers", {{{"channels", 12}, {"dilations", {1}}}}}}), "WaveNet (lite), 12 channels, 1 layers"},
      {cap("WaveNet", Json{{"layers", {{{"channels", 8}}, 5}}}), "WaveNet (feather), 8 channels, 0 + 0 layers"},
      {cap("WaveNet", Json{{"layers", {{{"channels", 4}, {"dilations", {1, 2}}}}}}), "WaveNet (nano), 4 channels, 2 layers"},
      {cap("WaveNet", Json{{"layers", {{{"channels", 32}, {"dilations", {1}}}}}}), "WaveNet, 32 channels, 1 layers"},
      {cap("WaveNet", Json{{"layers", {{{"channels", 16.0}, {"dilations", {1}}}}}}), "WaveNet, 0 channels, 1 layers"},
      {cap("WaveNet", Json{{"layers", "x"}}), "WaveNet, 0 channels,  layers"},
      {cap("WaveNet", Json::array()), "WaveNet, 0 channels,  layers"},
      {cap("LSTM", Json{{"num_layers", 1}, {"hidden_size", 24}}), "LSTM, 1 x 24 hidden"},
      {cap("LSTM", Json{{"num_layers", -1}, {"hidden_size", "24"}}), "LSTM, 0 x 0 hidden"},
      {cap("Linear", Json{{"receptive_field", 32}}), "Linear, 32 taps"},
      {cap("Linear", Json{{"receptive_field", 1e2}}), "Linear, 0 taps"},
      {cap("ConvNet", Json::object()), "ConvNet"},
      {cap("lstm", Json{{"num_layers", 1}}), "lstm"},
      {cap("", Json::object()), ""},
  };
  for (const auto& [c, want] : cases) EXPECT_EQ(describe_nam_model(c), want) << c.config.dump();
}

TEST(NamFile, CabinetInTheCapture) {
  // The whole gear type is compared, ignoring letter case. "studio" has a cabinet but "studio amp"
  // does not, so a search for the word inside the text would be wrong.
  const std::pair<const char*, bool> cases[] = {
      {"amp_cab", true}, {"AMP_CAB", true}, {"Amp_Cab", true}, {"CAB", true},   {"cab", true},
      {"studio", true},  {"STUDIO", true},  {"full_rig", true}, {"amp", false}, {"", false},
      {"studio amp", false}, {"pedal", false},
  };
  for (const auto& [type, want] : cases) {
    Capture c;
    c.gear_type = type;
    EXPECT_EQ(capture_has_cab(c), want) << type;
  }
}

}  // namespace
}  // namespace brovane::dolvek::nam_file_test
