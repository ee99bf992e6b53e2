#pragma once
// The process-wide store of target sections: the audio a captured rig was matched to,
// by its key, shared read-only with every processor that plays it. Looked up on the main
// thread under the store's one mutex; the product adds nothing to it.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace brovane::dolvek {

struct TargetSection {
  std::vector<float> samples;  // mono
  float rms = 0.0f;            // the level the loudness match works against
};

// A new handle to the section stored under `key`, or none.
std::shared_ptr<const TargetSection> find_target_section(std::string_view key);

// Stores (or replaces) a section under `key`: for tests and tools that stand in for the
// workstation's capture.
void add_target_section(std::string_view key, TargetSection section);

}  // namespace brovane::dolvek
