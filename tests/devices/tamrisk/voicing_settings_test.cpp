// Genre texts, producer styles and the voicing settings a style gives under the
// voicing parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/devices/tamrisk/library/voicing_settings.hpp"

namespace brovane::tamrisk {
namespace voicing_settings_test {

// Case is folded, for the accented letter too, outer blanks are dropped, and hyphens, underscores,
// tabs and runs of blanks end as one space. Some spellings are also merged: rnb and r & b both
// give r&b, and lofi gives lo fi. R-n-B stays r n b, since its hyphens have split it into three
// words.
TEST(Genres, NormalisedToOneForm) {
  struct Case {
    const char* text;
    const char* genre;
  } cases[] = {
      {"R&B", "r&b"},         {"rnb", "r&b"},           {"r & b", "r&b"},       {"R-n-B", "r n b"},
      {"  Hip_Hop ", "hip hop"}, {"lofi", "lo fi"},     {"Lo-Fi", "lo fi"},     {"lo_fi", "lo fi"},
      {"Neo-Soul", "neo soul"}, {"r&b", "r&b"},         {"Future\tBass", "future bass"},
      {"CITY  POP", "city pop"}, {"", ""},              {"\u00C9lectro", "\u00E9lectro"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_genre(c.text), c.genre) << c.text;
}

// Capitals and a trailing blank are enough to miss a style, so a caller has to pass the exact
// table name. The fallback's values are checked one by one because the piano rows of the settings
// table below start from them: four voices around register 64, with bass 1.
TEST(ProducerStyles, LookupIsExactWithPianoForAnythingElse) {
  EXPECT_EQ(PRODUCER_STYLES.size(), 16u);
  EXPECT_EQ(producer_style("jazz").name, "jazz");
  EXPECT_EQ(producer_style("quartal").kind, VoicingKind::Quartal);
  for (const char* unknown : {"harp", "", "Jazz", "piano "}) {
    const ProducerStyle& s = producer_style(unknown);
    EXPECT_EQ(s.name, "piano") << unknown;
    EXPECT_EQ(s.voices, 4);
    EXPECT_EQ(s.register_note, 64);
    EXPECT_EQ(s.kind, VoicingKind::Close);
    EXPECT_EQ(s.rootless, 0);
    EXPECT_EQ(s.bass, 1);
  }
}

// Each row lays its params over one style's values. Voicing 1 is Close, 4 Drop2 and 6 Shell, while
// 0 and 8 leave the style's kind. Limits are not all alike: 2 voices are ignored as too few, but 9
// become 6; bass stops at 2 and top at 9.
TEST(VoicingSettings, StyleUnderTheParameters) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    const char* style;
    ParamMap params;
    // A register parameter carries the window along: piano's 64 in 52..84 moved to 72 gives
    // 60..92. A range_lo of 70 on piano leaves range_hi at 84 and lifts the register from 64 to
    // 70, as it has to lie inside the window. Where less than an octave would remain, range_hi is
    // raised: range_lo 72 with range_hi 60 gives 72..84.
    VoicingSettings want;  // rootless, lead, kind, voices, lo, hi, register, bass, top
  } cases[] = {
      {"style alone", "jazz", {}, {true, true, VoicingKind::Drop2, 4, 52, 82, 62, 1, 0}},
      {"drop2 keeps rootless", "jazz", {{"voicing", 4}}, {true, true, VoicingKind::Drop2, 4, 52, 82, 62, 1, 0}},
      {"close turns rootless off", "jazz", {{"voicing", 1}}, {false, true, VoicingKind::Close, 4, 52, 82, 62, 1, 0}},
      {"shell keeps rootless", "jazz", {{"voicing", 6}}, {true, true, VoicingKind::Shell, 4, 52, 82, 62, 1, 0}},
      {"voicing 0 is the style's", "jazz", {{"voicing", 0}}, {true, true, VoicingKind::Drop2, 4, 52, 82, 62, 1, 0}},
      {"voicing 8 is the style's", "jazz", {{"voicing", 8}}, {true, true, VoicingKind::Drop2, 4, 52, 82, 62, 1, 0}},
      {"voices 2 ignored", "piano", {{"voices", 2}}, {false, true, VoicingKind::Close, 4, 52, 84, 64, 1, 0}},
      {"voices 9 capped", "piano", {{"voices", 9}}, {false, true, VoicingKind::Close, 6, 52, 84, 64, 1, 0}},
      {"voices rounds", "piano", {{"voices", 4.5}}, {false, true, VoicingKind::Close, 5, 52, 84, 64, 1, 0}},
      {"bass -1 keeps none", "trap", {{"bass", -1}}, {false, true, VoicingKind::Close, 4, 50, 76, 60, 0, 0}},
      {"bass 5 capped", "piano", {{"bass", 5}}, {false, true, VoicingKind::Close, 4, 52, 84, 64, 2, 0}},
      {"top clamped", "piano", {{"top", 12}}, {false, true, VoicingKind::Close, 4, 52, 84, 64, 1, 9}},
      {"register moves the window", "piano", {{"register", 72}}, {false, true, VoicingKind::Close, 4, 60, 92, 72, 1, 0}},
      {"register 36 on funk", "funk", {{"register", 36}}, {true, true, VoicingKind::Close, 4, 26, 54, 36, 1, 0}},
      {"register below 36 ignored", "piano", {{"register", 35}}, {false, true, VoicingKind::Close, 4, 52, 84, 64, 1, 0}},
      {"range_lo raises range_hi", "rock", {{"range_lo", 70}}, {false, true, VoicingKind::Close, 3, 70, 82, 70, 1, 0}},
      {"range_hi below range_lo", "piano", {{"range_lo", 72}, {"range_hi", 60}}, {false, true, VoicingKind::Close, 4, 72, 84, 72, 1, 0}},
      {"register pulled down", "piano", {{"register", 120}}, {false, true, VoicingKind::Close, 4, 96, 115, 115, 1, 0}},
      {"register pulled up", "piano", {{"range_lo", 70}}, {false, true, VoicingKind::Close, 4, 70, 84, 70, 1, 0}},
      {"lead off", "piano", {{"lead", 0}}, {false, false, VoicingKind::Close, 4, 52, 84, 64, 1, 0}},
      {"lead rounds half up", "piano", {{"lead", 0.5}}, {false, true, VoicingKind::Close, 4, 52, 84, 64, 1, 0}},
      {"register far above", "piano", {{"register", 1e300}}, {false, true, VoicingKind::Close, 4, 96, 115, 115, 1, 0}},
      {"range_lo far above", "piano", {{"range_lo", 500}}, {false, true, VoicingKind::Close, 4, 115, 127, 115, 1, 0}},
      {"non-finite values are missing", "piano",
       {{"voicing", nan}, {"voices", inf}, {"bass", -inf}, {"top", nan}, {"register", inf}, {"range_lo", nan},
        {"range_hi", -inf}, {"lead", nan}},
       {false, true, VoicingKind::Close, 4, 52, 84, 64, 1, 0}},
  };
  for (const Case& c : cases) {
    // The whole struct is compared, so a parameter that disturbs a field it should leave alone
    // fails its row too.
    EXPECT_EQ(read_voicing_settings(c.params, producer_style(c.style)), c.want) << c.what;
  }
}

}  // namespace voicing_settings_test
}  // namespace brovane::tamrisk
