// The key and scale vocabulary: names, the engine's and the panel's key and scale, the
// note masks and the look-ahead.
#include <gtest/gtest.h>

#include <optional>

#include "engine/devices/voice/key_scale.hpp"

namespace brovane {
namespace {

using N = NoteState;

// Blanks around the name are dropped, and a space, hyphen or underscore inside it count as the
// same. The rest must match in full: "majorr" finds nothing, and neither does an empty text.
// Ionian and natural minor are second names for 0 and 1.
TEST(ScaleNames, CaseBlanksAndSeparatorsDoNotMatter) {
  const struct {
    const char* text;
    std::optional<int> index;
  } cases[] = {{"Harmonic Minor", 11}, {" harmonic-minor ", 11}, {"HARMONIC_MINOR", 11},
               {"pentatonic", 8},      {"Ionian", 0},            {"natural minor", 1},
               {"minor_blues", 10},    {"custom", 13},           {"whole tone", std::nullopt},
               {"", std::nullopt},     {"majorr", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(scale_from_name(c.text), c.index) << c.text;
}

// The engine gets the project's key as numbers in _pkey and _pscale, and following is on unless
// follow_project is 0. A _pkey of -1 means no project key, and then _pscale is ignored too. A
// missing _pscale gives scale 2. The project's scale stops at 12, while the track's own may reach
// 13, the custom one.
TEST(KeyScale, EngineSideResolvesTheTrackOrTheProjectKey) {
  const struct {
    const char* name;
    ParamMap params;
    KeyScale expected;
  } cases[] = {
      {"empty map", {}, {0, 0}},
      {"scale 7.6 rounds", {{"scale", 7.6}}, {0, 8}},
      {"scale 20 clamps", {{"scale", 20.0}}, {0, 13}},
      {"key -3 clamps", {{"key", -3.0}}, {0, 0}},
      {"no project key", {{"key", 2.0}, {"scale", 1.0}, {"_pkey", -1.0}, {"_pscale", 2.0}}, {2, 1}},
      {"project key", {{"key", 2.0}, {"_pkey", 9.0}, {"_pscale", 3.0}}, {9, 3}},
      {"project key, no scale", {{"key", 2.0}, {"_pkey", 4.0}}, {4, 2}},
      {"not following", {{"key", 2.0}, {"follow_project", 0.0}, {"_pkey", 9.0}}, {2, 0}},
      {"project scale too high", {{"_pkey", 1.0}, {"_pscale", 40.0}}, {1, 12}},
      {"project scale negative", {{"_pkey", 1.0}, {"_pscale", -5.0}}, {1, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_key_scale(c.params), c.expected) << c.name;
}

TEST(KeyScale, PanelSideFollowsTheProjectTexts) {
  EXPECT_EQ(parse_key_scale({}, "A", "Dorian"), (KeyScale{9, 3}));
  // An unknown scale name falls back to 2, the same as a missing _pscale on the engine's side.
  EXPECT_EQ(parse_key_scale({}, "A", "whole tone"), (KeyScale{9, 2}));
  // The empty key text keeps the track's key 5, yet the scale text still applies.
  EXPECT_EQ(parse_key_scale({{"key", 5.0}}, "", "minor"), (KeyScale{5, 1}));
  EXPECT_EQ(parse_key_scale({{"follow_project", 0.0}, {"key", 5.0}, {"scale", 4.0}}, "A", "Dorian"),
            (KeyScale{5, 4}));
}

TEST(NoteMasks, NamedScalesOnTheirKeyAndTheCustomStates) {
  // Masks start at C, whatever the key. Major steps 0 2 4 5 7 9 11 moved up by 2 give 2 4 6 7 9 11
  // and 1, the notes of D major.
  EXPECT_EQ(scale_mask(2, 0, {}),
            (NoteMask{N::Off, N::On, N::On, N::Off, N::On, N::Off, N::On, N::On, N::Off, N::On,
                      N::Off, N::On}));
  const ParamMap custom = {{"note_e", 2.0}, {"note_f", 0.0}, {"note_g", 7.0}};
  // Custom states belong to the notes themselves, so the key must not shift them. A note without
  // an entry is on.
  for (int key : {0, 5}) {
    const NoteMask m = scale_mask(key, 13, custom);
    EXPECT_EQ(m[4], N::Bypass);
    EXPECT_EQ(m[5], N::Off);
    EXPECT_EQ(m[7], N::Bypass);  // clamped to 2
    EXPECT_EQ(m[0], N::On);
  }
  ParamMap panel = {{"follow_project", 0.0}, {"key", 2.0}};
  EXPECT_EQ(read_note_mask(panel, "A", "Dorian"), scale_mask(2, 0, {}));
}

// At 48 kHz the four voices need 20, 16, 10 and 20 ms; mode 0 needs none. Without a voice the
// result is that of voice 1.
TEST(Lookahead, MixModeLooksAheadByVoice) {
  const std::uint64_t expected[] = {960, 768, 480, 960};
  for (int voice = 0; voice < 4; ++voice) {
    EXPECT_EQ(lookahead_samples({{"mode", 1.0}, {"voice", voice}}, 48000.0f), expected[voice]);
    EXPECT_EQ(lookahead_samples({{"mode", 0.0}, {"voice", voice}}, 48000.0f), 0u);
  }
  EXPECT_EQ(lookahead_samples({{"mode", 1.0}}, 48000.0f), 768u);
}

}  // namespace
}  // namespace brovane
