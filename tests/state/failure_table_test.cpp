// Every way a state can fail to load, and the tolerated departures that still load: a
// refused state leaves the instance exactly as it was and the host only sees false.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/instance.hpp"
#include "clap-plugins/state.hpp"
#include "tests/state/state_support.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

using testing::Instance;
using testing::LoadPicture;
using testing::TestHost;
using testing::TextStream;

// A state with the given members between the braces.
std::string obj(const std::string& members) { return "{" + members + "}"; }

// The three required members other than params, without braces or a trailing comma. Rows that add
// members therefore start with a comma, and obj(kHead) alone is the row for missing params.
const std::string kHead = R"("format":"brovane-plugin","version":1,"plugin":"com.brovane.compressor")";
// A complete state whose threshold of -30 differs from the default of -18, so a load can be seen
// in the values. It is built from kHead and must stay below it, as such objects in one file are
// initialised from top to bottom.
const std::string kGood = obj(kHead + R"(,"engine":"1.0.0","params":{"threshold_db":-30.0},"state":"S")");

// Opens and closes depth lists, so nested(2) is [[]]. The object around them adds one level:
// kStateMaxDepth lists go one beyond the cap, and one list fewer just fits.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// How a row's text reaches the plugin. Only whole delivers it intact; the other values put the
// fault in the stream, so even a good text must be refused.
enum class Feed {
  whole,          // one stream serving the text
  null_stream,    // no stream at all
  no_read,        // a stream without its read operation
  read_error,     // read fails after the first 10 bytes
  over_report,    // read claims more bytes than it was asked for
  past_cap,       // the text padded with spaces to one byte more than 256 MiB
};

// One row of the table. The members with defaults come last, so a row may stop after its message,
// but a row that lists values has to name its feed as well.
struct Case {
  const char* name;
  std::string text;
  // Empty: the state loads. Otherwise the message, or its start when it ends in "...".
  std::string message;
  // Rows about the text itself leave this alone.
  Feed feed = Feed::whole;
  // For states that load: values and state text afterwards.
  std::vector<std::pair<std::string, double>> values = {};
  // None means that the load must leave no state text behind, not that the text goes unchecked. A
  // state without the key and one with a null both expect this.
  std::optional<std::string> state = std::nullopt;
};

// The start shared by the messages for text that does not parse into a state. Refusals over the
// format name, a newer version or another device come without it.
const std::string kNotState = "not an Brovane plugin state: ";

