/*
 * Maps a library's file text to a path, by text alone and without touching the disk.
 */
#include "engine/assets/sample_path.hpp"

#include <algorithm>
#include <string>

namespace brovane {

OrMessage<std::filesystem::path> resolve_sample_file(const std::filesystem::path& folder, std::string_view file,
                                                     std::string_view what) {
  using Result = OrMessage<std::filesystem::path>;
  std::string s(file);
  std::replace(s.begin(), s.end(), '\\', '/');
  if (!s.empty() && s.front() == '/') return Result::success(std::filesystem::path(s));
  // Normalising comes before the check: "a/../b.wav" becomes "b.wav" and passes, while
  // "a/../../b.wav" becomes "../b.wav" and is refused.
  const std::filesystem::path rel = std::filesystem::path(s).lexically_normal();
  const std::string r = rel.string();
  if (r.empty() || r == "." || r == "./" || r == ".." || r.starts_with("../")) {
    return Result::failure(std::string(file) + ": outside the " + std::string(what));
  }
  return Result::success(folder / rel);
}

}  // namespace brovane
