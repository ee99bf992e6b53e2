// Custom wavetables and the state text: decoding the packed partials, the readers' exact
// messages, the writer's form and round trip, the three slots the processor takes, and
// the tables and previews built from them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/devices/zarv/library/zarv_state.hpp"
#include "engine/devices/zarv/wavetable/user_table.hpp"
#include "engine/text/base64.hpp"
#include "tests/devices/zarv/wavetable_reference.hpp"

namespace brovane::zarv {
namespace user_table_test {

using namespace wavetable_reference;

// Packed partials: (magnitude, phase) pairs as little-endian 16-bit numbers.
std::string packed(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& partials) {
  std::vector<std::uint8_t> bytes;
  for (const auto& [m, p] : partials) {
    // Each partial takes four bytes, low byte first: magnitude 65535 with phase 16384 becomes ff
    // ff 00 40.
    bytes.insert(bytes.end(), {std::uint8_t(m & 0xff), std::uint8_t(m >> 8), std::uint8_t(p & 0xff), std::uint8_t(p >> 8)});
  }
  // The decoder insists on padded text, so it is filled up to a multiple of four here. One partial
  // is 4 bytes, which makes 6 characters and two padding signs.
  std::string text = base64_encode(bytes);
  while (text.size() % 4 != 0) text.push_back('=');
  return text;
}

UserTable table_of(std::uint64_t frames, std::uint64_t harm, std::string data) {
  return UserTable{"T", "", frames, harm, std::move(data)};
}

bool all_zero(const HarmonicSpectrum& s) {
  for (const auto& v : s) {
    if (v != std::complex<float>()) return false;
  }
  return true;
}

TEST(UserTableDecoding, CountsAreClampedAndPartialsReadFromTheirBytes) {
  // Partial i of the data has magnitude 100 + i and phase 0.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> partials;
  // 2100 partials fill two frames of 1023, give the third its first 54 and leave nothing for the
  // fourth.
  for (std::uint16_t i = 0; i < 2100; ++i) partials.push_back({std::uint16_t(100 + i), 0});
  const std::string data = packed(partials);
  // Counts are held to 1 to 32 frames and 1 to 1023 harmonics. The third row's counts would wrap
  // if multiplied before being limited, and a wrapped product could look small enough to fit the
  // data.
  const struct {
    std::uint64_t frames, harm;
    std::size_t spectra, used;
  } cases[] = {
      {0, 0, 1, 1},
      {100, 5000, 32, 1023},
      {~std::uint64_t{0}, ~std::uint64_t{0} / 3, 32, 1023},  // a product past 64 bits
      {2, 4, 2, 4},
  };
  for (const auto& c : cases) {
    const std::vector<HarmonicSpectrum> s = decode_user_table(table_of(c.frames, c.harm, data));
    ASSERT_EQ(s.size(), c.spectra) << c.frames;
    // The first partial of a frame is harmonic 1, as bin 0 is DC and takes nothing from the data.
    // Full magnitude, 65535, stands for 1.0.
    EXPECT_NEAR(s[0][1].real(), 100.0f / 65535.0f, 1e-9) << c.frames;
    // Frame 1 starts at byte 4 used.
    if (c.spectra > 1) {
      // The step between frames uses the limited harmonic count, not the one in the table. For
      // 5000 harmonics frame 1 starts at partial 1023, magnitude 1123; for 4 it starts at partial
      // 4, magnitude 104.
      EXPECT_NEAR(s[1][1].real(), float(100 + c.used) / 65535.0f, 1e-9) << c.frames;
    }
    for (const HarmonicSpectrum& f : s) {
      EXPECT_EQ(f[0], std::complex<float>());
      for (std::size_t k = c.used + 1; k < kSpectrumBins; ++k) ASSERT_EQ(f[k], std::complex<float>()) << k;
    }
    // Partials past the data's end stay zero: frame 2 of 1023 partials reaches byte 8184 + ...
    if (c.used == 1023) {
      // Frame 3 would begin at partial 3069, beyond the 2100 present, so it must be wholly silent.
      EXPECT_TRUE(all_zero(s[3]));
    }
  }
}

TEST(UserTableDecoding, MagnitudeAndPhaseAndDataThatDoesNotDecode) {
  // A phase of 16384 is a quarter of the 65536 steps in a turn, so a full magnitude lands on the
  // imaginary axis. With phase 0 the value is exactly 1.
  const std::vector<HarmonicSpectrum> quarter = decode_user_table(table_of(1, 2, packed({{65535, 16384}, {65535, 0}})));
  EXPECT_NEAR(quarter[0][1].real(), 0.0f, 1e-7);
  EXPECT_NEAR(quarter[0][1].imag(), 1.0f, 1e-7);
  EXPECT_EQ(quarter[0][2], std::complex<float>(1.0f, 0.0f));
  const std::string good = packed({{65535, 0}, {65535, 0}});
  const char* silent[] = {"AAAA" /* three bytes */, "AAA=", "AAAAAA", "AAA\nAAA=", "AAAAAAA", "AAAAAA A", "!!!!"};
  for (const char* data : silent) {
    const std::vector<HarmonicSpectrum> s = decode_user_table(table_of(1, 1, data));
    // Data that cannot be used does not change the frame count: the caller still gets the one
    // frame it asked for.
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(all_zero(s[0])) << data;
  }
  // The same bytes without their padding.
  std::string unpadded = good;
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  // Two partials are 8 bytes, or 11 characters and one padding sign. Without this check the next
  // line could be comparing text that never had any padding to lose.
  ASSERT_NE(unpadded, good);
  // These partials are at full magnitude, so silence here can only mean that the unpadded text was
  // refused, and the line below shows the same bytes being read when padded.
  EXPECT_TRUE(all_zero(decode_user_table(table_of(1, 2, unpadded))[0]));
  EXPECT_FALSE(all_zero(decode_user_table(table_of(1, 2, good))[0]));
}

TEST(UserTableReading, MessagesNameTheFieldAndPlace) {
  // The column is where reading had got to. A missing field is reported just before the closing
  // bracket, column 43 of 44 characters in the first row; a duplicate at the end of the second
  // key; a bad value at that value's end. The last two rows show that keys may come in any order,
  // unknown keys are ignored, and a plain array is read by position.
  const struct {
    const char* text;
    const char* message;  // nullptr: reads
  } cases[] = {
      {R"({"name":"a","about":"b","frames":1,"harm":2})", "missing field `data` at line 1 column 43"},
      {R"({"name":"a","about":"b","frames":1,"harm":2,"data":"","data":""})", "duplicate field `data` at line 1 column 60"},
      {R"(["a","b",1,2])", "invalid length 4, expected struct UserTable with 5 elements at line 1 column 12"},
      {R"({"about":"b","frames":1,"harm":2,"data":""})", "missing field `name` at line 1 column 42"},
      {R"({"name":"a","about":"b","frames":-1,"harm":2,"data":""})",
       "invalid value: integer `-1`, expected usize at line 1 column 35"},
      {R"({"name":"a","about":"b","frames":2.0,"harm":2,"data":""})",
       "invalid type: floating point `2.0`, expected usize at line 1 column 36"},
      {R"({"name":"a","about":"b","frames":1,"harm":"2","data":""})",
       "invalid type: string \"2\", expected usize at line 1 column 45"},
      {R"(7)", "invalid type: integer `7`, expected struct UserTable at line 1 column 1"},
      {R"({"data":"","harm":2,"frames":1,"about":"b","name":"a","tags":["x"]})", nullptr},
      {R"(["a","b",1,2,""])", nullptr},
  };
  for (const auto& c : cases) {
    const json::Result<UserTable> r = read_user_table(c.text);
    if (c.message == nullptr) {
      ASSERT_TRUE(r) << c.text << ": " << r.error_text();
      EXPECT_EQ(*r, (UserTable{"a", "b", 1, 2, ""}));
    } else {
      EXPECT_EQ(r.error_text(), c.message) << c.text;
    }
  }
}

TEST(UserTableWriting, KeysInOrderAndTablesComeBackUnchanged) {
  // The counts lie beyond the decoder's limits on purpose. Reading and writing keep them as they
  // are, and limiting happens only on decoding, so saving a table does not alter it.
  const json::Result<UserTable> r = read_user_table(R"({"data":"AAAA","harm":5000,"frames":100,"about":"x\"y","name":"N"})");
  ASSERT_TRUE(r);
  const std::string text = write_user_table(*r);
  EXPECT_EQ(text, R"({"name":"N","about":"x\"y","frames":100,"harm":5000,"data":"AAAA"})");
  EXPECT_EQ(*read_user_table(text), *r);
}

