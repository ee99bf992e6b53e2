/*
 * Records shapes, tessellates them into a packed mesh and keeps that mesh under an id until its
 * key changes. On a miss, layer() clears the shared scratch list, lets the caller draw into it and
 * passes it to store(), so a draw callback must not request another layer from the same cache.
 * LayerKey builds the content key, and the pixel scale is mixed in before the lookup.
 */
#include "panels/kit/layer_cache.hpp"

#include <bit>
#include <cmath>

namespace brovane {

void ShapeList::clear() {
  shapes_.clear();
  points_.clear();
  vertices_.clear();
  indices_.clear();
}

void ShapeList::polyline(std::span<const Vec2> points, Stroke stroke) {
  if (points.size() < 2 || !stroke.visible()) return;
  Shape s;
  s.line = true;
  s.stroke = stroke;
  // Shapes hold offsets, not pointers, because the flat buffers may move as they grow.
  s.first = static_cast<std::uint32_t>(points_.size());
  s.count = static_cast<std::uint32_t>(points.size());
  points_.insert(points_.end(), points.begin(), points.end());
  shapes_.push_back(s);
}

void ShapeList::line_segment(Vec2 a, Vec2 b, Stroke stroke) {
  const Vec2 pts[2] = {a, b};
  polyline(pts, stroke);
}

void ShapeList::mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices) {
  if (indices.size() < 3) return;
  Shape s;
  s.first = static_cast<std::uint32_t>(vertices_.size());
  s.count = static_cast<std::uint32_t>(vertices.size());
  s.first_index = static_cast<std::uint32_t>(indices_.size());
  s.index_count = static_cast<std::uint32_t>(indices.size());
  vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
  indices_.insert(indices_.end(), indices.begin(), indices.end());
  shapes_.push_back(s);
}

// The returned spans point into the list's buffers and last only until shapes are added or
// cleared.
ShapeList::View ShapeList::shape(std::size_t i) const {
  const Shape& s = shapes_[i];
  if (s.line) return {std::span(points_).subspan(s.first, s.count), s.stroke, {}, {}};
  return {{}, {}, std::span(vertices_).subspan(s.first, s.count), std::span(indices_).subspan(s.first_index, s.index_count)};
}

void ShapeList::tessellate(StrokeMesh& mesh, float fringe) const {
  for (const Shape& s : shapes_) {
    if (s.line) {
      append_polyline(mesh, std::span(points_).subspan(s.first, s.count), s.stroke, fringe);
    } else {
      append_triangles(mesh, std::span(vertices_).subspan(s.first, s.count),
                       std::span(indices_).subspan(s.first_index, s.index_count));
    }
  }
}

LayerKey& LayerKey::text(std::string_view t) {
  hasher_.write(t.data(), t.size());
  // The end byte keeps "ab", "c" apart from "a", "bc".
  hasher_.write_u8(0xff);
  return *this;
}

LayerKey& LayerKey::number(std::uint64_t v) {
  hasher_.write_u8(0xfe);
  hasher_.write_u64_le(v);
  return *this;
}

LayerKey& LayerKey::bits(float v) {
  hasher_.write_u32_le(std::bit_cast<std::uint32_t>(v));
  return *this;
}

LayerKey& LayerKey::rounded(const Rect& r) {
  // Movements that round to the same numbers keep the key: 10.2 and 10.4 both hash as 10.
  for (const float v : {r.left, r.top, r.right, r.bottom}) bits(std::round(v));
  return *this;
}

LayerKey& LayerKey::colour(Rgba c) {
  const unsigned char b[4] = {c.r, c.g, c.b, c.a};
  hasher_.write(b, 4);
  return *this;
}

std::size_t Layer::vertex_count() const {
  std::size_t n = 0;
  if (mesh) {
    for (const PackedMeshBlock& b : mesh->used()) n += b.vertices.size();
  }
  return n;
}

void draw_layer(Painter& p, const Layer& layer) {
  if (!layer.empty()) p.packed_mesh(*layer.mesh);
}

std::uint64_t LayerCache::scaled_key(std::uint64_t key, float pixels_per_point) {
  return key ^ (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(pixels_per_point)) << 17);
}

const std::uint64_t* LayerCache::stored_key(std::uint64_t id) const {
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second.key;
}

std::optional<Layer> LayerCache::find(std::uint64_t id, std::uint64_t key) const {
  const auto it = entries_.find(id);
  // A matching entry without a mesh still counts as found, so a picture that drew nothing is not
  // drawn again.
  if (it == entries_.end() || it->second.key != key) return std::nullopt;
  return Layer{it->second.mesh};
}

Layer LayerCache::store(Painter& painter, float pixels_per_point, std::uint64_t id, std::uint64_t key) {
  // At 2 pixels per point the edge is 0.5 points wide; an unusable scale falls back to 1.
  const float fringe = pixels_per_point > 0.0f && std::isfinite(pixels_per_point) ? 1.0f / pixels_per_point : 1.0f;
  mesh_.vertices.clear();
  mesh_.indices.clear();
  scratch_.tessellate(mesh_, fringe);
  // This runs even when the id is already stored. Layers still held by callers survive, since they
  // share ownership of their meshes.
  if (entries_.size() > kMaxEntries - 1) entries_.clear();
  Entry& entry = entries_[id];
  entry.key = key;
  if (mesh_.vertices.empty() && mesh_.indices.empty()) {
    // The key stays stored without a mesh, which records that this content is empty.
    entry.mesh.reset();
    return {};
  }
  // The replaced layer's buffers are packed again when no user holds it any more.
  if (!entry.mesh || entry.mesh.use_count() > 1) entry.mesh = std::make_shared<PackedMesh>();
  // Packing writes into a mesh that only this entry holds, so layers handed out earlier keep their
  // picture.
  painter.pack_mesh(mesh_.vertices, mesh_.indices, *entry.mesh);
  return Layer{entry.mesh};
}

}  // namespace brovane
