// Thrumel's edit commands through the engine's dispatcher: pad and mic settings and
// samples assigned to pads, on snapshots of a thrumel instance over kits the tests write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "tests/devices/thrumel/commands_fixtures.hpp"

namespace brovane::thrumel {
namespace commands_test {

// Joins the control ids in table order, with no separator before the first. The refusals below end
// in this list, so building it from PAD_CONTROLS keeps them right when a control is added.
std::string thrumel_command_test_keys() {
  std::string out;
  for (const ParamSpec& row : PAD_CONTROLS) out.append(out.empty() ? "" : ", ").append(row.id);
  return out;
}

// The row is a position in the reply's pads list, not a MIDI note. Only for a successful reply, as
// it reads value() unchecked.
Json shaped_of(const CommandReply& r, std::size_t row) { return r.value()["pads"][row]["shaped"]; }

TEST(ThrumelEdits, PadSetChangesPadsFromTheirPresentValues) {
  Kits k;
  k.load();
  // Kick's kit level is -2 dB; snare's the default 0.
  const CommandReply all = k.run("thrumel_pad_set", {{"pad", "ALL"}, {"set", {{"level_db", "-3"}}}});
  ASSERT_TRUE(all) << all.message();
  // Text with a sign is a step from each pad's own present value: Kick goes from -2 to -5 and
  // Snare from 0 to -3.
  EXPECT_EQ(all.value().dump(),
            R"({"pads":[{"note":36,"pad":"Kick","shaped":{"level_db":-5.0}},{"note":38,"pad":"Snare","shaped":{"level_db":-3.0}}],"track":""})");
  // The step now starts from the edited -5, not from the kit's -2.
  const CommandReply again = k.run("thrumel_pad_set", {{"pad", "all"}, {"set", {{"level_db", "-3"}}}});
  EXPECT_EQ(shaped_of(again, 0)["level_db"], -8.0);
  // A JSON number is a value to set, so Snare's -6 becomes -3 and not -9.
  const CommandReply outright = k.run("thrumel_pad_set", {{"pad", 38}, {"set", {{"level_db", -3}}}});
  EXPECT_EQ(shaped_of(outright, 0)["level_db"], -3.0);

  // Kick is named in both pads and pad, so it is handled twice and gets two rows: +1 from 0, then
  // +1 from 1, gives 2. The -4 and true in the list match no pad and are passed over without a
  // refusal. The control name is accepted with blanks, in another case and without its unit.
  const CommandReply twice = k.run("thrumel_pad_set", {{"pads", {"kick", -4, true}}, {"pad", "kick"}, {"set", {{" Tune ", "+1"}}}});
  ASSERT_TRUE(twice) << twice.message();
  ASSERT_EQ(twice.value()["pads"].size(), 2u);
  EXPECT_EQ(shaped_of(twice, 1)["tune_st"], 2.0);
  EXPECT_EQ(k.state().pads.at(36).at("tune_st"), 2.0);

  // Back at the kit's own value the change goes, and with the last one the pad's entry.
  const CommandReply back = k.run("thrumel_pad_set", {{"pad", "snare"}, {"set", {{"level_db", 0}}}});
  EXPECT_EQ(shaped_of(back, 0), Json::object());
  EXPECT_FALSE(k.state().pads.contains(38));
  const CommandReply reset = k.run("thrumel_pad_set", {{"pad", "kick"}, {"reset", true}});
  ASSERT_TRUE(reset) << reset.message();
  // The reply still shows -2 because that is the kit's own setting; the stored state holds only
  // departures from the kit and is empty again.
  EXPECT_EQ(shaped_of(reset, 0).dump(), R"({"level_db":-2.0})");
  EXPECT_TRUE(k.state().pads.empty());
}

TEST(ThrumelEdits, PadSetTypeAndRefusals) {
  Kits k;
  k.load();
  // character is taken as another name for sat_type. Its value may be a name in either case or an
  // index into soft, tape, tube, hard, counted from 0, so TAPE is stored as 1. An index written as
  // text is refused, as a row below shows.
  for (const auto& [given, stored] : {std::pair<Json, double>{"TAPE", 1.0}, {2, 2.0}, {"hard", 3.0}}) {
    const CommandReply r = k.run("thrumel_pad_set", {{"pad", "snare"}, {"set", {{"character", given}}}});
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(k.state().pads.at(38).at("sat_type"), stored) << given.dump();
  }
  // Taken after the edits above, so there is real state to damage. An edit is all or nothing: the
  // rows with wobble and AAA also carry a valid level_db, and the text must stay identical whether
  // the unknown name comes after or before it.
  const std::optional<std::string> before = k.snapshot.state_text;
  const std::string keys = thrumel_command_test_keys();
  struct Case {
    Json args;
    std::string message;
  };
  const Case cases[] = {
      {{{"set", {{"level_db", 1}}}}, "say which pad (pad) or pads"},
      {{{"pads", {"kick", "cowbell"}}, {"set", {{"level_db", 1}}}},
       "no pad 'cowbell' in Studio Kit. Pads: Kick (36), Snare (38)"},
      {{{"pad", "kick"}, {"set", Json::object()}}, "nothing to set: set takes " + keys},
      {{{"pad", "kick"}}, "nothing to set: set takes " + keys},
      {{{"pad", "kick"}, {"set", {{"level_db", 1}, {"wobble", 1}}}}, "pads have no control 'wobble'. Controls: " + keys},
      {{{"pad", "kick"}, {"set", {{"AAA", 1}, {"level_db", 1}}}}, "pads have no control 'AAA'. Controls: " + keys},
      {{{"pad", "kick"}, {"set", {{"sat_type", "2"}}}}, "sat_type is one of soft, tape, tube, hard"},
      {{{"pad", "kick"}, {"set", {{"pan", "left"}}}}, "pan: 'left' is not a number (use 3, \"+2\" or \"-1.5\")"},
  };
  for (const Case& c : cases) {
    const CommandReply r = k.run("thrumel_pad_set", c.args);
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_EQ(r.message(), c.message);
    EXPECT_EQ(k.snapshot.state_text, before);
  }
}

TEST(ThrumelEdits, MicSetTakesNumbersAndSwitchesOnly) {
  Kits k;
  testing::write_file(k.kits / "mics" / "kit.json",
                      R"({"id":"mics","name":"Mics","mics":["Close","Overheads","Overheads Far"],"pads":[]})");
  k.load({{"kit", "mics"}});
  // The pan is text, which this command does not read as a number: it stays 0.0 while the mute
  // beside it is applied, and the call still succeeds.
  const CommandReply all = k.run("thrumel_mic_set", {{"mic", "ALL"}, {"mute", true}, {"pan", "0.5"}, {"track", "t"}});
  ASSERT_TRUE(all) << all.message();
  EXPECT_EQ(all.value().dump(),
            R"({"mics":[{"level_db":0.0,"mic":"Close","mute":true,"pan":0.0},{"level_db":0.0,"mic":"Overheads","mute":true,"pan":0.0},{"level_db":0.0,"mic":"Overheads Far","mute":true,"pan":0.0}],"track":""})");
  const std::optional<std::string> muted = k.snapshot.state_text;
  ASSERT_TRUE(k.run("thrumel_mic_set", {{"mic", "all"}, {"mute", 1}}));
  EXPECT_EQ(k.snapshot.state_text, muted);
  // Part of a name in either case is enough. It fits both Overheads and Overheads Far, and only
  // the first in kit order is changed.
  const CommandReply over = k.run("thrumel_mic_set", {{"mic", "oVER"}, {"level_db", -4.256}, {"pan", -0.125}});
  ASSERT_TRUE(over);
  // The reply rounds to two decimals, with -0.125 going away from zero to -0.13, while the state
  // keeps the -4.256 it was given.
  EXPECT_EQ(over.value()["mics"][1]["level_db"], -4.26);
  EXPECT_EQ(over.value()["mics"][1]["pan"], -0.13);
  EXPECT_EQ(k.state().mics.at("Overheads").at("level_db"), -4.256);
  EXPECT_FALSE(k.state().mics.at("Overheads Far").contains("level_db"));
  const CommandReply none = k.run("thrumel_mic_set", {{"mic", "room"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.message(), "Mics has no mic 'room'. Mics: Close, Overheads, Overheads Far");
  EXPECT_EQ(k.run("thrumel_mic_set", {{"level_db", 1}}).message(), "missing 'mic'");
}

struct SampleKits : Kits {
  // The Kits base is built before these members, so dir already exists when the paths are formed.
  // Both files lie outside the kits folder, as a user's own samples would.
  fs::path clap = dir.root() / "clap.wav";
  fs::path rim = dir.root() / "rim.wav";
  SampleKits() {
    EXPECT_TRUE(write_wav_file(clap.string(), {hit(0.1)}, 1, 48000, 24));
    EXPECT_TRUE(write_wav_file(rim.string(), {hit(0.05)}, 1, 48000, 24));
    load();
  }
  CommandReply assign(Json args) { return run("thrumel_sample_assign", args); }
  // Gives the refusal's message in place of the layers, so a failed assign shows up as a readable
  // mismatch and value() is not called on a failure.
  static std::string layers(const CommandReply& r) { return r ? r.value()["layers"].dump() : r.message(); }
};

TEST(ThrumelEdits, SampleAssignPutsFilesOnPads) {
  SampleKits k;
  // The kit has no pad on note 60, so the number adds one, named after the file and with a layer
  // over the full velocity range 1 to 127.
  const CommandReply fresh = k.assign({{"pad", 60}, {"file", k.clap.string()}});
  ASSERT_TRUE(fresh) << fresh.message();
  EXPECT_EQ(fresh.value().dump(), R"({"layers":[{"round_robins":1,"vel":[1,127]}],"note":60,"pad":"clap","track":""})");
  EXPECT_EQ(k.state().samples.back().file, fs::canonical(k.clap).string());

  // Without a mode the file replaces what the pad had. The rr call then adds rim as a second round
  // robin, and the last call, again without a mode, brings it back to one.
  ASSERT_TRUE(k.assign({{"pad", "snare"}, {"file", k.clap.string()}}));
  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "snare"}, {"file", k.rim.string()}, {"mode", "rr"}})),
            R"([{"round_robins":2,"vel":[1,127]}])");
  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "snare"}, {"file", k.rim.string()}})), R"([{"round_robins":1,"vel":[1,127]}])");

  // The new layer takes 1 to 40, and the layer that covered 1 to 127 is cut back to 41 to 127, so
  // the two do not overlap.
  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "kick"}, {"file", k.clap.string()}, {"mode", "add_layer"}, {"vel", {1, 40}}})),
            R"([{"round_robins":1,"vel":[1,40]},{"round_robins":1,"vel":[41,127]}])");
  // Two layers now: layer 0 and 1 both name the first, 9 none, which replaces both.
  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "kick"}, {"file", k.rim.string()}, {"mode", "rr"}, {"layer", 0}})),
            R"([{"round_robins":2,"vel":[1,40]},{"round_robins":1,"vel":[41,127]}])");
  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "kick"}, {"file", k.rim.string()}, {"mode", "rr"}, {"layer", 1}})),
            R"([{"round_robins":3,"vel":[1,40]},{"round_robins":1,"vel":[41,127]}])");
  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "kick"}, {"file", k.rim.string()}, {"mode", "layer"}, {"layer", 9}})),
            R"([{"round_robins":1,"vel":[1,127]}])");

  // Note 60 existed only through the user's sample, so with that gone the reply has neither a pad
  // nor layers to name.
  const CommandReply removed = k.assign({{"pad", 60}, {"remove", true}});
  ASSERT_TRUE(removed) << removed.message();
  EXPECT_EQ(removed.value().dump(), R"({"layers":null,"note":60,"pad":null,"track":""})");
}

