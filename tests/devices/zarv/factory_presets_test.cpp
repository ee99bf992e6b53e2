// The factory preset text: the reader's maps and line messages, the shipped text, and the
// lookups by name and within a category on small fixture banks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/param_text.hpp"
#include "row_lookup.hpp"

namespace brovane::zarv {
namespace factory_presets_test {

// Feeds short preset texts to the reader and compares whole parameter maps or line messages with
// written-out answers, then runs the name and category lookups on small banks built in memory.
// parsed and parse_error wrap the reader for good and faulty text, and lookup folds a found preset
// or a message into one string so that tables can hold both. The example text below serves two
// tests: one checks its maps, the other that CR LF line ends change nothing.
constexpr const char* kExamples =
    "= Sub Sine | bass | Pure sine sub with a soft click; sits under anything | sub,clean,deep,808,simple | -2.2\n"
    "osc1: table=Basic_Shapes pos=0 phase_rand=0 level=0.9\n"
    "filter1: type=lp12 cutoff=300 drive=0.15\n"
    "env1: a=2 d=400 s=0.9 r=140\n"
    "env2: a=0 d=30 s=0\n"
    "set: mode=mono glide_ms=40 glide_legato=1 voices=1\n"
    "mod: env2>pitch=0.08 macro1>filter1_drive=0.6 macro1>filter1_cutoff=0.25 macro2>osc1_pos=0.34 "
    "macro4>glide_ms=0.4\n"
    "= Kick Punch | drums | Short punchy kick | kick,punch | -1\n"
    "osc1: semi=-12\n"
    "env2: d=50\n"
    "mod: env2>pitch=0.7 velocity>env1_decay_ms=0.03\n"
    "= Kick Deep | drums | Long, round sub kick for deep house and hip-hop | kick,deep,sub,long,round | 3.3\n"
    "@ Kick Punch\n"
    "osc1: semi=-7\n"
    "env1: d=520 dc=0.35\n"
    "env2: d=70 dc=0.7\n"
    "mod: env2>pitch=0.5 env3>noise_level=0.1\n";

// A failed read is recorded as a test failure and gives an empty vector, so callers assert the
// size before they index.
std::vector<FactoryPreset> parsed(const std::string& text) {
  auto r = parse_factory_presets(text);
  EXPECT_TRUE(r.ok()) << r.message();
  return r.ok() ? std::move(r).value() : std::vector<FactoryPreset>{};
}

// Text that reads without a fault gives "parsed", which no expected message starts with, so a
// missed fault shows up as a mismatch.
std::string parse_error(const std::string& text) {
  auto r = parse_factory_presets(text);
  return r.ok() ? "parsed" : r.message();
}

// Slot n's four values: source number, destination name, amount.
void add_mod(ParamMap& m, int n, double src, std::string_view dst, double amount) {
  // For n = 2 the keys are mod2_src, mod2_dst and mod2_amt.
  const std::string p = "mod" + std::to_string(n) + "_";
  m[p + "src"] = src;
  m[p + "dst"] = dst_value(dst);
  m[p + "amt"] = amount;
}

TEST(FactoryPresetText, ExamplesReadToTheirMaps) {
  const std::vector<FactoryPreset> presets = parsed(kExamples);
  ASSERT_EQ(presets.size(), 3u);
  const FactoryPreset& sub = presets[0];
  EXPECT_EQ(sub.name, "Sub Sine");
  EXPECT_EQ(sub.category, "bass");
  EXPECT_EQ(sub.description, "Pure sine sub with a soft click; sits under anything");
  EXPECT_EQ(sub.tags, (std::vector<std::string>{"sub", "clean", "deep", "808", "simple"}));
  // Values at their defaults (osc1 on, table 0, position 0, env1 attack 2 ms, env2 sustain 0)
  // leave the map.
  ParamMap want = {{"level_db", -2.2},      {"osc1_phase_rand", 0},   {"osc1_level", 0.9},
                   {"filter1_on", 1},       {"filter1_cutoff", 300},  {"filter1_drive", 0.15},
                   {"env1_decay_ms", 400},  {"env1_sustain", 0.9},    {"env1_release_ms", 140},
                   {"env2_attack_ms", 0},   {"env2_decay_ms", 30},    {"mode", 1},
                   {"glide_ms", 40},        {"glide_legato", 1},      {"voices", 1}};
  // Slots fill in the order of the mod line. The source numbers are 2 for env2, 15 for macro1, 16
  // for macro2 and 18 for macro4.
  add_mod(want, 1, 2, "pitch", 0.08);
  add_mod(want, 2, 15, "filter1_drive", 0.6);
  add_mod(want, 3, 15, "filter1_cutoff", 0.25);
  add_mod(want, 4, 16, "osc1_pos", 0.34);
  add_mod(want, 5, 18, "glide_ms", 0.4);
  EXPECT_EQ(sub.params, want);

  // The child starts from the parent's map, keeps its own level and changes the parent's
  // env2 > pitch row in place; its new pair takes the next free slot.
  ParamMap deep = {{"level_db", 3.3},        {"osc1_semi", -7},      {"env1_decay_ms", 520},
                   {"env1_decay_curve", 0.35}, {"env2_decay_ms", 70}, {"env2_decay_curve", 0.7}};
  // Slot 1 had the amount 0.7 in the parent. Slot 2 is the parent's velocity row, inherited
  // unchanged, so the env3 row lands in slot 3.
  add_mod(deep, 1, 2, "pitch", 0.5);
  add_mod(deep, 2, std::get<double>(parse_choice(row_named("mod1_src"), "velocity")), "env1_decay_ms", 0.03);
  add_mod(deep, 3, 3, "noise_level", 0.1);
  EXPECT_EQ(presets[2].params, deep);
  EXPECT_EQ(presets[2].description, "Long, round sub kick for deep house and hip-hop");
}

TEST(FactoryPresetText, CarriageReturnLineEndsReadTheSame) {
  std::string crlf;
  for (char c : std::string(kExamples)) {
    // A reader that kept the CR would leave it on the last field of a line, such as a level or an
    // amount. Comparing the maps and tags would show that.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const auto a = parsed(kExamples);
  const auto b = parsed(crlf);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].params, b[i].params);
    EXPECT_EQ(a[i].tags, b[i].tags);
  }
}

