/*
 * Turns drawing calls into ImGui draw list geometry, and into DrawOp records when a recorder is
 * attached. A shape method first offers its record, then returns if nothing can be drawn, then
 * sets the painter's clip and adds geometry with colours in straight alpha. Two paths save
 * repeated work: keep_begin and keep_end copy what a run added so that replay can put it back, and
 * pack_mesh prepares blocks that packed_mesh copies in. Both write through the list's internal
 * fields, so the write pointers and current vertex index must advance together.
 */
#include "panels/ui/painter.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>


namespace brovane {

namespace {

constexpr float kPainterPi = 3.14159265358979323846f;

// ImGui's blending takes straight alpha while Rgba is treated as premultiplied, so colours are
// converted on their way into a list.
ImU32 im_colour(Rgba c) {
  const Rgba s = to_straight_alpha(c);
  return IM_COL32(s.r, s.g, s.b, s.a);
}

ImVec2 iv(Vec2 p) { return ImVec2(p.x, p.y); }

// Pushes `clip` on the list unless it is the current one; true when pushed.
bool push_clip_if_new(ImDrawList* list, const Rect& clip) {
  const ImVec4& now = list->_CmdHeader.ClipRect;
  // PushClipRect raises right and bottom to at least left and top before storing them, so the
  // comparison does too. A clip from 50 to 40 is stored as 50 to 50 and would otherwise never
  // match.
  const float right = std::max(clip.left, clip.right), bottom = std::max(clip.top, clip.bottom);
  if (now.x == clip.left && now.y == clip.top && now.z == right && now.w == bottom) return false;
  // The false makes this clip replace the current one instead of being intersected with it.
  list->PushClipRect(ImVec2(clip.left, clip.top), ImVec2(clip.right, clip.bottom), false);
  return true;
}

// Sets the list's clip rect for one call; a clip the list already has (most calls of a
// panel share their painter's) is neither pushed nor popped.
class ClipScope {
 public:
  ClipScope(ImDrawList* list, const Rect& clip) : list_(list), pushed_(push_clip_if_new(list, clip)) {}
  ~ClipScope() {
    if (pushed_) list_->PopClipRect();
  }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  ImDrawList* list_;
  bool pushed_;
};

// Returns one buffer per thread that the next call overwrites, so use the result before calling
// again and never hold two. The buffer keeps its capacity, which saves an allocation per shape.
std::vector<ImVec2>& scratch_points(std::span<const Vec2> points) {
  thread_local std::vector<ImVec2> buf;
  buf.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) buf[i] = iv(points[i]);
  return buf;
}

// Adds the outline to the list's path, clockwise on screen from the top left, and leaves the
// caller to fill or stroke it. Radii are cut to half the shorter side so that neighbouring arcs
// cannot overlap: in a 100 by 20 rectangle a radius of 30 becomes 10. A corner of radius 0 is a
// single point.
void path_rounded_rect(ImDrawList* list, const Rect& r, CornerRadii c) {
  const float limit = std::max(0.0f, std::min(r.width(), r.height()) / 2.0f);
  auto lim = [limit](float v) { return std::clamp(v, 0.0f, limit); };
  const float nw = lim(c.nw), ne = lim(c.ne), se = lim(c.se), sw = lim(c.sw);
  auto corner = [list](float rad, ImVec2 centre, ImVec2 tip, float a0) {
    if (rad <= 0.0f) {
      list->PathLineTo(tip);
    } else {
      list->PathArcTo(centre, rad, a0, a0 + kPainterPi / 2.0f, 0);
    }
  };
  // With y pointing down, angles grow clockwise: pi is left, 1.5 pi up, 0 right and 0.5 pi down.
  // This arc therefore goes from the left edge to the top edge, where the next corner takes over.
  corner(nw, ImVec2(r.left + nw, r.top + nw), ImVec2(r.left, r.top), kPainterPi);
  corner(ne, ImVec2(r.right - ne, r.top + ne), ImVec2(r.right, r.top), 1.5f * kPainterPi);
  corner(se, ImVec2(r.right - se, r.bottom - se), ImVec2(r.right, r.bottom), 0.0f);
  corner(sw, ImVec2(r.left + sw, r.bottom - sw), ImVec2(r.left, r.bottom), 0.5f * kPainterPi);
}

Rect bounds_of(std::span<const Vec2> pts) {
  if (pts.empty()) return {};
  // Starts from the first point, as starting from zero would stretch the bounds to the origin.
  Rect b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (Vec2 p : pts) {
    b.left = std::min(b.left, p.x);
    b.top = std::min(b.top, p.y);
    b.right = std::max(b.right, p.x);
    b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

// Writes a triangle list in pieces of at most 65535 vertices (16-bit indices; the
// draw list starts a new vertex offset between pieces).
void write_mesh(ImDrawList* list, std::span<const MeshVertex> vertices,
                std::span<const std::uint32_t> indices) {
  const ImVec2 uv = list->_Data->TexUvWhitePixel;
  constexpr std::size_t kMaxVertices = 65535;
  if (vertices.size() <= kMaxVertices) {
    list->PrimReserve(static_cast<int>(indices.size()), static_cast<int>(vertices.size()));
    // Read only after PrimReserve, which may start a new vertex offset and set the current index
    // back to 0.
    const auto base = static_cast<unsigned int>(list->_VtxCurrentIdx);
    // Meshes hold runs of one colour (fills, gradient rows) or two colours taking turns
    // (gradient strips): keep the last two conversions.
    Rgba last = vertices.empty() ? Rgba{} : vertices.front().colour;
    ImU32 col = im_colour(last);
    Rgba other = last;
    ImU32 other_col = col;
    for (const MeshVertex& v : vertices) {
      // For colours A, B, A, B only the first A and first B are converted; after that the swap
      // finds the right one. A third colour replaces the one used less recently.
      if (!(v.colour == last)) {
        std::swap(last, other);
        std::swap(col, other_col);
        if (!(v.colour == last)) {
          last = v.colour;
          col = im_colour(last);
        }
      }
      list->PrimWriteVtx(iv(v.pos), uv, col);
    }
    for (std::uint32_t i : indices) list->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    return;
  }
  // local[g] is the position of vertex g in the current piece, or -1 while it is not in it. A
  // vertex shared by triangles of several pieces is written once to each. Indices must be below
  // vertices.size(), since they are used here unchecked.
  std::vector<std::int32_t> local(vertices.size(), -1);
  std::vector<std::uint32_t> chunk_vertices;
  std::vector<std::uint32_t> chunk_indices;
  auto flush = [&] {
    if (chunk_indices.empty()) return;
    list->PrimReserve(static_cast<int>(chunk_indices.size()),
                      static_cast<int>(chunk_vertices.size()));
    const auto base = static_cast<unsigned int>(list->_VtxCurrentIdx);
    for (std::uint32_t g : chunk_vertices) {
      list->PrimWriteVtx(iv(vertices[g].pos), uv, im_colour(vertices[g].colour));
      // Resetting just the vertices of this piece avoids clearing the whole table at each flush.
      local[g] = -1;
    }
    for (std::uint32_t i : chunk_indices) list->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    chunk_vertices.clear();
    chunk_indices.clear();
  };
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    // Counts the corners the piece lacks. With 65534 vertices held, two new corners would make
    // 65536, so the piece is flushed first.
    std::size_t fresh = 0;
    for (int k = 0; k < 3; ++k) fresh += local[indices[t + k]] < 0 ? 1 : 0;
    if (chunk_vertices.size() + fresh > kMaxVertices) flush();
    // Looks each corner up again, because a flush has just forgotten those that were present.
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t g = indices[t + k];
      if (local[g] < 0) {
        local[g] = static_cast<std::int32_t>(chunk_vertices.size());
        chunk_vertices.push_back(g);
      }
      chunk_indices.push_back(static_cast<std::uint32_t>(local[g]));
    }
  }
  flush();
}

// What a kept run's output depends on besides its key: the clip and texture of the
// list's current command and the list's tessellation setup.
struct KeptSetup {
  ImVec4 clip;
  ImTextureID texture;
  // Compared by address, so a list that uses other shared data counts as changed.
  const ImDrawListSharedData* data;
  ImVec2 white;
  ImVec4 line_uv;
  float fringe;
  float circle_error;
  ImDrawListFlags flags;
  ImTextureID atlas;
  int atlas_width, atlas_height;
};

// Writes the setup as raw bytes, so two setups compare with a single vector comparison. The clip
// is part of it, so the painter's clip has to be in force on the list when this is called.
void kept_setup_of(const ImDrawList* list, std::vector<std::byte>& out) {
  KeptSetup s;
  std::memset(&s, 0, sizeof s);  // the padding compares too
  s.clip = list->_CmdHeader.ClipRect;
  s.texture = list->_CmdHeader.TextureId;
  s.data = list->_Data;
  s.white = list->_Data->TexUvWhitePixel;
  if (list->_Data->TexUvLines != nullptr) s.line_uv = list->_Data->TexUvLines[1];
  s.fringe = list->_FringeScale;
  s.circle_error = list->_Data->CircleSegmentMaxError;
  s.flags = list->Flags;
  // The glyphs' places: the atlas they were baked in.
  if (const ImFont* font = list->_Data->Font; font != nullptr && font->ContainerAtlas != nullptr) {
    s.atlas = font->ContainerAtlas->TexID;
    s.atlas_width = font->ContainerAtlas->TexWidth;
    s.atlas_height = font->ContainerAtlas->TexHeight;
  }
  const auto* bytes = reinterpret_cast<const std::byte*>(&s);
  out.assign(bytes, bytes + sizeof s);
}

// Compares the kept bytes with the parts joined end to end, without building the joined key. The
// size test precedes each step, so `at` never passes kept.size() and the subtraction cannot wrap.
// Only the joined bytes count, not where one part ends and the next begins.
bool kept_key_is(const std::vector<std::byte>& kept, std::initializer_list<std::span<const std::byte>> key) {
  std::size_t at = 0;
  for (const std::span<const std::byte> part : key) {
    if (kept.size() - at < part.size()) return false;
    if (!part.empty() && std::memcmp(kept.data() + at, part.data(), part.size()) != 0) return false;
    at += part.size();
  }
  // Refuses a key that matches only the beginning of the kept one.
  return at == kept.size();
}

}  // namespace

