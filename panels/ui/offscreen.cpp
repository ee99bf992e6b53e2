/*
 * Renders frames of a UiContext into memory through EGL and OpenGL, without a window. create()
 * finds a display, makes a 3.3 core context and has the UiContext build its renderer in it;
 * render() sizes the framebuffer, runs the frame, draws it and reads the pixels back; write_png()
 * stores such an image. The GL calls act on whichever context is current, so create(), render()
 * and the destructor open a Gl::Current scope before using GL. Gl holds the EGL and GL handles
 * these calls share.
 */
#include "panels/ui/offscreen.hpp"

// Has to precede the GL headers, as glext.h declares functions such as glGenFramebuffers only when
// it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/numeric.hpp"

namespace brovane {

namespace {

// Makes an ImGui context current for a scope.

EGLDisplay surfaceless_display() {
  // The function belongs to an EGL extension, so its address is looked up at run time and can be
  // null. In that case, or when it yields no display, the default display is used.
  auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay d = EGL_NO_DISPLAY;
  if (get_platform_display != nullptr) {
    d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  return d;
}

}  // namespace

// Coordinates outside the image give a default Rgba. In an image 10 pixels wide, (3, 2) starts at
// byte (2 * 10 + 3) * 4 = 92.
Rgba RgbaImage::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

struct OffscreenRenderer::Gl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint framebuffer = 0;
  GLuint colour = 0;
  int width = 0;
  int height = 0;
  bool backend = false;

  // Makes our context current and restores the caller's afterwards.
  class Current {
   public:
    // Members are initialised in the order they are declared, so ok_ has to stay last: its
    // initialiser switches contexts, and the caller's state must be read before that.
    explicit Current(const Gl& gl)
        : display_(eglGetCurrentDisplay()),
          draw_(eglGetCurrentSurface(EGL_DRAW)),
          read_(eglGetCurrentSurface(EGL_READ)),
          context_(eglGetCurrentContext()),
          ok_(eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, gl.context) == EGL_TRUE) {}
    ~Current() {
      if (context_ != EGL_NO_CONTEXT) {
        eglMakeCurrent(display_, draw_, read_, context_);
      } else if (display_ != EGL_NO_DISPLAY) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
    }
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;
    bool ok() const { return ok_; }

   private:
    EGLDisplay display_;
    EGLSurface draw_, read_;
    EGLContext context_;
    bool ok_;
  };

  // Needs our context current. The framebuffer and renderbuffer names are made once; a new size
  // only replaces the storage, whose contents are undefined until render() clears them.
  void resize(int w, int h) {
    if (w == width && h == height && framebuffer != 0) return;
    if (framebuffer == 0) glGenFramebuffers(1, &framebuffer);
    if (colour == 0) glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    width = w;
    height = h;
  }
};

std::unique_ptr<OffscreenRenderer> OffscreenRenderer::create(UiContext& ui, std::string& error) {
  auto gl = std::make_unique<Gl>();
  gl->display = surfaceless_display();
  if (gl->display == EGL_NO_DISPLAY) {
    error = "no EGL display";
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (eglInitialize(gl->display, &major, &minor) != EGL_TRUE) {
    error = "EGL initialisation failed";
    return nullptr;
  }
  // EGL makes contexts for the bound API, which is OpenGL ES by default, so this has to come
  // before eglCreateContext.
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    error = "EGL has no desktop OpenGL";
    return nullptr;
  }
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  eglChooseConfig(gl->display, config_attribs, &config, 1, &count);
  const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // Without a matching config a null one is passed, which succeeds only where EGL supports
  // contexts without a config.
  gl->context = eglCreateContext(gl->display, count > 0 ? config : EGLConfig{}, EGL_NO_CONTEXT,
                                 context_attribs);
  if (gl->context == EGL_NO_CONTEXT) {
    error = "no OpenGL 3.3 core context";
    return nullptr;
  }
  {
    Gl::Current current(*gl);
    if (!current.ok()) {
      eglDestroyContext(gl->display, gl->context);
      error = "the OpenGL context cannot be made current without a surface";
      return nullptr;
    }
    gl->backend = ui.init_renderer("#version 330 core");
    if (!gl->backend) {
      eglDestroyContext(gl->display, gl->context);
      error = "the renderer's shaders did not build";
      return nullptr;
    }
  }
  return std::unique_ptr<OffscreenRenderer>(new OffscreenRenderer(ui, std::move(gl)));
}

OffscreenRenderer::OffscreenRenderer(UiContext& ui, std::unique_ptr<Gl> gl) : ui_(&ui), gl_(std::move(gl)) {}

// The renderer's objects, the renderbuffer and the framebuffer belong to our context, so they are
// freed while it still exists.
OffscreenRenderer::~OffscreenRenderer() {
  Gl::Current current(*gl_);
  if (gl_->backend) ui_->shutdown_renderer();
  if (gl_->colour != 0) glDeleteRenderbuffers(1, &gl_->colour);
  if (gl_->framebuffer != 0) glDeleteFramebuffers(1, &gl_->framebuffer);
  eglDestroyContext(gl_->display, gl_->context);
}

// On failure the returned image has zero size and no pixels, which write_png() refuses as empty.
RgbaImage OffscreenRenderer::render(const FrameInput& input, const std::function<void(Ui&)>& build,
                                    Rgba background) {
  RgbaImage image;
  const float scale = input.scale > 0.0f ? input.scale : 1.0f;
  // A width of 333 at scale 1.5 is 499.5 and becomes 500 pixels; a zero or negative size becomes
  // 1, so the framebuffer is never empty.
  const int w = std::max(1, saturating_cast<int>(std::round(std::max(input.width, 0.0f) * scale)));
  const int h = std::max(1, saturating_cast<int>(std::round(std::max(input.height, 0.0f) * scale)));
  Gl::Current current(*gl_);
  if (!current.ok()) return image;
  gl_->resize(w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, gl_->framebuffer);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return image;
  ui_->new_renderer_frame();
  const FrameOutput out = ui_->run_frame(input, build);
  glViewport(0, 0, w, h);
  // glClear stores the colour without blending, so the background is converted first to match the
  // straight alpha RgbaImage promises.
  const Rgba bg = to_straight_alpha(background);
  glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, bg.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ui_->render(out.draw_data);
  glFinish();
  image.width = w;
  image.height = h;
  image.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  // GL rows start at the bottom.
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  std::vector<std::uint8_t> tmp(row);
  // Swaps each row with its mirror up to the middle: with h = 5, rows 0 and 4 and rows 1 and 3
  // trade places and row 2 stays.
  for (int y = 0; y < h / 2; ++y) {
    std::uint8_t* a = image.pixels.data() + static_cast<std::size_t>(y) * row;
    std::uint8_t* b = image.pixels.data() + static_cast<std::size_t>(h - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return image;
}

bool write_png(const std::string& path, const RgbaImage& image, std::string& error) {
  // The encoder reads width * height * 4 bytes from the pointer, so the buffer must have exactly
  // that size.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    error = "empty image";
    return false;
  }
  if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4) == 0) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace brovane
