#pragma once
// The painter panels draw with: shapes, paths, dashes, meshes, images and text runs,
// clipped to a rectangle. Colours come in premultiplied; the layer converts them for
// ImGui. Every call can also be recorded (what was drawn, for tests).
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panels/ui/fonts.hpp"
#include "panels/ui/geometry.hpp"
#include "panels/ui/polygon.hpp"
#include "panels/ui/text_layout.hpp"

struct ImDrawList;

namespace brovane {

enum class Align : std::uint8_t { Start, Centre, End };

// How a text block is anchored at a point: moved left by 0, half or all of its width
// and up by 0, half or all of its height.
struct Align2 {
  Align h = Align::Start;
  Align v = Align::Start;
  static constexpr Align2 left_centre() { return {Align::Start, Align::Centre}; }
  static constexpr Align2 centre_centre() { return {Align::Centre, Align::Centre}; }
  static constexpr Align2 right_centre() { return {Align::End, Align::Centre}; }
  static constexpr Align2 left_top() { return {Align::Start, Align::Start}; }
};

// The top-left corner of a block of `size` anchored at `anchor`.
Vec2 anchor_block(Vec2 anchor, Align2 align, Vec2 size);

struct Stroke {
  float width = 0.0f;
  Rgba colour;
  bool visible() const { return width > 0.0f && colour.a > 0; }
};

enum class StrokeAlign : std::uint8_t { Inside, Centre, Outside };

struct CornerRadii {
  float nw = 0.0f, ne = 0.0f, se = 0.0f, sw = 0.0f;
  constexpr CornerRadii() = default;
  constexpr CornerRadii(float all) : nw(all), ne(all), se(all), sw(all) {}  // NOLINT
  constexpr CornerRadii(float nw_, float ne_, float se_, float sw_)
      : nw(nw_), ne(ne_), se(se_), sw(sw_) {}
  friend constexpr bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

struct MeshVertex {
  Vec2 pos;
  Rgba colour;
};

// A vertex as the draw list stores it: position, the atlas's white pixel and the colour in
// straight alpha, packed (red in the low byte).
struct PackedVertex {
  Vec2 pos;
  Vec2 uv;
  std::uint32_t colour = 0;
};

// Up to 65535 vertices with 16-bit indices into them.
struct PackedMeshBlock {
  std::vector<PackedVertex> vertices;
  std::vector<std::uint16_t> indices;
};

// A triangle list converted once for the draw list and drawn again as it is, block by
// block. The mesh as given is kept for the recorder only when the painter that packed it
// records.
struct PackedMesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<PackedMeshBlock> blocks;
  std::size_t block_count = 0;  // blocks in use (the rest keep their buffers for a repack)
  Rect bounds;
  Vec2 uv;  // the white pixel the blocks were packed with
  bool empty() const { return block_count == 0; }
  std::span<const PackedMeshBlock> used() const { return {blocks.data(), block_count}; }
};

enum class DrawKind : std::uint8_t { Rect, Path, Circle, Mesh, Text, Image };

// One recorded painter call.
struct DrawOp {
  DrawKind kind = DrawKind::Rect;
  Rect clip;
  Rect rect;                 // Rect, Image; Text: the block; others: bounds
  std::vector<Vec2> points;  // Path: the points; Circle: the centre
  bool closed = false;       // Path
  bool dashed = false;       // Path drawn with dashes
  float radius = 0.0f;       // Circle
  CornerRadii corners;       // Rect
  Rgba fill;                 // Rect, Path, Circle; Image: tint; Text: colour
  Stroke stroke;
  StrokeAlign align = StrokeAlign::Centre;
  std::string text;          // Text: what was shown (with any overflow mark)
  FontFamily family = FontFamily::Proportional;
  float font_size = 0.0f;
  float letter_spacing = 0.0f;
  bool bold = false;
  std::vector<MeshVertex> vertices;  // Mesh
  std::vector<std::uint32_t> indices;
  std::uint64_t texture = 0;  // Image
};

class PaintRecorder {
 public:
  void clear() {
    ops_.clear();
    areas_.clear();
  }
  void add(DrawOp op) { ops_.push_back(std::move(op)); }
  const std::vector<DrawOp>& ops() const { return ops_; }
  // The interactive areas of the frame as registered (clipped), in order.
  void add_area(const Rect& r) { areas_.push_back(r); }
  const std::vector<Rect>& areas() const { return areas_; }
  std::vector<const DrawOp*> of_kind(DrawKind kind) const;
  // Text ops whose shown text equals `text`.
  std::vector<const DrawOp*> texts(std::string_view text) const;