// Divides premultiplied channels by alpha: 64 at alpha 128 gives 127.5, rounded to 128. Alpha 0
// returns early because it cannot be divided by, and a channel above its alpha is capped at 255.
Rgba to_straight_alpha(Rgba c) {
  if (c.a == 0) return Rgba::transparent();
  if (c.a == 255) return c;
  auto un = [a = c.a](std::uint8_t v) {
    const long s = std::lround(static_cast<double>(v) * 255.0 / a);
    return static_cast<std::uint8_t>(std::min(s, 255L));
  };
  return {un(c.r), un(c.g), un(c.b), c.a};
}

// Finds the top-left corner of a block whose aligned point sits on the anchor. For anchor (100,
// 50), size (40, 20), horizontal Centre and vertical End, the result is (80, 30).
Vec2 anchor_block(Vec2 anchor, Align2 align, Vec2 size) {
  auto shift = [](Align a, float extent) {
    return a == Align::Start ? 0.0f : a == Align::Centre ? extent / 2.0f : extent;
  };
  return {anchor.x - shift(align.h, size.x), anchor.y - shift(align.v, size.y)};
}

// The pointers refer to the recorder's own entries, so adding or clearing records can leave them
// dangling.
std::vector<const DrawOp*> PaintRecorder::of_kind(DrawKind kind) const {
  std::vector<const DrawOp*> out;
  for (const DrawOp& op : ops_) {
    if (op.kind == kind) out.push_back(&op);
  }
  return out;
}

