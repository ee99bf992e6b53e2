#pragma once
// Shared pieces of the delay and reverb picture tests: device maps with their row
// defaults, a recording painter, and checks on recorded meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "panels/devices/space/space_cache.hpp"
#include "panels/ui/painter.hpp"

namespace brovane::testing {

inline ParamMap device_defaults(std::string_view device, std::initializer_list<std::pair<const char*, double>> set = {}) {
  ParamMap m = default_param_map(*find_builtin_spec(device));
  for (const auto& [id, v] : set) m[id] = v;
  return m;
}

// A painter that only records.
struct Recording {
  PaintRecorder recorder;
  PaintTarget target{nullptr, &recorder, nullptr};
  Painter painter{&target, Rect{-1e6f, -1e6f, 1e6f, 1e6f}};
};

inline bool mesh_finite(const DrawOp& op) {
  for (const MeshVertex& v : op.vertices) {
    if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y)) return false;
  }
  return true;
}

// Each test starts from an empty cache on its thread.
struct SpaceCacheTest : ::testing::Test {
  void SetUp() override { space_cache_clear(); }
  void TearDown() override { space_cache_clear(); }
};

}  // namespace brovane::testing
