// The shaders, render state and draw calls follow Dear ImGui's OpenGL 3 back end:
// Copyright (c) 2014-2021 Omar Cornut, MIT licence (see the libimgui-dev package).
#include "panels/ui/gl_renderer.hpp"

// Draws ImGui draw lists with OpenGL: create() links one shader program and makes two buffers,
// render() uploads the lists one after another and issues their triangles, and destroy() frees
// what create() made. All of this needs the owning GL context to be current. render() brackets its
// work with SavedState, so the state recorded there comes back afterwards; set_up_state() runs in
// between, and again when a list asks for a reset. warm_up() sends a tiny made-up frame down the
// same path. The define must precede glext.h, which otherwise leaves out the function prototypes.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace brovane {
namespace {

// The back end's GLSL 1.30+ shaders, after the version line.
constexpr const char* kVertexShader =
    "uniform mat4 ProjMtx;\n"
    "in vec2 Position;\n"
    "in vec2 UV;\n"
    "in vec4 Color;\n"
    "out vec2 Frag_UV;\n"
    "out vec4 Frag_Color;\n"
    "void main()\n"
    "{\n"
    "    Frag_UV = UV;\n"
    "    Frag_Color = Color;\n"
    "    gl_Position = ProjMtx * vec4(Position.xy,0,1);\n"
    "}\n";

// The vertex colour multiplies the texel, so a coverage texel (1, 1, 1, c) keeps the colour and
// scales only its alpha: alpha 0.5 at coverage 0.5 gives 0.25.
constexpr const char* kFragmentShader =
    "uniform sampler2D Texture;\n"
    "in vec2 Frag_UV;\n"
    "in vec4 Frag_Color;\n"
    "out vec4 Out_Color;\n"
    "void main()\n"
    "{\n"
    "    Out_Color = Frag_Color * texture(Texture, Frag_UV.st);\n"
    "}\n";

// A failed compile is only logged and the shader name is still returned; linking then fails, which
// is how create() notices. The caller deletes the shader.
GLuint compile(GLenum kind, const std::string& version, const char* body) {
  const GLuint shader = glCreateShader(kind);
  // GLSL wants the version directive ahead of other code, so it goes in as the first string. The
  // null length array tells GL that both strings end in a zero byte.
  const GLchar* parts[2] = {version.c_str(), body};
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) {
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "brovane: shader does not compile: %s\n", log);
  }
  return shader;
}

// Whether GL_CLIP_ORIGIN may be queried: core since OpenGL 4.5, before that through an extension.
// Elsewhere the query would raise a GL error, so create() asks once and set_up_state() goes by the
// answer.
bool has_clip_control() {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // 4.5 gives 450 and 4.6 gives 460, while 3.3 gives 330 and goes on to the extension list.
  if (major * 100 + minor * 10 >= 450) return true;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (name != nullptr && std::strcmp(name, "GL_ARB_clip_control") == 0) return true;
  }
  return false;
}

// The GL state a render changes, put back after it.
struct SavedState {
  // Signed because glGetIntegerv writes GLint; restore() casts names and enums back. The fields
  // have no initial values, so save() must run before restore().
  GLint active_texture, program, texture, sampler, array_buffer, vertex_array;
  GLint polygon_mode[2];
  GLint viewport[4], scissor_box[4];
  GLint blend_src_rgb, blend_dst_rgb, blend_src_alpha, blend_dst_alpha;
  GLint blend_equation_rgb, blend_equation_alpha;
  GLboolean blend, cull_face, depth_test, stencil_test, scissor_test, primitive_restart;