// Matches the whole text of an entry, not a part of it.
std::vector<const DrawOp*> PaintRecorder::texts(std::string_view text) const {
  std::vector<const DrawOp*> out;
  for (const DrawOp& op : ops_) {
    if (op.kind == DrawKind::Text && op.text == text) out.push_back(&op);
  }
  return out;
}

// Recording is a separate question: a painter can have a recorder while it has no list or its clip
// is empty.
bool Painter::drawable() const {
  return target_ != nullptr && target_->list != nullptr && !clip_.is_empty();
}

bool Painter::recording() const { return target_ != nullptr && target_->recorder != nullptr; }

// Requires recording() to be true, since the recorder is used without a check. The clip is filled
// in here, so the shape methods leave it out.
void Painter::add_record(DrawOp op) const {
  op.clip = clip_;
  target_->recorder->add(std::move(op));
}

// Puts a kept run back if its key and the list's setup are unchanged. False means that nothing was
// added and the caller has to draw the run itself. A recording painter always gets false, because
// copied vertices would produce no DrawOps.
bool Painter::replay(KeptDrawing& kept, std::initializer_list<std::span<const std::byte>> key) const {
  if (!kept.valid_ || recording() || !drawable() || !kept_key_is(kept.key_, key)) return false;
  ImDrawList* list = target_->list;
  // Set before the setup is read, because the kept setup was taken under the painter's clip too.
  ClipScope clip(list, clip_);
  thread_local std::vector<std::byte> now;
  kept_setup_of(list, now);
  if (now != kept.setup_) return false;
  const auto vertices = static_cast<int>(kept.vertices_.size() / sizeof(ImDrawVert));
  const auto indices = static_cast<int>(kept.indices_.size() / sizeof(ImDrawIdx));
  list->PrimReserve(indices, vertices);
  if (!kept.vertices_.empty()) std::memcpy(list->_VtxWritePtr, kept.vertices_.data(), kept.vertices_.size());
  // The indices as drawn, moved by how far this run's first vertex is from where it was
  // (in a steady frame it lands where it was, and they are copied as they stand).
  const unsigned int base = list->_VtxCurrentIdx;
  if (base == kept.first_index_) {
    if (!kept.indices_.empty()) std::memcpy(list->_IdxWritePtr, kept.indices_.data(), kept.indices_.size());
  } else {
    const auto* in = reinterpret_cast<const ImDrawIdx*>(kept.indices_.data());
    // Moves each index to the run's new place: with first_index_ 100 and base 140, index 103
    // becomes 143. Unsigned arithmetic keeps this right when base is the smaller of the two.
    for (int i = 0; i < indices; ++i) list->_IdxWritePtr[i] = static_cast<ImDrawIdx>(in[i] - kept.first_index_ + base);
  }
  // The copies bypass the PrimWrite calls, so the pointers and the index counter are advanced by
  // hand; otherwise the next shape would overwrite this run.
  list->_VtxWritePtr += vertices;
  list->_IdxWritePtr += indices;
  list->_VtxCurrentIdx += static_cast<unsigned int>(vertices);
  return true;
}

