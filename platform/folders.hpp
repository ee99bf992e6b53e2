#pragma once
// Where per-user files live: the settings folder and the XDG user folders.
//
// Environment variables are read on every call, never cached; a variable that is set
// but empty counts as unset.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brovane::platform {

// The value of an environment variable; none when it is unset or empty.
std::optional<std::string> env_value(const char* name);

// $HOME when it is an absolute path, else the home folder of the user's account entry.
std::optional<std::filesystem::path> home_dir();

// The roaming application-data folder: $XDG_CONFIG_HOME when it is absolute, else
// ~/.config. None when no home folder is known.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The XDG documents and music folders: the XDG_DOCUMENTS_DIR / XDG_MUSIC_DIR entries of
// user-dirs.dirs in the configuration folder, else ~/Documents and ~/Music.
std::optional<std::filesystem::path> documents_dir();
std::optional<std::filesystem::path> music_dir();

// The system's temporary folder: $TMPDIR, else "/tmp".
std::filesystem::path temp_dir();

// The settings folder: $BROVANE_SETTINGS_DIR as it is, else the roaming folder / "Brovane",
// else the relative "./Brovane". Creates nothing.
std::filesystem::path settings_dir();

// The folder a user-dirs.dirs text gives for `key` (such as "XDG_MUSIC_DIR"): the last
// assignment of the key whose quoted value is "$HOME" or "$HOME/..." (relative to `home`)
// or an absolute path; none when there is no such line.
std::optional<std::filesystem::path> parse_user_dirs_entry(std::string_view text, std::string_view key,
                                                           const std::filesystem::path& home);

}  // namespace brovane::platform