  void save() {
    // The active unit is read first because the next line changes it. Texture bindings belong to a
    // unit, and unit 0 is the one render() draws with.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
    glGetIntegerv(GL_POLYGON_MODE, polygon_mode);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor_box);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blend_src_rgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &blend_dst_rgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_src_alpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_dst_alpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &blend_equation_rgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blend_equation_alpha);
    blend = glIsEnabled(GL_BLEND);
    cull_face = glIsEnabled(GL_CULL_FACE);
    depth_test = glIsEnabled(GL_DEPTH_TEST);
    stencil_test = glIsEnabled(GL_STENCIL_TEST);
    scissor_test = glIsEnabled(GL_SCISSOR_TEST);
    primitive_restart = glIsEnabled(GL_PRIMITIVE_RESTART);
  }

  static void enable(GLenum cap, GLboolean on) {
    if (on) {
      glEnable(cap);
    } else {
      glDisable(cap);
    }
  }

  void restore() const {
    // The texture goes back while unit 0 is still selected, and only then is the caller's active
    // unit; the other way round it would be bound to the wrong unit.
    glUseProgram(static_cast<GLuint>(program));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glBindSampler(0, static_cast<GLuint>(sampler));
    glActiveTexture(static_cast<GLenum>(active_texture));
    // The index buffer binding has no field of its own: it is part of the vertex array object, so
    // rebinding that object brings it back.
    glBindVertexArray(static_cast<GLuint>(vertex_array));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer));
    glBlendEquationSeparate(static_cast<GLenum>(blend_equation_rgb), static_cast<GLenum>(blend_equation_alpha));
    glBlendFuncSeparate(static_cast<GLenum>(blend_src_rgb), static_cast<GLenum>(blend_dst_rgb),
                        static_cast<GLenum>(blend_src_alpha), static_cast<GLenum>(blend_dst_alpha));
    enable(GL_BLEND, blend);
    enable(GL_CULL_FACE, cull_face);
    enable(GL_DEPTH_TEST, depth_test);
    enable(GL_STENCIL_TEST, stencil_test);
    enable(GL_SCISSOR_TEST, scissor_test);
    enable(GL_PRIMITIVE_RESTART, primitive_restart);
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygon_mode[0]));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissor_box[0], scissor_box[1], scissor_box[2], scissor_box[3]);
  }
};

}  // namespace

// Returns true at once if the program exists, and false with nothing kept if linking fails, so it
// can be tried again. The version string goes in without a newline; null selects GLSL 1.30.
bool GlRenderer::create(const char* glsl_version) {
  if (program_ != 0) return true;
  GLint last_texture = 0, last_array_buffer = 0, last_vertex_array = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &last_array_buffer);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &last_vertex_array);

  const std::string version = std::string(glsl_version != nullptr ? glsl_version : "#version 130") + "\n";
  const GLuint vertex = compile(GL_VERTEX_SHADER, version, kVertexShader);
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, version, kFragmentShader);
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // The linked program keeps its own code. Detached first, the shaders are freed by the deletes
  // below, on the failure path too.
  glDetachShader(program, vertex);
  glDetachShader(program, fragment);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  if (linked != GL_TRUE) {
    glDeleteProgram(program);
    return false;
  }
  program_ = program;
  texture_uniform_ = glGetUniformLocation(program, "Texture");
  projection_uniform_ = glGetUniformLocation(program, "ProjMtx");
  position_ = static_cast<GLuint>(glGetAttribLocation(program, "Position"));
  uv_ = static_cast<GLuint>(glGetAttribLocation(program, "UV"));
  colour_ = static_cast<GLuint>(glGetAttribLocation(program, "Color"));
  // These are names without storage. The byte counts start at 0 so that render() allocates on the
  // first list that has any data.
  glGenBuffers(1, &vertex_buffer_);
  glGenBuffers(1, &index_buffer_);
  vertex_bytes_ = 0;
  index_bytes_ = 0;
  clip_origin_query_ = has_clip_control();

  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(last_array_buffer));
  glBindVertexArray(static_cast<GLuint>(last_vertex_array));
  return true;
}