TEST(FactoryPresetText, ShippedTextReads) {
  const auto shipped = parse_factory_presets(embedded_factory_presets_text());
  ASSERT_TRUE(shipped.ok()) << shipped.message();
  EXPECT_EQ(factory_bank().message, "");
  EXPECT_EQ(factory_presets().size(), shipped.value().size());
  // Both calls must return the same object, so preset pointers taken through one call stay
  // comparable with those from another.
  EXPECT_EQ(&factory_bank(), &factory_bank());
}

TEST(FactoryPresetText, EachFaultNamesItsLine) {
  const std::string h = "= A | bass | d | t\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"osc1: level=1\n", "presets.txt line 1: settings before the first preset"},
      {"# c\n= A | bass | d\n", "presets.txt line 2: header needs name | category | description | tags"},
      {"= A | Bass | d | t\n", "presets.txt line 1: unknown category 'Bass'"},
      {"= A | bass | d | t | loud\n", "presets.txt line 1: bad level"},
      {"= A | bass | d | t | nan\n", "presets.txt line 1: level_db must be a finite number"},
      {h + "@ B\n= B | bass | d | t\n", "presets.txt line 2: no earlier preset 'B'"},
      {h + "osc1 level=1\n", "presets.txt line 2: expected 'section: key=value'"},
      {h + "chorusx: mix=1\n", "presets.txt line 2: unknown section 'chorusx'"},
      {h + "osc1: level\n", "presets.txt line 2: expected key=value, got 'level'"},
      {h + "mod: env2pitch=0.1\n", "presets.txt line 2: bad mod 'env2pitch=0.1'"},
      {h + "mod: env2>pitch\n", "presets.txt line 2: bad mod 'env2>pitch'"},
      {h + "mod: env2>pitch=x\n", "presets.txt line 2: bad amount in 'env2>pitch=x'"},
      {h + "mod: none>pitch=0.5\n", "presets.txt line 2: a modulation needs a source and a destination"},
      {h + "\n\n# a\n# b\n\n\n\n\n\n\nosc1: level=0.5 tabel=Saw\n",
       "presets.txt line 12: osc1: tabel=Saw: no parameter 'osc1_tabel'"},
      {h + "filter1: type=wobbly\n",
       "presets.txt line 2: filter1: type=wobbly: 'wobbly' is not a choice for filter1_type. Use one of: "},
      {h + "lfo1: steps=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n",
       "presets.txt line 2: lfo1: steps=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17: no parameter 'lfo1_s17'"},
      {h + "lfo1: steps=1,,3\n", "presets.txt line 2: lfo1: steps=1,,3: lfo1_s2 needs a number"},
  };
  for (const Case& c : cases) {
    const std::string got = parse_error(c.text);
    // Only the start is compared, because the message for a bad choice goes on to list the
    // choices. A message shorter than expected still fails.
    EXPECT_EQ(got.substr(0, c.message.size()), c.message) << c.text;
  }
}

