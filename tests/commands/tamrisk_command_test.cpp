// "tamrisk_set": every field of the set-up command, in its fixed order, with the exact
// texts of its messages and of the state it writes; and the key map description it
// answers with.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands/dispatch.hpp"
#include "engine/commands/tamrisk_describe.hpp"
#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/json/writer.hpp"

namespace brovane {
namespace tamrisk_command_test {

using nlohmann::ordered_json;

// Carries a custom chord so that the cases can tell a state that keeps its custom list from one
// that drops it.
constexpr const char* kPopState = R"({"set":"pop","tonic":"C","custom":["ii7"]})";

// What the lent snapshot holds before each case: C mixolydian, three voices.
PanelSnapshot lent() {
  PanelSnapshot s;
  s.plugin_id = "tamrisk";
  s.params = {{"key", 0}, {"scale", 7}, {"voices", 3}};
  s.state_text = kPopState;
  return s;
}

// Built from the library in its own order, so the expected "no set" message follows when sets are
// added or renamed.
std::string all_set_names() {
  std::string out;
  for (const tamrisk::ChordSet& s : tamrisk::chord_sets()) out += (out.empty() ? "" : ", ") + s.name;
  return out;
}

// One call and what it leaves behind. Changes and state are checked on failures as well, so a
// failing case also has to list the parameters already written when it stopped.
struct SetCase {
  const char* args;
  ParamMap changes;  // over lent().params
  std::string state;  // the state text written; empty: left as lent
  std::string message;  // empty: success
};

// Equal sizes plus each wanted id being found means that the two maps have the same keys, so an
// unexpected extra parameter fails too. A failed ASSERT leaves this helper only, and the caller
// goes on to its state check.
void expect_params(const ParamMap& got, const ParamMap& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (const auto& [id, value] : want) {
    const auto it = got.find(id);
    ASSERT_NE(it, got.end()) << what << ": " << id;
    EXPECT_NEAR(it->second, value, 1e-12) << what << ": " << id;
  }
}

void run_cases(const std::vector<SetCase>& cases) {
  for (const SetCase& c : cases) {
    // A fresh snapshot for each case, so no case depends on the one before it.
    PanelSnapshot snapshot = lent();
    ParamMap want = snapshot.params;
    for (const auto& [id, value] : c.changes) want[id] = value;
    const CommandOutcome o = dispatch_command("tamrisk_set", ordered_json::parse(c.args), snapshot);
    ASSERT_FALSE(o.is_not_mine()) << c.args;
    if (c.message.empty()) {
      EXPECT_TRUE(o.reply().ok()) << c.args << ": " << o.reply().message();
    } else {
      ASSERT_FALSE(o.reply().ok()) << c.args;
      EXPECT_EQ(o.reply().message(), c.message) << c.args;
    }
    // Parameters are compared after a failure too, because a failed call is not rolled back here:
    // changes made before the failing field stay in the snapshot, while the state text is expected
    // as it was lent.
    expect_params(snapshot.params, want, c.args);
    EXPECT_EQ(snapshot.state_text.value_or(""), c.state.empty() ? kPopState : c.state) << c.args;
  }
}

// Same text as kPopState, so it compares just like an empty state field. It marks cases that
// succeed and end with an unchanged state.
const std::string kPopSame = kPopState;

// Choosing a set brings its home key and scale and drops the custom chords; changing the key alone
// keeps them. "Deep House" gives key 9 and scale 4, but with "key":"C" the tonic is C and only the
// scale comes from the set.
TEST(TamriskSet, SetChoiceAndKey) {
  // A key name may carry a scale: "Am" sets key 9 and scale 1, while " Bb " sets key 10 and leaves
  // the lent scale 7. A blank key changes nothing, whereas an empty scale means scale 0.
  const std::string not_a_key = "'Hm' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")";
  // Fields are handled in the command's order, not in that of the arguments. In the last case
  // voices comes first in the text, yet the bad scale is reported and voices is still 3.
  run_cases({
      {R"({"set":"Jazz","match_song_key":true})", {}, "", "matching the song's key happens in Brovane, the free DAW"},
      {R"({"set":"Jazz","match_song_key":false,"track":"plugin"})", {{"key", 10}, {"scale", 0}},
       R"({"set":"jazz","tonic":"Bb"})", ""},
      {R"({"set":"Deep House"})", {{"key", 9}, {"scale", 4}}, R"({"set":"deep-house","tonic":"A"})", ""},
      {R"({"set":"Deep House","key":"C"})", {{"scale", 4}}, R"({"set":"deep-house","tonic":"C"})", ""},
      {R"({"set":"Deep House","key":3})", {{"scale", 4}}, R"({"set":"deep-house","tonic":"C"})", ""},
      {R"({"set":"house"})", {{"key", 9}, {"scale", 4}}, R"({"set":"deep-house","tonic":"A"})", ""},
      {R"({"set":"rnb"})", {{"key", 5}, {"scale", 1}}, R"({"set":"r-b","tonic":"F"})", ""},
      {R"({"set":"r & b"})", {{"key", 5}, {"scale", 1}}, R"({"set":"r-b","tonic":"F"})", ""},
      {R"({"set":"nope"})", {}, "", "no set 'nope'. Sets: " + all_set_names()},
      {R"({"key":"Am"})", {{"key", 9}, {"scale", 1}}, R"({"set":"pop","tonic":"A","custom":["ii7"]})", ""},
      {R"({"key":" Bb "})", {{"key", 10}}, R"({"set":"pop","tonic":"Bb","custom":["ii7"]})", ""},
      {R"({"key":"F# dorian"})", {{"key", 6}, {"scale", 4}}, R"({"set":"pop","tonic":"F#","custom":["ii7"]})", ""},
      {R"({"key":"   "})", {}, kPopSame, ""},
      {R"({"key":"Hm"})", {}, "", not_a_key},
      {R"({"scale":""})", {{"scale", 0}}, kPopSame, ""},
      {R"({"scale":"Harmonic_Minor"})", {{"scale", 2}}, kPopSame, ""},
      {R"({"voices":4,"scale":"nonsense"})", {}, "", "unknown scale 'nonsense'"},
  });
}

// Words are stored as numbers and out-of-range numbers are clamped: voices 9 becomes 6, bass -5
// becomes -1, velocity 300 becomes 127 and arp_gate 0 becomes 0.05.
TEST(TamriskSet, WordsAndNumbers) {
  // Top is stored as the interval itself, so "3rd" gives 3 and "Tension" gives 9. Null resets it
  // to 0, but "2" is refused rather than moved to a neighbour.
  const std::string top = "top is any, root, 3, 5, 7 or 9";
  // Register takes numbers inside text as well. Infinity is clamped, so "inf" gives 84 and
  // "-1e999" gives 0, but "nan" is refused since it has no place in a range. An array counts as 0
  // instead of failing.
  const std::string reg = "register is a MIDI note or low / mid / high";
  // Rates are in beats: an eighth is 0.5, and its triplet "1/8T" is two thirds of that, 1/3. The
  // range is 0.0625 to 2, so "4" gives 2 and "0" gives 0.0625. "1/0" is refused, not taken as
  // infinity.
  const std::string rate = "arp_rate is beats or a note value like 1/16";
  // Stored word values are positions in the list that the message prints, counted from 0: drop2 is
  // 4, comp is 10. Spaces are trimmed from a voicing but not from strum, where " up" fails. A
  // value of the wrong type can be skipped without a fault: "lead":1 and "arp_pattern":3 write
  // nothing.
  run_cases({
      {R"({"voicing":"Drop 2"})", {{"voicing", 4}}, kPopSame, ""},
      {R"({"voicing":"drop-2"})", {{"voicing", 4}}, kPopSame, ""},
      {R"({"voicing":" CLOSE "})", {{"voicing", 1}}, kPopSame, ""},
      {R"({"voicing":"wide"})", {}, "", "voicing is one of producer, close, open, spread, drop2, drop3, shell, quartal"},
      {R"({"voices":9,"bass":-5,"complexity":1.5,"lead":false})",
       {{"voices", 6}, {"bass", -1}, {"complexity", 1.5}, {"lead", 0}}, kPopSame, ""},
      {R"({"lead":1,"latch":true,"velocity":300,"base_note":104,"arp_gate":0,"strum_ms":20})",
       {{"latch", 1}, {"velocity", 127}, {"base_note", 104}, {"arp_gate", 0.05}, {"strum_ms", 20}}, kPopSame, ""},
      {R"({"top":"3rd"})", {{"top", 3}}, kPopSame, ""},
      {R"({"top":" Tension"})", {{"top", 9}}, kPopSame, ""},
      {R"({"top":null})", {{"top", 0}}, kPopSame, ""},
      {R"({"top":7})", {{"top", 7}}, kPopSame, ""},
      {R"({"top":"2"})", {}, "", top},
      {R"({"register":"High"})", {{"register", 74}}, kPopSame, ""},
      {R"({"register":" 60.5 "})", {{"register", 60.5}}, kPopSame, ""},
      {R"({"register":200})", {{"register", 84}}, kPopSame, ""},
      {R"({"register":"inf"})", {{"register", 84}}, kPopSame, ""},
      {R"({"register":"-1e999"})", {{"register", 0}}, kPopSame, ""},
      {R"({"register":[60]})", {{"register", 0}}, kPopSame, ""},
      {R"({"register":"C4"})", {}, "", reg},
      {R"({"register":"nan"})", {}, "", reg},
      {R"({"strum":"Up"})", {{"strum_dir", 0}}, kPopSame, ""},
      {R"({"strum":"ALTERNATE"})", {{"strum_dir", 2}}, kPopSame, ""},
      {R"({"strum":" up"})", {}, "", "strum is up, down or alternate"},
      {R"({"arp":true})", {{"arp", 1}}, kPopSame, ""},
      {R"({"arp":"Up-Down"})", {{"arp", 3}}, kPopSame, ""},
      {R"({"arp":null})", {{"arp", 0}}, kPopSame, ""},
      {R"({"arp":9})", {{"arp", 6}}, kPopSame, ""},
      {R"({"arp":"sideways"})", {}, "", "arp is off, up, down, updown, random, chord or pattern"},
      {R"({"arp_rate":"1/8T"})", {{"arp_rate", 1.0 / 3.0}}, kPopSame, ""},
      {R"({"arp_rate":"4"})", {{"arp_rate", 2}}, kPopSame, ""},
      {R"({"arp_rate":"0"})", {{"arp_rate", 0.0625}}, kPopSame, ""},
      {R"({"arp_rate":0.5})", {{"arp_rate", 0.5}}, kPopSame, ""},
      {R"({"arp_rate":" -Infinity "})", {{"arp_rate", 0.0625}}, kPopSame, ""},
      {R"({"arp_rate":true})", {}, "", rate},
      {R"({"arp_rate":"NaN"})", {}, "", rate},
      {R"({"arp_rate":"1/0"})", {}, "", rate},
      {R"({"arp_pattern":"Jazz comp"})", {{"arp_pattern", 10}}, kPopSame, ""},
      {R"({"arp_pattern":3})", {}, kPopSame, ""},
      {R"({"arp_pattern":"swing"})", {}, "",
       "arp_pattern is one of whole, half, quarters, eighths, pulse, offbeat, stab, garage, gospel, lazy, comp, "
       "afro, piano, funk, twofour, bossa, anthem, neo, push, church"},
      {R"({"layout":"PADS"})", {{"layout", 1}}, kPopSame, ""},
      {R"({"layout":"keys"})", {{"layout", 0}}, kPopSame, ""},
      {R"({"outside":"pass-through"})", {{"outside", 1}}, kPopSame, ""},
      {R"({"outside":"Scale Lock"})", {{"outside", 2}}, kPopSame, ""},
      {R"({"outside":"ignore"})", {{"outside", 0}}, kPopSame, ""},
      {R"({"outside":"sideways"})", {}, "", "outside is chords_only, pass or scale_lock"},
      {R"({"mode":"melody lock"})", {{"mode", 1}}, kPopSame, ""},
      {R"({"mode":"Chords"})", {{"mode", 0}}, kPopSame, ""},
      // A later field fails after earlier ones were written into the lent copy.
      {R"({"voicing":"open","strum":"sideways"})", {{"voicing", 2}}, "", "strum is up, down or alternate"},
  });
}

// Chord names are turned into numerals relative to the key, so in C major "Am7" is stored as vi7
// and "Fmaj7" as IVmaj7. Text that is already a numeral, such as "ii7", is kept.
TEST(TamriskSet, CustomChordsAreNumeralsOfTheKey) {
  // The stored list has twelve places. Blank and non-string entries become null instead of being
  // removed, so later chords keep their position, and a short list is filled up with nulls. In the
  // last case the set's key and scale remain in the parameters although the bad chord stops the
  // state from being written.
  run_cases({
      {R"({"scale":"major","chords":["Am7", "", 3, "Fmaj7"]})", {{"scale", 0}},
       R"({"set":"pop","tonic":"C","custom":["vi7",null,null,"IVmaj7",null,null,null,null,null,null,null,null]})",
       ""},
      // In the key the earlier fields set; the thirteenth chord is dropped.
      {R"({"key":"F","scale":"major","chords":["G7","ii7","C","Dm","Em7b5","Bb","F","Gb","Ab","Db","Eb","A7","B"]})",
       {{"key", 5}, {"scale", 0}},
       R"({"set":"pop","tonic":"F","custom":["II7","ii7","V","vi","viiø7","IV","I","bII","bIII","bVI","bVII","III7"]})",
       ""},
      {R"({"chords":"Am7"})", {}, kPopSame, ""},
      {R"({"set":"Deep House","chords":["Xq"]})", {{"key", 9}, {"scale", 4}}, "", "'Xq' does not start with a note name (A-G)"},
  });
}

// An unreadable or missing state is treated as having no set, and it is replaced even when the
// arguments ask for nothing. The last case shows that choosing the set already in use still drops
// its custom chords and writes its tonic.
TEST(TamriskSet, StateTextsThatDoNotRead) {
  const struct {
    std::optional<std::string> lent;
    const char* args;
    std::string written;
  } cases[] = {
      {std::nullopt, "{}", R"({"set":null})"},
      {"not json", "{}", R"({"set":null})"},
      {"not json", "[1,2]", R"({"set":null})"},
      {R"({"tonic":"Eb"})", R"({"key":"Cm"})", R"({"set":null,"tonic":"C"})"},
      {R"({"set":"jazz","custom":["ii7"]})", R"({"set":"jazz"})", R"({"set":"jazz","tonic":"Bb"})"},
  };
  for (const auto& c : cases) {
    PanelSnapshot snapshot;
    snapshot.plugin_id = "tamrisk";
    snapshot.state_text = c.lent;
    const CommandOutcome o = dispatch_command("tamrisk_set", ordered_json::parse(c.args), snapshot);
    ASSERT_FALSE(o.is_not_mine());
    ASSERT_TRUE(o.reply().ok()) << o.reply().message();
    EXPECT_EQ(snapshot.state_text.value_or(""), c.written) << c.args;
  }
}

TEST(TamriskSet, OnlyItsOwnCommandOnItsOwnDevice) {
  // The first element names std::pair so that the bare braces after it take the same type. The
  // last name differs only in its capital letter, so names are matched by exact case.
  for (const auto& [name, plugin] : {std::pair{"tamrisk_set", "zarv"}, {"tamrisk_describe", "tamrisk"},
                                     {"tamrisk_write", "tamrisk"}, {"Tamrisk_set", "tamrisk"}}) {
    PanelSnapshot snapshot = lent();
    snapshot.plugin_id = plugin;
    EXPECT_TRUE(dispatch_command(name, ordered_json::object(), snapshot).is_not_mine()) << name << " @" << plugin;
    // A declined command must not have touched the state on its way through the dispatcher.
    EXPECT_EQ(snapshot.state_text, kPopState);
  }
}

// The reply to "tamrisk_set" with these arguments on a snapshot without state or
// parameters besides `params`.
ordered_json described(const char* args, ParamMap params = {}) {
  PanelSnapshot snapshot;
  snapshot.plugin_id = "tamrisk";
  snapshot.params = std::move(params);
  CommandOutcome o = dispatch_command("tamrisk_set", ordered_json::parse(args), snapshot);
  // ASSERT macros cannot be used in a function that returns a value, so a failure is recorded with
  // ADD_FAILURE and an empty object is returned. is_not_mine() is asked first, so reply() is read
  // only for a command that was handled.
  if (o.is_not_mine() || !o.reply().ok()) {
    ADD_FAILURE() << args << ": " << (o.is_not_mine() ? "not mine" : o.reply().message());
    return ordered_json::object();
  }
  return std::move(o).reply().value();
}

// With no parameters and no set in the state, the description falls back to Deep House in A
// dorian. This fixes the defaults as well as the shape of the reply.
TEST(TamriskDescribe, TheEmptySnapshot) {
  const ordered_json d = described("{}");
  std::vector<std::string> fields;
  // ordered_json gives its members in insertion order, so the vector below checks the order of the
  // fields and not just their presence.
  for (const auto& [name, value] : d.items()) fields.push_back(name);
  EXPECT_EQ(fields, (std::vector<std::string>{"about", "bypass", "genre", "key", "keys", "layout", "mode", "moods",
                                              "outside", "playing", "plugin", "set", "set_key", "trigger_range",
                                              "voicing"}));
  EXPECT_EQ(d["set"], "Deep House");
  EXPECT_EQ(d["key"], "A dorian");
  EXPECT_EQ(d["set_key"], "A dorian");
  EXPECT_EQ(d["plugin"], "plugin");
  // Two octaves of triggers: 24 notes from 48 to 71, one for each of the 24 keys.
  EXPECT_EQ(json::dump(d["trigger_range"]), "[48,71]");
  EXPECT_EQ(d["layout"], "keys: white keys of the first octave = the 7 chords, next octave = richer versions, "
                         "black keys = colour chords");
  EXPECT_EQ(d["mode"], "chords");
  EXPECT_EQ(d["outside"], "passed through");
  // Dumping to text also checks the kind of number, such as bass as 1 but complexity as 2.0. The
  // middle piece needs the x delimiter because its text contains a closing bracket followed by a
  // quote, which would end a plain raw string.
  EXPECT_EQ(json::dump(d["voicing"]),
            R"({"bass":1,"complexity":2.0,"range":[57,86],"register":67,)"
            R"x("style":"producer (stab: four-note close stabs, rootless over the bass, up where they cut)",)x"
            R"("top":0,"voice_leading":true,"voices":4})");
  EXPECT_EQ(json::dump(d["playing"]),
            R"({"arp":"off","arp_octaves":1.0,"arp_rate_beats":0.25,"humanize_ms":0.0,"latch":false,)"
            R"("strum":"up","strum_ms":0.0,"velocity":"as played"})");
  // Fatal on purpose, since slots up to 23 are indexed below.
  ASSERT_EQ(d["keys"].size(), 24u);
  // The trigger and the sound are separate: note 48 is the key that is pressed, and the midi list
  // is what is heard, here an A in the bass with the other four chord tones above it.
  EXPECT_EQ(json::dump(d["keys"][0]),
            R"({"chord":"Am9","function":"in key","key":"C3","kind":"diatonic","note":48,"number":1,)"
            R"("plays":{"midi":[45,60,64,67,71],"names":["A2","C4","E4","G4","B4"]},"role":"main","roman":"i9",)"
            R"("slot":0,"spelled":["A","C","E","G","B"]})");
  // Slots are grouped by role and not by pitch: main from 0, rich from 7, colour from 14 and rich
  // colour from 19. That is why slot 14 sits on note 49, directly above slot 0, while slot 7 is an
  // octave up at 60.
  const struct {
    std::size_t slot;
    const char* key;
    int note;
    const char* role;
    int number;
  } triggers[] = {
      {7, "C4", 60, "rich", 1}, {14, "C#3", 49, "colour", 1}, {19, "C#4", 61, "rich colour", 1},
      {23, "Bb4", 70, "rich colour", 5},
  };
  for (const auto& t : triggers) {
    const ordered_json& k = d["keys"][t.slot];
    EXPECT_EQ(k["key"], t.key) << t.slot;
    EXPECT_EQ(k["note"], t.note) << t.slot;
    EXPECT_EQ(k["role"], t.role) << t.slot;
    EXPECT_EQ(k["number"], t.number) << t.slot;
    EXPECT_EQ(k["slot"], t.slot);
  }
  // A colour key is no hint of the root: the trigger is C#3 but the chord is D9, the fourth degree
  // of A dorian.
  EXPECT_EQ(d["keys"][14]["chord"], "D9");
  EXPECT_EQ(d["keys"][14]["roman"], "IV9");
}

TEST(TamriskDescribe, FollowsTheParameters) {
  const ordered_json pads = described(R"({"layout":"pads","voicing":"drop2","velocity":100,"latch":true})");
  EXPECT_EQ(json::dump(pads["trigger_range"]), "[36,51]");
  EXPECT_EQ(pads["layout"], "pads: 16 pads from C1 (36): main 1-7, colour 1-5, rich 1-4");
  std::vector<int> notes;
  for (const ordered_json& k : pads["keys"]) notes.push_back(k["note"].get<int>());
  // In slot order: main on 36 to 42, the first four rich chords on 48 to 51 and colour on 43 to
  // 47. The remaining slots have no pad of their own and are all given the top pad, 51, so notes
  // are not unique in this layout.
  EXPECT_EQ(notes, (std::vector<int>{36, 37, 38, 39, 40, 41, 42, 48, 49, 50, 51, 51, 51, 51, 43, 44, 45, 46, 47, 51,
                                     51, 51, 51, 51}));
  EXPECT_EQ(pads["voicing"]["style"], "drop2");
  // A fixed velocity is reported as a number; in the empty snapshot the same field is the text "as
  // played".
  EXPECT_EQ(json::dump(pads["playing"]["velocity"]), "100.0");
  EXPECT_EQ(pads["playing"]["latch"], true);

  // From 104 the 24 keys just reach 127, the highest MIDI note. Slot 23 lies 22 above the base (70
  // over 48 in the default layout), which gives 126.
  const ordered_json high = described(R"({"base_note":104,"arp":"pattern","strum":"down","outside":"snap","mode":"lock"})");
  EXPECT_EQ(json::dump(high["trigger_range"]), "[104,127]");
  EXPECT_EQ(high["keys"][23]["note"], 126);
  EXPECT_EQ(high["keys"][23]["key"], "F#9");
  EXPECT_EQ(high["playing"]["arp"], "pattern");
  EXPECT_EQ(high["playing"]["strum"], "down");
  EXPECT_EQ(high["outside"], "snapped into the key");
  EXPECT_EQ(high["mode"], "scale_lock (melody kept in key, no chords)");

  // The reply describes the edited snapshot: the custom chord is in place.
  const ordered_json custom = described(R"({"key":"C","scale":"major","chords":["Am7"]})");
  EXPECT_EQ(custom["key"], "C major");
  EXPECT_EQ(custom["keys"][0]["chord"], "Am7");
  EXPECT_EQ(custom["keys"][0]["roman"], "vi7");

  // What the map holds is told as stored; a value that is not finite is null.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The values go in through the map because JSON text has no way to write NaN. With empty
  // arguments the command does not replace them, so the description has to cope with them.
  const ordered_json odd = described("{}", {{"complexity", nan}, {"arp_rate", nan}, {"strum_ms", 12.5}});
  EXPECT_TRUE(odd["voicing"]["complexity"].is_null());
  EXPECT_TRUE(odd["playing"]["arp_rate_beats"].is_null());
  EXPECT_EQ(json::dump(odd["playing"]["strum_ms"]), "12.5");
  EXPECT_EQ(odd["keys"][0]["chord"], "Am9") << "a complexity that is not finite is the default";
}

// A bass note that is not among the chord's tones is listed before the root; one that is leaves
// the order alone, so "C/E" still starts with C.
TEST(TamriskDescribe, SpelledToneNamesPutAForeignBassFirst) {
  // Tones are compared by spelling, not pitch. Fb sounds like E, but in "C/Fb" it counts as
  // foreign, and the result holds both Fb and E.
  const struct {
    const char* symbol;
    std::vector<std::string> spelled;
  } cases[] = {
      {"C/Bb", {"Bb", "C", "E", "G"}},
      {"C/E", {"C", "E", "G"}},
      {"C/Fb", {"Fb", "C", "E", "G"}},
      {"F#m7b5", {"F#", "A", "C", "E"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tamrisk::spelled_chord_tones(tamrisk::parse_chord_symbol(c.symbol).value()), c.spelled) << c.symbol;
  }
}

}  // namespace tamrisk_command_test
}  // namespace brovane
