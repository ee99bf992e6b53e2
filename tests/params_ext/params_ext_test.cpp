// The parameters extension as a host uses it: info flags by kind, texts cut to the host's
// buffers on character boundaries, values read back, and the two text conversions with
// nothing written on failure.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/instance.hpp"
#include "clap-plugins/params_ext.hpp"
#include "clap-plugins/plugin_table.hpp"
#include "engine/json/cursor.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

using testing::Instance;
using testing::TestHost;

// The table holds plain C function pointers, so a call through it still has to be told which
// plug-in it is for. The tests therefore pair params_of(x) with x.get().
const clap_plugin_params_t* params_of(const Instance& inst) {
  return inst.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
}

// Steps from one sequence to the next by its length. A length of 0 means the bytes at that point
// form no valid sequence, and returning there also keeps the loop from standing still. Empty text
// counts as valid.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = json::utf8_sequence_length(s.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The expected values are sums of CLAP's flag bits: stepped is 1, automatable is 32 and enum is
// 65536. A continuous parameter thus gives 32, a stepped one 32 + 1 = 33, and a choice 65536 + 32
// + 1 = 65569. They are written as numbers so that a change in the bits a host receives fails here
// even if the code and the constants move together.
TEST(ParamsInfo, FlagsByKind) {
  struct Case {
    const char* device;
    const char* id;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {"compressor", "threshold_db", 32},   // continuous
      {"compressor", "key_listen", 33},     // switch
      {"compressor", "sc_external", 33},    // the host-only switch, automatable like the rest
      {"zarv", "voices", 33},               // stepped
      {"glorn", "transpose", 33},           // stepped, "st" in its own table
      {"eq", "solo_band", 33},              // stepped "band"
      {"saturator", "oversample", 65569},   // choice with names from its help text
      {"zarv", "mode", 65569},              // choice of the wavetable synthesizer
      {"glorn", "priority", 65569},         // choice of the monophonic synthesizer
      {"fet", "ratio", 32},                 // snapped, but continuous to the host
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.id);
    TestHost host;
    Instance inst(c.device, host.clap());
    clap_param_info_t info{};
    // get_info takes a position in the list, while the other calls take the parameter's id. The id
    // check below ties the two together for the same parameter.
    ASSERT_TRUE(params_of(inst)->get_info(inst.get(), inst.index_of(c.id), &info));
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(info.id, inst.clap_id_of(c.id));
  }
}

// Across every device: only the stepped, automatable and enum bits ever appear, every
// text arrives NUL-terminated and whole, and a value read back is the shared value.
TEST(ParamsInfo, EveryDeviceAsAHostListsIt) {
  // Any bit outside this mask fails the test, so a parameter that gains a new capability flag
  // needs the mask widened on purpose.
  constexpr std::uint32_t kAllowed = CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_ENUM;
  for (const PluginRow& row : plugin_table()) {
    SCOPED_TRACE(std::string(row.id));
    TestHost host;
    Instance inst(row.id, host.clap());
    const auto* params = params_of(inst);
    const std::uint32_t n = params->count(inst.get());
    // This has to stop the test rather than just report, because the loop below uses the same
    // index on the shared parameter list and would read past its end if the host's count were
    // larger.
    ASSERT_EQ(n, inst.state().params.params.size());
    for (std::uint32_t i = 0; i < n; ++i) {
      clap_param_info_t info;
      // Filling the struct with non-zero bytes exposes a field that get_info forgets to set: the
      // cookie would not be null, and a name or module without its NUL would compare with trailing
      // 0x7F bytes. A zeroed struct would hide both.
      std::memset(&info, 0x7F, sizeof info);
      ASSERT_TRUE(params->get_info(inst.get(), i, &info));
      const ClapParam& p = inst.state().params.params[i];
      EXPECT_EQ(info.flags & ~kAllowed, 0u) << p.id;
      EXPECT_EQ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, true) << p.id;
      // Stepped covers every kind except Continuous, so a choice carries both the stepped and the
      // enum bit, which is why the two checks are separate.
      EXPECT_EQ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, p.kind != ParamKind::Continuous) << p.id;
      EXPECT_EQ((info.flags & CLAP_PARAM_IS_ENUM) != 0, p.kind == ParamKind::Choice) << p.id;
      EXPECT_EQ(info.cookie, nullptr);
      EXPECT_EQ(std::string(info.name), p.name);
      EXPECT_EQ(std::string(info.module), p.module);
      EXPECT_EQ(info.min_value, p.min);
      EXPECT_EQ(info.max_value, p.max);
      EXPECT_EQ(info.default_value, p.default_value);
      // The start value lies far outside a plausible range, so a get_value that returns true
      // without writing cannot pass as the default.
      double v = 1e300;
      ASSERT_TRUE(params->get_value(inst.get(), info.id, &v));
      EXPECT_EQ(v, p.default_value);
    }
    // Index n is one past the last parameter. The call must refuse it and leave the caller's
    // struct as it was, which the id of 77 shows.
    clap_param_info_t untouched{};
    untouched.id = 77;
    EXPECT_FALSE(params->get_info(inst.get(), n, &untouched));
    EXPECT_EQ(untouched.id, 77u);
  }
}