TEST(ThrumelEdits, SampleAssignRefusals) {
  SampleKits k;
  const fs::path pipe = k.dir.root() / "pipe.wav";
  // Opening a FIFO for reading blocks until a writer comes, so the command must look at the file
  // type first; otherwise this test would hang instead of fail.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const fs::path missing = k.dir.root() / "missing.wav";
  const std::optional<std::string> before = k.snapshot.state_text;
  struct Case {
    Json args;
    std::string message;  // a prefix for the decoder's messages
  };
  const std::string no_pad = " in Studio Kit: give a pad name, or a MIDI note number to add a new pad";
  // 128 is one past the highest MIDI note. Unlike pad names, mode is matched with its case, so
  // Replace is refused. A remove of false counts as no removal, which leaves the file as the
  // missing argument.
  const Case cases[] = {
      {{{"pad", 128}, {"file", k.clap.string()}}, "no pad '128'" + no_pad},
      {{{"pad", "-1"}, {"file", k.clap.string()}}, "no pad '-1'" + no_pad},
      {{{"pad", ""}, {"file", k.clap.string()}}, "no pad ''" + no_pad},
      {{{"pad", "kick"}, {"file", k.clap.string()}, {"mode", "Replace"}}, "mode is replace, layer, rr or add_layer"},
      {{{"pad", "kick"}, {"remove", true}}, "that pad has no user samples"},
      {{{"pad", "kick"}, {"remove", false}}, "missing 'file'"},
      {{{"pad", "kick"}, {"file", pipe.string()}}, "cannot use " + pipe.string() + ": not a regular file"},
      {{{"pad", "kick"}, {"file", missing.string()}}, "cannot use " + missing.string() + ": "},
  };
  for (const Case& c : cases) {
    const CommandReply r = k.assign(c.args);
    ASSERT_FALSE(r) << c.args.dump();
    // Cut to the expected length because the decoder's own words follow the prefix. A shorter
    // message is compared as it is and fails.
    EXPECT_EQ(r.message().substr(0, c.message.size()), c.message);
    EXPECT_EQ(k.snapshot.state_text, before);
  }
  // Goes past Kits::run, whose snapshot always has a kit loaded after load(). The lambda returns
  // the reply by value, so it outlives the bare snapshot.
  const CommandReply no_kit = [] {
    PanelSnapshot bare;
    return std::move(dispatch_command("thrumel_pad_set", {{"pad", "all"}, {"reset", true}}, bare)).reply();
  }();
  ASSERT_FALSE(no_kit);
  EXPECT_EQ(no_kit.message(), "this Thrumel has no kit loaded (thrumel_kit_load)");
}

}  // namespace commands_test
}  // namespace brovane::thrumel
