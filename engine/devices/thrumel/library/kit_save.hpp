#pragma once
// Saving the kit a project plays, with the project's samples, pad edits and microphone
// edits, as a kit of the user's own: "user/{id}" in the kits folder, every sample a
// 48000 Hz FLAC file under "samples", built in "user/.saving-{id}" and swapped into place.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/devices/thrumel/kit/manifest.hpp"
#include "engine/devices/thrumel/state/state.hpp"
#include "engine/or_message.hpp"

namespace brovane::thrumel {

// The saved kit folder, or the message of the failing step.
OrMessage<std::filesystem::path> save_thrumel_kit(const std::filesystem::path& kits_dir, const State& project,
                                                  std::string_view name, std::optional<std::string_view> category);

// kit.json text: two-space pretty JSON.
std::string write_kit_json(const Manifest& m);

}  // namespace brovane::thrumel