// Marks where a run starts in the list. Follow it with the run's drawing calls and then keep_end
// on the same list, which also pops the clip pushed here. When the painter is recording or cannot
// draw, the mark stays inactive and keep_end does nothing.
Painter::KeepMark Painter::keep_begin(KeptDrawing& kept) const {
  // Cleared first, so an older copy cannot be replayed unless keep_end accepts the new run.
  kept.valid_ = false;
  KeepMark m;
  if (recording() || !drawable()) return m;
  ImDrawList* list = target_->list;
  // The painter's clip is held for the whole run, so its calls push none of their own.
  m.pushed = push_clip_if_new(list, clip_);
  // A run that would cross into the next window of 16-bit indices starts that window
  // itself, so it is drawn inside one window and can be kept.
  if ((list->Flags & ImDrawListFlags_AllowVtxOffset) != 0 && sizeof(ImDrawIdx) == 2 &&
      list->_VtxCurrentIdx + kept.vertex_hint_ >= (1u << 16) && kept.vertex_hint_ < (1u << 16)) {
    // The hint is the run's vertex count from last time. At current index 60000 a hint of 10000
    // would reach 70000, beyond 16 bits, so a new vertex offset starts here and indices begin
    // again at 0.
    list->_CmdHeader.VtxOffset = static_cast<unsigned int>(list->VtxBuffer.Size);
    list->_OnChangedVtxOffset();
  }
  m.active = true;
  // The positions are taken after the clip push and the offset change, as both can add a draw
  // command and keep_end expects the count to stay the same.
  m.commands = list->CmdBuffer.Size;
  m.vertices = list->VtxBuffer.Size;
  m.indices = list->IdxBuffer.Size;
  m.first_index = list->_VtxCurrentIdx;
  m.vertex_offset = list->_CmdHeader.VtxOffset;
  kept_setup_of(list, kept.setup_);
  return m;
}

// Copies what was added since the mark, provided it can be replayed as one block. A run that fails
// the tests is still drawn normally; it is just not kept.
void Painter::keep_end(KeptDrawing& kept, std::initializer_list<std::span<const std::byte>> key,
                       const KeepMark& m) const {
  if (!m.active) return;
  ImDrawList* list = target_->list;
  const int vertices = list->VtxBuffer.Size - m.vertices;
  // Stored even when the run is refused, so the next keep_begin can start a new index window early
  // enough for it to fit.
  kept.vertex_hint_ = static_cast<unsigned int>(vertices);
  thread_local std::vector<std::byte> now;
  kept_setup_of(list, now);
  // The run must lie in one command and one vertex offset, with clip, texture and tessellation
  // setup as at the start. The index counter must also have advanced by the number of vertices, as
  // it would not if it had been reset on the way.
  bool ok = list->CmdBuffer.Size == m.commands && list->_CmdHeader.VtxOffset == m.vertex_offset &&
            now == kept.setup_ && list->_VtxCurrentIdx - m.first_index == static_cast<unsigned int>(vertices);
  if (ok) {
    const auto* first = reinterpret_cast<const std::byte*>(list->VtxBuffer.Data + m.vertices);
    kept.vertices_.assign(first, first + static_cast<std::size_t>(vertices) * sizeof(ImDrawVert));
    const ImDrawIdx* first_index = list->IdxBuffer.Data + m.indices;
    const ImDrawIdx* end = list->IdxBuffer.Data + list->IdxBuffer.Size;
    // An index below first_index points at a vertex drawn before the run, which a replay would not
    // bring along.
    ok = std::all_of(first_index, end, [&m](ImDrawIdx i) { return i >= m.first_index; });
    kept.indices_.assign(reinterpret_cast<const std::byte*>(first_index), reinterpret_cast<const std::byte*>(end));
    kept.first_index_ = m.first_index;
  }
  if (ok) {
    // The key's bytes are copied, so the caller's spans need not outlive this call.
    kept.key_.clear();
    for (const std::span<const std::byte> part : key) kept.key_.insert(kept.key_.end(), part.begin(), part.end());
  }
  kept.valid_ = ok;
  // Popped only after the comparison above, because the pop changes the clip that is part of the
  // setup.
  if (m.pushed) list->PopClipRect();
}

void Painter::rect(const Rect& r, CornerRadii radii, Rgba fill, Stroke stroke,
                   StrokeAlign align) {
  // Offered before the drawable test, so shapes that are clipped away or empty can still be
  // recorded.
  record([&](DrawOp& op) {
    op.kind = DrawKind::Rect;
    op.rect = r;
    op.corners = radii;
    op.fill = fill;
    op.stroke = stroke;
    op.align = align;
  });
  if (!drawable() || r.is_empty()) return;
  ImDrawList* list = target_->list;
  ClipScope clip(list, clip_);
  if (fill.a > 0) {
    path_rounded_rect(list, r, radii);
    list->PathFillConvex(im_colour(fill));
  }
  if (stroke.visible()) {
    const float half = stroke.width / 2.0f;
    // The stroke is drawn centred on its path, so the path moves by half the width. A width of 2
    // aligned Inside shifts it 1 inward, and the stroke then covers the outer 2 units of the
    // rectangle.
    const float d = align == StrokeAlign::Inside ? -half : align == StrokeAlign::Outside ? half : 0.0f;
    const Rect sr = r.expand(d);
    // Radii follow the shifted path so that the corners stay concentric: 4 becomes 3 for that
    // inside stroke. A radius of 0 stays 0, which keeps square corners square when the path moves
    // outward.
    auto adj = [d](float v) { return v > 0.0f ? std::max(0.0f, v + d) : 0.0f; };
    // An inside stroke as wide as the rectangle leaves no path to follow, so none is drawn.
    if (sr.width() > 0.0f && sr.height() > 0.0f) {
      path_rounded_rect(list, sr, CornerRadii(adj(radii.nw), adj(radii.ne), adj(radii.se), adj(radii.sw)));
      list->PathStroke(im_colour(stroke.colour), ImDrawFlags_Closed, stroke.width);
    }
  }
}