TEST(FactoryPresetText, SectionsInheritanceAndSwitches) {
  const auto p = parsed(
      "= Parent | pad | first | a | -4\n"
      "osc2: level=0.5\n"
      "= Parent | pad | second of the name | b | -9\n"
      "set: voices=3\n"
      "= Child | pad | d | ,x, ,y\n"
      "osc3: level=0.4\n"
      "@ Parent\n"
      "# a comment inside the preset\n"
      "\n"
      "env1: a=10 attack_ms=12 d=350 rc=0.3\n"
      "lfo1: rate=3\n"
      "lfo2: steps=0.5,-1,1\n"
      "lfo3: steps=5\n"
      "fxfilter: cutoff=900\n"
      "= Loud Child | pad | d | t | 2\n"
      "@ Parent\n");
  ASSERT_EQ(p.size(), 4u);
  // The osc2 line sets only the level; the reader adds osc2_on itself.
  EXPECT_EQ(p[0].params, (ParamMap{{"level_db", -4}, {"osc2_on", 1}, {"osc2_level", 0.5}}));
  // "a" and "attack_ms" name the same parameter, and the later 12 replaces the 10. The three lfo2
  // steps also set the count to 3 and the shape to 7. The fxfilter section writes fx_filter keys
  // and switches the filter on.
  const ParamMap want = {{"osc2_on", 1},        {"osc2_level", 0.5},    {"env1_attack_ms", 12},
                         {"env1_decay_ms", 350}, {"env1_release_curve", 0.3}, {"lfo1_rate", 3},
                         {"lfo2_steps", 3},      {"lfo2_shape", 7},
                         {"lfo2_s1", 0.5},       {"lfo2_s2", -1},        {"lfo2_s3", 1},
                         {"lfo3_steps", 5},      {"fx_filter_on", 1},    {"fx_filter_cutoff", 900}};
  const ParamMap& child = p[2].params;
  // Tags are trimmed and empty ones dropped, so ",x, ,y" leaves two.
  EXPECT_EQ(p[2].tags, (std::vector<std::string>{"x", "y"}));
  // The first "Parent" is the parent; osc3 set before the "@" is lost; no level of its own.
  EXPECT_EQ(child.count("osc3_on") + child.count("osc3_level") + child.count("level_db") + child.count("voices"), 0u);
  // env1 and lfo1 lines switch nothing on; a single "steps" sets only the count.
  EXPECT_EQ(child, want);
  // The child's level stands in its header, before the "@", yet it survives the copy of the
  // parent's map.
  EXPECT_DOUBLE_EQ(p[3].params.at("level_db"), 2);
}

// The params stay empty: the lookup tests work on name, category, description and tags alone.
FactoryPreset preset(std::string name, std::string category, std::string description,
                     std::vector<std::string> tags) {
  return FactoryPreset{std::move(name), std::move(category), std::move(description), std::move(tags), {}};
}

// The order is part of the fixture. Equal matches are listed in bank order, and the category
// lookup can fall back on the first preset of a category, so moving an entry can change the
// expected answers.
std::vector<FactoryPreset> reese_bank() {
  return {preset("Sub Sine", "bass", "Pure sine sub", {"sub", "clean"}),
          preset("Reese", "bass", "Two saws beating", {"reese", "detuned"}),
          preset("Reese Wide", "bass", "A wide reese, slightly detuned", {"reese", "phaser", "wide"}),
          preset("808 Long", "bass", "Long boom", {"808"}),
          preset("808 Punchy", "bass", "Short boom", {"808"}),
          preset("Classic Reese", "dnb", "The old roller", {"detuned", "roller"}),
          preset("Stereo Reese", "dnb", "Two detuned layers", {"stereo"}),
          preset("Warm Pad", "pad", "Soft and low-pass filtered", {"warm"}),
          preset("Kick 808", "drums", "Boom kick", {"kick"}),
          preset("Ladder Bass", "bass", "Squelch", {"ladder"})};
}

// The "! " prefix marks a message, so a message can never be mistaken for a preset name in the
// answer column.
std::string lookup(std::span<const FactoryPreset> bank, std::string_view name) {
  const auto r = find_preset_by_name(bank, name);
  return r.ok() ? r.value()->name : "! " + r.message();
}