// The rows run from faults in the stream through faults in the JSON to states that parse but do
// not fit, and end with those that load. Truncation is cut from kGood: the one in a string stops
// three letters into the format's value, the other drops just the closing brace. Clamping shows in
// ratio 1000 becoming 20 and threshold -1000 becoming -60. Version 0 loads, as only newer versions
// are refused. A message of "-" is a filler that is not compared.
std::vector<Case> cases() {
  return {
      // ---- the stream
      {"null stream", kGood, "-", Feed::null_stream},
      {"stream without read", kGood, "-", Feed::no_read},
      {"read error", kGood, "the state stream reported a read error", Feed::read_error},
      {"read reports more than asked", kGood, "the state stream gave more bytes than were asked for",
       Feed::over_report},
      {"longer than 256 MiB", kGood, "the state is longer than 268435456 bytes", Feed::past_cap},
      // ---- not a state object
      {"empty", "", kNotState + "EOF while parsing a value at line 1 column 0"},
      {"not JSON", "hello", kNotState + "expected value at line 1 column 1"},
      {"a string", R"("brovane-plugin")", kNotState + "invalid type: string \"brovane-plugin\", expected struct Saved..."},
      {"array form", R"(["brovane-plugin",1,"com.brovane.compressor","1.0.0",{}])",
       kNotState + "invalid type: sequence, expected struct Saved..."},
      {"truncated", kGood.substr(0, kGood.size() - 1), kNotState + "EOF while parsing an object..."},
      {"truncated in a string", kGood.substr(0, kGood.find("brovane-plugin") + 3), kNotState + "EOF while parsing a string..."},
      {"invalid UTF-8 in the state text", obj(kHead + R"(,"params":{},"state":"a)" "\xC3\x28" R"(")"),
       kNotState + "invalid unicode code point..."},
      {"invalid UTF-8 in an ignored key", obj(kHead + ",\"params\":{},\"\xFF\":1"), kNotState + "invalid unicode code point..."},
      {"lone surrogate escape", obj(kHead + R"(,"params":{},"state":"\ud800")"), kNotState + "..."},
      {"trailing character", kGood + "x", kNotState + "trailing characters..."},
      {"second object", kGood + "{}", kNotState + "trailing characters..."},
      {"trailing line feed", kGood + "\n", "", Feed::whole, {{"threshold_db", -30.0}}, "S"},
      {"white space around", " \t\r\n" + kGood + " \t\r\n", "", Feed::whole, {{"threshold_db", -30.0}}, "S"},
      {"nesting beyond the cap", obj(kHead + R"(,"params":{},"comment":)" + nested(kStateMaxDepth)),
       kNotState + "recursion limit exceeded..."},
      {"nesting within the cap", obj(kHead + R"(,"params":{},"comment":)" + nested(kStateMaxDepth - 1)), "",
       Feed::whole, {{"threshold_db", -18.0}}},
      // ---- required keys and types
      {"format missing", obj(R"("version":1,"plugin":"com.brovane.compressor","params":{})"),
       kNotState + "missing field `format`..."},
      {"version missing", obj(R"("format":"brovane-plugin","plugin":"com.brovane.compressor","params":{})"),
       kNotState + "missing field `version`..."},
      {"plugin missing", obj(R"("format":"brovane-plugin","version":1,"params":{})"), kNotState + "missing field `plugin`..."},
      {"params missing", obj(kHead), kNotState + "missing field `params`..."},
      {"format not a string", obj(R"("format":7,"version":1,"plugin":"com.brovane.compressor","params":{})"),
       kNotState + "invalid type: integer `7`, expected a string..."},
      {"version as text", obj(R"("format":"brovane-plugin","version":"1","plugin":"com.brovane.compressor","params":{})"),
       kNotState + "invalid type: string \"1\", expected u32..."},
      {"version with a fraction", obj(R"("format":"brovane-plugin","version":1.0,"plugin":"com.brovane.compressor","params":{})"),
       kNotState + "invalid type: floating point `1.0`, expected u32..."},
      {"negative version", obj(R"("format":"brovane-plugin","version":-1,"plugin":"com.brovane.compressor","params":{})"),
       kNotState + "invalid value: integer `-1`, expected u32..."},
      {"version beyond 32 bits", obj(R"("format":"brovane-plugin","version":4294967296,"plugin":"com.brovane.compressor","params":{})"),
       kNotState + "invalid value: integer `4294967296`, expected u32..."},
      {"plugin null", obj(R"("format":"brovane-plugin","version":1,"plugin":null,"params":{})"),
       kNotState + "invalid type: null, expected a string..."},
      {"params a list", obj(kHead + R"(,"params":[])"), kNotState + "invalid type: sequence, expected a map..."},
      {"param value a text", obj(kHead + R"(,"params":{"ratio":"4"})"), kNotState + "invalid type: string \"4\", expected f64..."},
      {"param value a boolean", obj(kHead + R"(,"params":{"key_listen":true})"), kNotState + "invalid type: boolean `true`, expected f64..."},
      {"param value an object", obj(kHead + R"(,"params":{"ratio":{})"), kNotState + "invalid type: map, expected f64..."},
      {"state a number", obj(kHead + R"(,"params":{},"state":5)"), kNotState + "invalid type: integer `5`, expected a string..."},
      {"engine null", obj(kHead + R"(,"engine":null,"params":{})"), kNotState + "invalid type: null, expected a string..."},
      // ---- repeated keys
      {"format twice", obj(kHead + R"(,"format":"brovane-plugin","params":{})"), kNotState + "duplicate field `format`..."},
      {"params twice", obj(kHead + R"(,"params":{},"params":{})"), kNotState + "duplicate field `params`..."},
      {"state twice", obj(kHead + R"(,"params":{},"state":null,"state":"x")"), kNotState + "duplicate field `state`..."},
      {"a parameter twice: the later wins", obj(kHead + R"(,"params":{"ratio":2,"ratio":5})"), "", Feed::whole,
       {{"ratio", 5.0}}},
      // ---- format, version, device
      {"other format", obj(R"("format":"brovane-preset","version":1,"plugin":"com.brovane.compressor","params":{})"),
       "unknown state format 'brovane-preset'"},
      {"format in other letter case", obj(R"("format":"Brovane-plugin","version":1,"plugin":"com.brovane.compressor","params":{})"),
       "unknown state format 'Brovane-plugin'"},
      {"version 2", obj(R"("format":"brovane-plugin","version":2,"plugin":"com.brovane.compressor","params":{})"),
       "state version 2 is newer than this plugin (1)"},
      {"version 3", obj(R"("format":"brovane-plugin","version":3,"plugin":"com.brovane.compressor","params":{})"),
       "state version 3 is newer than this plugin (1)"},
      {"version 0", obj(R"("format":"brovane-plugin","version":0,"plugin":"com.brovane.compressor","params":{"ratio":5})"), "",
       Feed::whole, {{"ratio", 5.0}}},
      {"other device", obj(R"("format":"brovane-plugin","version":1,"plugin":"com.brovane.gate","params":{})"),
       "state is for com.brovane.gate, not com.brovane.compressor"},
      {"device id without the vendor prefix", obj(R"("format":"brovane-plugin","version":1,"plugin":"compressor","params":{})"),
       "state is for compressor, not com.brovane.compressor"},
      // ---- departures that still load
      {"no engine, no state", obj(kHead + R"(,"params":{"ratio":2})"), "", Feed::whole, {{"ratio", 2.0}}},
      {"state null", obj(kHead + R"(,"params":{},"state":null)"), "", Feed::whole, {}},
      {"extra key", obj(kHead + R"(,"comment":{"any":[1,"two",null]},"params":{})"), "", Feed::whole, {}},
      {"engine of another build", obj(kHead + R"(,"engine":"9.9.9","params":{"ratio":2})"), "", Feed::whole, {{"ratio", 2.0}}},
      {"missing parameters take defaults", obj(kHead + R"(,"params":{"ratio":2})"), "", Feed::whole,
       {{"ratio", 2.0}, {"makeup_db", 0.0}, {"threshold_db", -18.0}}},
      {"unknown parameter ignored", obj(kHead + R"(,"params":{"no_such_param":1,"ratio":2})"), "", Feed::whole, {{"ratio", 2.0}}},
      {"out of range clamped", obj(kHead + R"(,"params":{"ratio":1000,"threshold_db":-1000,"key_listen":-4})"), "",
       Feed::whole, {{"ratio", 20.0}, {"threshold_db", -60.0}, {"key_listen", 0.0}}},
      {"integers taken as floats", obj(kHead + R"(,"params":{"threshold_db":-30,"sc_external":1})"), "", Feed::whole,
       {{"threshold_db", -30.0}, {"sc_external", 1.0}}},
      {"escaped state text", obj(kHead + R"(,"params":{},"state":"a\"b\\c\u00e9\n")"), "", Feed::whole, {},
       "a\"b\\c\xC3\xA9\n"},
  };
}

