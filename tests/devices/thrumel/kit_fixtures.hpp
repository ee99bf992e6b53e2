/*
 * Builds the parts of a kit in memory and writes kit.json files to disk, so that a test states
 * just the fields it cares about. The folder type adds kit writing to the general temporary
 * folder, and the free functions return plain values that share no state.
 */
#pragma once
// Kit folders written by the tests themselves into a fresh temporary folder.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/devices/thrumel/kit/manifest.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::thrumel::kit_fixtures {

class TempFolder : public testing::TempFolder {
 public:
  explicit TempFolder(std::string_view tag = "kits") : testing::TempFolder(tag) {}

  // A kit folder `name` holding kit.json with `json`.
  std::filesystem::path kit(std::string_view name, std::string_view json) const {
    // The name may hold a slash: "user/mine" gives a kit inside the user folder.
    const std::filesystem::path folder = root() / std::string(name);
    testing::write_file(folder / "kit.json", json);
    return folder;
  }
};

inline PadDef pad(std::uint8_t note, std::string name = {}, std::string group = {}) {
  PadDef p;
  p.note = note;
  p.name = std::move(name);
  p.group = std::move(group);
  return p;
}

// A layer of one hit: `file` on microphone `mic`.
inline LayerDef layer(std::uint8_t lo, std::uint8_t hi, std::string mic, std::string file) {
  LayerDef l;
  l.vel = {lo, hi};
  RrDef hit;
  hit.files[std::move(mic)] = std::move(file);
  l.rr.push_back(std::move(hit));
  return l;
}

// A field left empty stays absent in the assignment, which is not the same as an empty string or a
// zero. Tests name the fields they need and leave out the rest.
struct AssignFields {
  std::optional<std::uint64_t> layer = std::nullopt;
  std::optional<std::array<std::uint8_t, 2>> vel = std::nullopt;
  std::optional<std::string> mic = std::nullopt;
  std::optional<std::string> name = std::nullopt;
};

inline Assign assign(std::uint8_t note, std::string file, std::string mode = "replace", AssignFields more = {}) {
  Assign a;
  a.note = note;
  a.file = std::move(file);
  a.mode = std::move(mode);
  a.layer = more.layer;
  a.vel = more.vel;
  a.mic = std::move(more.mic);
  a.name = std::move(more.name);
  return a;
}

}  // namespace brovane::thrumel::kit_fixtures
