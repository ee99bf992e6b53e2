/*
 * Works out the user's home, configuration, documents, music, temporary and settings folders from
 * environment variables, the account database and the XDG user-dirs.dirs file. home_dir is the
 * base of the chain: the configuration folder falls back to it, and user_dir reads user-dirs.dirs
 * from the configuration folder before settling for a plain subfolder of home. The functions
 * compute paths without creating the folders or checking that they exist.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/files.hpp"

namespace brovane::platform {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kUserDirsMaxBytes = 64 * 1024;

std::optional<fs::path> account_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<std::size_t>(size));
  passwd pw{};
  passwd* found = nullptr;
  // The strings of pw lie in buf, so the folder is copied into a path before buf goes away. A user
  // id without an entry gives success with found null.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return fs::path(found->pw_dir);
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The XDG folder named by `key`, else home / `fallback`.
std::optional<fs::path> user_dir(std::string_view key, const char* fallback) {
  const std::optional<fs::path> home = home_dir();
  if (!home) return std::nullopt;
  if (const std::optional<fs::path> config = roaming_app_data_dir()) {
    if (const std::optional<std::string> text = read_text_file(*config / "user-dirs.dirs", kUserDirsMaxBytes)) {
      if (std::optional<fs::path> dir = parse_user_dirs_entry(*text, key, *home)) return dir;
    }
  }
  return *home / fallback;
}

}  // namespace

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset, which also lets callers look at character 0.
  if (v == nullptr || v[0] == '\0') return std::nullopt;
  return std::string(v);
}

std::optional<fs::path> home_dir() {
  // A relative HOME is passed over in favour of the account's entry.
  if (const std::optional<std::string> home = env_value("HOME"); home && (*home)[0] == '/') return fs::path(*home);
  return account_home();
}

std::optional<fs::path> roaming_app_data_dir() {
  if (const std::optional<std::string> config = env_value("XDG_CONFIG_HOME"); config && (*config)[0] == '/') {
    return fs::path(*config);
  }
  if (const std::optional<fs::path> home = home_dir()) return *home / ".config";
  return std::nullopt;
}

std::optional<fs::path> documents_dir() { return user_dir("XDG_DOCUMENTS_DIR", "Documents"); }
std::optional<fs::path> music_dir() { return user_dir("XDG_MUSIC_DIR", "Music"); }

fs::path temp_dir() { return env_value("TMPDIR").value_or("/tmp"); }

fs::path settings_dir() {
  if (const std::optional<std::string> dir = env_value("BROVANE_SETTINGS_DIR")) return fs::path(*dir);
  if (const std::optional<fs::path> roaming = roaming_app_data_dir()) return *roaming / "Brovane";
  // Without a home, the folder is relative to the process's working directory.
  return fs::path(".") / "Brovane";
}

std::optional<fs::path> parse_user_dirs_entry(std::string_view text, std::string_view key, const fs::path& home) {
  // The last usable entry wins; a later malformed or relative one leaves it in place.
  std::optional<fs::path> found;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = trim_blanks(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);

    if (line.empty() || line.front() == '#') continue;
    // A longer key with the same start passes here but fails the "=" test below:
    // "XDG_MUSIC_DIR_OLD" leaves "_OLD".
    if (line.substr(0, key.size()) != key) continue;
    line = trim_blanks(line.substr(key.size()));
    if (line.empty() || line.front() != '=') continue;
    line = trim_blanks(line.substr(1));
    if (line.size() < 2 || line.front() != '"') continue;

    // The quoted value; a backslash takes the next character as it is.
    std::string value;
    bool closed = false;
    for (std::size_t i = 1; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (c == '"') {
        // The closing quote must end the trimmed line; with text after it the line is skipped.
        closed = i + 1 == line.size();
        break;
      } else {
        value += c;
      }
    }
    if (!closed) continue;

    constexpr std::string_view kHome = "$HOME";
    if (value == kHome) {
      found = home;
    } else if (value.starts_with("$HOME/")) {
      // For "$HOME//Music" the rest is "//Music", cut to "Music"; with a leading slash kept it
      // would be an absolute path and replace home in the join.
      std::string_view rest = std::string_view(value).substr(kHome.size());
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      found = rest.empty() ? home : home / fs::path(std::string(rest));
    } else if (!value.empty() && value.front() == '/') {
      found = fs::path(value);
    }
  }
  return found;
}

}  // namespace brovane::platform
