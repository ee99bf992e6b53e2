#pragma once
// ImGui's draw lists through OpenGL 3.3 core, with the shaders, render state and draw
// calls of Dear ImGui's OpenGL 3 back end, so the pictures are the same; unlike that
// back end it needs no ImGui context, so a window can make it, and let the driver build
// its draw-time code, while the fonts are still being baked on another thread.
// Every call needs the GL context it was made in current.
#include <utility>

struct ImDrawData;

namespace brovane {

class GlRenderer {
 public:
  GlRenderer() = default;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;
  // Hands the objects over (within the one GL context they belong to).
  GlRenderer(GlRenderer&& other) noexcept { *this = std::move(other); }
  GlRenderer& operator=(GlRenderer&& other) noexcept;

  // Compiles and links the program and makes the buffers; false when that fails.
  bool create(const char* glsl_version);
  bool ok() const { return program_ != 0; }
  // Draws a few triangles with the program, blending and a texture of the font
  // texture's kind into the bound draw buffer (the next frame clears it), so the driver
  // builds what a frame's draws need now rather than in the first frame.
  void warm_up();
  void render(const ImDrawData& data);
  // Frees the program and buffers.
  void destroy();

  // A texture of single-channel coverage read as (1, 1, 1, coverage), as the fonts are
  // uploaded; 0 when GL made none.
  static unsigned make_coverage_texture(int width, int height, const unsigned char* pixels);
  // A texture of RGBA pixels with linear filtering and clamped edges; 0 when GL made none.
  static unsigned make_rgba_texture(int width, int height, const unsigned char* pixels);

 private:
  void set_up_state(const ImDrawData& data, int fb_width, int fb_height);

  unsigned program_ = 0;
  int texture_uniform_ = -1;
  int projection_uniform_ = -1;
  unsigned position_ = 0, uv_ = 0, colour_ = 0;  // attribute locations
  unsigned vertex_buffer_ = 0, index_buffer_ = 0, vertex_array_ = 0;
  long vertex_bytes_ = 0, index_bytes_ = 0;  // buffer sizes
  bool clip_origin_query_ = false;
};

}  // namespace brovane
