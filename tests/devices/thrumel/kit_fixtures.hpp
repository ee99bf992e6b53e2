#pragma once
// Kit folders written by the tests themselves into a fresh temporary folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "tests/support/temp_settings.hpp"

namespace brovane::thrumel::kit_fixtures {

class TempFolder {
 public:
  explicit TempFolder(std::string_view tag = "kits") : root_(testing::make_temp_dir(tag)) {}
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // A kit folder `name` holding kit.json with `json`.
  std::filesystem::path kit(std::string_view name, std::string_view json) const {
    const std::filesystem::path folder = root_ / std::string(name);
    testing::write_file(folder / "kit.json", json);
    return folder;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace brovane::thrumel::kit_fixtures