TEST(FactoryPresetLookup, StagesDecideInOrder) {
  const auto bank = reese_bank();
  struct Case {
    const char* query;
    const char* answer;
  };
  // Case, spaces and punctuation are ignored when names are compared. A whole name wins over
  // partial ones, so "reese" finds Reese although other names contain it. "classic" is part of one
  // name and finds it, while "808" is part of three and lists them. Otherwise every word of the
  // query has to match somewhere: "phaser reese" fits only Reese Wide, through its tag and its
  // name. For "detuned reese" the two presets tagged "detuned" come before the two that only
  // describe it.
  const Case cases[] = {
      {"reese", "Reese"},
      {"REESE-WIDE", "Reese Wide"},
      {"  sub sine ", "Sub Sine"},
      {"moog bass", "Ladder Bass"},
      {"classic", "Classic Reese"},
      {"808", "! '808' matches several presets: 808 Long, 808 Punchy, Kick 808"},
      {"", "! no preset named ''. synth_presets lists them by category"},
      {" ?! ", "! no preset named ' ?! '. synth_presets lists them by category"},
      {"ab cd", "! no preset named 'ab cd'. synth_presets lists them by category"},
      {"phaser reese", "Reese Wide"},
      {"detuned reese", "! no preset named 'detuned reese'. Closest: Reese, Classic Reese, Reese Wide, Stereo Reese"},
      // "phase" is only part of a tag: it rejects every preset.
      {"phase reese", "! no preset named 'phase reese'. synth_presets lists them by category"},
      // The description keeps its hyphen.
      {"lowpass warm", "! no preset named 'lowpass warm'. synth_presets lists them by category"},
      {"pass warm", "Warm Pad"},
      {"dnb roller", "Classic Reese"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup(bank, c.query), c.answer) << c.query;
}

TEST(FactoryPresetLookup, ListsAreCutAtTenAndEight) {
  std::vector<FactoryPreset> bank;
  // All twelve match equally well, so the answers show both the cut and the order: Saw 2 stands
  // before Saw 10, as in the bank and not as in the alphabet. "saw" is part of every name and
  // lists ten; "bright lead" is in no name, matches by tag and category, and lists eight.
  for (int i = 1; i <= 12; ++i) bank.push_back(preset("Saw " + std::to_string(i), "lead", "d", {"bright"}));
  EXPECT_EQ(lookup(bank, "saw"),
            "! 'saw' matches several presets: Saw 1, Saw 2, Saw 3, Saw 4, Saw 5, Saw 6, Saw 7, Saw 8, Saw 9, Saw 10");
  EXPECT_EQ(lookup(bank, "bright lead"),
            "! no preset named 'bright lead'. Closest: Saw 1, Saw 2, Saw 3, Saw 4, Saw 5, Saw 6, Saw 7, Saw 8");
}

TEST(FactoryPresetLookup, CategoryChoice) {
  const auto bank = reese_bank();
  struct Case {
    const char* category;
    const char* text;
    const char* answer;
  };
  // Blank text gives the first preset of the category. Within a category several partial matches
  // are no error: "reese" fits both dnb presets and the first one is taken, where the lookup over
  // the whole bank would list them. The failure message quotes the text as typed, leading space
  // included.
  const Case cases[] = {
      {"bass", "reese", "Reese"},
      {"dnb", "   ", "Classic Reese"},
      {"dnb", "reese", "Classic Reese"},
      {"dnb", "stereo", "Stereo Reese"},
      {"pad", " reese", "! no 'pad' preset matches ' reese' (synth_presets category=pad lists them)"},
  };
  for (const Case& c : cases) {
    const auto r = find_preset_in_category(bank, c.category, c.text);
    EXPECT_EQ(r.ok() ? r.value()->name : "! " + r.message(), c.answer) << c.category << " " << c.text;
  }
}

TEST(FactoryPresetLookup, SearchKeyAndScore) {
  // The key keeps lower-case letters and digits only, so "Reese-Wide!" and "reese wide" give the
  // same key.
  EXPECT_EQ(preset_search_key("Reese-Wide!"), "reesewide");
  EXPECT_EQ(preset_search_key("\xE2\x84\xAA" "ick 808"), "kick808");  // the Kelvin sign
  const auto bank = reese_bank();
  const std::vector<std::string> words = {"reese", "wide"};
  EXPECT_EQ(close_name_score(words, bank[2]), 8u);
  // Reese has no "wide" in its name, category, description or tags. One unmatched word rules a
  // preset out instead of lowering its score.
  EXPECT_EQ(close_name_score(words, bank[1]), std::nullopt);
  // With no words nothing can fail to match, so the result is a score of 0 and not an empty
  // optional.
  EXPECT_EQ(close_name_score({}, bank[0]), 0u);
}

}  // namespace factory_presets_test
}  // namespace brovane::zarv