TEST(ZarvStateText, WritingReadingAndTheProcessorsSlots) {
  const UserTable t{"Wave", "", 2, 3, "AAAA"};
  const std::string table = write_user_table(t);
  // A state with neither preset nor table has no text at all, even when it holds three empty
  // slots.
  EXPECT_EQ(write_zarv_state({}), std::nullopt);
  EXPECT_EQ(write_zarv_state({std::nullopt, {std::nullopt, std::nullopt, std::nullopt}}), std::nullopt);
  // Once anything is held, an empty slot is written as null, because a table's place in the list
  // is its slot number and dropping the blanks would move it.
  EXPECT_EQ(write_zarv_state({std::nullopt, {std::nullopt, t, std::nullopt}}),
            R"({"preset":null,"user":[null,)" + table + R"(,null]})");
  EXPECT_EQ(write_zarv_state({"Lead \"1\"", {}}), R"({"preset":"Lead \"1\"","user":[]})");

  // Either key may be left out. In the array form the tables come first and the preset second. The
  // list keeps the length it was given, so a list of two is not filled up to three slots.
  const struct {
    std::string text;
    std::optional<std::string> preset;
    std::vector<bool> slots;  // which slots hold a table
  } reads[] = {
      {"{}", std::nullopt, {}},
      {R"({"user":[null,)" + table + R"(],"preset":"P","tags":1})", "P", {false, true}},
      {R"([[)" + table + R"(],"P"])", "P", {true}},
      {R"([[]])", std::nullopt, {}},
  };
  for (const auto& c : reads) {
    const json::Result<ZarvState> s = read_zarv_state(c.text);
    ASSERT_TRUE(s) << c.text << ": " << s.error_text();
    EXPECT_EQ(s->preset, c.preset) << c.text;
    // The sizes must match before the loop below can index both lists.
    ASSERT_EQ(s->user.size(), c.slots.size()) << c.text;
    for (std::size_t i = 0; i < c.slots.size(); ++i) EXPECT_EQ(s->user[i].has_value(), c.slots[i]) << c.text;
    // Written again and read back: the same state.
    if (const auto again = write_zarv_state(*s)) {
      EXPECT_EQ(*read_zarv_state(*again), *s) << c.text;
    }
  }
  EXPECT_EQ(read_zarv_state(R"({"preset":"a","preset":"b"})").error_text(), "duplicate field `preset` at line 1 column 22");
  // An error inside a nested table keeps its position in the whole text: column 20 is counted from
  // the outer brace, not from the table's own.
  EXPECT_EQ(read_zarv_state(R"({"user":[{"name":"a"}]})").error_text(), "missing field `about` at line 1 column 20");

  // The processor gets no error: absent text, text that is not JSON and a list of the wrong type
  // all give three empty slots. Short lists leave the remaining slots empty, and a fourth table is
  // dropped.
  const struct {
    std::optional<std::string> text;
    std::array<bool, 3> slots;
  } processor[] = {
      {std::nullopt, {false, false, false}},
      {"not json", {false, false, false}},
      {R"({"user":7})", {false, false, false}},
      {R"({"user":[)" + table + "]}", {true, false, false}},
      {R"({"user":[null,null,)" + table + "," + table + "]}", {false, false, true}},
  };
  for (const auto& c : processor) {
    const UserTableSlots slots =
        parse_user_tables(c.text ? std::optional<std::string_view>(*c.text) : std::nullopt);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(slots[i].has_value(), c.slots[i]) << c.text.value_or("none") << " slot " << i;
      if (slots[i]) {
        EXPECT_EQ(*slots[i], t);
      }
    }
  }
}