// One byte of the buffer is kept for the NUL, and the cut then moves back to the nearest character
// boundary. With 256 bytes there is room for 255: after 254 letters a 3-byte character has a
// single byte left, so it is dropped whole and 254 bytes are kept.
TEST(ParamsText, CutOnACharacterBoundary) {
  const std::string e_acute = "\xC3\xA9";        // 2 bytes
  const std::string euro = "\xE2\x82\xAC";       // 3 bytes
  const std::string clef = "\xF0\x9D\x84\x9E";   // 4 bytes
  struct Case {
    const char* name;
    std::string text;
    std::size_t size;  // the host buffer
    std::size_t kept;  // bytes before the NUL
  };
  const Case cases[] = {
      {"300 ASCII bytes into a name", std::string(300, 'a'), 256, 255},
      {"fits exactly", std::string(255, 'a'), 256, 255},
      {"2-byte character ending on the last byte", std::string(253, 'a') + e_acute, 256, 255},
      {"2-byte character across the end", std::string(254, 'a') + e_acute, 256, 254},
      {"3-byte character across the end, 1 byte in", std::string(254, 'a') + euro, 256, 254},
      {"3-byte character across the end, 2 bytes in", std::string(253, 'a') + euro, 256, 253},
      {"4-byte character across the end, 3 bytes in", std::string(252, 'a') + clef, 256, 252},
      {"only multi-byte characters", [&] { std::string s; for (int i = 0; i < 100; ++i) s += euro; return s; }(), 256, 255},
      {"300 bytes into a module", std::string(298, 'b') + e_acute, 1024, 300},
      {"module cut", std::string(1022, 'b') + e_acute, 1024, 1022},
      {"buffer of one byte", "-18.0 dB", 1, 0},
      {"buffer of four bytes", "-18.0 dB", 4, 3},
      {"character across a small buffer", "a" + euro, 3, 1},
      {"empty text", "", 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The eight extra bytes are a guard zone filled with a marker, so a write just past the stated
    // size lands in owned memory and is seen by the check on buffer[c.size].
    std::vector<char> buffer(c.size + 8, '#');
    copy_text_cut(buffer.data(), c.size, c.text);
    // The search for the NUL is bounded by the buffer size, so a missing terminator gives a wrong
    // length here instead of a read beyond the buffer.
    const std::string got(buffer.data(), strnlen(buffer.data(), c.size));
    EXPECT_EQ(got.size(), c.kept);
    EXPECT_EQ(got, c.text.substr(0, c.kept));
    EXPECT_TRUE(valid_utf8(got));
    EXPECT_EQ(buffer[c.kept], '\0');
    EXPECT_EQ(buffer[c.size], '#');  // nothing past the buffer
  }
  char untouched = '#';
  // With a size of 0 there is no room even for the NUL, so nothing at all may be written. That
  // differs from a size of 1, which gives an empty string.
  copy_text_cut(&untouched, 0, "abc");
  EXPECT_EQ(untouched, '#');
}

// value_to_text and text_to_value through the extension: ids looked up, buffers
// respected, nothing written on failure.
TEST(ParamsText, ConversionsThroughTheExtension) {
  TestHost host;
  Instance eq("eq", host.clap());
  Instance comp("compressor", host.clap());
  const auto* params = params_of(comp);

  struct ToText {
    const Instance* inst;
    const char* id;
    double value;
    std::uint32_t size;
    const char* text;  // nullptr: refused
  };
  // The value is brought into the parameter's range before it is printed: 1500 ms becomes 200.0
  // ms, NaN reads as the default of -18.0 dB, and 0.7 on a switch counts as On. A short buffer is
  // still a success, as \"low shelf\" in 5 bytes gives four characters and the NUL. Only a buffer
  // of size 0 is refused.
  const ToText to_text[] = {
      {&comp, "threshold_db", -6.0, 64, "-6.0 dB"},
      {&comp, "threshold_db", std::numeric_limits<double>::quiet_NaN(), 64, "-18.0 dB"},
      {&comp, "attack_ms", 1500.0, 64, "200.0 ms"},  // clamped to the compressor's range first
      {&comp, "key_listen", 0.7, 64, "On"},
      {&comp, "threshold_db", -6.0, 1, ""},
      {&comp, "threshold_db", -6.0, 0, nullptr},
      {&eq, "b1_type", 1.0, 64, "low shelf"},
      {&eq, "b1_type", 1.0, 5, "low "},
  };
  for (const ToText& c : to_text) {
    SCOPED_TRACE(std::string(c.id) + " size " + std::to_string(c.size));
    char buffer[80];
    // The marker lets the refused case show that the first byte was left alone.
    std::memset(buffer, '#', sizeof buffer);
    const bool ok = params_of(*c.inst)->value_to_text(c.inst->get(), c.inst->clap_id_of(c.id), c.value, buffer, c.size);
    // A null expected text stands for a refusal, and the assertion keeps the comparison below from
    // reading a buffer that was never filled.
    ASSERT_EQ(ok, c.text != nullptr);
    if (c.text) {
      EXPECT_STREQ(buffer, c.text);
    } else {
      EXPECT_EQ(buffer[0], '#');
    }
  }
  char buffer[16] = "#";
  // An id that belongs to no parameter and a null buffer are both refused, and neither call may
  // touch the marker in the local buffer.
  EXPECT_FALSE(params->value_to_text(comp.get(), 12345, 0.0, buffer, sizeof buffer));
  EXPECT_FALSE(params->value_to_text(comp.get(), comp.clap_id_of("ratio"), 0.0, nullptr, 16));
  EXPECT_EQ(buffer[0], '#');

  struct ToValue {
    const Instance* inst;
    const char* id;
    const char* text;
    std::optional<double> value;
  };
  // A unit in the text is converted before the range applies: \"2 s\" is 2000 ms and then clamps
  // to 200, while \"1.5 kHz\" gives 1500. Case, surrounding spaces and an underscore in place of a
  // space make no difference to a match. Text without a usable value is refused, but a number too
  // large for a double is accepted and reads as the default.
  const ToValue to_value[] = {
      {&comp, "threshold_db", "-6 dB", -6.0},
      {&comp, "threshold_db", "  -6dB ", -6.0},
      {&comp, "threshold_db", "loud", std::nullopt},
      {&comp, "threshold_db", "", std::nullopt},
      {&comp, "threshold_db", "-6 \xFF", std::nullopt},       // not UTF-8
      {&comp, "threshold_db", "-6 \xC3\xA9", -6.0},           // UTF-8 suffix ignored
      {&comp, "attack_ms", "2 s", 200.0},                      // seconds, then clamped
      {&comp, "key_hpf_hz", "1.5 kHz", 1500.0},
      {&comp, "key_listen", "Yes", 1.0},
      {&comp, "key_listen", "maybe", std::nullopt},
      {&comp, "threshold_db", "1e400", -18.0},                 // overflow reads as the default
      {&eq, "b1_type", "LOW SHELF", 1.0},
      {&eq, "b1_type", "low_shelf", 1.0},
  };
  for (const ToValue& c : to_value) {
    SCOPED_TRACE(std::string(c.id) + " '" + c.text + "'");
    double v = 12345.0;
    const bool ok = params_of(*c.inst)->text_to_value(c.inst->get(), c.inst->clap_id_of(c.id), c.text, &v);
    ASSERT_EQ(ok, c.value.has_value());
    // On a refusal the expected value falls back to the starting 12345.0, so this one line checks
    // both the converted number and that a failed call wrote nothing.
    EXPECT_EQ(v, c.value.value_or(12345.0));
  }
  double v = 12345.0;
  // Unknown id, null text and null output are refused one by one. The shared v must come through
  // all of them unchanged.
  EXPECT_FALSE(params->text_to_value(comp.get(), 12345, "1", &v));
  EXPECT_FALSE(params->text_to_value(comp.get(), comp.clap_id_of("ratio"), nullptr, &v));
  EXPECT_FALSE(params->text_to_value(comp.get(), comp.clap_id_of("ratio"), "2", nullptr));
  EXPECT_EQ(v, 12345.0);
}

TEST(ParamsValue, ReadsTheSharedValue) {
  TestHost host;
  Instance inst("compressor", host.clap());
  const auto* params = params_of(inst);
  // The value goes straight into the shared state, with no event sent and no block processed, so
  // the read below cannot depend on audio running.
  inst.state().shared->set_value(inst.index_of("ratio"), 7.25);
  double v = 0.0;
  ASSERT_TRUE(params->get_value(inst.get(), inst.clap_id_of("ratio"), &v));
  EXPECT_EQ(v, 7.25);
  v = 1.0;
  // Both refusals must leave v at 1.0. It is reset first so that a stale 7.25 from the successful
  // read is not mistaken for a result.
  EXPECT_FALSE(params->get_value(inst.get(), 0x7FFFFFFF, &v));
  EXPECT_FALSE(params->get_value(inst.get(), inst.clap_id_of("ratio"), nullptr));
  EXPECT_EQ(v, 1.0);
  // A gate parameter id is not the compressor's.
  Instance gate("gate", host.clap());
  // Ids must tell devices apart. If they were bare list positions, the gate's id could match some
  // compressor parameter and return an unrelated value.
  EXPECT_FALSE(params->get_value(inst.get(), gate.clap_id_of("hold_ms"), &v));
}

}  // namespace
}  // namespace brovane
