#pragma once
// The drum machine's command handler.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/devices/thrumel/kit/manifest.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "engine/devices/thrumel/mod/controls.hpp"
#include "engine/devices/thrumel/state/state.hpp"
#include "engine/or_message.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// Claims "thrumel_mix", "thrumel_kits", "thrumel_pad_set", "thrumel_mic_set",
// "thrumel_sample_assign", "thrumel_kit_load", "thrumel_kit_save" and "thrumel_pack_install"
// whatever the editor's device; NotMine for other names.
CommandOutcome run_thrumel_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

// A control value: true 1, false 0, a number as it is, a text as a number ("+2" and "-1.5"
// change `present`; units after the number ignored); a message otherwise.
OrMessage<double> parse_control_value(const nlohmann::ordered_json& value, double present, std::string_view key);

// The State text pointing at the kit; with `keep_shaping` the pad and mic edits and the raw
// switch of the existing text carried over (never the mix or the samples).
std::optional<std::string> new_state_for_kit(const std::optional<std::string>& existing, const std::filesystem::path& folder,
                                             const thrumel::Manifest& manifest, bool keep_shaping);

// The kit the snapshot's State plays, read for a State command.
struct ThrumelStateKit {
  thrumel::State state;
  std::filesystem::path folder;
  std::shared_ptr<const thrumel::Manifest> manifest;
};

// The State and its kit, or "this Thrumel has no kit loaded (thrumel_kit_load)" or the
// manifest reader's message.
OrMessage<ThrumelStateKit> read_thrumel_state_kit(const PanelSnapshot& snapshot);

// "cannot use {path}: {why}" when the file is not a regular file or does not decode.
std::optional<std::string> check_sample_file(std::string_view expanded_path);

// The mix command: choose a mix, switch raw mode, set kit-bus controls; reports what is in effect.
CommandReply thrumel_mix_command(const nlohmann::ordered_json& args, PanelSnapshot& snapshot, std::string_view track);

// The kits command's search: lower-cased words that must all occur, and a category.
struct KitFilter {
  std::vector<std::string> words;
  std::optional<std::string> category;
};
// From the `query` and `category` arguments (other kinds count as none).
KitFilter kit_filter_from_args(const nlohmann::ordered_json& args);
bool kit_filter_matches(const KitFilter& filter, std::string_view search_text, std::string_view candidate_category);
// The install progress list without the finished rows, by pack id.
std::vector<thrumel::InstallProgress> progress_rows();
// The kits command's reply object; never a message.
nlohmann::ordered_json thrumel_kits_command(const nlohmann::ordered_json& args);

// The pad, mic and sample edits: "thrumel_pad_set", "thrumel_mic_set", any other name
// as "thrumel_sample_assign".
CommandReply thrumel_edit_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot,
                                  std::string_view track);
// The pad row's controls away from their defaults, rounded, keys in byte order.
nlohmann::ordered_json shaped_controls(const thrumel::PadValues& values);

// Value times 100 rounded half away from zero, over 100; null when not finite.
nlohmann::ordered_json rounded_control_json(double value);

}  // namespace brovane
