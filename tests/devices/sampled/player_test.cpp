/*
 * Tests the player around its audio: parameters, the saved state text, the choice of an instrument
 * on disk, and the hand-over from loader to playback. Setting a state selects a folder and puts a
 * load key in the slot, polling the loader delivers the instrument there, and the next processed
 * block takes it up. The tests follow that order and look at the selection, the slot and the
 * player's own instrument separately. Instruments are real folders under a temporary root.
 */
#include "engine/devices/sampled/player/player.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/devices/sampled/instrument_fixtures.hpp"

namespace brovane::sampled::player_test {

using instrument_fixtures::TempFolder;
using instrument_fixtures::write_sine;
namespace fs = std::filesystem;

// Two switchable articulations ("sus" Sustain, "stac" Staccato) of one 440 Hz sample.
constexpr std::string_view kTwoArticulations =
    R"({"id":"ID","articulations":[)"
    R"({"id":"sus","name":"Sustain","kind":"sustain","zones":[{"root":60,"layers":[{"vel":[1,127],"rr":[{"files":{"main":"a.wav"}}]}]}]},)"
    R"({"id":"stac","name":"Staccato","kind":"sustain","zones":[{"root":60,"layers":[{"vel":[1,127],"rr":[{"files":{"main":"a.wav"}}]}]}]}]})";

// Points BROVANE_INSTRUMENTS_DIR at its own temporary folder. t is declared before env because env
// is built from its path, and it therefore also outlives env. Create it before a player looks for
// instruments.
struct Library {
  TempFolder t{"kesh-player"};
  testing::ScopedEnv env{"BROVANE_INSTRUMENTS_DIR", t.root().string()};

