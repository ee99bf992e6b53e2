/*
 * Checks the audition path from a JSON request to sounding notes. A request is turned into small
 * commands that are pushed into the instance's ring, and the processor takes them from there at
 * the start of a run. Some tests drain the ring themselves and look at the commands; others let
 * the rig run and look at the notes. A command can be seen in only one of these ways, since taking
 * it removes it. The last tests cover the ring's limit and the lookup of an instance by its meter
 * tap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/commands/tamrisk_audition.hpp"
#include "engine/dsp/tap.hpp"
#include "tests/devices/tamrisk/player_fixture.hpp"

namespace brovane::tamrisk {
namespace {

using fixtures::Rig;
using json = nlohmann::ordered_json;

// One processor with everything a request needs. The entry is looked up from the rig's tap while
// the members are being initialized, in the order of their declaration, so rig has to stay above
// entry.
struct Tool {
  Rig rig;
  std::shared_ptr<TamriskInstanceEntry> entry = find_tamrisk_instance(*rig.tool->meter_tap());
  PanelSnapshot snapshot;

  Tool() {
    snapshot.plugin_id = "tamrisk";
    snapshot.state_text = tamrisk_default_state_text();
  }
  CommandReply send(const json& args) { return tamrisk_audition_command(*entry, snapshot, args); }
  // Empties the ring, so a later call returns only what was pushed since, and a run after it finds
  // nothing to play.
  std::vector<AuditionCommand> taken() {
    std::vector<AuditionCommand> v;
    while (auto c = rig.tool->auditions.pop()) v.push_back(*c);
    return v;
  }
};

TEST(Audition, SlotsVelocitiesAndStop) {
  struct Case {
    json args;
    AuditionKind kind;
    int slot;
    int velocity;
  };
  // A true stop wins over a slot, and a false one is ignored. Slots are rounded and held to 0..23,
  // so 2.6 gives 3 and 30 gives 23; velocity is held to 1..127 and is 100 when left out.
  const Case cases[] = {
      {{{"stop", true}, {"slot", 3}}, AuditionKind::StopAll, 0, 100},
      {{{"stop", false}, {"slot", 3}}, AuditionKind::PlaySlot, 3, 100},
      {{{"slot", 30}}, AuditionKind::PlaySlot, 23, 100},
      {{{"slot", -2}}, AuditionKind::PlaySlot, 0, 100},
      {{{"slot", 2.6}}, AuditionKind::PlaySlot, 3, 100},
      {{{"slot", 1}, {"velocity", 0}}, AuditionKind::PlaySlot, 1, 1},
      {{{"slot", 1}, {"velocity", 200}}, AuditionKind::PlaySlot, 1, 127},
  };
  for (const Case& c : cases) {
    Tool tool;
    ASSERT_TRUE(tool.send(c.args).ok()) << c.args.dump();
    const auto pushed = tool.taken();
    ASSERT_EQ(pushed.size(), 1u) << c.args.dump();
    EXPECT_EQ(pushed[0].kind, c.kind);
    // For a stop only the kind counts; the slot and velocity in its row are fillers.
    if (c.kind == AuditionKind::PlaySlot) {
      EXPECT_EQ(pushed[0].slot, c.slot);
      EXPECT_EQ(pushed[0].velocity, c.velocity);
      EXPECT_TRUE(pushed[0].on);
    }
  }
}

TEST(Audition, MessagesPushNothing) {
  struct Case {
    json args;
    std::string message;
  };
  // A slot given as text is not read as a number, so it gets the same answer as an empty request.
  const Case cases[] = {
      {{{"slot", "3"}}, "give slot, chord, progression or chords"},
      {json::object(), "give slot, chord, progression or chords"},
      {{{"progression", "no such thing at all"}}, "no progression 'no such thing at all'"},
  };
  for (const Case& c : cases) {
    Tool tool;
    const CommandReply r = tool.send(c.args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), c.message);
    EXPECT_TRUE(tool.taken().empty());
  }
  Tool tool;
  // A chord or a key that can't be read refuses the whole request, even when the other part is
  // good.
  EXPECT_FALSE(tool.send({{"chord", "Hzz7"}}).ok());
  EXPECT_FALSE(tool.send({{"chord", "C"}, {"key", "Q lydian"}}).ok());
  EXPECT_TRUE(tool.taken().empty());
}

TEST(Audition, ChordListsBecomeProgressionSteps) {
  Tool tool;
  // The number 5 is skipped and takes up no time, so G starts at beat 4, not 8. A key of blanks is
  // accepted.
  ASSERT_TRUE(tool.send({{"chords", json::array({"C", 5, "G"})}, {"key", "   "}}).ok());
  auto pushed = tool.taken();
  ASSERT_EQ(pushed.size(), 4u);
  EXPECT_EQ(pushed[0].kind, AuditionKind::StopAll);
  EXPECT_EQ(pushed[1].kind, AuditionKind::AddStep);
  EXPECT_FLOAT_EQ(pushed[1].start, 0.0f);
  // Steps are 4 beats apart and last 0.05 beat less, so one ends before the next begins.
  EXPECT_FLOAT_EQ(pushed[1].length, 3.95f);
  EXPECT_EQ(pushed[1].tones.root_pc, 0);
  EXPECT_FLOAT_EQ(pushed[2].start, 4.0f);
  EXPECT_FLOAT_EQ(pushed[2].length, 3.95f);
  EXPECT_EQ(pushed[2].tones.root_pc, 7);
  EXPECT_EQ(pushed[3].kind, AuditionKind::StartProgression);

  json many = json::array();
  for (int i = 0; i < 40; ++i) many.push_back(i % 2 ? "F" : "Am");
  ASSERT_TRUE(tool.send({{"chords", many}}).ok());
  // 32 of the 40 chords are kept; the stop before them and the start after them make 34.
  EXPECT_EQ(tool.taken().size(), 34u);

  ASSERT_TRUE(tool.send({{"chords", json::array()}}).ok());
  pushed = tool.taken();
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(pushed[1].kind, AuditionKind::StartProgression);
}

TEST(Audition, ProgressionsByNameOrPart) {
  const auto& all = progressions();
  ASSERT_FALSE(all.empty());
  // Addresses are compared, so it must be the entry in the table itself and not a copy or a
  // namesake.
  EXPECT_EQ(find_progression(all[3].name), &all[3]);
  const std::string slug = name_slug(all[3].name);
  // The part is the slug up to its first hyphen, or all of it if there is none, since substr then
  // takes the rest.
  const std::string part = slug.substr(0, slug.find('-'));
  const Progression* found = find_progression(part);
  ASSERT_NE(found, nullptr);
  EXPECT_NE(name_slug(found->name).find(part), std::string::npos);
  // Several names may contain the part; the first in table order has to win, so no entry before
  // the found one may contain it.
  for (const Progression& p : all) {
    if (&p == found) break;
    EXPECT_EQ(name_slug(p.name).find(part), std::string::npos);
  }
  Tool tool;
  ASSERT_TRUE(tool.send({{"progression", all[3].name}}).ok());
  const auto pushed = tool.taken();
  EXPECT_EQ(pushed.size(), std::min<std::size_t>(all[3].chords.size(), 32) + 2);
}

TEST(Audition, TheProcessorPlaysStepsOnTime) {
  Tool tool;
  ASSERT_TRUE(tool.send({{"chords", json::array({"C", "G"})}}).ok());
  tool.rig.run(256);  // the commands are taken at 0
  // The second step starts at 4 * 24000 = 96000 and ends 3.95 beats later, at 190800, well inside
  // this run. By then the progression has stopped by itself.
  tool.rig.run(200000);
  std::vector<std::uint64_t> starts;
  for (const auto& p : tool.rig.ons()) {
    if (starts.empty() || starts.back() != p.time) starts.push_back(p.time);
  }
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, 96000}));
  EXPECT_FALSE(tool.rig.tool->prog_playing);
  EXPECT_TRUE(tool.rig.sounding().empty());
}

TEST(Audition, LatchedSlotsWaitForTheNextChord) {
  Tool tool;
  tool.rig.set({{"latch", 1}});
  ASSERT_TRUE(tool.send({{"slot", 0}}).ok());
  // The release reaches the processor together with the press; latch keeps the five notes sounding
  // all the same.
  ASSERT_TRUE(tool.send({{"slot", 0}, {"on", false}}).ok());
  tool.rig.run(512);
  EXPECT_EQ(tool.rig.sounding().size(), 5u);
  ASSERT_TRUE(tool.send({{"slot", 4}}).ok());
  tool.rig.run(256);
  // If the sounding notes are as many as those started at 512, none of the first chord is left.
  EXPECT_EQ(tool.rig.sounding().size(), tool.rig.notes_on_at(512).size());
  ASSERT_TRUE(tool.send({{"stop", true}}).ok());
  tool.rig.run(256);
  EXPECT_TRUE(tool.rig.sounding().empty());
}

TEST(Audition, AFullRingStillTakesReleases) {
  Tool tool;
  int pressed = 0;
  for (int i = 0; i < 300; ++i) pressed += push_audition(*tool.entry, {AuditionKind::PlaySlot, 1, 100, true});
  // The last 32 of the ring's 256 places are kept for releases, so a flood of presses can't shut
  // out the commands that end notes. Of 300 presses 224 get in, and then 32 of 40 releases.
  EXPECT_EQ(pressed, 256 - 32);
  int released = 0;
  for (int i = 0; i < 40; ++i) released += push_audition(*tool.entry, {AuditionKind::PlaySlot, 1, 100, false});
  EXPECT_EQ(released, 32);
  tool.rig.run(256);
  EXPECT_TRUE(tool.rig.sounding().empty());
}

TEST(Audition, EachInstanceIsFoundByItsOwnTap) {
  // Held by pointer so that the first processor can be destroyed in mid-test.
  auto first = std::make_unique<TamriskProcessor>();
  auto second = std::make_unique<TamriskProcessor>();
  const auto a = find_tamrisk_instance(*first->meter_tap());
  const auto b = find_tamrisk_instance(*second->meter_tap());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, first->entry);
  // A tap that belongs to no processor finds nothing.
  const std::shared_ptr<MeterTap> kept = meter_tap_new(0, 0).tap;
  EXPECT_EQ(find_tamrisk_instance(*kept), nullptr);
  // The shared entry outlives its processor here; its weak link to the tap is what shows that the
  // processor is gone. The other instance must still be found.
  first.reset();
  EXPECT_TRUE(a->tap.expired());
  EXPECT_EQ(find_tamrisk_instance(*second->meter_tap()), b);
}

}  // namespace
}  // namespace brovane::tamrisk
