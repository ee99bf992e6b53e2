// The amp matcher panel's view of the playing rig: when the state text is read again,
// what falls back to the starting rig, the capture summary and voicing names, the match
// texts, the limit lines and the rig list rows built from a reply.
#include <gtest/gtest.h>

#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "panels/devices/dolvek/dolvek_view.hpp"

namespace brovane::dolvek_view_test {
namespace {

using dolvek::Rig;
using dolvek::RigInstrument;

// Builds just the parts of a snapshot that the view tests use. A nullopt text stands for a plugin
// that has no state to show, which is a different case from an empty string.
PanelSnapshot snapshot_of(std::optional<std::string> text) {
  PanelSnapshot s;
  s.plugin_id = "dolvek";
  s.state_text = std::move(text);
  return s;
}

// Each call starts from a fresh RigView, so nothing remembered from an earlier reading can hide
// what this text produces. Tests of the caching itself have to hold on to one view instead.
RigView view_of(std::optional<std::string> text) {
  RigView v;
  describe_playing_rig(v, snapshot_of(std::move(text)), 1);
  return v;
}

// A captured rig whose cabinet is flat except for band 20, so that this one value decides whether
// the view reports a cabinet after the capture. The receptive field of 32 is what comes back as
// "32 taps" in the summary.
Rig capture_rig(float cab_peak) {
  Rig rig = dolvek::starting_rig(RigInstrument::guitar, "clean");
  rig.name = "Tweed";
  rig.cab_db.assign(dolvek::kCabBands, 0.0f);
  rig.cab_db[20] = cab_peak;
  dolvek::Capture c;
  c.file = "tweed.nam";
  c.architecture = "Linear";
  c.config = nlohmann::json{{"receptive_field", 32}};
  rig.nam = c;
  return rig;
}

// The readable rig is a bass with the grit voicing, which shares neither instrument nor voicing
// with the fallback. A half-applied reading would therefore show up as a mix of the two.
TEST(DolvekRigView, NoTextOrAnUnusableTextShowsTheCrunchStartingRig) {
  Rig good = dolvek::starting_rig(RigInstrument::bass, "grit");
  // One band too few and one too many: a cabinet of the wrong length makes the whole text
  // unusable, rather than being padded or cut to fit.
  Rig short_cab = good, long_cab = good;
  short_cab.cab_db.resize(59);
  long_cab.cab_db.resize(61);
  const std::string text = dolvek::serialize_rig(good);
  const struct {
    std::optional<std::string> text;
    bool falls_back;
  } cases[] = {
      {std::nullopt, true},
      {text, false},
      {text + "\n \t\r", false},
      {text + " x", true},
      {text + "{}", true},
      {"not json", true},
      {dolvek::serialize_rig(short_cab), true},
      {dolvek::serialize_rig(long_cab), true},
  };
  // White space after the JSON is accepted, but anything else after it, even a second valid
  // object, sends the view to the starting rig.
  for (const auto& c : cases) {
    const RigView v = view_of(c.text);
    // Several cases differ only at their end, so the trace shows the first 40 characters and the
    // last six. For a missing text the size is taken as 0, so the condition picks 0 and the empty
    // optional is not dereferenced.
    SCOPED_TRACE(c.text.value_or("(none)").substr(0, 40) + "..." + c.text.value_or("").substr(c.text.value_or("").size() > 6 ? c.text->size() - 6 : 0));
    // The view is valid even after a fallback, with a full cabinet curve, so there is a rig to
    // draw in each case.
    EXPECT_TRUE(v.valid);
    EXPECT_EQ(v.cab_curve.size(), dolvek::kCabBands);
    if (c.falls_back) {
      EXPECT_EQ(v.instrument, RigInstrument::guitar);
      EXPECT_EQ(v.voicing_name, "Crunch");
      EXPECT_EQ(v.name, dolvek::starting_rig(RigInstrument::guitar, "crunch").name);
    } else {
      EXPECT_EQ(v.instrument, RigInstrument::bass);
      EXPECT_EQ(v.voicing_name, "Grit");
    }
    EXPECT_FALSE(v.report);
    EXPECT_FALSE(v.nam_summary);
    EXPECT_EQ(v.learned, RigLearned::none);
  }
  // Without a report there is no match to explain, so the title is that of a starting rig and the
  // body is built from the voicing name.
  const auto [title, body] = explain_rig_match(view_of(std::nullopt), "guitar");
  EXPECT_EQ(title, "A starting rig");
  EXPECT_EQ(body, "Crunch voicing with a generic cabinet. Nothing has been captured into it yet.");
}

TEST(DolvekRigView, ReadsAgainOnlyWhenTheKeyOrTheTextChanged) {
  RigView v;
  PanelSnapshot s = snapshot_of(dolvek::serialize_rig(dolvek::starting_rig(RigInstrument::guitar, "edge")));
  describe_playing_rig(v, s, 7);
  describe_playing_rig(v, s, 7);
  EXPECT_EQ(v.parses, 1u);
  describe_playing_rig(v, s, 8);  // a new generation with the same text: hashed, not read
  EXPECT_EQ(v.parses, 1u);
  // The view takes over the new generation although nothing was parsed. That is why the changed
  // text further down, still under generation 8, goes unnoticed until 9 arrives.
  EXPECT_EQ(v.generation, 8u);
  const std::string old_text = *s.state_text;
  s.state_text = dolvek::serialize_rig(dolvek::starting_rig(RigInstrument::guitar, "fuzz"));
  describe_playing_rig(v, s, 8);  // the text alone changed: the generation rules
  EXPECT_EQ(v.parses, 1u);
  EXPECT_EQ(v.voicing_name, "Edge");
  describe_playing_rig(v, s, 9);
  EXPECT_EQ(v.parses, 2u);
  EXPECT_EQ(v.voicing_name, "Fuzz");
  s.scope = "track 2";  // another track: read again whatever the generation
  // Generation and text are both unchanged here, yet the count rises to 3: the shortcuts hold only
  // within one key, and the snapshot's scope supplies that key.
  describe_playing_rig(v, s, 9);
  EXPECT_EQ(v.parses, 3u);
  EXPECT_EQ(v.key, "track 2");
}

TEST(DolvekRigView, VoicingNamesCaptureSummaryAndLearnedAmp) {
  const struct {
    RigInstrument instrument;
    const char* id;
    const char* shown;
  } voicings[] = {{RigInstrument::bass, "grit", "Grit"},       {RigInstrument::bass, "nope", "Driven"},
                  {RigInstrument::bass, "linear", "EQ only"},  {RigInstrument::guitar, "linear", "EQ only"},
                  {RigInstrument::guitar, "high_gain", "High gain"}, {RigInstrument::guitar, "", "Crunch"}};
  // An id without a name of its own shows the instrument's default: "nope" on a bass reads Driven
  // and an empty id on a guitar reads Crunch. The id is written after the rig is made, so the
  // serialized text carries it as it stands.
  for (const auto& c : voicings) {
    Rig rig = dolvek::starting_rig(c.instrument, "clean");
    rig.voicing = c.id;
    EXPECT_EQ(view_of(dolvek::serialize_rig(rig)).voicing_name, c.shown) << c.id;
  }

  // These two peaks sit on either side of the limit for an added cabinet: 0.01 still counts as
  // flat, while a cut of 0.011 in a single band is enough. A test on the signed value alone would
  // miss the cut.
  const RigView flat = view_of(dolvek::serialize_rig(capture_rig(0.01f)));
  EXPECT_EQ(flat.nam_summary, "Linear, 32 taps, with no cabinet added");
  EXPECT_FALSE(flat.cab_added);
  EXPECT_EQ(flat.capture_name, "tweed.nam");
  const RigView cab = view_of(dolvek::serialize_rig(capture_rig(-0.011f)));
  EXPECT_EQ(cab.nam_summary, "Linear, 32 taps, with Dolvek's cabinet after it");
  EXPECT_TRUE(cab.cab_added);
  EXPECT_EQ(explain_rig_match(cab, "guitar").first, "NAM capture");
  EXPECT_EQ(explain_rig_match(cab, "guitar").second,
            "Linear, 32 taps, with Dolvek's cabinet after it. Gain drives it harder or softer; the tone knobs and "
            "cabinet work around it.");

  // A default Learned part counts as learned from the DI, and setting solo on the same rig turns
  // it into by_model. Nothing else changes between the two readings.
  Rig learned = dolvek::starting_rig(RigInstrument::guitar, "crunch");
  learned.report = dolvek::Report{};
  learned.target = "AAAA";
  learned.learned = dolvek::Learned{};
  EXPECT_EQ(view_of(dolvek::serialize_rig(learned)).learned, RigLearned::from_di);
  EXPECT_TRUE(view_of(dolvek::serialize_rig(learned)).has_target);
  learned.learned->solo = true;
  EXPECT_EQ(view_of(dolvek::serialize_rig(learned)).learned, RigLearned::by_model);
}

TEST(DolvekMatchTexts, TitleAndBodyByTheFirstRowThatApplies) {
  // The scores 61.4 and 70.6 are rounded to the nearest whole number. If either one is 0 the whole
  // sentence is dropped, as the second and sixth rows show, and the blank ending the text before
  // it stays.
  const std::string q = "Quick match 61, learned amp 71.";
  const std::string saturated =
      "A saturated tone (crunch or more): here the fitted gain stages measure as close as the learned amp or closer, "
      "so the quick match plays, with its gain set from the learned reading. ";
  const std::string not_closer = "The learned amp did not come out closer on this section, so the quick match plays. ";
  const struct {
    RigLearned learned;
    std::vector<std::string> limits;
    std::string learn;
    double parametric, learned_score;
    std::string title, body;
  } cases[] = {
      {RigLearned::from_di, {}, "", 61.4, 70.6, "Learned amp, from the DI of the same take",
       "Learned by comparing your DI with the record directly: the closest a match gets. " + q},
      {RigLearned::from_di, {}, "", 61.4, 0.0, "Learned amp, from the DI of the same take",
       "Learned by comparing your DI with the record directly: the closest a match gets. "},
      {RigLearned::by_model, {}, "", 61.4, 70.6, "Learned amp, read from the section by the trained model",
       "On real amps with a known answer it comes out closer than the quick match far more often than not, from "
       "clean to high gain, so it is what plays. It is not scored: A/B it against the record."},
      {RigLearned::none, {"Too little of the bass here.", "A saturated tone was read."}, "", 61.4, 70.6,
       "Quick match", saturated + q},
      {RigLearned::none, {"x", "Learning the amp did not help."}, "", 61.4, 70.6, "Quick match", not_closer + q},
      {RigLearned::none, {"The learned amp did not win."}, "", 0.0, 70.6, "Quick match", not_closer},
      {RigLearned::none, {"Too little of the instrument."}, "", 0.0, 0.0, "Quick match",
       "Too little of the bass in the section to learn the amp from."},
      {RigLearned::none, {" A saturated tone (leading blank)"}, "off", 0.0, 0.0, "Quick match",
       "A fitted amp and cabinet. Learning the amp was switched off for this capture."},
      {RigLearned::none, {}, "on", 0.0, 0.0, "Quick match",
       "A fitted amp and cabinet. The amp was not learned from this section."},
  };
  // The learned state decides first, then the limits, then the learn setting. In the fourth row
  // the saturated tone wins although it is listed second, so the kind of limit counts and not its
  // place. Limits match from their first character: the one with a leading blank is passed over,
  // and "off" decides instead.
  for (const auto& c : cases) {
    RigView v;
    v.voicing_name = "Crunch";
    v.learned = c.learned;
    v.report = dolvek::Report{};
    v.report->limits = c.limits;
    v.report->learn = c.learn;
    v.report->score_parametric = c.parametric;
    v.report->score_learned = c.learned_score;
    // The word "bass" in the expected bodies comes from this argument; the view's own instrument
    // is not set here.
    const auto [title, body] = explain_rig_match(v, "bass");
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(body, c.body);
  }
}

TEST(DolvekMatchTexts, LimitMarksRemovedWhereverTheyStand) {
  const std::vector<std::string> in = {"Short section (di)", "(di) (di) twice (di)", "no mark", " (di) (di)",
                                       "(di)x (di"};
  // The mark includes the blank before it. In "(di) (di) twice (di)" the second and third go,
  // while the first has no blank in front and stays. A line made up of marks alone becomes an
  // empty entry, so the list keeps its length.
  const std::vector<std::string> want = {"Short section", "(di) twice", "no mark", "", "(di)x (di"};
  EXPECT_EQ(format_rig_limits(in), want);
  EXPECT_EQ(confidence_label(0.7), "high");
  // The lower bound of "fair" is inclusive, so 0.45 passes and 0.449 does not. A NaN compares
  // false with any bound and has to end as "low", not as confidence.
  EXPECT_EQ(confidence_label(0.45), "fair");
  EXPECT_EQ(confidence_label(0.449), "low");
  EXPECT_EQ(confidence_label(std::nan("")), "low");
}

// The reply lists the starting rigs first on purpose: the order of the rows must not follow the
// order of the keys.
TEST(DolvekRigRows, RowsFromAReplyInUserThenStartingOrder) {
  const auto reply = nlohmann::ordered_json::parse(R"({
    "starting_rigs": [
      {"name": "Crunch guitar", "instrument": "guitar", "voicing": "crunch", "about": "Mid gain.", "source": "x"},
      {"name": "Odd", "nam": "WaveNet, 16 ch"},
      7
    ],
    "user_rigs": [
      {"name": "Lead", "instrument": "guitar", "voicing": "high_gain", "score": 87, "source": null, "nam": null},
      {"name": "Lead", "instrument": "guitar", "voicing": "high_gain", "score": 87.5, "source": "S"},
      {"name": "Lead", "voicing": "nam", "score": -3, "source": "S", "nam": "N"},
      {"name": "Quiet", "voicing": 4, "score": "87"},
      "not an object"
    ]})");
  const std::vector<RigRow> rows = rig_rows_from_reply(reply);
  // Five user entries and three starting ones give eight rows. Entries that are not objects still
  // get a blank row, so positions match the reply, and rigs with the same name are all kept.
  ASSERT_EQ(rows.size(), 8u);
  // For user rigs a capture's text beats the source, and the source beats the voicing, whose
  // underscores become blanks. A null counts as absent, and a score given as the string "87" is no
  // score. A starting rig shows its about text first, even when it has a source.
  const struct {
    std::optional<double> score;
    const char* name;
    const char* instrument;
    const char* about;
    bool user;
  } want[] = {
      {87.0, "Lead", "guitar", "high gain voicing", true},
      {87.5, "Lead", "guitar", "captured from S", true},
      {-3.0, "Lead", "", "NAM capture: N", true},
      {std::nullopt, "Quiet", "", " voicing", true},
      {std::nullopt, "", "", " voicing", true},
      {std::nullopt, "Crunch guitar", "guitar", "Mid gain.", false},
      {std::nullopt, "Odd", "", "NAM capture: WaveNet, 16 ch", false},
      {std::nullopt, "", "", "", false},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].score, want[i].score);
    EXPECT_EQ(rows[i].name, want[i].name);
    EXPECT_EQ(rows[i].instrument, want[i].instrument);
    EXPECT_EQ(rows[i].about, want[i].about);
    EXPECT_EQ(rows[i].user, want[i].user);
  }
  // A list of the wrong type, or a reply that is not an object, gives no rows instead of an error.
  EXPECT_TRUE(rig_rows_from_reply(nlohmann::ordered_json::parse(R"({"user_rigs": {}, "starting_rigs": 3})")).empty());
  EXPECT_TRUE(rig_rows_from_reply(nlohmann::ordered_json::array()).empty());
}

}  // namespace
}  // namespace brovane::dolvek_view_test
