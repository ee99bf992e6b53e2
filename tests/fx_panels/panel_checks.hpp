#pragma once
// What the panel benches share: the editor's default panel area and checks over a
// recording.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/ui/geometry.hpp"
#include "panels/ui/painter.hpp"

namespace brovane::testing {

inline constexpr Rect kEditorPanel{0.0f, 0.0f, 1040.0f, 618.0f};

// No NaN or infinite point, vertex or rectangle anywhere in the recording.
inline void expect_finite(const PaintRecorder& rec) {
  for (const DrawOp& op : rec.ops()) {
    for (const Vec2& p : op.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    for (const MeshVertex& v : op.vertices) EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
    EXPECT_TRUE(std::isfinite(op.rect.left) && std::isfinite(op.rect.top) && std::isfinite(op.rect.right) &&
                std::isfinite(op.rect.bottom));
  }
}

}  // namespace brovane::testing
