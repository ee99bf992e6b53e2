// Glorn's preset text: headers, inheritance, step patterns and settings lines read into
// maps, each fault with its line; the shipped text reads; the lookup by name through its
// exact, substring and word stages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devices/glorn/glorn_presets.hpp"

namespace brovane::glorn_presets_test {
namespace {

// Feeds small preset texts to parse_glorn_presets and compares the resulting maps, or the exact
// fault message, with what is expected. It then checks the embedded text against the factory bank,
// and runs find_glorn_preset over a small hand-made bank whose order the suggestion lists and
// index checks depend on. Parser and lookup both hand back an OrMessage, so success is tested
// before a value or message is read.
TEST(GlornPresets, ReadsHeadersInheritanceStepsAndSettings) {
  // The second preset starts from the first through its @ line, so its own lines show what is
  // overridden and what is kept. The last two probe the level field: one holds a word followed by
  // a surplus field, the other leaves it out.
  const std::string text =
      "# a comment\r\n"
      "\r\n"
      "= Round Bass | bass | A warm round bass. | warm, , round  |\r\n"
      "cutoff=50000 slope=24 osc2_sync=on fenv=5,200,0.5,90 level_db=3\r\n"
      "mod=lfo1>cut:0.3 wmod=pressure>pitch:2\r\n"
      "= Round Edge | bass | Brighter. | bright, round | -4.5\r\n"
      "@ Round Bass\r\n"
      "resonance=0.5 level_db=1\r\n"
      "seq: 0 12! r\r\n"
      "= Loud Level | lead | x | y | loud | ignored\r\n"
      "= No Level | lead | x | y\r\n";
  const OrMessage<std::vector<GlornPreset>> parsed = parse_glorn_presets(text);
  ASSERT_TRUE(parsed) << parsed.message();
  const std::vector<GlornPreset>& bank = parsed.value();
  // Stops the test on a wrong count, because the indexing below has no bounds check.
  ASSERT_EQ(bank.size(), 4u);

  const GlornPreset& round = bank[0];
  EXPECT_EQ(round.name, "Round Bass");
  EXPECT_EQ(round.about, "A warm round bass.");
  // The blank entry between the two commas yields no tag, and the spaces around the others are
  // trimmed.
  EXPECT_EQ(round.tags, (std::vector<std::string>{"warm", "round"}));
  // 50000 is out of range and is stored clamped, not reported as a fault.
  EXPECT_EQ(round.params.at("cutoff"), 20000);
  // A choice is stored as its index, not its label: slope 24 becomes 3.
  EXPECT_EQ(round.params.at("slope"), 3);
  EXPECT_EQ(round.params.at("osc2_sync"), 1);
  EXPECT_EQ(round.params.at("fenv_attack_ms"), 5);
  EXPECT_EQ(round.params.at("fenv_release_ms"), 90);
  EXPECT_EQ(round.params.at("level_db"), 3);  // the empty level field leaves the body's
  // Modulation lines fill the rows in order of appearance, here from the second row: mod= lands in
  // mod2, and the wmod= after it lands in mod3 with its wheel flag set.
  EXPECT_EQ(round.params.at("mod2_src"), 1);
  EXPECT_EQ(round.params.at("mod2_dst"), 3);
  EXPECT_EQ(round.params.at("mod2_wheel"), 0);
  // Source numbers follow the choice list counted from none as 0, so pressure gives 10, the place
  // of aftertouch.
  EXPECT_EQ(round.params.at("mod3_src"), 10);
  // The amount 2 in the text is clamped to 1.
  EXPECT_EQ(round.params.at("mod3_amount"), 1);
  EXPECT_EQ(round.params.at("mod3_wheel"), 1);

  const GlornPreset& edge = bank[1];
  EXPECT_EQ(edge.params.at("cutoff"), 20000);  // inherited
  EXPECT_EQ(edge.params.at("resonance"), 0.5);
  EXPECT_EQ(edge.params.at("level_db"), -4.5);  // the header's level wins
  // Three tokens make the length 3: a note, an accented 12 and a rest, which switches step 3 off.
  EXPECT_EQ(edge.params.at("seq_length"), 3);
  EXPECT_EQ(edge.params.at("seq_s2_note"), 12);
  EXPECT_EQ(edge.params.at("seq_s2_accent"), 1);
  EXPECT_EQ(edge.params.at("seq_s3_on"), 0);
  // Steps past the pattern's end are written as on; at() would throw if the key were absent.
  EXPECT_EQ(edge.params.at("seq_s16_on"), 1);
  // Inheritance works on a copy: what the heir sets must not appear in the preset it came from.
  EXPECT_EQ(round.params.count("resonance"), 0u);

  // A level that is no number is passed over without a fault and leaves no entry, just like a
  // missing one.
  EXPECT_EQ(bank[2].params.count("level_db"), 0u);
  EXPECT_EQ(bank[3].params.count("level_db"), 0u);
}

TEST(GlornPresets, FaultsNameTheirLine) {
  const std::string head = "= P | bass | about | tag\n";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"cutoff=100\n", "presets.txt line 1: settings before the first header"},
      {"# c\n= P | bass | about\n", "presets.txt line 2: header is = Name | category | about | tags | level"},
      {"= P | Bass | about | t\n", "presets.txt line 1: unknown category 'Bass'"},
      {head + "@ Q\n= Q | bass | a | t\n", "presets.txt line 2: no earlier preset 'Q'"},
      {head + "@ p\n", "presets.txt line 2: no earlier preset 'p'"},
      {head + "cutoff\n", "presets.txt line 2: 'cutoff' is not name=value"},
      {head + "fenv=1,2,3\n", "presets.txt line 2: fenv=attack,decay,sustain,release"},
      {head + "aenv=1,x,0.5,4\n", "presets.txt line 2: bad number in aenv=1,x,0.5,4"},
      {head + "mod=lfo1-pitch:1\n", "presets.txt line 2: mod=source>destination:amount"},
      {head + "wmod=lfo1>pitch\n", "presets.txt line 2: wmod=source>destination:amount"},
      {head + "mod=lfo1>pitch:lots\n", "presets.txt line 2: bad amount in mod=lfo1>pitch:lots"},
      {head + "mod=sun>pitch:1\n",
       "presets.txt line 2: 'sun' is not a choice for mod1_src. Use one of: none, lfo1, lfo2, osc3, filter_env, "
       "amp_env, noise, velocity, keytrack, modwheel, aftertouch"},
      {head + "loudness=3\n", "presets.txt line 2: no parameter 'loudness'"},
      {head + "osc2_sync=maybe\n", "presets.txt line 2: osc2_sync is on/off"},
      {head + "cutoff=inf\n", "presets.txt line 2: cutoff must be a finite number"},
      {head + "seq:\n", "presets.txt line 2: the pattern is empty"},
  };
  for (const Case& c : cases) {
    const OrMessage<std::vector<GlornPreset>> parsed = parse_glorn_presets(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.message(), c.message);
  }
}

