#pragma once
// What one kit load needs: the kit folder, the user's samples, the muted microphones and
// the sample rate.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/devices/thrumel/kit/manifest.hpp"
#include "engine/devices/thrumel/state/state.hpp"

namespace brovane::thrumel {

struct KitRequest {
  std::filesystem::path folder;
  std::vector<Assign> samples;
  std::vector<std::string> muted_mics;  // in the kit's microphone order
  double sample_rate = 0.0;
  bool operator==(const KitRequest&) const = default;
};

// None when the State's kit cannot be found or read.
std::optional<KitRequest> build_kit_request(const State& s, double sample_rate);

}  // namespace brovane::thrumel