void Painter::rect_filled(const Rect& r, CornerRadii radii, Rgba fill) {
  rect(r, radii, fill, Stroke{}, StrokeAlign::Centre);
}

void Painter::rect_stroke(const Rect& r, CornerRadii radii, Stroke stroke, StrokeAlign align) {
  rect(r, radii, Rgba::transparent(), stroke, align);
}

void Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) {
  const Vec2 pts[2] = {a, b};
  polyline(pts, stroke);
}

void Painter::polyline(std::span<const Vec2> points, Stroke stroke) {
  record([&](DrawOp& op) {
    op.kind = DrawKind::Path;
    op.points.assign(points.begin(), points.end());
    op.rect = bounds_of(points);
    op.stroke = stroke;
  });
  if (!drawable() || points.size() < 2 || !stroke.visible()) return;
  ClipScope clip(target_->list, clip_);
  // The buffer can be passed straight on, as AddPolyline reads the points before it returns.
  std::vector<ImVec2>& pts = scratch_points(points);
  target_->list->AddPolyline(pts.data(), static_cast<int>(pts.size()), im_colour(stroke.colour),
                             ImDrawFlags_None, stroke.width);
}

void Painter::closed_path(std::span<const Vec2> points, Rgba fill, Stroke stroke) {
  record([&](DrawOp& op) {
    op.kind = DrawKind::Path;
    op.closed = true;
    op.points.assign(points.begin(), points.end());
    op.rect = bounds_of(points);
    op.fill = fill;
    op.stroke = stroke;
  });
  if (!drawable() || points.size() < 3) return;
  ImDrawList* list = target_->list;
  ClipScope clip(list, clip_);
  if (fill.a > 0) {
    // AddConvexPolyFilled is correct for convex outlines only, so other shapes are cut into
    // triangles and written as a mesh of one colour.
    if (is_convex_polygon(points)) {
      std::vector<ImVec2>& pts = scratch_points(points);
      // The anti-aliased fill wants clockwise order on screen (positive area, y down).
      if (polygon_signed_area(points) < 0.0f) std::reverse(pts.begin(), pts.end());
      list->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), im_colour(fill));
    } else {
      const std::vector<std::uint32_t> idx = triangulate_polygon(points);
      std::vector<MeshVertex> verts;
      verts.reserve(points.size());
      for (Vec2 p : points) verts.push_back({p, fill});
      write_mesh(list, verts, idx);
    }
  }
  if (stroke.visible()) {
    // Converted again, because the fill may have reversed the shared buffer.
    std::vector<ImVec2>& pts = scratch_points(points);
    list->AddPolyline(pts.data(), static_cast<int>(pts.size()), im_colour(stroke.colour),
                      ImDrawFlags_Closed, stroke.width);
  }
}

void Painter::dashed_polyline(std::span<const Vec2> points, Stroke stroke, float dash, float gap) {
  record([&](DrawOp& op) {
    op.kind = DrawKind::Path;
    op.dashed = true;
    op.points.assign(points.begin(), points.end());
    op.rect = bounds_of(points);
    op.stroke = stroke;
  });
  if (!drawable() || points.size() < 2 || !stroke.visible()) return;
  ImDrawList* list = target_->list;
  ClipScope clip(list, clip_);
  const ImU32 col = im_colour(stroke.colour);
  // Carries the list, colour and width through the callback's void pointer, as the lambda captures
  // nothing. The colour is converted once for all the dashes.
  struct Dashes {
    ImDrawList* list;
    ImU32 col;
    float width;
  } dashes{list, col, stroke.width};
  thread_local std::vector<Vec2> piece;
  for_each_dash_piece(points, dash, gap, piece, [](void* d, std::span<const Vec2> p) {
    const Dashes& s = *static_cast<const Dashes*>(d);
    // Uses a buffer separate from `piece`, so converting a dash does not disturb the points being
    // walked.
    std::vector<ImVec2>& pts = scratch_points(p);
    s.list->AddPolyline(pts.data(), static_cast<int>(pts.size()), s.col, ImDrawFlags_None, s.width);
  }, &dashes);
}

void Painter::dashed_line(Vec2 a, Vec2 b, Stroke stroke, float dash, float gap) {
  const Vec2 pts[2] = {a, b};
  dashed_polyline(pts, stroke, dash, gap);
}

