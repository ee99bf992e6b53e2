// Mutated documents never crash the reader: every text gives a value or a fault placed
// inside the text, and what reads writes back to text that reads the same. Large texts
// read in linear time.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/json/document.hpp"
#include "engine/json/record.hpp"
#include "engine/json/writer.hpp"
#include "tests/json/kit_fixture.hpp"

namespace brovane::json {
namespace {

using testing::Manifest;

const char* const kSeeds[] = {
    R"({"format":1,"name":"Kit","tags":["a","b"],"mics":["main","room"],
"pads":[{"note":36,"name":"kick","choke":null,"level_db":-3.5,"bus":{"a":1e-3},
"layers":[{"vel":[1,127],"rr":[{"files":{"main":"k.wav"},"gain_db":0}]}]},[38,"snare",2]]})",
    R"({"format":"brovane-plugin","version":1,"params":{"a":-18.0,"b":1e21},"state":"{\"x\":[1,2]}\u00e9\ud83c\udfb5"})",
    "[[[[{\"\":[]}]]]]",
};

// Bytes that steer mutations toward the grammar's edges.
const char kInteresting[] = "{}[],:\"\\-+.eE0123456789 \n\tnutrfalsx\x80\xC3\xED\xF4\xFF";

std::string mutate(std::string s, std::mt19937& rng) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < edits; ++k) {
    const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    const char b = kInteresting[rng() % (sizeof kInteresting - 1)];
    switch (rng() % 6) {
      case 0:
        if (at < s.size()) s[at] = b;
        break;
      case 1: s.insert(at, 1, b); break;
      case 2:
        if (at < s.size()) s.erase(at, 1 + rng() % 3);
        break;
      case 3: s.resize(at); break;
      case 4: {
        const std::size_t len = std::min<std::size_t>(s.size() - std::min(at, s.size()), 1 + rng() % 12);
        s.insert(at, s.substr(std::min(at, s.size()), len));
        break;
      }
      default:
        if (at < s.size()) s[at] = static_cast<char>(rng());
    }
  }
  return s;
}

// A fault's place lies inside the text: a line that exists, a column within it.
void expect_placed(const std::string& text, const Error& e) {
  ASSERT_FALSE(e.message.empty());
  ASSERT_GE(e.line, 1u) << e.message;
  std::size_t line = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size() && line < e.line; ++i) {
    if (text[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
  ASSERT_EQ(line, e.line) << e.text();
  const std::size_t end = std::min(text.find('\n', start), text.size());
  ASSERT_LE(e.column, end - start) << e.text();
}

TEST(JsonFuzz, MutatedTextsGiveValueOrPlacedFault) {
  std::mt19937 rng(7741);
  int values = 0;
  int faults = 0;
  for (int i = 0; i < 30000; ++i) {
    const std::string text = mutate(kSeeds[static_cast<std::size_t>(i) % std::size(kSeeds)], rng);

    const auto doc = parse(text);
    if (doc.ok()) {
      ++values;
      const std::string written = dump(*doc);
      const auto again = parse(written);
      ASSERT_TRUE(again.ok()) << written << ": " << again.error_text();
      ASSERT_EQ(dump(*again), written);
    } else {
      ++faults;
      expect_placed(text, doc.error());
    }

    const auto kit = read_as<Manifest>(text);
    if (kit.ok()) {
      const std::string written = write_as(*kit);
      const auto again = read_as<Manifest>(written);
      if (again.ok()) {
        ASSERT_EQ(*again, *kit) << written;
      } else {
        // Only a float beyond the 32-bit range (written as null) does not read back.
        ASSERT_TRUE(again.error().message.starts_with("invalid type: null, expected f32")) << again.error_text();
      }
    } else {
      expect_placed(text, kit.error());
    }
  }
  // The mutations reach both outcomes often.
  EXPECT_GT(values, 1000);
  EXPECT_GT(faults, 10000);
}

TEST(JsonFuzz, LargeTextsRead) {
  // About 1 MiB each: one object with 100000 keys (duplicate checks), one long string
  // full of escapes, and many small records in an array. Their reading time is measured
  // in bench/json_bench.cpp.
  std::string wide = "{";
  for (int i = 0; wide.size() < (1u << 20); ++i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i % 7) + ",";
  wide.back() = '}';
  std::string escaped = "\"";
  while (escaped.size() < (1u << 20)) escaped += "ab\\n\\u00e9\\\"\xE2\x82\xAC";
  escaped += '"';
  std::string records = "{\"pads\":[";
  for (int i = 0; records.size() < (1u << 20); ++i) records += "{\"note\":36,\"name\":\"p\",\"bus\":{\"a\":1.5}},";
  records.back() = ']';
  records += '}';

  const auto wide_value = parse(wide);
  EXPECT_TRUE(wide_value.ok()) << wide_value.error_text();
  const auto escaped_value = parse(escaped);
  EXPECT_TRUE(escaped_value.ok()) << escaped_value.error_text();
  const auto kit = read_as<Manifest>(records);
  ASSERT_TRUE(kit.ok()) << kit.error_text();
  EXPECT_GT(kit->pads.size(), 10000u);
}

}  // namespace
}  // namespace brovane::json
