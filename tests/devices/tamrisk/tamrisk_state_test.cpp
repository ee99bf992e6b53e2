// The chord tool's state text read and written.
#include <gtest/gtest.h>

#include "engine/devices/device_services.hpp"
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"

namespace brovane::tamrisk {
namespace tamrisk_state_test {

using Entries = std::vector<std::optional<std::string>>;

// Checks the chord tool's saved state in both directions: text to a set, an optional tonic and a
// list of custom chords, and back again. Reading does not report failure; text it cannot accept
// gives the default set with no tonic and no custom chords. The writer's output is fed back to the
// reader to show that the two agree.
TEST(TamriskState, ReadsOrFallsBack) {
  struct Case {
    const char* what;
    std::optional<std::string_view> text;
    // Rejection is all or nothing: a 3 among the custom chords also loses the valid "pop". A null
    // set is accepted, though, and keeps its tonic. Nulls in custom hold their slots, so "Dm7"
    // stays second.
    TamriskState state;
  } cases[] = {
      {"no text", std::nullopt, {"deep-house", std::nullopt, {}}},
      {"empty", "", {"deep-house", std::nullopt, {}}},
      {"not JSON", "set=pop", {"deep-house", std::nullopt, {}}},
      {"a number", "3", {"deep-house", std::nullopt, {}}},
      {"null set", R"({"set":null,"tonic":"Bb"})", {"deep-house", "Bb", {}}},
      {"set twice", R"({"set":"pop","set":"rock"})", {"deep-house", std::nullopt, {}}},
      {"other keys skipped", R"( {"set":"pop","later":[1,{"a":2}]} )", {"pop", std::nullopt, {}}},
      {"number among custom", R"({"set":"pop","custom":["I",3]})", {"deep-house", std::nullopt, {}}},
      {"custom not a list", R"({"set":"pop","custom":"I"})", {"deep-house", std::nullopt, {}}},
      {"tonic a number", R"({"set":"pop","tonic":9})", {"deep-house", std::nullopt, {}}},
      {"only custom", R"({"custom":[]})", {"deep-house", std::nullopt, {}}},
      {"custom kept", R"({"set":"jazz","custom":[null,"Dm7",null,"bVII9"]})",
       {"jazz", std::nullopt, Entries{std::nullopt, "Dm7", std::nullopt, "bVII9"}}},
      {"array", R"(["pop"])", {"pop", std::nullopt, {}}},
      {"full array", R"(["pop","F#",["I"]])", {"pop", "F#", Entries{"I"}}},
      {"array too long", R"(["pop","F#",[],1])", {"deep-house", std::nullopt, {}}},
      {"two values", R"({"set":"pop"} {})", {"deep-house", std::nullopt, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_tamrisk_state(c.text), c.state) << c.what;
}

TEST(TamriskState, WritesInItsOwnForm) {
  struct Case {
    // A missing tonic and an empty custom list are left out of the text, but a missing set is
    // written as null.
    TamriskState state;
    const char* text;
  } cases[] = {
      {{std::nullopt, std::nullopt, {}}, R"({"set":null})"},
      {{"deep-house", std::nullopt, {}}, R"({"set":"deep-house"})"},
      {{"pop", std::nullopt, Entries{std::nullopt, "Am7"}}, R"({"set":"pop","custom":[null,"Am7"]})"},
      {{" R\"&B\" ", "Bb", Entries{"\\"}}, R"({"set":" R\"&B\" ","tonic":"Bb","custom":["\\"]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_tamrisk_state(c.state), c.text);
    TamriskState back = parse_tamrisk_state(std::string_view(c.text));
    // A null set reads back as "deep-house", so it is cleared here before the comparison.
    if (!c.state.set) back.set.reset();
    EXPECT_EQ(back, c.state) << c.text;
  }
  // Reading fills in the default set, so writing again names it outright and drops the empty list.
  EXPECT_EQ(write_tamrisk_state(parse_tamrisk_state(R"({"custom":[]})")), R"({"set":"deep-house"})");
  // The default text carries the tonic "A", unlike the reader's fallback, which has none.
  EXPECT_EQ(default_tamrisk_state(), std::optional<std::string>(R"({"set":"deep-house","tonic":"A"})"));
}

}  // namespace tamrisk_state_test
}  // namespace brovane::tamrisk