// Takes over the GL names without any GL call. The source is left with program 0, so its render()
// and warm_up() return early and its destroy() deletes nothing.
GlRenderer& GlRenderer::operator=(GlRenderer&& other) noexcept {
  if (this == &other) return *this;
  program_ = std::exchange(other.program_, 0);
  texture_uniform_ = std::exchange(other.texture_uniform_, -1);
  projection_uniform_ = std::exchange(other.projection_uniform_, -1);
  position_ = std::exchange(other.position_, 0);
  uv_ = std::exchange(other.uv_, 0);
  colour_ = std::exchange(other.colour_, 0);
  vertex_buffer_ = std::exchange(other.vertex_buffer_, 0);
  index_buffer_ = std::exchange(other.index_buffer_, 0);
  vertex_array_ = std::exchange(other.vertex_array_, 0);
  vertex_bytes_ = std::exchange(other.vertex_bytes_, 0);
  index_bytes_ = std::exchange(other.index_bytes_, 0);
  clip_origin_query_ = std::exchange(other.clip_origin_query_, false);
  return *this;
}

void GlRenderer::destroy() {
  if (vertex_buffer_ != 0) glDeleteBuffers(1, &vertex_buffer_);
  if (index_buffer_ != 0) glDeleteBuffers(1, &index_buffer_);
  if (program_ != 0) glDeleteProgram(program_);
  // Zeroed names make a second call harmless and let create() run again. The byte counts must go
  // too: new buffers have no storage, and a stale count would make render() skip allocating it.
  vertex_buffer_ = index_buffer_ = program_ = 0;
  vertex_bytes_ = index_bytes_ = 0;
}

namespace {

// A texture with linear filtering; coverage textures read their one channel as alpha.
GLuint gl_upload_texture(int width, int height, const unsigned char* pixels, bool coverage) {
  GLint last_texture = 0;
  GLint last_alignment = 4;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &last_alignment);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter expects mipmaps; only level 0 is uploaded, so the texture would
  // otherwise be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (coverage) {
    // Red, green and blue read as 1 and alpha as the stored channel: a byte of 64 samples as (1,
    // 1, 1, 64/255), ready to be tinted by the vertex colour.
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Rows are taken as tightly packed. A coverage image 6 texels wide has 6-byte rows; at alignment
  // 4 GL would step 8 bytes, skewing the image and reading past its end.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (coverage) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, last_alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
  return texture;
}

}  // namespace

// Reads width * height bytes, one per texel. The caller owns the returned name and must delete it,
// since destroy() does not know of it.
unsigned GlRenderer::make_coverage_texture(int width, int height, const unsigned char* pixels) {
  return gl_upload_texture(width, height, pixels, true);
}

// Reads four bytes per texel, red first. Channels are expected with straight alpha, because
// render() blends that way. The caller deletes the texture.
unsigned GlRenderer::make_rgba_texture(int width, int height, const unsigned char* pixels) {
  return gl_upload_texture(width, height, pixels, false);
}