void Painter::circle_filled(Vec2 centre, float radius, Rgba fill) {
  record([&](DrawOp& op) {
    op.kind = DrawKind::Circle;
    op.points = {centre};
    op.radius = radius;
    op.rect = Rect::from_center_size(centre, {2 * radius, 2 * radius});
    op.fill = fill;
  });
  // Written as a negated comparison so that a NaN radius is refused as well.
  if (!drawable() || !(radius > 0.0f) || fill.a == 0) return;
  ClipScope clip(target_->list, clip_);
  // A segment count of 0 lets ImGui choose one from the radius.
  target_->list->AddCircleFilled(iv(centre), radius, im_colour(fill), 0);
}

void Painter::circle_stroke(Vec2 centre, float radius, Stroke stroke) {
  record([&](DrawOp& op) {
    op.kind = DrawKind::Circle;
    op.points = {centre};
    op.radius = radius;
    op.rect = Rect::from_center_size(centre, {2 * radius, 2 * radius});
    op.stroke = stroke;
  });
  if (!drawable() || !(radius > 0.0f) || !stroke.visible()) return;
  ClipScope clip(target_->list, clip_);
  target_->list->AddCircle(iv(centre), radius, im_colour(stroke.colour), 0, stroke.width);
}

void Painter::mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices) {
  record([&](DrawOp& op) {
    op.kind = DrawKind::Mesh;
    op.vertices.assign(vertices.begin(), vertices.end());
    op.indices.assign(indices.begin(), indices.end());
    Rect b;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const Vec2 p = vertices[i].pos;
      // The first vertex seeds the bounds. They cover all the vertices, including those that no
      // triangle uses.
      if (i == 0) b = {p.x, p.y, p.x, p.y};
      b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
    }
    op.rect = b;
  });
  if (!drawable() || indices.size() < 3) return;
  // Everything is checked before the first write, because write_mesh indexes its tables with these
  // values and a mesh must not be left half drawn.
  for (std::uint32_t i : indices) {
    if (i >= vertices.size()) return;  // a broken mesh draws nothing
  }
  ClipScope clip(target_->list, clip_);
  // One or two indices left over after the last whole triangle are dropped.
  write_mesh(target_->list, vertices, indices.first(indices.size() - indices.size() % 3));
}

// packed_mesh copies PackedVertex blocks into the list as ImDrawVert bytes, so size and field
// offsets must agree.
static_assert(sizeof(PackedVertex) == sizeof(ImDrawVert) && offsetof(PackedVertex, uv) == offsetof(ImDrawVert, uv) &&
              offsetof(PackedVertex, colour) == offsetof(ImDrawVert, col));

