#pragma once
// Pictures whose still part is tessellated once into a packed mesh (a layer) and drawn
// again as its stored blocks while its inputs stay the same. A layer is drawn into a shape
// list, which takes the painter's polyline and mesh calls, so a drawing routine written
// for either sink serves both.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "panels/kit/stroke_mesh.hpp"
#include "panels/ui/id.hpp"
#include "panels/ui/painter.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// Shapes in drawing order, in flat buffers that stay allocated from one build to the next.
class ShapeList {
 public:
  void clear();
  // An open polyline (nothing below two points or for an invisible stroke).
  void polyline(std::span<const Vec2> points, Stroke stroke);
  void line_segment(Vec2 a, Vec2 b, Stroke stroke);
  // Triangles with indices into `vertices`.
  void mesh(std::span<const MeshVertex> vertices, std::span<const std::uint32_t> indices);
  std::size_t size() const { return shapes_.size(); }
  // Shape i as it was added (a polyline has points, a mesh vertices and indices).
  struct View {
    std::span<const Vec2> points;
    Stroke stroke;
    std::span<const MeshVertex> vertices;
    std::span<const std::uint32_t> indices;
  };
  View shape(std::size_t i) const;
  // Appends every shape to `mesh`, strokes with an edge of `fringe` points.
  void tessellate(StrokeMesh& mesh, float fringe) const;

 private:
  struct Shape {
    bool line = false;
    Stroke stroke;
    std::uint32_t first = 0, count = 0;              // points or vertices
    std::uint32_t first_index = 0, index_count = 0;  // triangles
  };
  std::vector<Shape> shapes_;
  std::vector<Vec2> points_;
  std::vector<MeshVertex> vertices_;
  std::vector<std::uint32_t> indices_;
};

// A built layer, shared by the cache and its users; empty when it drew nothing.
struct Layer {
  std::shared_ptr<const PackedMesh> mesh;
  bool empty() const { return !mesh || mesh->empty(); }
  // Vertices in the packed blocks.
  std::size_t vertex_count() const;
};

// Draws the layer's blocks (nothing for an empty layer).
void draw_layer(Painter& p, const Layer& layer);

// A layer's content key: the inputs that decide the picture, hashed in the order given.
class LayerKey {
 public:
  explicit LayerKey(std::string_view salt) { text(salt); }
  LayerKey& text(std::string_view t);
  LayerKey& number(std::uint64_t v);
  LayerKey& bits(float v);  // the float's bits
  LayerKey& flag(bool v) { return number(v ? 1 : 0); }
  LayerKey& rounded(const Rect& r);  // each coordinate rounded to a whole number
  LayerKey& colour(Rgba c);
  std::uint64_t value() const { return hasher_.finish(); }

 private:
  IdHasher hasher_;
};

// The layers of one panel by id, each with the content key it was built for. Holds at
// most 161: storing a layer into a cache that holds more than 160 empties it first.
class LayerCache {
 public:
  static constexpr std::size_t kMaxEntries = 161;

  // The layer under `id` when it was built for `key` at this pixel scale (reused),
  // otherwise the one `draw(ShapeList&)` makes, tessellated with an edge of one physical
  // pixel and stored under `id` (built).
  template <class Draw>
  Layer layer(Painter& painter, float pixels_per_point, std::uint64_t id, std::uint64_t key, Draw&& draw) {
    const std::uint64_t scaled = scaled_key(key, pixels_per_point);
    if (std::optional<Layer> found = find(id, scaled)) {
      ++reused_;
      return *found;
    }
    ++built_;
    scratch_.clear();
    draw(scratch_);
    return store(painter, pixels_per_point, id, scaled);
  }
  // The same at the area's painter and pixel scale.
  template <class Draw>
  Layer layer(Ui& ui, std::uint64_t id, std::uint64_t key, Draw&& draw) {
    return layer(ui.painter(), ui.context().font_scale(), id, key, std::forward<Draw>(draw));
  }

  std::uint64_t built() const { return built_; }
  std::uint64_t reused() const { return reused_; }
  std::size_t size() const { return entries_.size(); }
  // The key stored for `id` (the content key mixed with the pixel scale), if any.
  const std::uint64_t* stored_key(std::uint64_t id) const;
  void clear() { entries_.clear(); }

  // The content key with the pixel scale's bits mixed in.
  static std::uint64_t scaled_key(std::uint64_t key, float pixels_per_point);

 private:
  struct Entry {
    std::uint64_t key = 0;
    std::shared_ptr<PackedMesh> mesh;  // none for a layer that drew nothing
  };
  std::optional<Layer> find(std::uint64_t id, std::uint64_t key) const;
  Layer store(Painter& painter, float pixels_per_point, std::uint64_t id, std::uint64_t key);

  ShapeList scratch_;
  StrokeMesh mesh_;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::uint64_t built_ = 0;
  std::uint64_t reused_ = 0;
};

}  // namespace brovane