// The factory bank must load without a message and hold as many presets as a fresh parse of the
// same text, so none is dropped on the way.
TEST(GlornPresets, TheShippedTextReads) {
  const OrMessage<std::vector<GlornPreset>> parsed = parse_glorn_presets(glorn::embedded_glorn_presets_text());
  ASSERT_TRUE(parsed) << parsed.message();
  EXPECT_TRUE(glorn_factory_bank().message.empty());
  EXPECT_EQ(glorn_factory_presets().size(), parsed.value().size());
}

// Suggestions come out in this order, which is why "acid" lists Acid Wire, Acid Square, then
// Warehouse Acid.
std::vector<GlornPreset> lookup_bank() {
  const auto preset = [](const char* name, std::vector<std::string> tags) {
    GlornPreset p;
    p.name = name;
    p.category = "bass";
    p.tags = std::move(tags);
    return p;
  };
  return {preset("Rubber Funk", {"funk", "slap"}), preset("Acid Wire", {"squelch"}),
          preset("Hearth Organ", {"drawbar"}),     preset("Acid Square", {"squelch"}),
          preset("Mono Theremin", {"eerie"}),      preset("Noise Tick", {"click"}),
          preset("Café Drift", {"ÉTÉ", "éé"}),    preset("Warehouse Acid", {"rave"})};
}

// Case and a hyphen do not matter for a name, and a part of a name answers only when it fits a
// single preset: "theremin" does, "acid" fits three. A match by words or tags only suggests, even
// when just one preset fits, as with "slap". Empty and blank queries match nothing, and the
// message quotes the query untrimmed.
TEST(GlornPresets, LookupByExactNameSubstringAndWords) {
  const std::vector<GlornPreset> bank = lookup_bank();
  struct Case {
    const char* query;
    std::string answer;  // a name, or the whole message
  } cases[] = {
      {"rubber funk", "Rubber Funk"},
      {"rubber-funk", "Rubber Funk"},
      {"RUBBERFUNK", "Rubber Funk"},
      {"  glorn organ ", "Hearth Organ"},
      {"theremin", "Mono Theremin"},
      {"acid", "no Glorn preset 'acid'. Close: Acid Wire, Acid Square, Warehouse Acid"},
      {"eerie noise", "no Glorn preset 'eerie noise'. Close: Mono Theremin, Noise Tick"},
      {"slap", "no Glorn preset 'slap'. Close: Rubber Funk"},
      {"slap!", "no Glorn preset 'slap!' (glorn_presets lists them)"},
      {"ab cd", "no Glorn preset 'ab cd' (glorn_presets lists them)"},
      {"ÉÉ", "no Glorn preset 'ÉÉ'. Close: Café Drift"},
      {"", "no Glorn preset '' (glorn_presets lists them)"},
      {" \t", "no Glorn preset ' \t' (glorn_presets lists them)"},
  };
  for (const Case& c : cases) {
    const OrMessage<const GlornPreset*> found = find_glorn_preset(bank, c.query);
    EXPECT_EQ(found ? found.value()->name : found.message(), c.answer) << c.query;
  }
  // Lower-cased words find a tag only through its lower-case parts; two-byte words are
  // passed over, 4-byte ones count.
  EXPECT_FALSE(glorn_preset_has_word(std::vector<std::string>{"été"}, bank[6]));
  // One fitting word is enough: "tic" lies inside "Noise Tick", though "ab" does not count.
  EXPECT_TRUE(glorn_preset_has_word(std::vector<std::string>{"ab", "tic"}, bank[5]));
  EXPECT_FALSE(glorn_preset_has_word(std::vector<std::string>{"ti"}, bank[5]));
  EXPECT_TRUE(glorn_preset_has_word(std::vector<std::string>{"éé", "afé"}, bank[6]));
  EXPECT_FALSE(glorn_preset_has_word({}, bank[0]));
}

}  // namespace
}  // namespace brovane::glorn_presets_test
