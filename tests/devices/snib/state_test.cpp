// The slicer's state text: exact written form, lenient and strict reading, hostile texts.
#include <gtest/gtest.h>

#include <string>

#include "engine/devices/snib/state/snib_state.hpp"

namespace brovane::snib {
namespace {

// Pins the text byte for byte. The four top-level keys are written even when empty, with an unset
// source as null, while a slice drops its fields that hold defaults: Slice{0.5, 1.25} comes out as
// just s and e.
TEST(SnibState, EmptyStateAndDefaultsAreLeftOut) {
  EXPECT_EQ(write_snib_state(State{}), R"({"source":null,"from":"","how":"","slices":[]})");
  State s;
  s.source = "C:\\Snibs\\take.wav";
  s.from = "take";
  s.how = "notes";
  s.slices.push_back(Slice{0.5, 1.25});
  // Positional order is s, e, pitch, gain_db, tune, rev, name. No optional field here is at its
  // default, so all seven keys must appear. 61.3f and 0.1f must print in short form, not as the
  // longer digits that widening to double would give.
  Slice full{1.25, 2.0, 61.3f, -3.5f, 0.1f, true, "lead \"a\""};
  s.slices.push_back(full);
  EXPECT_EQ(write_snib_state(s),
            R"({"source":"C:\\Snibs\\take.wav","from":"take","how":"notes","slices":[{"s":0.5,"e":1.25},)"
            R"({"s":1.25,"e":2.0,"pitch":61.3,"gain_db":-3.5,"tune":0.1,"rev":true,"name":"lead \"a\""}]})");
  const auto back = read_snib_state(write_snib_state(s));
  ASSERT_TRUE(back.ok()) << back.error_text();
  EXPECT_EQ(*back, s);
}

TEST(SnibState, ReadsTheSameWhateverTheForm) {
  const State empty;
  struct Case {
    const char* text;
    // Whether read_snib_state accepts the text; the state expected from parse_snib_state is the
    // same either way.
    bool strict_ok;
  };
  // Each reads as the empty state: through the strict reader where it reads, and through
  // the lenient one always.
  const Case cases[] = {
      {"{}", true},
      {R"({"slices":[],"source":null})", true},
      {R"({"version":3,"source":null,"extra":{"a":[1,2]}})", true},
      {"", false},
      {"not json", false},
      {R"({"source":null} {})", false},
      {R"({"source":null,"source":null})", false},
      {R"({"source":5})", false},
      {R"({"from":null})", false},
      {R"({"slices":{}})", false},
      {R"({"source":"a.wav","slices":[{"s":0,"e":1},{"s":1}]})", false},
      {R"({"slices":[{"s":0,"e":1,"s":2}]})", false},
      {R"({"slices":[{"s":"0","e":1}]})", false},
      {R"({"slices":[{"s":0,"e":1,"rev":1}]})", false},
      {R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]])",
       false},
  };
  for (const Case& c : cases) {
    const auto strict = read_snib_state(c.text);
    EXPECT_EQ(strict.ok(), c.strict_ok) << c.text;
    if (strict.ok()) {
      EXPECT_EQ(*strict, empty) << c.text;
    } else {
      EXPECT_FALSE(strict.error_text().empty()) << c.text;
    }
    // One bad part discards the whole text: in the "a.wav" case the second slice lacks "e", and
    // the source and the valid first slice are lost with it.
    EXPECT_EQ(parse_snib_state(std::string_view(c.text)), empty) << c.text;
  }
  EXPECT_EQ(parse_snib_state(std::nullopt), empty);
  // A text far beyond any real state is refused unread.
  const std::string huge = R"({"from":")" + std::string(9u << 20, 'a') + R"("})";
  // The text is well-formed JSON with a known key of the right type, so only its length can be the
  // ground for refusal.
  EXPECT_FALSE(read_snib_state(huge).ok());
}

TEST(SnibState, OptionalSliceFieldsReadAsTheirDefaults) {
  const auto a = read_snib_state(R"({"slices":[{"e":2,"s":1,"pitch":null,"gain_db":0.0,"rev":false,"name":""}]})");
  // A slice may also be a bare [s, e] pair; it must equal the object form above, whose keys are
  // reordered, whose null pitch reads as unset and whose other fields spell out defaults.
  const auto b = read_snib_state(R"({"slices":[[1,2]]})");
  ASSERT_TRUE(a.ok()) << a.error_text();
  ASSERT_TRUE(b.ok()) << b.error_text();
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(write_snib_state(*a), R"({"source":null,"from":"","how":"","slices":[{"s":1.0,"e":2.0}]})");
  // Out-of-range numbers are taken as they stand.
  const auto c = read_snib_state(R"({"slices":[{"s":-5,"e":1e300,"tune":1e9}]})");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->slices[0].s, -5.0);
  // 1e9 is exactly representable as a float, so exact equality holds.
  EXPECT_EQ(c->slices[0].tune, 1e9f);
}

}  // namespace
}  // namespace brovane::snib
