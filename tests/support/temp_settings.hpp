#pragma once
// A real, empty settings folder for one test: a fresh temporary folder named by
// BROVANE_SETTINGS_DIR while the object lives, removed with everything in it afterwards.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace brovane::testing {

// Sets (or, with nullopt, unsets) an environment variable and restores it on destruction.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = std::string(old);
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline std::filesystem::path make_temp_dir(std::string_view tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("brovane-" + std::string(tag) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return std::filesystem::path(pattern);
}

// A fresh temporary folder, removed with everything in it afterwards.
class TempFolder {
 public:
  explicit TempFolder(std::string_view tag) : root_(make_temp_dir(tag)) {}
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

class TempSettingsDir {
 public:
  explicit TempSettingsDir(std::string_view tag = "settings")
      : root_(make_temp_dir(tag)), env_("BROVANE_SETTINGS_DIR", (root_ / "settings").string()) {}
  ~TempSettingsDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempSettingsDir(const TempSettingsDir&) = delete;
  TempSettingsDir& operator=(const TempSettingsDir&) = delete;

  // The settings folder (not created: the code under test creates what it needs).
  std::filesystem::path settings() const { return root_ / "settings"; }
  // The temporary folder that holds the settings folder.
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  ScopedEnv env_;
};

inline void write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::optional<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace brovane::testing
