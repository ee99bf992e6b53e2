#pragma once
// Pictures of a UI context without a display: an OpenGL 3.3 core context through EGL's
// surfaceless platform (Mesa; llvmpipe works), Dear ImGui's OpenGL 3 back end, an RGBA
// framebuffer read back to memory, and PNG writing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panels/ui/ui.hpp"

namespace brovane {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // straight RGBA, top row first
  Rgba at(int x, int y) const;
};

class OffscreenRenderer {
 public:
  // Binds to `ui` (which must outlive the renderer). Gives nullptr and a message when
  // no EGL/OpenGL 3.3 context can be made.
  static std::unique_ptr<OffscreenRenderer> create(UiContext& ui, std::string& error);
  ~OffscreenRenderer();
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  // Runs one frame of the bound context and renders it over `background` at
  // round(size x scale) pixels.
  RgbaImage render(const FrameInput& input, const std::function<void(Ui&)>& build, Rgba background);

  struct Gl;

 private:
  OffscreenRenderer(UiContext& ui, std::unique_ptr<Gl> gl);
  UiContext* ui_;
  std::unique_ptr<Gl> gl_;
};

// Writes an image as PNG; false with a message on failure.
bool write_png(const std::string& path, const RgbaImage& image, std::string& error);

}  // namespace brovane
