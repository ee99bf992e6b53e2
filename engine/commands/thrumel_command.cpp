/*
 * Handles the "thrumel_" commands: loading and saving kits, starting pack installs, and passing
 * mix, pad, microphone and sample edits on to their own handlers. run_thrumel_command picks the
 * handler by name. Loading and saving do their lookups and disk work first and replace the
 * snapshot's state text as their last change, so a failure on the way leaves that text alone. The
 * other functions are helpers for reading control values, finding the kit a state refers to,
 * checking sample files and rounding numbers for replies.
 */
#include "engine/commands/thrumel_command.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/assets/audio_decode.hpp"
#include "engine/devices/thrumel/kit/manifest_cache.hpp"
#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/devices/thrumel/library/kit_save.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "engine/numeric.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace thrumel_command {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// These texts go into JSON, which must be valid UTF-8, while a path may hold other bytes.
std::string path_text(const fs::path& p) { return utf8_lossy(p.string()); }

// The text with trailing letters (any script) and white space taken off.
std::string_view without_unit(std::string_view text) {
  // End of the last character that is neither a letter nor white space. For "3 dB" it stays at 1
  // after the digit, so the result is "3". "50%" is kept whole because a percent sign is not a
  // letter, and text of letters alone comes back empty.
  std::size_t keep = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Decoded d = decode_utf8(text, pos);
    // A decoded length of zero counts as one byte, otherwise the loop would never end.
    const std::size_t len = d.length == 0 ? 1 : d.length;
    // Broken bytes count as content to keep, so a number followed by them is refused later instead
    // of being quietly trimmed.
    if (!d.valid || !(is_unicode_letter(d.code_point) || is_unicode_white_space(d.code_point))) keep = pos + len;
    pos += len;
  }
  return text.substr(0, keep);
}

CommandReply kit_load(const Json& args, PanelSnapshot& snapshot) {
  const fs::path kits = thrumel::thrumel_kits_dir();
  OrMessage<std::string> kit = arg_str(args, "kit");
  if (!kit) return CommandReply::failure(kit.message());
  std::optional<thrumel::KitRow> found = thrumel::find_thrumel_kit(kits, kit.value());
  if (!found) return CommandReply::failure("no kit '" + kit.value() + "'");
  json::Result<thrumel::Manifest> manifest = thrumel::read_kit_manifest(found->path);
  if (!manifest) return CommandReply::failure(manifest.error_text());
  const Json* keep = arg_member(args, "keep_shaping");
  // Only a real true keeps the shaping; a missing field or another type means a fresh state.
  const bool keep_shaping = keep != nullptr && keep->is_boolean() && keep->get<bool>();
  // Runs after the kit was found and its manifest read, so an unknown or unreadable kit leaves the
  // loaded one in place.
  snapshot.state_text = new_state_for_kit(snapshot.state_text, found->path, *manifest, keep_shaping);
  Json reply = Json::object();
  reply["id"] = manifest->id;
  reply["kit"] = manifest->name;
  return CommandReply::success(std::move(reply));
}

CommandReply kit_save(const Json& args, PanelSnapshot& snapshot) {
  const fs::path kits = thrumel::thrumel_kits_dir();
  thrumel::State state = thrumel::thrumel_state_from_json(snapshot.state_text);
  OrMessage<std::string> name = arg_str(args, "name");
  if (!name) return CommandReply::failure(name.message());
  const std::optional<std::string> category = arg_opt_str(args, "category");
  // The category is passed on as a view into the local string above, which lives until this
  // function returns.
  OrMessage<fs::path> saved =
      thrumel::save_thrumel_kit(kits, state, name.value(),
                                category ? std::optional<std::string_view>(*category) : std::nullopt);
  if (!saved) return CommandReply::failure(saved.message());
  // The manifest is read back from the saved folder, so the id, name and pad count in the reply
  // are those on disk.
  json::Result<thrumel::Manifest> manifest = thrumel::read_kit_manifest(saved.value());
  if (!manifest) return CommandReply::failure(manifest.error_text());
  state.kit = path_text(saved.value());
  state.kit_id = manifest->id;
  // From here on the state refers to the saved kit, and the separate sample list is emptied with
  // that change.
  state.samples.clear();
  snapshot.state_text = thrumel::thrumel_state_to_json(state);
  Json reply = Json::object();
  reply["id"] = manifest->id;
  reply["pads"] = static_cast<std::uint64_t>(manifest->pads.size());
  reply["path"] = path_text(saved.value());
  reply["saved"] = manifest->name;
  return CommandReply::success(std::move(reply));
}

// Starts the install and answers with the id alone; the reply does not tell whether the pack has
// arrived or will.
CommandReply pack_install(const Json& args) {
  OrMessage<std::string> id = arg_str(args, "id");
  if (!id) return CommandReply::failure(id.message());
  thrumel::start_pack_install(thrumel::thrumel_kits_dir(), thrumel::thrumel_packs_url(), id.value());
  Json reply = Json::object();
  reply["installing"] = id.value();
  return CommandReply::success(std::move(reply));
}

}  // namespace thrumel_command