// Needs vertex_array_ to be a live object, so only render() can call it. It leaves buffer contents
// alone, which lets a reset in the middle of a list carry on with the data already uploaded.
void GlRenderer::set_up_state(const ImDrawData& data, int fb_width, int fb_height) {
  // Alpha blending, no culling, depth or stencil test, scissor on, filled polygons.
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Colour is weighted by source alpha, but alpha itself by one, so coverage builds up in the
  // target: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_SCISSOR_TEST);
  glDisable(GL_PRIMITIVE_RESTART);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  // With an upper-left clip origin the vertical axis is reversed, and swapping top and bottom
  // below cancels that out.
  bool lower_left = true;
  if (clip_origin_query_) {
    GLint origin = 0;
    glGetIntegerv(GL_CLIP_ORIGIN, &origin);
    if (origin == GL_UPPER_LEFT) lower_left = false;
  }
  glViewport(0, 0, fb_width, fb_height);
  const float l = data.DisplayPos.x;
  const float r = data.DisplayPos.x + data.DisplaySize.x;
  float t = data.DisplayPos.y;
  float b = data.DisplayPos.y + data.DisplaySize.y;
  if (!lower_left) std::swap(t, b);
  // Each inner row is one column of the matrix as GL reads it. For a 16 by 16 display at the
  // origin, x scales by 0.125 and moves by -1, y scales by -0.125 and moves by 1, so (0, 0) lands
  // at (-1, 1) and (16, 16) at (1, -1).
  const float projection[4][4] = {
      {2.0f / (r - l), 0.0f, 0.0f, 0.0f},
      {0.0f, 2.0f / (t - b), 0.0f, 0.0f},
      {0.0f, 0.0f, -1.0f, 0.0f},
      {(r + l) / (l - r), (t + b) / (b - t), 0.0f, 1.0f},
  };
  glUseProgram(program_);
  glUniform1i(texture_uniform_, 0);
  glUniformMatrix4fv(projection_uniform_, 1, GL_FALSE, &projection[0][0]);
  // A sampler object left on the unit would override the texture's own filter and wrap settings.
  glBindSampler(0, 0);
  // The vertex array comes first because it records the index buffer and attributes set below. The
  // vertex buffer must be bound before the attribute pointers, which capture it.
  glBindVertexArray(vertex_array_);
  glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
  glEnableVertexAttribArray(position_);
  glEnableVertexAttribArray(uv_);
  glEnableVertexAttribArray(colour_);
  glVertexAttribPointer(position_, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<const void*>(offsetof(ImDrawVert, pos)));
  glVertexAttribPointer(uv_, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<const void*>(offsetof(ImDrawVert, uv)));
  // Normalised, so a byte of 255 reaches the shader as 1.0.
  glVertexAttribPointer(colour_, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                        reinterpret_cast<const void*>(offsetof(ImDrawVert, col)));
}

// Draws into whichever framebuffer is bound. An empty display or a missing program returns before
// any GL state is touched.
void GlRenderer::render(const ImDrawData& data) {
  const int fb_width = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
  const int fb_height = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
  if (fb_width <= 0 || fb_height <= 0 || program_ == 0) return;

  SavedState saved;
  saved.save();
  // A vertex array object of this render: they are not shared between contexts.
  glGenVertexArrays(1, &vertex_array_);
  set_up_state(data, fb_width, fb_height);

  const ImVec2 clip_off = data.DisplayPos;
  const ImVec2 clip_scale = data.FramebufferScale;
  constexpr GLenum kIndexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    const auto vertex_bytes = static_cast<GLsizeiptr>(list->VtxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawVert));
    const auto index_bytes = static_cast<GLsizeiptr>(list->IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx));
    // Storage only grows: a smaller list overwrites the front of the buffer, and a larger one
    // replaces the storage. The stored count must match the real size, or the upload below would
    // run past the end.
    if (vertex_bytes_ < vertex_bytes) {
      vertex_bytes_ = vertex_bytes;
      glBufferData(GL_ARRAY_BUFFER, vertex_bytes, nullptr, GL_STREAM_DRAW);
    }
    if (index_bytes_ < index_bytes) {
      index_bytes_ = index_bytes;
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, index_bytes, nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, vertex_bytes, list->VtxBuffer.Data);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, index_bytes, list->IdxBuffer.Data);

    for (int i = 0; i < list->CmdBuffer.Size; ++i) {
      const ImDrawCmd& cmd = list->CmdBuffer[i];
      if (cmd.UserCallback != nullptr) {
        // This callback is a marker value, not a function, so it must be compared and never
        // called.
        if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
          set_up_state(data, fb_width, fb_height);
        } else {
          cmd.UserCallback(list, &cmd);
        }
        continue;
      }
      // Clip rectangles are in display coordinates and become framebuffer pixels here. With a
      // height of 100 and scale 1, a clip from y 10 to 30 gives a scissor starting at 100 - 30 =
      // 70 with height 20.
      const ImVec2 clip_min((cmd.ClipRect.x - clip_off.x) * clip_scale.x, (cmd.ClipRect.y - clip_off.y) * clip_scale.y);
      const ImVec2 clip_max((cmd.ClipRect.z - clip_off.x) * clip_scale.x, (cmd.ClipRect.w - clip_off.y) * clip_scale.y);
      if (clip_max.x <= clip_min.x || clip_max.y <= clip_min.y) continue;
      // GL's y runs upwards.
      glScissor(static_cast<int>(clip_min.x), static_cast<int>(static_cast<float>(fb_height) - clip_max.y),
                static_cast<int>(clip_max.x - clip_min.x), static_cast<int>(clip_max.y - clip_min.y));
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.GetTexID())));
      // The index offset is in bytes into the bound index buffer. VtxOffset is added to each
      // index, so 16-bit indices can reach vertices beyond 65535.
      glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), kIndexType,
                               reinterpret_cast<const void*>(static_cast<std::intptr_t>(cmd.IdxOffset * sizeof(ImDrawIdx))),
                               static_cast<GLint>(cmd.VtxOffset));
    }
  }
  glDeleteVertexArrays(1, &vertex_array_);
  vertex_array_ = 0;
  saved.restore();
}