TEST(UserTableBuilding, TablesAndPreviewsFollowTheDecodedFrames) {
  // Frame 0: harmonic 1 at full; frame 1: harmonic 2 at half with a quarter-turn phase.
  const UserTable t = table_of(2, 2, packed({{65535, 0}, {0, 0}, {0, 0}, {32768, 16384}}));
  const WavetablePtr table = build_user_table(t);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->frames, 2u);
  const Amplitudes first = harmonics_of(table->cycle(0, 0), kTableCycle);
  const Amplitudes second = harmonics_of(table->cycle(0, 1), kTableCycle);
  EXPECT_NEAR(std::abs(first[1]), 1.0, 1e-5);  // normalised to peak 1
  // Frames are normalised one by one, so harmonic 2, stored at half level, also comes up to 1
  // while its phase stays a quarter turn.
  EXPECT_NEAR(std::abs(second[2]), 1.0, 1e-5);
  EXPECT_NEAR(std::arg(second[2]), std::numbers::pi / 2, 1e-5);
  EXPECT_LE(largest_from(second, 3) + std::abs(second[1]), 1e-6);

  // Data that does not decode: every frame a unit sine.
  const WavetablePtr sines = build_user_table(table_of(3, 10, "not base64"));
  ASSERT_NE(sines, nullptr);
  ASSERT_EQ(sines->frames, 3u);
  for (std::size_t f = 0; f < 3; ++f) {
    // Going to the stride rather than the cycle length also checks the wrap sample, where the sine
    // is back at zero.
    for (std::size_t s = 0; s < kTableStride; ++s) {
      ASSERT_NEAR(sines->cycle(0, f)[s], std::sin(2 * std::numbers::pi * double(s) / kTableCycle), 1e-6) << f << " " << s;
    }
  }
  // When the allocator returns nothing, the result is a null table that callers have to test for.
  EXPECT_EQ(build_user_table(t, [](std::size_t, std::size_t) -> void* { return nullptr; }), nullptr);

  const WavetablePreview preview = user_table_preview(t);
  ASSERT_EQ(preview.frames, 2u);
  for (std::size_t f = 0; f < 2; ++f) {
    for (std::size_t i = 0; i < kPreviewSamples; ++i) {
      // A preview keeps only the first hundred harmonics, while level 0 keeps all 1023. The two
      // agree here because these frames use nothing above harmonic 2.
      ASSERT_NEAR(preview.samples[f * kPreviewSamples + i], table->cycle(0, f)[8 * i], 1e-6) << f << " " << i;
    }
  }
  // The preview applies the same limit of 32 frames as decoding, even with no data at all.
  EXPECT_EQ(user_table_preview(table_of(100, 1, "")).frames, 32u);
}

}  // namespace user_table_test
}  // namespace brovane::zarv
