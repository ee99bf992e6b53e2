#include "panels/testing/fake_editor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brovane {
namespace {

using K = UiEventKind;

// Events name parameters by index, not by id. An unknown id makes value() throw, so a misspelt
// name fails the test at once.
std::size_t idx(const FakeEditor& e, std::string_view id) { return e.index_of(id).value(); }

TEST(FakeEditor, ParameterListFromTheSpecRowsAndTheSidechainSwitch) {
  FakeEditor comp("compressor");
  ASSERT_FALSE(comp.params().empty());
  EXPECT_EQ(comp.params().front().id, "threshold_db");
  EXPECT_EQ(comp.params().back().id, "sc_external");
  EXPECT_TRUE(comp.params().back().stepped);
  EXPECT_EQ(comp.get_param("ratio"), 3.0);  // the row default
  // The switch is present for some devices and not for others. A device name with no rows gives an
  // empty list, and reading a parameter from it gives 0 instead of failing.
  EXPECT_FALSE(FakeEditor("deesser").index_of("sc_external"));
  EXPECT_TRUE(FakeEditor("nodevice").params().empty());
  EXPECT_EQ(FakeEditor("nodevice").get_param("ratio"), 0.0);
}

TEST(FakeEditor, GetParamFallsBackToTheTableDefaultThenZero) {
  FakeEditor e("fet");
  e.set_value("ratio", 8);
  EXPECT_EQ(e.get_param("ratio"), 8.0);
  EXPECT_EQ(e.get_param("no_such"), 0.0);
}

TEST(FakeEditor, EditsAreStoredAsTheStoreWouldKeepThem) {
  struct Case {
    const char* device;
    const char* id;
    double in;
    double stored;
  } cases[] = {
      {"compressor", "threshold_db", -30, -30},
      {"compressor", "threshold_db", 12, 0},                                       // clamped
      {"compressor", "threshold_db", std::numeric_limits<double>::quiet_NaN(), -18},  // default
      {"compressor", "ratio", std::numeric_limits<double>::infinity(), 3},
      {"saturator", "mode", 2.5, 3},    // stepped, halves away from zero
      {"saturator", "mode", 1.49, 1},
      {"fet", "ratio", 5, 4},           // the device's own step snapping
      {"fet", "ratio", 15, 12},
  };
  // Infinity falls back to the default just as NaN does: ratio becomes 3, not the top of its
  // range. A finite value outside the range is clamped instead, so a threshold of 12 becomes 0.
  for (const Case& c : cases) {
    FakeEditor e(c.device);
    edit_param(e, c.id, c.in, false);
    EXPECT_EQ(e.get_param(c.id), c.stored) << c.device << " " << c.id << " " << c.in;
    // With keep_open false an edit is a whole gesture: begin, value, end. The value event, at
    // index 1, must carry the stored number and not the one asked for, so 2.5 on the stepped mode
    // is reported as 3.
    ASSERT_EQ(e.events().size(), 3u);
    EXPECT_EQ(e.events()[1].value, c.stored);
  }
}

TEST(FakeEditor, GestureBookkeeping) {
  FakeEditor e("compressor");
  const std::size_t t = idx(e, "threshold_db"), r = idx(e, "ratio");

  // Two one-shot edits of one parameter in a batch: two complete changes.
  const ParamEdit twice[] = {{"threshold_db", -10}, {"threshold_db", -11}, {"unknown", 1}};
  // The third edit names a parameter the device lacks. It adds no event and doesn't disturb the
  // two before it.
  e.edit_params(twice, false);
  EXPECT_EQ(e.events(), (std::vector<UiEventRecord>{{K::GestureBegin, t, 0}, {K::Value, t, -10},
                                                    {K::GestureEnd, t, 0}, {K::GestureBegin, t, 0},
                                                    {K::Value, t, -11}, {K::GestureEnd, t, 0}}));
  EXPECT_TRUE(e.changed());
  e.clear_events();
  // The changed flag and the event list are cleared separately; clearing one leaves the other as
  // it was.
  e.clear_changed();

  // A drag: begin once, values inside, end; an edit inside an open gesture adds a value only.
  e.begin_param_gesture("threshold_db");
  // A second begin on an open gesture adds no event, and neither does the second end below, so the
  // host would see one balanced pair.
  e.begin_param_gesture("threshold_db");
  edit_param(e, "threshold_db", -20, true);
  // keep_open false doesn't end this gesture, because the edit didn't open it. The explicit end
  // below does.
  edit_param(e, "threshold_db", -21, false);
  e.end_param_gesture("threshold_db");
  e.end_param_gesture("threshold_db");
  e.end_param_gesture("ratio");  // never opened
  EXPECT_EQ(e.events(), (std::vector<UiEventRecord>{{K::GestureBegin, t, 0}, {K::Value, t, -20},
                                                    {K::Value, t, -21}, {K::GestureEnd, t, 0}}));
  e.clear_events();

  // keep_open leaves gestures open until the first frame without a held button, which
  // closes them from the last opened to the first.
  edit_param(e, "threshold_db", -5, true);
  edit_param(e, "ratio", 4, true);
  EXPECT_EQ(e.open_gestures(), (std::vector<std::size_t>{t, r}));
  // The argument tells whether a button is still held. While it is, both gestures stay open.
  e.end_frame(true);
  EXPECT_EQ(e.open_gestures().size(), 2u);
  e.end_frame(false);
  EXPECT_TRUE(e.open_gestures().empty());
  EXPECT_EQ(e.events(), (std::vector<UiEventRecord>{{K::GestureBegin, t, 0}, {K::Value, t, -5},
                                                    {K::GestureBegin, r, 0}, {K::Value, r, 4},
                                                    {K::GestureEnd, r, 0}, {K::GestureEnd, t, 0}}));
}

TEST(FakeEditor, AFullRingDropsEventsButKeepsTheValue) {
  FakeEditor e("compressor");
  // No room at all stands in for a full ring. Only the events are lost; the value and the changed
  // flag must still be updated, or the panel would show a stale number.
  e.set_event_capacity(0);
  edit_param(e, "makeup_db", 6, false);
  EXPECT_TRUE(e.events().empty());
  EXPECT_EQ(e.get_param("makeup_db"), 6.0);
  EXPECT_TRUE(e.changed());
}

TEST(FakeEditor, CommandsRepliesStatusAndFilePicks) {
  FakeEditor e("eq");
  // The command is only recorded. Its reply stays empty until the test puts one under the same
  // tag.
  e.run_command_async("eq_band_add", "add-1", nlohmann::json{{"freq", 1000}});
  ASSERT_EQ(e.commands().size(), 1u);
  EXPECT_EQ(e.commands()[0].args["freq"], 1000);
  EXPECT_FALSE(e.take_reply("add-1"));
  e.put_reply("add-1", CommandReply::failure("no free band"));
  const auto reply = e.take_reply("add-1");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->message(), "no free band");
  EXPECT_FALSE(e.take_reply("add-1"));  // taken once

  // Must come before set_status, which stamps the message with the current time.
  e.set_now(12.5);
  e.set_status("no free band", true);
  ASSERT_TRUE(e.status());
  EXPECT_EQ(e.status()->at, 12.5);

  e.request_file_picker({"kit", "Open kit", "Kits", {"json"}});
  e.request_file_picker({"wav", "Open sample", "Audio", {"wav", "flac"}});
  EXPECT_EQ(e.pending_file_picker()->tag, "wav");  // the newer request replaces the older
  e.put_file_pick("wav", FilePick{std::nullopt});
  const auto pick = e.take_file_pick("wav");
  // Two optionals are nested here: the outer one says an answer has arrived, the inner one says
  // whether it holds a path. A picker closed with no file chosen is therefore still an answer.
  ASSERT_TRUE(pick);
  EXPECT_FALSE(pick->path);
}

}  // namespace
}  // namespace brovane