// Runs one small frame through render(), which allocates both buffers and uses the program and a
// coverage texture. It draws into the bound framebuffer, within the 16 by 16 pixels at its window
// origin.
void GlRenderer::warm_up() {
  if (program_ == 0) return;
  // Coverage texels and a quad of text-like and plain parts, drawn as a frame draws.
  const unsigned char texels[16] = {0, 64, 128, 255, 255, 128, 64, 0, 0, 255, 0, 255, 255, 255, 255, 255};
  const GLuint texture = make_coverage_texture(4, 4, texels);
  ImDrawVert vertices[8] = {};
  const float corners[4][2] = {{0, 0}, {6, 0}, {6, 6}, {0, 6}};
  for (int q = 0; q < 2; ++q) {
    for (int i = 0; i < 4; ++i) {
      ImDrawVert& v = vertices[q * 4 + i];
      // The second quad is shifted by (3.5, 2.25) and spans 3.5 to 9.5 by 2.25 to 8.25,
      // overlapping the first so that its half-transparent colour blends over it.
      v.pos = ImVec2(corners[i][0] + static_cast<float>(q) * 3.5f, corners[i][1] + static_cast<float>(q) * 2.25f);
      v.uv = ImVec2(corners[i][0] / 6.0f, corners[i][1] / 6.0f);
      v.col = q == 0 ? 0xff8040c0u : 0x80ffffffu;
    }
  }
  ImDrawIdx indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  // A list that borrows these arrays, so that nothing here calls into ImGui.
  ImDrawList list(nullptr);
  list.VtxBuffer.Data = vertices;
  list.VtxBuffer.Size = list.VtxBuffer.Capacity = 8;
  list.IdxBuffer.Data = indices;
  list.IdxBuffer.Size = list.IdxBuffer.Capacity = 12;
  ImDrawCmd cmd;
  cmd.ClipRect = ImVec4(0.0f, 0.0f, 16.0f, 16.0f);
  cmd.TextureId = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture));
  cmd.ElemCount = 12;
  list.CmdBuffer.Data = &cmd;
  list.CmdBuffer.Size = list.CmdBuffer.Capacity = 1;
  ImDrawList* lists[1] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = 8;
  data.TotalIdxCount = 12;
  data.DisplayPos = ImVec2(0.0f, 0.0f);
  data.DisplaySize = ImVec2(16.0f, 16.0f);
  data.FramebufferScale = ImVec2(1.0f, 1.0f);
  render(data);
  glFlush();
  // The list borrows the arrays above: nothing for its destructor to free.
  list.VtxBuffer.Data = nullptr;
  list.VtxBuffer.Size = list.VtxBuffer.Capacity = 0;
  list.IdxBuffer.Data = nullptr;
  list.IdxBuffer.Size = list.IdxBuffer.Capacity = 0;
  // The command is a local declared after the list and so is gone before the list's destructor
  // runs; the pointer must be dropped here.
  list.CmdBuffer.Data = nullptr;
  list.CmdBuffer.Size = list.CmdBuffer.Capacity = 0;
  // GL keeps the texture's storage until the commands already issued with it are done, so there is
  // no need to wait.
  glDeleteTextures(1, &texture);
}

}  // namespace brovane
