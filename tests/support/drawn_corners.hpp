#pragma once
// The triangles a frame hands the renderer, each corner as the renderer reads it with the
// clip of its command, and a byte-for-byte comparison of two frames' corners.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "panels/ui/ui.hpp"

namespace brovane::testing {

struct DrawnCorner {
  ImVec4 clip;
  ImDrawVert v;
};

inline std::vector<DrawnCorner> drawn_corners(const FrameOutput& out) {
  std::vector<DrawnCorner> corners;
  for (int i = 0; i < out.draw_data->CmdListsCount; ++i) {
    const ImDrawList* l = out.draw_data->CmdLists[i];
    for (const ImDrawCmd& c : l->CmdBuffer) {
      for (unsigned e = 0; e < c.ElemCount; ++e) {
        const int index = static_cast<int>(c.VtxOffset + l->IdxBuffer[static_cast<int>(c.IdxOffset + e)]);
        corners.push_back({c.ClipRect, l->VtxBuffer[index]});
      }
    }
  }
  return corners;
}

inline bool same_corners(const std::vector<DrawnCorner>& a, const std::vector<DrawnCorner>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const DrawnCorner& x, const DrawnCorner& y) {
           return std::memcmp(&x.clip, &y.clip, sizeof x.clip) == 0 && std::memcmp(&x.v, &y.v, sizeof x.v) == 0;
         });
}

}  // namespace brovane::testing