 private:
  std::vector<DrawOp> ops_;
  std::vector<Rect> areas_;
};

// Where a painter draws: an ImGui draw list (or none), an optional recorder, the fonts.
struct PaintTarget {
  ImDrawList* list = nullptr;
  PaintRecorder* recorder = nullptr;
  const Fonts* fonts = nullptr;
};

class Painter {
 public:
  Painter() = default;
  Painter(PaintTarget* target, Rect clip) : target_(target), clip_(clip) {}

  const Rect& clip_rect() const { return clip_; }
  // A copy clipped to the intersection with `r`.
  Painter with_clip(const Rect& r) const { return Painter(target_, clip_.intersect(r)); }
  const Fonts* fonts() const { return target_ ? target_->fonts : nullptr; }

  void rect_filled(const Rect& r, CornerRadii radii, Rgba fill);
  void rect_stroke(const Rect& r, CornerRadii radii, Stroke stroke, StrokeAlign align);
  void rect(const Rect& r, CornerRadii radii, Rgba fill, Stroke stroke, StrokeAlign align);
  void line_segment(Vec2 a, Vec2 b, Stroke stroke);
  void polyline(std::span<const Vec2> points, Stroke stroke);
  // A closed path: filled (any simple polygon) and stroked along its centre line.
  void closed_path(std::span<const Vec2> points, Rgba fill, Stroke stroke);
  // Dashes of `dash` pixels with `gap` pixels between them along an open polyline.
  void dashed_polyline(std::span<const Vec2> points, Stroke stroke, float dash, float gap);
  void dashed_line(Vec2 a, Vec2 b, Stroke stroke, float dash, float gap);
  void circle_filled(Vec2 centre, float radius, Rgba fill);
  void circle_stroke(Vec2 centre, float radius, Stroke stroke);
  // A triangle list with per-vertex colours; any vertex count.
  void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices);
  // The mesh packed for this painter's draw list into `out`, whose buffers are reused:
  // whole triangles in order, split into blocks where a block would pass 65535 vertices (a
  // triangle spanning more is left out). A mesh with an index out of range packs as empty.
  void pack_mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices, PackedMesh& out) const;
  PackedMesh pack_mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices) const;
  // Draws a packed mesh by copying its blocks into the draw list.
  void packed_mesh(const PackedMesh& mesh);
  void image(std::uint64_t texture, const Rect& r, const Rect& uv, Rgba tint);
  // Paints a laid-out block with its top-left corner at `pos`.
  void galley(Vec2 pos, const Galley& g, Rgba colour, float letter_spacing = 0.0f);
  // Lays the run out, anchors it at `anchor` and paints it; returns the block's rect.
  Rect text(Vec2 anchor, Align2 align, const TextRun& run);

 private:
  bool drawable() const;
  bool recording() const;
  // Describes the call to the recorder, when there is one: `describe` fills the op, so
  // a painter without a recorder copies no points or vertices.
  template <class Describe>
  void record(Describe&& describe) const {
    if (!recording()) return;
    DrawOp op;
    describe(op);
    add_record(std::move(op));
  }
  void add_record(DrawOp op) const;
  PaintTarget* target_ = nullptr;
  Rect clip_;
};

}  // namespace brovane
