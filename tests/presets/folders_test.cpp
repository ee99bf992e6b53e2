/*
 * Checks how the platform layer chooses the settings, documents and music folders from environment
 * variables and the user-dirs.dirs file. The settings cases go through a fixed order: the
 * program's own override, then an absolute XDG_CONFIG_HOME, then .config under home. The parser
 * for user-dirs entries is tested on plain text first, and the folder functions that depend on
 * such a file are then run against a temporary home. The environment belongs to the whole process,
 * so the variables are set through scoped objects that must stay alive while the folder functions
 * are called.
 */
#include "platform/folders.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/temp_settings.hpp"

namespace brovane {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using std::nullopt;

// The optionals separate a variable that is not set (nullopt) from one that is set but empty. Both
// must lead to the same fallback, so each has its own rows.
struct SettingsCase {
  const char* what;
  std::optional<std::string> settings_env;
  std::optional<std::string> config_home;
  std::string expected;
};

TEST(SettingsFolder, OverridesAndFallbacks) {
  // The two variables treat relative paths differently: the override is returned exactly as given,
  // while a relative XDG_CONFIG_HOME is dropped. Only the fallbacks append the program's folder
  // name, so \"/cfg\" gives \"/cfg/Brovane\" but an override of \"/srv/brovane-here\" stays as it
  // is.
  const SettingsCase cases[] = {
      {"BROVANE_SETTINGS_DIR taken as it is", "/srv/brovane-here", "/cfg", "/srv/brovane-here"},
      {"a relative override is not resolved", "rel/dir", "/cfg", "rel/dir"},
      {"an empty override counts as unset", "", "/cfg", "/cfg/Brovane"},
      {"XDG_CONFIG_HOME when absolute", nullopt, "/cfg", "/cfg/Brovane"},
      {"a relative XDG_CONFIG_HOME is ignored", nullopt, "cfg", "/home/someone/.config/Brovane"},
      {"an empty XDG_CONFIG_HOME counts as unset", nullopt, "", "/home/someone/.config/Brovane"},
      {"no XDG_CONFIG_HOME", nullopt, nullopt, "/home/someone/.config/Brovane"},
  };
  ScopedEnv home("HOME", "/home/someone");
  for (const auto& c : cases) {
    // Both variables are set anew for every row, so a value from the machine running the test
    // cannot leak into a case that expects it to be unset.
    ScopedEnv settings("BROVANE_SETTINGS_DIR", c.settings_env);
    ScopedEnv config("XDG_CONFIG_HOME", c.config_home);
    EXPECT_EQ(platform::settings_dir(), fs::path(c.expected)) << c.what;
  }
}

struct UserDirsCase {
  const char* what;
  std::string text;
  std::optional<std::string> expected;
};

// An accepted line needs the exact key, a value in double quotes with nothing after it, and a path
// that is absolute or starts with $HOME as a whole word. Backslash escapes are resolved after
// that, so an escaped dollar sign stays a plain character. Later good lines replace earlier ones,
// but a refused line changes nothing: \"/a\" followed by the relative \"b\" still gives \"/a\".
TEST(UserDirs, ParsesTheMusicEntry) {
  const UserDirsCase cases[] = {
      {"relative to home", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n", "/home/u/Musik"},
      {"absolute", "XDG_MUSIC_DIR=\"/data/music\"\n", "/data/music"},
      {"home itself", "XDG_MUSIC_DIR=\"$HOME\"\n", "/home/u"},
      {"home with a trailing slash", "XDG_MUSIC_DIR=\"$HOME/\"\n", "/home/u"},
      {"the last assignment wins", "XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"\n", "/home/u/B"},
      {"comments, blanks, other keys and CRLF",
       "# written by xdg-user-dirs-update\r\n\r\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\r\n"
       "  XDG_MUSIC_DIR = \"$HOME/Tunes\"\r\n",
       "/home/u/Tunes"},
      {"escaped characters", "XDG_MUSIC_DIR=\"$HOME/My \\\"Best\\\" \\$ongs\"\n", "/home/u/My \"Best\" $ongs"},
      {"a longer key is another key", "XDG_MUSIC_DIR_OLD=\"$HOME/Old\"\n", nullopt},
      {"a commented entry", "#XDG_MUSIC_DIR=\"$HOME/Old\"\n", nullopt},
      {"a relative value is refused", "XDG_MUSIC_DIR=\"Music\"\n", nullopt},
      {"$HOMEX is not home", "XDG_MUSIC_DIR=\"$HOMEX/a\"\n", nullopt},
      {"an unquoted value is refused", "XDG_MUSIC_DIR=$HOME/Music\n", nullopt},
      {"an unterminated quote is refused", "XDG_MUSIC_DIR=\"$HOME/Music\n", nullopt},
      {"text after the closing quote is refused", "XDG_MUSIC_DIR=\"$HOME/Music\" x\n", nullopt},
      {"a refused line keeps an earlier good one", "XDG_MUSIC_DIR=\"/a\"\nXDG_MUSIC_DIR=\"b\"\n", "/a"},
      {"no final line feed", "XDG_MUSIC_DIR=\"/m\"", "/m"},
      {"empty text", "", nullopt},
  };
  for (const auto& c : cases) {
    // Home is passed in as an argument, so these cases do not depend on the HOME variable.
    const std::optional<fs::path> got = platform::parse_user_dirs_entry(c.text, "XDG_MUSIC_DIR", "/home/u");
    if (c.expected) {
      // Stops before the dereference on the next line, which would be undefined on an empty
      // optional.
      ASSERT_TRUE(got.has_value()) << c.what;
      EXPECT_EQ(*got, fs::path(*c.expected)) << c.what;
    } else {
      EXPECT_FALSE(got.has_value()) << c.what << ": " << got.value_or("");
    }
  }
}

TEST(UserDirs, DocumentsAndMusicFromTheConfigFolder) {
  const fs::path tmp = testing::make_temp_dir("userdirs");
  ASSERT_FALSE(tmp.empty());
  ScopedEnv home("HOME", (tmp / "home").string());
  ScopedEnv config("XDG_CONFIG_HOME", (tmp / "cfg").string());

  // No user-dirs.dirs: the usual names under home.
  EXPECT_EQ(platform::documents_dir(), tmp / "home" / "Documents");
  EXPECT_EQ(platform::music_dir(), tmp / "home" / "Music");

  // The file appears after both functions have already been called once. The new answer below
  // therefore shows that the file is read again on each call and that the first result is not
  // kept.
  testing::write_file(tmp / "cfg" / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
  EXPECT_EQ(platform::music_dir(), tmp / "home" / "Musik");
  EXPECT_EQ(platform::documents_dir(), tmp / "home" / "Documents");  // no entry: the fallback

  {
    ScopedEnv no_config("XDG_CONFIG_HOME", nullopt);  // then the file is ~/.config/user-dirs.dirs
    // Musik is only named in the file under cfg, which is no longer looked at, and the home folder
    // has no .config file yet. The answer is therefore the default name again.
    EXPECT_EQ(platform::music_dir(), tmp / "home" / "Music");
    testing::write_file(tmp / "home" / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/docs\"\n");
    EXPECT_EQ(platform::documents_dir(), fs::path("/docs"));
  }
  // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
  std::error_code ec;
  fs::remove_all(tmp, ec);
}

TEST(UserDirs, EnvironmentValuesTreatEmptyAsUnset) {
  ScopedEnv a("BROVANE_TEST_VALUE", "");
  EXPECT_EQ(platform::env_value("BROVANE_TEST_VALUE"), nullopt);
  // Only an empty value counts as unset. A single space is kept and is not trimmed.
  ScopedEnv b("BROVANE_TEST_VALUE", " ");
  EXPECT_EQ(platform::env_value("BROVANE_TEST_VALUE"), std::optional<std::string>(" "));
  ScopedEnv relative_home("HOME", "relative");
  const std::optional<fs::path> home = platform::home_dir();  // from the account entry instead
  // With a relative HOME the result depends on the account running the test and may be missing, so
  // only its form can be checked.
  if (home) {
    EXPECT_TRUE(home->is_absolute());
  }
}

}  // namespace
}  // namespace brovane