// Converts a mesh into blocks with 16-bit indices, colours ready for ImGui and the white pixel's
// coordinates filled in. `out` is reused: block_count says how many blocks are in use, and the
// rest stay for their capacity. An empty or broken mesh leaves no blocks.
void Painter::pack_mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices,
                        PackedMesh& out) const {
  out.vertices.clear();
  out.indices.clear();
  out.block_count = 0;
  out.bounds = {};
  out.uv = {};
  const std::size_t n = vertices.size();
  indices = indices.first(indices.size() - indices.size() % 3);
  if (indices.empty()) return;
  if (target_ != nullptr && target_->list != nullptr && target_->list->_Data != nullptr) {
    const ImVec2 white = target_->list->_Data->TexUvWhitePixel;
    // Remembered so that packed_mesh can tell whether the white pixel has moved since packing.
    out.uv = {white.x, white.y};
  }
  constexpr std::uint32_t kMaxVertices = 65535;
  // Each block takes a run of vertices [base, top) and the triangles that lie inside it.
  std::uint32_t base = 0, top = 0;
  const auto start_block = [&](std::uint32_t first) {
    if (out.block_count == out.blocks.size()) out.blocks.emplace_back();
    // The vertices are resized (and so overwritten) whole when the block is finished.
    PackedMeshBlock& fresh = out.blocks[out.block_count++];
    fresh.indices.clear();
    base = top = first;
  };
  // Converts the vertices from base up to but not including top. Indices are stored relative to
  // base, so unused vertices inside the range must be written too, or the later ones would shift.
  const auto finish_block = [&] {
    std::vector<PackedVertex>& block = out.blocks[out.block_count - 1].vertices;
    block.resize(top - base);
    PackedVertex* __restrict dst = block.data();
    const Vec2 uv = out.uv;
    // Meshes hold runs of one colour or two taking turns: keep the last two conversions.
    const auto bits = [](Rgba c) { return std::bit_cast<std::uint32_t>(c); };
    std::uint32_t last = bits(vertices[base].colour), other = last;
    std::uint32_t col = im_colour(vertices[base].colour), other_col = col;
    for (std::uint32_t i = base; i < top; ++i) {
      const MeshVertex& v = vertices[i];
      const std::uint32_t c = bits(v.colour);
      if (c != last) {
        std::swap(last, other);
        std::swap(col, other_col);
        if (c != last) {
          last = c;
          col = im_colour(v.colour);
        }
      }
      dst[i - base] = {v.pos, uv, col};
    }
  };
  if (n <= kMaxVertices) {
    // One block of every vertex, the indices as they are (checked on the way, in runs of
    // fixed length the compiler can widen).
    start_block(0);
    top = static_cast<std::uint32_t>(n);
    std::vector<std::uint16_t>& idx = out.blocks[0].indices;
    idx.resize(indices.size());
    constexpr std::size_t kRun = 16;
    const std::uint32_t* __restrict in = indices.data();
    std::uint16_t* __restrict to = idx.data();
    std::uint32_t highest = 0;
    std::size_t i = 0;
    for (; i + kRun <= indices.size(); i += kRun) {
      std::uint32_t run_high = 0;
      for (std::size_t k = 0; k < kRun; ++k) {
        run_high = std::max(run_high, in[i + k]);
        to[i + k] = static_cast<std::uint16_t>(in[i + k]);
      }
      highest = std::max(highest, run_high);
    }
    for (; i < indices.size(); ++i) {
      highest = std::max(highest, in[i]);
      to[i] = static_cast<std::uint16_t>(in[i]);
    }
    // The indices were narrowed while copying, but `highest` kept their full value, so one out of
    // range is still noticed and the block withdrawn. With no vertices every index fails here, and
    // finish_block never reads from an empty span.
    if (highest >= n) {
      out.block_count = 0;
      return;
    }
    finish_block();
  } else {
    // Tested before a block is started, so a broken mesh leaves none behind.
    for (std::uint32_t i : indices) {
      if (i >= n) return;
    }
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      const std::uint32_t lo = std::min({indices[t], indices[t + 1], indices[t + 2]});
      const std::uint32_t hi = std::max({indices[t], indices[t + 1], indices[t + 2]});
      // A triangle whose corners lie this far apart cannot fit into one block of 65535 vertices
      // and is left out.
      if (hi - lo >= kMaxVertices) continue;
      // With base 0, triangle (65534, 65535, 65536) reaches too far, so a block starts at 65534
      // and holds it as 0, 1, 2. Testing lo first keeps hi - base from wrapping. Triangles keep
      // their order, and vertices that two blocks need are copied into both.
      if (out.block_count == 0 || lo < base || hi - base >= kMaxVertices) {
        if (out.block_count > 0) finish_block();
        start_block(lo);
      }
      top = std::max(top, hi + 1);
      std::vector<std::uint16_t>& idx = out.blocks[out.block_count - 1].indices;
      for (int k = 0; k < 3; ++k) idx.push_back(static_cast<std::uint16_t>(indices[t + k] - base));
    }
    if (out.block_count > 0) finish_block();
  }
  // The blocks hold converted colours and split indices, so the original mesh is kept beside them
  // for the record packed_mesh makes.
  if (recording()) {
    out.vertices.assign(vertices.begin(), vertices.end());
    out.indices.assign(indices.begin(), indices.end());
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 p = vertices[i].pos;
      if (i == 0) out.bounds = {p.x, p.y, p.x, p.y};
      out.bounds = {std::min(out.bounds.left, p.x), std::min(out.bounds.top, p.y), std::max(out.bounds.right, p.x),
                    std::max(out.bounds.bottom, p.y)};
    }
  }
}

PackedMesh Painter::pack_mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices) const {
  PackedMesh out;
  pack_mesh(vertices, indices, out);
  return out;
}

void Painter::packed_mesh(const PackedMesh& mesh) {
  record([&](DrawOp& op) {
    op.kind = DrawKind::Mesh;
    op.vertices = mesh.vertices;
    op.indices = mesh.indices;
    op.rect = mesh.bounds;
  });
  if (!drawable() || mesh.empty()) return;
  ImDrawList* list = target_->list;
  ClipScope clip(list, clip_);
  const ImVec2 white = list->_Data->TexUvWhitePixel;
  // If the atlas still has its white pixel at the packed position, the vertices are copied whole;
  // otherwise each one gets the new coordinates.
  const bool same_uv = white.x == mesh.uv.x && white.y == mesh.uv.y;
  // With vertex offsets each block starts a command of its own at index 0, so its indices
  // are copied as they are.
  const bool offsets = sizeof(ImDrawIdx) == 2 && (list->Flags & ImDrawListFlags_AllowVtxOffset) != 0;
  for (const PackedMeshBlock& block : mesh.used()) {
    const auto vertex_count = static_cast<int>(block.vertices.size());
    const auto index_count = static_cast<int>(block.indices.size());
    // Skipped when the current index is already 0, as the block can then start where the list
    // stands.
    if (offsets && list->_VtxCurrentIdx != 0) {
      list->_CmdHeader.VtxOffset = static_cast<unsigned int>(list->VtxBuffer.Size);
      list->_OnChangedVtxOffset();
    }
    list->PrimReserve(index_count, vertex_count);
    // Taken after PrimReserve, which can itself reset the current index.
    const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    if (same_uv) {
      std::memcpy(static_cast<void*>(list->_VtxWritePtr), block.vertices.data(), block.vertices.size() * sizeof(ImDrawVert));
    } else {
      for (int i = 0; i < vertex_count; ++i) {
        const PackedVertex& v = block.vertices[static_cast<std::size_t>(i)];
        list->_VtxWritePtr[i] = ImDrawVert{iv(v.pos), white, v.colour};
      }
    }
    list->_VtxWritePtr += vertex_count;
    ImDrawIdx* __restrict out = list->_IdxWritePtr;
    if (base == 0) {
      std::memcpy(out, block.indices.data(), block.indices.size() * sizeof(ImDrawIdx));
    } else {
      const std::uint16_t* __restrict in = block.indices.data();
      for (int i = 0; i < index_count; ++i) out[i] = static_cast<ImDrawIdx>(base + in[i]);
    }
    list->_IdxWritePtr += index_count;
    list->_VtxCurrentIdx += static_cast<unsigned int>(vertex_count);
  }
}

