/*
 * Checks how a named command finds the handler that answers it. Handlers are asked in a fixed
 * order; each either declines or claims the command with a success or failure reply, and the first
 * claim ends the walk. The first test drives the real chain with many names and open editors, the
 * second fixes the chain's order, and the last uses fake handlers that log their calls. Outcomes
 * are turned into text so that one string comparison covers declines, failures and JSON replies.
 */
#include "engine/commands/dispatch.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/json/writer.hpp"
#include "engine/sounds/sound_library.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane {
namespace {

using nlohmann::ordered_json;

// The decline is tested first, so reply() is read only on outcomes that were claimed.
std::string outcome_text(const CommandOutcome& o) {
  if (o.is_not_mine()) return "not mine";
  if (!o.reply().ok()) return "failure: " + o.reply().message();
  return json::dump(o.reply().value());
}

struct DispatchCase {
  const char* name;
  // The device whose editor is open; most handlers look at it as well as the command's name.
  const char* plugin_id;
  ordered_json args;
  std::string outcome;
};

TEST(DispatchCommand, WhoClaimsWhat) {
  testing::TempSettingsDir dir("dispatch");
  // An empty index in a temporary folder makes sound_list answer with no items, whatever sounds
  // the user's own settings hold.
  testing::write_file(dir.settings() / "sounds.json", "{}");
  load_sound_library(dir.settings() / "sounds.json");

  // Many rows leave out a required argument on purpose. The resulting failure text proves which
  // handler claimed the command, without a kit being loaded or a preset being written. "not mine"
  // means the whole chain declined.
  const DispatchCase cases[] = {
      // The monophonic synthesizer only for its own editor, and never for its old id.
      {"glorn_patch", "glorn", {{"category", "drums"}},
       "failure: no category 'drums'. Categories: bass, lead, brass, keys, pad, sequence, arp, sync, fx, perc, modern"},
      {"glorn_preset_save", "glorn", {{"name", 3}}, "failure: missing 'name'"},
      {"glorn_patch", "zarv", {}, "not mine"},
      {"glorn_preset_save", "quorbin", {{"name", "Mine"}}, "not mine"},
      {"glorn_preset_save", "", {{"name", "Mine"}}, "not mine"},
      {"glorn_other", "glorn", {}, "not mine"},
      // Other devices' commands reach handlers that do not claim them yet.
      {"synth_patch", "glorn", {}, "not mine"},
      // The wavetable synthesizer's, only for its own editor.
      {"synth_preset_save", "zarv", {{"name", "   "}}, "failure: the preset needs a name"},
      {"synth_patch", "zarv", {{"params", "x"}}, "failure: 'params' must be an object of parameter name to number or name"},
      {"synth_preset_save", "glorn", {{"name", "x"}}, "not mine"},
      // The drum machine's, first in the chain, whatever the editor.
      {"thrumel_kit_load", "compressor", {}, "failure: missing 'kit'"},
      {"thrumel_pack_install", "thrumel", {{"id", 3}}, "failure: missing 'id'"},
      {"dolvek_rigs", "compressor", {}, "not mine"},
      {"snib_slice", "snib", {}, "failure: missing 'slice'"},
      {"snib_slice", "zarv", {{"slice", 0}}, "not mine"},
      {"snib_audition", "snib", {{"slice", 0}}, "not mine"},
      {"tamrisk_set", "zarv", {}, "not mine"},
      {"tamrisk_describe", "tamrisk", {}, "not mine"},
      {"tamrisk_write", "tamrisk", {}, "not mine"},
      {"eq_band_add", "compressor", {{"type", "bell"}}, "not mine"},
      {"eq_band_add", "eq", {{"type", "bell"}}, "failure: missing number 'freq'"},
      // The sounds index answers from any editor, last in the chain.
      {"sound_list", "compressor", {}, R"({"items":[]})"},
      {"sound_list", "glorn", {}, R"({"items":[]})"},
      {"sound_favorite", "zarv", {{"on", true}}, "failure: missing 'id'"},
      // Names nobody claims; names compare byte for byte.
      {"sound_preview", "zarv", {}, "not mine"},
      {"sound_preview_stop", "zarv", {}, "not mine"},
      {"thrumel_extract", "thrumel", {}, "not mine"},
      {"vocoder", "vocoder", {}, "not mine"},
      {"SOUND_LIST", "zarv", {}, "not mine"},
      {"Glorn_patch", "glorn", {}, "not mine"},
      {"", "glorn", {}, "not mine"},
  };
  for (const auto& c : cases) {
    // A new snapshot for each row keeps one command's edits out of the next row.
    PanelSnapshot snapshot;
    snapshot.plugin_id = c.plugin_id;
    snapshot.params = {{"level_db", -3.0}};
    EXPECT_EQ(outcome_text(dispatch_command(c.name, c.args, snapshot)), c.outcome) << c.name << " @" << c.plugin_id;
    // No row here is a successful edit, so state text and parameters must come out as they went
    // in, after failures as well.
    EXPECT_FALSE(snapshot.state_text.has_value()) << c.name;
    EXPECT_EQ(snapshot.params, (ParamMap{{"level_db", -3.0}})) << c.name;
  }
}

TEST(DispatchCommand, HandlerOrder) {
  std::vector<std::string> labels;
  for (const CommandHandler& h : command_handlers()) labels.emplace_back(h.label);
  // Order matters because the first claim wins: the drum machine is asked first and the sounds
  // index last.
  EXPECT_EQ(labels, (std::vector<std::string>{"thrumel", "dolvek", "snib", "zarv", "glorn", "tamrisk", "eq",
                                              "sounds"}));
}

// A chain of fakes that log their calls.
std::vector<std::string> g_calls;

// Kind picks the behaviour at compile time: 0 declines, 1 claims with reply 1, 2 claims with a
// failure, 3 throws, and others claim with reply 2.
template <int Kind>
CommandOutcome fake(std::string_view name, const ordered_json&, PanelSnapshot& snapshot) {
  // The call is logged before the handler acts, so a throwing one is recorded too, as "x#3".
  g_calls.push_back(std::string(name) + "#" + std::to_string(Kind));
  if constexpr (Kind == 0) return CommandOutcome::not_mine();
  if constexpr (Kind == 1) {
    snapshot.state_text = "first";
    return CommandOutcome::handled(CommandReply::success(1));
  }
  if constexpr (Kind == 2) return CommandOutcome::handled(CommandReply::failure("refused"));
  if constexpr (Kind == 3) throw std::runtime_error("boom");
  return CommandOutcome::handled(CommandReply::success(2));
}

TEST(DispatchThrough, FirstClaimDecides) {
  // In the rows with a claim or a throw, fake<4> stands behind it. If the walk went on, the log
  // would gain "x#4".
  const struct {
    const char* what;
    std::vector<CommandHandler> chain;
    std::vector<std::string> calls;
    std::string outcome;
  } cases[] = {
      {"empty chain", {}, {}, "not mine"},
      {"all decline", {{"a", fake<0>}, {"b", fake<0>}}, {"x#0", "x#0"}, "not mine"},
      {"the first claim stops the walk", {{"a", fake<0>}, {"b", fake<1>}, {"c", fake<4>}}, {"x#0", "x#1"}, "1"},
      {"a failure is a claim too", {{"a", fake<2>}, {"b", fake<4>}}, {"x#2"}, "failure: refused"},
      {"a throwing handler fails the command", {{"a", fake<3>}, {"b", fake<4>}}, {"x#3"},
       "failure: the command could not run: boom"},
  };
  for (const auto& c : cases) {
    // The log is a global shared by the fakes, so it has to be emptied before each case.
    g_calls.clear();
    PanelSnapshot snapshot;
    // An exception must not leave dispatch_through: it comes back as a failed reply with the
    // exception's text at the end.
    EXPECT_EQ(outcome_text(dispatch_through(c.chain, "x", {}, snapshot)), c.outcome) << c.what;
    EXPECT_EQ(g_calls, c.calls) << c.what;
  }
}

}  // namespace
}  // namespace brovane