// Each row is loaded through the plugin's state extension, as a host would do it, which yields
// only true or false. A refused row is then run again one level lower to see the message. Host and
// instance are new for each row, so no row depends on another.
TEST(StateLoad, FailureTable) {
  // The temporary vector lives until the loop ends, so c and the strings it holds stay valid
  // throughout the body.
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TestHost host;
    Instance inst("compressor", host.clap());
    PluginInstance& st = inst.state();
    // Values unlike both the defaults and the states above.
    st.shared->set_value(inst.index_of("threshold_db"), -7.0);
    // No row sets makeup_db to 5, so finding that value after a load would mean an omitted
    // parameter had kept its old value.
    st.shared->set_value(inst.index_of("makeup_db"), 5.0);
    st.shared->set_value(inst.index_of("ratio"), 11.0);
    // Lets the checks tell a state text that was replaced or cleared from one left untouched.
    st.pending_state = "before";
    // Must be taken after the values above are set and before the load, as both the refusals and
    // the generation count are measured against it.
    const LoadPicture before = LoadPicture::of(st);

    // Declared outside the lambda because the pointer handed to the plugin comes from this object,
    // which has to outlive the load.
    std::optional<TextStream> stream;
    // Builds the row's stream from the start. It is a lambda because reading uses a stream up, and
    // the message check further down needs a second one in the same condition.
    auto make_stream = [&] {
      // Two feeds add nothing after this, so an empty optional stands for having no stream to
      // serve.
      stream.reset();
      switch (c.feed) {
        case Feed::whole: stream.emplace(c.text); break;
        case Feed::null_stream: break;
        case Feed::no_read: break;
        case Feed::read_error: stream.emplace(c.text, 10).error_at(10); break;
        case Feed::over_report: stream.emplace(c.text).over_reporting(); break;
        // White space after a state is allowed, as other rows show, so the length alone can be the
        // reason for this refusal. The cap is 268435456 bytes and the text gets 268435457.
        case Feed::past_cap: stream.emplace(c.text).padded_to(kStateMaxBytes + 1); break;
      }
    };
    make_stream();
    // A stream that exists but has a null read operation, which is a different case from a null
    // stream pointer.
    const clap_istream_t no_read{nullptr, nullptr};
    const clap_istream_t* handed = c.feed == Feed::no_read ? &no_read : nullptr;
    // Replaces the pointer when a stream was built. For null_stream neither line sets one, so the
    // plugin receives null.
    if (stream) handed = stream->clap();

    // An empty message marks a row that loads, so this one flag picks the expected result and the
    // branch of checks below.
    const bool loads = c.message.empty();
    const auto* ext = inst.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    EXPECT_EQ(ext->load(inst.get(), handed), loads);

    if (!loads) {
      // Compares the whole picture, so a load that applied some values before it met the fault
      // would be caught.
      EXPECT_EQ(LoadPicture::of(st), before);
      // The host must not be told to read the parameters again when none has changed.
      EXPECT_EQ(host.rescans, 0);
      // The message behind the refusal, for the faults that are in the text itself.
      if (c.feed == Feed::whole) {
        // Parses the same text a second time, which is possible because the first refusal changed
        // nothing.
        const auto message = load_state_text(st, c.text);
        // Ends the test when there is no message, since the lines below read through it.
        ASSERT_TRUE(message.has_value());
        // The last three characters are a marker and are cut off before comparing, so details
        // after the start may vary. For the lone surrogate only the shared prefix remains to be
        // compared.
        if (c.message.ends_with("...")) {
          EXPECT_TRUE(message->starts_with(c.message.substr(0, c.message.size() - 3))) << *message;
        } else {
          EXPECT_EQ(*message, c.message);
        }
        // The direct call has to leave the instance alone as well, not just the call through the
        // extension.
        EXPECT_EQ(LoadPicture::of(st), before);
      } else if (stream && c.feed != Feed::past_cap) {  // the cap's message: StateStream tests
        // The load above has already consumed the first stream, so a new one must meet the same
        // fault. Rows without a stream do not get here, which is why their message is never looked
        // at.
        make_stream();
        const OrMessage<std::string> read = read_state_stream(stream->clap());
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.message(), c.message);
      }
      // The checks below describe a state that was taken over and would fail for a refused one.
      continue;
    }

    // One load counts as exactly one new generation, and the host is asked just once to rescan,
    // however many parameters changed.
    EXPECT_EQ(st.state_generation, before.generation + 1);
    EXPECT_EQ(host.rescans, 1);
    // For rows without a state text this expects an empty optional, so "before" must have been
    // cleared and not merely left.
    EXPECT_EQ(st.pending_state, c.state);
    // Compares without tolerance: the row's numbers, and the limits for clamped ones, have to
    // arrive exactly.
    for (const auto& [id, v] : c.values) EXPECT_EQ(st.shared->value(inst.index_of(id)), v) << id;
    // Whatever the state left out is at its default, never at the value before.
    EXPECT_NE(st.shared->value(inst.index_of("makeup_db")), 5.0);
  }
}

}  // namespace
}  // namespace brovane
