/*
 * Gives command tests a temporary kits folder with real WAV files and a snapshot to edit. Building
 * a Kits writes the studio kit and points the environment at it; load() then has to run before
 * commands that need a kit. Every command goes through run(), which hands the same snapshot to the
 * dispatcher, so edits add up from call to call, and state() decodes what they have left there.
 */
#pragma once
// The kits folder and thrumel snapshot the command tests run against.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/wav_writer.hpp"
#include "engine/commands/dispatch.hpp"
#include "engine/commands/thrumel_command.hpp"
#include "engine/devices/thrumel/state/state.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"

namespace brovane::thrumel {
namespace commands_test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::ScopedEnv;

constexpr std::string_view kStudioJson = R"({"id":"studio","name":"Studio Kit","category":"acoustic",
  "mics":["close","room"],
  "mixes":[{"name":"Tight","about":"close and dry","bus":{"glue":0.25}},
           {"name":"Roomy","about":"the room up","bus":{"room":0.3}}],
  "pads":[
    {"note":36,"name":"Kick","settings":{"level_db":-2},"layers":[{"vel":[1,127],"rr":[{"files":{"close":"kick.wav"}}]}]},
    {"note":38,"name":"Snare","layers":[{"vel":[1,127],"rr":[{"files":{"close":"snare.wav"}}]}]}]})";

inline std::vector<float> hit(double seconds) {
  std::vector<float> out(static_cast<std::size_t>(48000 * seconds));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    out[i] = static_cast<float>(0.5 * std::exp(-t * 30.0) * std::sin(2.0 * M_PI * 220.0 * t));
  }
  return out;
}

// A kits folder (set as the process's) holding the studio kit in "studio-folder", a
// snapshot of a thrumel instance and a closed packs address.
struct Kits {
  // Declared first because the paths and the environment value below are built from it; it is also
  // destroyed last.
  kit_fixtures::TempFolder dir{"commands"};
  fs::path kits = dir.root() / "kits";
  // Named differently from the kit's id, so loading "studio" has to go by the id in kit.json.
  fs::path studio = kits / "studio-folder";
  ScopedEnv kits_env{"BROVANE_KITS_DIR", kits.string()};
  PanelSnapshot snapshot;

  Kits() {
    testing::write_file(studio / "kit.json", kStudioJson);
    EXPECT_TRUE(write_wav_file((studio / "kick.wav").string(), {hit(0.2)}, 1, 48000, 24));
    EXPECT_TRUE(write_wav_file((studio / "snare.wav").string(), {hit(0.1)}, 1, 48000, 24));
    snapshot.plugin_id = "thrumel";
    snapshot.device_id = "thrumel";
  }
  CommandReply run(std::string_view name, const Json& args) {
    CommandOutcome out = dispatch_command(name, args, snapshot);
    EXPECT_FALSE(out.is_not_mine()) << name;
    if (out.is_not_mine()) return CommandReply::failure("declined");
    return std::move(out).reply();
  }
  State state() const { return thrumel_state_from_json(snapshot.state_text); }
  // ASSERT_TRUE returns from this function only; after a failed load the calling test carries on.
  void load(const Json& args = {{"kit", "studio"}}) {
    CommandReply r = run("thrumel_kit_load", args);
    ASSERT_TRUE(r) << r.message();
  }
};

}  // namespace commands_test
}  // namespace brovane::thrumel