void Painter::image(std::uint64_t texture, const Rect& r, const Rect& uv, Rgba tint) {
  record([&](DrawOp& op) {
    op.kind = DrawKind::Image;
    op.rect = r;
    op.fill = tint;
    op.texture = texture;
  });
  // Texture 0 means no texture, so nothing is drawn for it.
  if (!drawable() || texture == 0 || r.is_empty()) return;
  ClipScope clip(target_->list, clip_);
  target_->list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
                          ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                          ImVec2(uv.left, uv.top), ImVec2(uv.right, uv.bottom), im_colour(tint));
}

// Draws text that is already laid out. The spacing is only recorded here, as the glyph positions
// in `g` are used as they come. No texture is set either, so the list's current texture must be
// the atlas of g.font.
void Painter::galley(Vec2 pos, const Galley& g, Rgba colour, float letter_spacing) {
  record([&](DrawOp& op) {
    op.kind = DrawKind::Text;
    op.rect = Rect::from_min_size(pos, g.size);
    op.text = g.shown;
    op.family = g.family;
    op.font_size = g.font_size;
    op.letter_spacing = letter_spacing;
    op.bold = g.bold;
    op.fill = colour;
  });
  if (!drawable() || g.font == nullptr || colour.a == 0) return;
  ImDrawList* list = target_->list;
  ClipScope clip(list, clip_);
  const ImU32 col = im_colour(colour);
  // Centres the font size in the line height: two rows 40 high with font size 14 give lines of 20
  // and a lead of 3.
  const float line = g.rows.size() > 0 ? g.size.y / static_cast<float>(g.rows.size()) : g.font_size;
  const float lead = std::max(0.0f, (line - g.font_size) / 2.0f);
  // Glyph origins snap to the device pixel grid (not to whole points, as ImGui's
  // RenderChar does), so spacing stays even at any display scale.
  const float px = fonts() != nullptr ? fonts()->scale() : 1.0f;
  // Glyph boxes are in the units the font was baked at; a font baked at 28 and shown at 14 has k =
  // 0.5.
  const float k = g.font->FontSize > 0.0f ? g.font_size / g.font->FontSize : 1.0f;
  // At scale 1.5, 10.4 is 15.6 pixels, which snaps to 16 and returns as about 10.67.
  auto snap = [px](float v) { return std::floor(v * px + 0.5f) / px; };
  for (const GalleyRow& row : g.rows) {
    const float y = snap(pos.y + row.y + lead);
    for (const PlacedGlyph& p : row.glyphs) {
      if (p.code_point == U' ') continue;
      // Code points that do not fit in 16 bits are shown as a question mark.
      const ImWchar c = p.code_point <= 0xFFFF ? static_cast<ImWchar>(p.code_point) : '?';
      const ImFontGlyph* glyph = g.font->FindGlyph(c);
      if (glyph == nullptr || !glyph->Visible) continue;
      const float x = snap(pos.x + p.x);
      // Six indices and four vertices make one quad. Reserving per visible glyph means that
      // skipped ones leave no unused space in the buffers.
      list->PrimReserve(6, 4);
      list->PrimRectUV(ImVec2(x + glyph->X0 * k, y + glyph->Y0 * k), ImVec2(x + glyph->X1 * k, y + glyph->Y1 * k),
                       ImVec2(glyph->U0, glyph->V0), ImVec2(glyph->U1, glyph->V1), col);
    }
  }
}

// Lays the text out, places the block by its anchor and returns the rectangle it covers. Empty
// text or missing fonts give a rectangle of zero size at the anchor, and nothing is recorded.
Rect Painter::text(Vec2 anchor, Align2 align, const TextRun& run) {
  if (run.text.empty() || fonts() == nullptr) return Rect::from_min_size(anchor, {0.0f, 0.0f});
  // One scratch block per thread: a steady frame's text allocates nothing.
  thread_local Galley g;
  layout_text_into(g, *fonts(), run);
  const Vec2 pos = anchor_block(anchor, align, g.size);
  galley(pos, g, run.colour, run.letter_spacing);
  return Rect::from_min_size(pos, g.size);
}

}  // namespace brovane