  fs::path add(const std::string& folder, const std::string& id) {
    std::string json(kTwoArticulations);
    // The search is case-sensitive, so it passes over the `id` keys and hits the ID placeholder.
    // The id is pasted in raw and must need no escaping.
    json.replace(json.find("ID"), 2, id);
    const fs::path f = t.instrument(folder, json);
    write_sine(f / "a.wav", 440, 48000, 4800);
    return f;
  }
};

// dump quotes and escapes the path, whatever its separators. extra is pasted before the closing
// brace and so has to begin with a comma.
std::string state_of(const fs::path& folder, std::string_view extra = "") {
  return R"({"instrument":)" + nlohmann::json(folder.string()).dump() + std::string(extra) + "}";
}

// A player given the state, with its instrument delivered and taken up by one block.
void load_and_play(SampledPlayer& p, const std::string& text) {
  sampled_set_state(p, text);
  // A failed ASSERT leaves this helper only, and the calling test goes on; that is why callers
  // check the selection or instrument again.
  ASSERT_TRUE(sampled_poll_loader(p, 20, 0));
  std::vector<float> l(16), r(16);
  sampled_process(p, l, r, {});
}

TEST(KeshPlayer, ParametersClampAndDecline) {
  auto p = sampled_new();
  const auto before = p->params;
  // A refused id must leave the whole table as it was.
  EXPECT_FALSE(sampled_set_param(*p, 12, 1.0));
  EXPECT_EQ(p->params, before);
  // The table keeps 3.6 as given, while the setting used for playing is rounded to string 4.
  EXPECT_TRUE(sampled_set_param(*p, 9, 3.6));
  EXPECT_FLOAT_EQ(p->params[kStringLock], 3.6f);
  EXPECT_EQ(p->settings.string_lock, 4);
  EXPECT_TRUE(sampled_set_param(*p, 0, 20.0));
  EXPECT_EQ(p->params[kLevelDb], 12.0f);
  // The level was clamped to 12 dB, and 10^(12/20) is 3.98107.
  EXPECT_NEAR(p->gain, 3.98107f, 1e-5);  // not started: the smoothed gain follows
  const auto now = p->params;
  // An empty map changes nothing; it is no reset to the defaults.
  sampled_set_params(*p, {});
  EXPECT_EQ(p->params, now);
  // 0.2 lies nearer to off than to on, so legato goes off; 4.0 and -3.0 are clamped to the ends of
  // their ranges, 1 and -1.
  sampled_set_params(*p, {{"legato", 0.2}, {"blend", 4.0}, {"vel_curve", -3.0}});
  EXPECT_FALSE(p->settings.legato);
  EXPECT_EQ(p->params[kBlend], 1.0f);
  EXPECT_EQ(p->settings.vel_curve, -1.0f);
  // The catalog's rows, in order.
  ASSERT_EQ(sampled_params().size(), kSampledParamCount);
  EXPECT_EQ(sampled_params()[kChanStrings].id, "chan_strings");
  EXPECT_EQ(sampled_new()->params[kReleaseMs], 120.0f);
}

TEST(KeshPlayer, StateTextReadAndWritten) {
  struct Case {
    std::optional<std::string_view> text;
    State state;
  };
  // The array form gives instrument, id and articulation by position, with null for none. A
  // repeated key, a wrong type, a fourth element or text after the end drops everything, so the
  // result is an empty State and not a half-read one.
  const Case cases[] = {
      {R"(  {"instrument":"/i/Keys","id":"keys","articulation":"legato","other":[1]} )", {"/i/Keys", "keys", "legato"}},
      {R"(["/i/Keys",null,"stac"])", {"/i/Keys", std::nullopt, "stac"}},
      {R"({"id":"keys","instrument":null})", {std::nullopt, "keys", std::nullopt}},
      {R"(["a","b","c","d"])", {}},
      {R"({"id":"a","id":"b"})", {}},
      {R"({"id":5})", {}},
      {R"({"id":"a"} x)", {}},
      {"not json", {}},
      {"", {}},
      {std::nullopt, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_kesh_state(c.text), c.state) << c.text.value_or("(none)");
  EXPECT_EQ(write_kesh_state({std::nullopt, "keys", std::nullopt}), R"({"id":"keys"})");
  EXPECT_EQ(write_kesh_state({"/a \"b\"", "k", "x"}), R"({"instrument":"/a \"b\"","id":"k","articulation":"x"})");
  // With nothing to save there is no text at all, not `{}`.
  EXPECT_EQ(write_kesh_state({}), std::nullopt);
  EXPECT_NE(articulation_key(""), 0u);
  EXPECT_EQ(articulation_key("legato"), articulation_key("legato"));
  EXPECT_NE(articulation_key("legato"), articulation_key("Legato"));
}

TEST(KeshPlayer, StateChoosesLoadsAndClearsTheInstrument) {
  Library lib;
  const fs::path keys = lib.add("Keys One", "keys-one");
  auto p = sampled_new();
  load_and_play(*p, state_of(keys));
  ASSERT_TRUE(p->instrument);
  EXPECT_EQ(p->instrument->folder, keys);
  // Equal keys mean that the wanted instrument is the one playing.
  EXPECT_EQ(p->slot->load_key.load(), p->instrument->load_key);
  EXPECT_EQ(p->meter.tap->level(0), 1.0f);

  // The same text again does nothing, even when the folder changed on disk.
  const std::uint64_t key = p->slot->load_key.load();
  fs::last_write_time(keys / "instrument.json", fs::last_write_time(keys / "instrument.json") + std::chrono::seconds(5));
  sampled_set_state(*p, state_of(keys));
  EXPECT_EQ(p->slot->load_key.load(), key);

  for (std::string_view cleared : {"{}", "", "not json"}) {
    // Each turn selects the folder afresh, as the turn before cleared it; otherwise the later
    // texts would have nothing to clear.
    sampled_set_state(*p, state_of(keys));
    ASSERT_TRUE(p->selection);
    sampled_set_state(*p, cleared);
    EXPECT_FALSE(p->selection) << cleared;
    EXPECT_EQ(p->slot->load_key.load(), 0u) << cleared;
    EXPECT_FALSE(p->slot->instrument.load()) << cleared;
  }
  std::vector<float> l(16), r(16);
  // Clearing the slot does not reach the player's own pointer; that is let go by the next block.
  sampled_process(*p, l, r, {});
  EXPECT_FALSE(p->instrument);
  EXPECT_EQ(p->meter.tap->level(0), 0.0f);
}

TEST(KeshPlayer, StateFindsMovedFoldersAndArticulations) {
  Library lib;
  // The folder lies inside a group, so finding it by name or id means looking below the root.
  const fs::path keys = lib.add("Group/Keys One", "keys-one");
  struct Case {
    std::string text;
    std::size_t articulation;
  };
  const Case cases[] = {
      {R"({"instrument":"/gone/elsewhere/Keys One","articulation":"Staccato"})", 1},  // by its name
      {R"(["/gone/Keys One",null,"stac"])", 1},                                       // by its id
      {R"({"id":"keys-one","articulation":"nothing"})", 0},                           // the first main one
  };
  for (const Case& c : cases) {
    auto p = sampled_new();
    load_and_play(*p, c.text);
    ASSERT_TRUE(p->selection) << c.text;
    EXPECT_EQ(p->selection->folder, keys) << c.text;
    EXPECT_EQ(p->articulation, c.articulation) << c.text;
    EXPECT_EQ(p->meter.tap->level(2), static_cast<float>(c.articulation));
  }
  // An unknown name selects nothing; there is no falling back to some other instrument.
  auto p = sampled_new();
  sampled_set_state(*p, R"({"instrument":"/gone/Nothing Like It"})");
  EXPECT_FALSE(p->selection);
}

TEST(KeshPlayer, RateChangesReloadPastHalfAHertz) {
  Library lib;
  const fs::path keys = lib.add("Keys", "keys");
  auto p = sampled_new();
  // The rate is set before the state, so the selection starts out at 48000.
  sampled_set_sample_rate(*p, 48000.0f);
  load_and_play(*p, state_of(keys));
  const auto playing = p->instrument;
  // 0.4 Hz is within the half hertz that is ignored, and the selection keeps the old rate.
  sampled_set_sample_rate(*p, 48000.4f);
  EXPECT_EQ(p->selection->sample_rate, 48000.0);
  sampled_set_sample_rate(*p, 44100.0f);
  EXPECT_EQ(p->selection->sample_rate, 44100.0);
  EXPECT_NE(p->slot->load_key.load(), playing->load_key);
  ASSERT_TRUE(sampled_poll_loader(*p, 20, 0));
  std::vector<float> l(16), r(16);
  sampled_process(*p, l, r, {});
  EXPECT_EQ(p->instrument->sample_rate, 44100.0f);
  // The old instrument is kept as previous after the swap, until reset or a later swap lets it go.
  EXPECT_EQ(p->previous, playing);
  sampled_reset(*p);
  EXPECT_FALSE(p->previous);  // let go into the slot's release ring
  EXPECT_EQ(p->slot->released.drain(), 1u);
}

TEST(KeshPlayer, DefaultStateNamesTheFirstInstrumentByName) {
  Library lib;
  auto none = sampled_default_state();
  EXPECT_EQ(none, std::nullopt);
  // Alpha is added second and one level deeper, so the order of creation does not give the answer.
  lib.add("beta", "beta");
  const fs::path alpha = lib.add("Group/Alpha", "alpha");
  const auto text = sampled_default_state();
  ASSERT_TRUE(text);
  EXPECT_EQ(read_kesh_state(*text), (State{alpha.string(), "alpha", std::nullopt}));
  // An offline player starts with it loaded.
  auto p = sampled_new();
  sampled_set_state(*p, *text);
  // No call to the loader's poll is needed here: going offline fills the slot before it returns.
  sampled_set_offline(*p, true);
  EXPECT_TRUE(p->slot->instrument.load());
}

}  // namespace brovane::sampled::player_test