// The present value matters only for text with a leading sign; booleans, JSON numbers and unsigned
// text replace it.
OrMessage<double> parse_control_value(const nlohmann::ordered_json& value, double present, std::string_view key) {
  double result = 0.0;
  if (value.is_boolean()) {
    result = value.get<bool>() ? 1.0 : 0.0;
  } else if (value.is_number()) {
    result = value.get<double>();
  } else if (value.is_string()) {
    const std::string& given = value.get_ref<const std::string&>();
    const std::string_view trimmed = trim_unicode_whitespace(given);
    std::string_view number = thrumel_command::without_unit(trimmed);
    while (!number.empty() && number.front() == '+') number.remove_prefix(1);
    double read = 0.0;
    // from_chars accepts no leading plus, which is why the signs were removed above. It may also
    // stop early: "3 4" is read as 3 with text left over, and the check on the end position
    // refuses it.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), read);
    // A leading sign in text means a change, not a negative value. With a present value of 4, "+2"
    // gives 6, "-1.5" gives 2.5 and "3" gives 3. To set a negative value outright, the caller
    // sends a JSON number.
    const bool change = !trimmed.empty() && (trimmed.front() == '-' || trimmed.front() == '+');
    result = change ? present + read : read;
    // A number too large for a double, or a change that overflows, is no number either.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() || !std::isfinite(result)) {
      return OrMessage<double>::failure(std::string(key) + ": '" + given +
                                        "' is not a number (use 3, \"+2\" or \"-1.5\")");
    }
  } else {
    return OrMessage<double>::failure(std::string(key) + ": give a number");
  }
  return OrMessage<double>::success(result);
}

// Starts from a default state, so whatever is not copied below is reset. Even with keep_shaping
// the old sample list is left behind; only pads, mics and raw are carried over.
std::optional<std::string> new_state_for_kit(const std::optional<std::string>& existing, const std::filesystem::path& folder,
                                             const thrumel::Manifest& manifest, bool keep_shaping) {
  thrumel::State fresh;
  fresh.kit = thrumel_command::path_text(folder);
  fresh.kit_id = manifest.id;
  if (keep_shaping) {
    thrumel::State old = thrumel::thrumel_state_from_json(existing);
    fresh.pads = std::move(old.pads);
    fresh.mics = std::move(old.mics);
    fresh.raw = old.raw;
  }
  return thrumel::thrumel_state_to_json(fresh);
}

OrMessage<ThrumelStateKit> read_thrumel_state_kit(const PanelSnapshot& snapshot) {
  ThrumelStateKit out;
  out.state = thrumel::thrumel_state_from_json(snapshot.state_text);
  std::optional<std::filesystem::path> folder = thrumel::resolve_state_kit(out.state);
  if (!folder) return OrMessage<ThrumelStateKit>::failure("this Thrumel has no kit loaded (thrumel_kit_load)");
  // The folder is still needed for this read, so it is moved into the result only afterwards.
  json::Result<thrumel::SharedManifest> manifest = thrumel::read_kit_manifest_cached(*folder);
  if (!manifest) return OrMessage<ThrumelStateKit>::failure(manifest.error_text());
  out.folder = std::move(*folder);
  out.manifest = std::move(*manifest);
  return OrMessage<ThrumelStateKit>::success(std::move(out));
}

// Returns the message to show, or nullopt when the file decodes. The path must have its home
// shorthand expanded already, as the caller in run_thrumel_command does.
std::optional<std::string> check_sample_file(std::string_view expanded_path) {
  const std::string path(expanded_path);
  std::error_code ec;
  // Only regular files are opened: a pipe or a device would block the caller.
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // A path that does not exist passes this test, and decoding then supplies the message for it.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return "cannot use " + path + ": not a regular file";
  }
  // The decoded audio is thrown away; the decoding serves to prove that the file can be used.
  OrMessage<DecodedAudio> decoded = decode_audio_file(path);
  if (!decoded) return "cannot use " + path + ": " + decoded.message();
  return std::nullopt;
}

nlohmann::ordered_json rounded_control_json(double value) {
  // Rounds to two places: 2.346 becomes 234.6, then 235, then 2.35. A finite value so large that
  // the multiplication overflows ends as null, like NaN and infinity.
  const double rounded = round_half_away(value * 100.0) / 100.0;
  if (!std::isfinite(rounded)) return nullptr;
  return rounded;
}

CommandOutcome run_thrumel_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot) {
  using namespace thrumel_command;
  if (name == "thrumel_mix") return CommandOutcome::handled(thrumel_mix_command(args, snapshot, ""));
  if (name == "thrumel_kits") return CommandOutcome::handled(CommandReply::success(thrumel_kits_command(args)));
  if (name == "thrumel_pad_set" || name == "thrumel_mic_set") {
    return CommandOutcome::handled(thrumel_edit_command(name, args, snapshot, ""));
  }
  if (name == "thrumel_sample_assign") {
    // Removing a sample needs no file, so the checks are skipped.
    if (!arg_is_true(args, "remove")) {
      OrMessage<std::string> file = arg_str(args, "file");
      if (!file) return CommandOutcome::handled(CommandReply::failure(file.message()));
      // The file is tested before the edit starts, so one that cannot be decoded never reaches the
      // state.
      if (auto message = check_sample_file(thrumel::expand_home_path(file.value()))) {
        return CommandOutcome::handled(CommandReply::failure(std::move(*message)));
      }
    }
    return CommandOutcome::handled(thrumel_edit_command(name, args, snapshot, ""));
  }
  if (name == "thrumel_kit_load") return CommandOutcome::handled(kit_load(args, snapshot));
  if (name == "thrumel_kit_save") return CommandOutcome::handled(kit_save(args, snapshot));
  if (name == "thrumel_pack_install") return CommandOutcome::handled(pack_install(args));
  // Names not handled above are handed back as not ours, with the snapshot untouched.
  return CommandOutcome::not_mine();
}

}  // namespace brovane
