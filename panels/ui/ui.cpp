/*
 * Runs the toolkit's frames on a private ImGui context and manages the GL textures that go with
 * it. The context and its fonts are made on first need. For each frame the caller's input is
 * copied into ImGui, the build callback fills the root window through a Ui, and the resulting draw
 * data goes back to the caller, who passes it to render(). With a renderer, new_renderer_frame()
 * comes before the frame so that the font atlas carries a live texture. A renderer can also be
 * parked in a process-wide slot and picked up by a later UiContext in the same GL context.
 */
#include "panels/ui/ui.hpp"

#include "panels/ui/gl_renderer.hpp"
#include "panels/ui/ui_impl.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <mutex>

namespace brovane {

namespace {

// Takes the channels from 0xRRGGBB: 0xe3a545 has red 0xe3, that is 227 / 255 or about 0.89.
ImVec4 colour4(std::uint32_t rgb, float alpha = 1.0f) {
  return ImVec4(static_cast<float>(rgb >> 16 & 0xff) / 255.0f,
                static_cast<float>(rgb >> 8 & 0xff) / 255.0f,
                static_cast<float>(rgb & 0xff) / 255.0f, alpha);
}

// Makes a context current for a scope and restores the previous one.
class ScopedContext {
 public:
  explicit ScopedContext(ImGuiContext* ctx) : prev_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(ctx);
  }
  ~ScopedContext() { ImGui::SetCurrentContext(prev_); }
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;

 private:
  ImGuiContext* prev_;
};

// Begin/End of the root window; End runs whatever Begin answered.
class ScopedRootWindow {
 public:
  ScopedRootWindow(float w, float h) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    // At least one unit each way, so that a zero-sized view still gets a valid window.
    ImGui::SetNextWindowSize(ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    constexpr ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
        ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin(kUiRootWindow, nullptr, flags);
    // Begin() has already taken the three values, so popping them here keeps them from leaking
    // into child windows and popups opened by the build.
    ImGui::PopStyleVar(3);
  }
  ~ScopedRootWindow() { ImGui::End(); }
  ScopedRootWindow(const ScopedRootWindow&) = delete;
  ScopedRootWindow& operator=(const ScopedRootWindow&) = delete;
};

class ScopedTooltip {
 public:
  ScopedTooltip() { ImGui::BeginTooltip(); }
  ~ScopedTooltip() { ImGui::EndTooltip(); }
  ScopedTooltip(const ScopedTooltip&) = delete;
  ScopedTooltip& operator=(const ScopedTooltip&) = delete;
};

// Sets the defaults of this context once, when it is made; widgets push their own values over them
// for a scope.
void apply_theme(ImGuiStyle& s) {
  s.WindowRounding = 5.0f;
  s.ChildRounding = 5.0f;
  s.PopupRounding = 5.0f;
  s.FrameRounding = 3.0f;
  s.GrabRounding = 3.0f;
  s.TabRounding = 3.0f;
  s.ScrollbarRounding = 8.0f;
  s.ItemSpacing = ImVec2(6.0f, 4.0f);
  s.FramePadding = ImVec2(8.0f, 3.0f);
  s.WindowPadding = ImVec2(8.0f, 8.0f);
  s.WindowBorderSize = 1.0f;
  s.PopupBorderSize = 1.0f;
  s.FrameBorderSize = 0.0f;
  ImVec4* c = s.Colors;
  c[ImGuiCol_Text] = colour4(0xd9dce1);
  c[ImGuiCol_TextDisabled] = colour4(0x9aa0a9);
  c[ImGuiCol_WindowBg] = colour4(0x202327);
  c[ImGuiCol_ChildBg] = colour4(0x191b1e);
  c[ImGuiCol_PopupBg] = colour4(0x202327);
  c[ImGuiCol_Border] = colour4(0x2c3035);
  c[ImGuiCol_BorderShadow] = colour4(0x000000, 0.0f);
  c[ImGuiCol_FrameBg] = colour4(0x121315);
  c[ImGuiCol_FrameBgHovered] = colour4(0x2a2e33);
  c[ImGuiCol_FrameBgActive] = colour4(0x363b42);
  c[ImGuiCol_Button] = colour4(0x2a2e33);
  c[ImGuiCol_ButtonHovered] = colour4(0x363b42);
  c[ImGuiCol_ButtonActive] = colour4(0x444a52);
  c[ImGuiCol_Header] = colour4(0x2a2e33);
  c[ImGuiCol_HeaderHovered] = colour4(0x363b42);
  c[ImGuiCol_HeaderActive] = colour4(0x444a52);
  c[ImGuiCol_Separator] = colour4(0x2c3035);
  c[ImGuiCol_TextSelectedBg] = colour4(0xe3a545, 0.35f);
  c[ImGuiCol_CheckMark] = colour4(0xe3a545);
  c[ImGuiCol_NavHighlight] = colour4(0xe3a545);
}

ImGuiMouseCursor im_cursor(CursorShape c) {
  switch (c) {
    case CursorShape::Default: return ImGuiMouseCursor_Arrow;
    case CursorShape::PointingHand: return ImGuiMouseCursor_Hand;
    case CursorShape::ResizeHorizontal: return ImGuiMouseCursor_ResizeEW;
    case CursorShape::ResizeVertical: return ImGuiMouseCursor_ResizeNS;
    case CursorShape::Grab: return ImGuiMouseCursor_Hand;
    case CursorShape::Grabbing: return ImGuiMouseCursor_ResizeAll;
    case CursorShape::Text: return ImGuiMouseCursor_TextInput;
  }
  // Reached only by a value outside the enumerators.
  return ImGuiMouseCursor_Arrow;
}

// The atlas as a single-channel texture read as (1, 1, 1, coverage): the same texels as
// an RGBA upload at a quarter of the size, and no RGBA copy of the atlas.
ImTextureID upload_atlas(ImFontAtlas& atlas) {
  // The pixels belong to the atlas, so nothing is freed here.
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  const unsigned texture = GlRenderer::make_coverage_texture(width, height, pixels);
  // The GL name travels inside ImGui's pointer-sized id; delete_texture() converts it back the
  // same way.
  return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture));
}

void delete_texture(ImTextureID id) {
  const auto texture = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(id));
  // A null id becomes name 0 and is skipped, so callers need not check for a missing texture. The
  // GL context that owns the name must be current.
  if (texture != 0) glDeleteTextures(1, &texture);
}

}  // namespace

// ---- UiContext ----

UiContext::UiContext(const FontOptions& font_options) : impl_(std::make_unique<Impl>()) {
  // Only the options are stored, so constructing a UiContext bakes no fonts and takes no ImGui
  // lock.
  impl_->font_options = font_options;
}

void UiContext::Impl::make() {
  // Every entry point that needs fonts or ImGui calls this, and all but the first call end here.
  if (imgui != nullptr) return;
  // Waits for another thread's bake without holding the ImGui lock.
  fonts = std::make_unique<Fonts>(font_options);
  ImGuiLock lock;
  // The current context is global to ImGui; it is put back at the end so that making this one does
  // not disturb another user.
  ImGuiContext* prev = ImGui::GetCurrentContext();
  // A context given an atlas shares it rather than owning it, so the fonts must outlive the
  // context.
  imgui = ImGui::CreateContext(fonts->atlas());
  ImGui::SetCurrentContext(imgui);
  ImGuiIO& io = ImGui::GetIO();
  // Null names stop ImGui from writing its settings and log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // Promises that the renderer honours vertex offsets, which lets one draw list exceed 65536
  // vertices with 16-bit indices.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.MouseDoubleClickTime = static_cast<float>(kDoubleClickTime);
  io.MouseDragThreshold = kDragThreshold;
  io.ConfigWindowsMoveFromTitleBarOnly = true;
  io.FontDefault = fonts->pick(FontFamily::Proportional, 12.0f, false);
  // Fonts are baked in pixels (points times the scale) while ImGui lays out in points:
  // its own text (tooltips, menus, text fields) takes the scale back out once.
  io.FontGlobalScale = 1.0f / fonts->scale();
  const std::pair<ImGuiKey, Key> map[] = {
      {ImGuiKey_Tab, Key::Tab},           {ImGuiKey_LeftArrow, Key::Left},
      {ImGuiKey_RightArrow, Key::Right},  {ImGuiKey_UpArrow, Key::Up},
      {ImGuiKey_DownArrow, Key::Down},    {ImGuiKey_PageUp, Key::PageUp},
      {ImGuiKey_PageDown, Key::PageDown}, {ImGuiKey_Home, Key::Home},
      {ImGuiKey_End, Key::End},           {ImGuiKey_Insert, Key::Insert},
      {ImGuiKey_Delete, Key::Delete},     {ImGuiKey_Backspace, Key::Backspace},
      {ImGuiKey_Space, Key::Space},       {ImGuiKey_Enter, Key::Enter},
      {ImGuiKey_Escape, Key::Escape},     {ImGuiKey_KeyPadEnter, Key::KeypadEnter},
      {ImGuiKey_A, Key::A},               {ImGuiKey_C, Key::C},
      {ImGuiKey_V, Key::V},               {ImGuiKey_X, Key::X},
      {ImGuiKey_Y, Key::Y},               {ImGuiKey_Z, Key::Z},
  };
  // Tells ImGui in which KeysDown slot to look for each key; run_frame() writes with the same
  // key_slot(), so the two must stay in step.
  for (const auto& [im, ours] : map) io.KeyMap[im] = key_slot(ours);
  apply_theme(ImGui::GetStyle());
  ImGui::SetCurrentContext(prev);
  target.fonts = fonts.get();
}

UiContext::~UiContext() {
  // A context that never made its ImGui side holds nothing of ImGui's: it must not wait
  // for the lock another thread's bake holds.
  if (impl_->imgui == nullptr && impl_->fonts == nullptr) return;
  ImGuiLock lock;
  // The ImGui context goes first because it refers to the atlas held by the fonts, which are
  // released with impl_ on the next line.
  if (impl_->imgui != nullptr) ImGui::DestroyContext(impl_->imgui);
  impl_.reset();
}

WidgetMemory& UiContext::memory() { return impl_->memory; }
// Not a plain getter: the first call makes the context and may wait for a font bake.
const Fonts& UiContext::fonts() const {
  impl_->make();
  return *impl_->fonts;
}
float UiContext::font_scale() const {
  // Reads the options alone, so asking for the scale does not trigger the bake. Zero, negative and
  // NaN scales count as 1.
  const float s = impl_->font_options.scale;
  return s > 0.0f ? s : 1.0f;
}
void UiContext::set_recorder(PaintRecorder* recorder) { impl_->recorder = recorder; }
ImGuiContext* UiContext::imgui() const {
  impl_->make();
  return impl_->imgui;
}

namespace {

// A renderer left in a GL context that lives on, with its texture of `atlas`.
struct KeptRenderer {
  std::mutex mutex;
  // Zero marks the slot as empty, which is why a GL context id of 0 is refused on both sides.
  std::uint64_t gl_context = 0;
  GlRenderer gl;
  const ImFontAtlas* atlas = nullptr;
  ImTextureID font_texture = nullptr;
  std::vector<ImTextureID> image_textures;
};

KeptRenderer& kept_renderer() {
  // Allocated once and never destroyed, so no static destructor touches GL objects at process
  // exit.
  static KeptRenderer& kept = *new KeptRenderer;
  return kept;
}

}  // namespace

bool UiContext::init_renderer(const char* glsl_version, std::uint64_t gl_context) {
  Impl& m = *impl_;
  // The slot is consulted only while this object has no working renderer of its own, so a second
  // call cannot replace one in use.
  if (gl_context != 0 && !m.gl.ok()) {
    KeptRenderer& kept = kept_renderer();
    std::lock_guard lock(kept.mutex);
    if (kept.gl_context == gl_context) {
      // Emptied under the mutex before anything is moved, so only one UiContext can take the
      // renderer.
      kept.gl_context = 0;
      m.gl = std::move(kept.gl);
      // Without a renderer this context holds no texture; the kept one is checked
      // against this context's atlas in new_renderer_frame().
      m.font_texture = std::exchange(kept.font_texture, nullptr);
      m.font_texture_atlas = std::exchange(kept.atlas, nullptr);
      m.image_textures.insert(m.image_textures.end(), kept.image_textures.begin(), kept.image_textures.end());
      kept.image_textures.clear();
    }
  }
  // Called for a renderer taken from the slot as well as for a fresh one, and its answer is the
  // result.
  return m.gl.create(glsl_version);
}

void UiContext::keep_renderer(std::uint64_t gl_context) {
  Impl& m = *impl_;
  // Without a renderer or a known GL context there is nothing that could be found again later.
  if (!m.gl.ok() || gl_context == 0) return;
  KeptRenderer& kept = kept_renderer();
  std::lock_guard lock(kept.mutex);
  kept.gl_context = gl_context;
  kept.gl = std::move(m.gl);
  // Exchanging with null passes ownership on, so the same GL name is not held, and later deleted,
  // by two objects.
  kept.atlas = std::exchange(m.font_texture_atlas, nullptr);
  kept.font_texture = std::exchange(m.font_texture, nullptr);
  kept.image_textures.insert(kept.image_textures.end(), m.image_textures.begin(), m.image_textures.end());
  m.image_textures.clear();
}

void UiContext::warm_up_renderer() { impl_->gl.warm_up(); }

// Needs the GL context current and belongs before run_frame(): ImGui copies the atlas's texture id
// into draw commands as they are recorded.
void UiContext::new_renderer_frame() {
  Impl& m = *impl_;
  if (!m.gl.ok()) return;
  m.make();
  ImGuiLock lock;
  ImFontAtlas* atlas = m.fonts->atlas();
  // A texture taken over with a kept renderer may be of another scale's atlas.
  if (m.font_texture != nullptr && m.font_texture_atlas != atlas) {
    delete_texture(m.font_texture);
    m.font_texture = nullptr;
  }
  // Uploads on the first frame or after a mismatch; later frames reuse the texture.
  if (m.font_texture == nullptr) {
    m.font_texture = upload_atlas(*atlas);
    m.font_texture_atlas = atlas;
  }
  // Another editor may have left its texture in the shared atlas.
  atlas->SetTexID(m.font_texture);
}

std::uint64_t UiContext::make_image_texture(int width, int height, const std::uint8_t* rgba) {
  Impl& m = *impl_;
  // Counted before the checks, so image_textures_made() includes requests that were refused or
  // failed and returned 0.
  ++m.image_textures_asked;
  if (!m.gl.ok() || width <= 0 || height <= 0 || rgba == nullptr) return 0;
  const unsigned texture = GlRenderer::make_rgba_texture(width, height, rgba);
  if (texture == 0) return 0;
  // Recorded so that shutdown_renderer() can delete it or keep_renderer() can hand it on; the
  // caller gets the name but has no need to free it.
  m.image_textures.push_back(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)));
  return texture;
}

std::uint64_t UiContext::image_textures_made() const { return impl_->image_textures_asked; }

void UiContext::render(ImDrawData* draw_data) {
  Impl& m = *impl_;
  if (draw_data != nullptr) m.gl.render(*draw_data);
}

void UiContext::shutdown_renderer() {
  Impl& m = *impl_;
  // Textures are deleted only along with a working renderer, which also makes a repeated call do
  // nothing once the renderer reports itself gone.
  if (!m.gl.ok()) return;
  m.gl.destroy();
  delete_texture(m.font_texture);
  m.font_texture = nullptr;
  m.font_texture_atlas = nullptr;
  for (ImTextureID t : m.image_textures) delete_texture(t);
  m.image_textures.clear();
}
std::uint64_t UiContext::frame_count() const { return impl_->frames; }

// Copies the input in, resets what widgets report, runs the build inside the root window, then
// closes the ImGui frame and collects the results. The salt seeds the root widget id, so different
// salts give separate id trees.
FrameOutput UiContext::run_frame(const FrameInput& input, const std::function<void(Ui&)>& build,
                                 std::string_view salt) {
  Impl& m = *impl_;
  FrameOutput out;
  if (m.in_frame) {  // a frame inside a frame would unbalance ImGui
    out.failed = true;
    return out;
  }
  // Comes before the lock below because it may wait for a bake on another thread, and holding the
  // lock meanwhile would stall the other contexts.
  m.make();
  m.in_frame = true;
  ImGuiLock lock;
  // Declared after the lock, so it is destroyed first and the previous context is restored while
  // the lock is still held.
  ScopedContext current(m.imgui);
  m.input = input;
  const float w = std::max(input.width, 0.0f);
  const float h = std::max(input.height, 0.0f);
  // The clamped size is written back so that code reading the stored input sees the same size as
  // ImGui.
  m.input.width = w;
  m.input.height = h;
  if (m.has_prev_time) {
    const double d = input.time - m.prev_time;
    // A clock that stands still or runs backwards gives 0, not a negative step: from 1.000 to
    // 1.016 is 0.016, the reverse is 0.
    m.dt = d > 0.0 ? static_cast<float>(d) : 0.0f;
  }

  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(w, h);
  const float scale = input.scale > 0.0f ? input.scale : 1.0f;
  io.DisplayFramebufferScale = ImVec2(scale, scale);
  // ImGui requires a positive time step, so the zero of a repeated timestamp is raised here while
  // m.dt keeps it.
  io.DeltaTime = std::max(m.dt, 1e-6f);
  // ImGui reads -FLT_MAX as no pointer, so nothing is hovered.
  io.MousePos = input.pointer ? ImVec2(input.pointer->x, input.pointer->y) : ImVec2(-FLT_MAX, -FLT_MAX);
  for (int b = 0; b < 3; ++b) io.MouseDown[b] = input.buttons[b];
  io.MouseWheel = input.wheel_notches;
  io.MouseWheelH = input.wheel_x_notches;
  io.KeyShift = input.modifiers.shift;
  io.KeyAlt = input.modifiers.alt;
  io.KeyCtrl = input.modifiers.command;
  for (bool& k : io.KeysDown) k = false;
  // A key marked as taken stays hidden from ImGui for as long as it is held. The mark is dropped
  // once the key is missing from keys_down, so its next press gets through.
  for (int k = 0; k < kKeyCount; ++k) {
    if (m.keys_taken[k] &&
        std::find(input.keys_down.begin(), input.keys_down.end(), static_cast<Key>(k)) == input.keys_down.end()) {
      m.keys_taken[k] = false;
    }
  }
  for (Key k : input.keys_down) {
    if (!m.keys_taken[static_cast<int>(k)]) io.KeysDown[key_slot(k)] = true;
  }
  if (!input.text.empty()) io.AddInputCharactersUTF8(input.text.c_str());

  // Read before NewFrame(), which may itself close popups; begin_input() needs the state the user
  // acted on.
  const bool popup_open_before = m.imgui->OpenPopupStack.Size > 0;
  ImGui::NewFrame();
  // Cleared ahead of the build, because widgets only ever add their requests for this frame.
  m.cursor = CursorShape::Default;
  m.repaint = false;
  m.has_tooltip = false;
  m.cur_areas.clear();
  if (m.recorder != nullptr) m.recorder->clear();
  m.begin_input(popup_open_before);
  {
    ScopedRootWindow window(w, h);
    // The list belongs to this window and frame; the pointer is cleared after the window closes so
    // that no later painting uses a stale one.
    m.target.list = ImGui::GetWindowDrawList();
    m.target.recorder = m.recorder;
    m.foreground = {ImGui::GetForegroundDrawList(), m.recorder, m.target.fonts};
    const Rect screen{0.0f, 0.0f, w, h};
    m.screen = screen;
    Ui root(*this, WidgetId::root(salt), screen, Painter(&m.target, screen));
    try {
      build(root);
    } catch (...) {
      // Whatever the build throws stops here, so the window still ends, Render() still runs and
      // in_frame is reset. An escaping exception would leave the frame open and make each later
      // call fail.
      out.failed = true;
    }
    if (m.has_tooltip && input.pointer) {
      ScopedTooltip tip;
      // Long tooltips wrap at 24 times the font size, so 288 units for a size of 12.
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
      // Takes the text as a range without formatting, so a percent sign is shown as it is.
      ImGui::TextUnformatted(m.tooltip.data(), m.tooltip.data() + m.tooltip.size());
      ImGui::PopTextWrapPos();
    }
    ImGui::SetMouseCursor(im_cursor(m.cursor));
  }
  m.target.list = nullptr;
  m.foreground.list = nullptr;
  // Closes the frame and builds the draw data, so it must follow the end of the root window.
  ImGui::Render();
  m.end_input();
  ++m.frames;
  m.in_frame = false;

  out.cursor = m.cursor;
  // A text field holds the keyboard at the end of this frame (io.WantTextInput lags one).
  out.wants_keyboard = m.imgui->ActiveId != 0 && m.imgui->ActiveId == m.imgui->InputTextState.ID;
  out.repaint = m.repaint;
  if (m.has_tooltip) out.tooltip = std::string_view(m.tooltip);
  // Owned by the ImGui context and valid until its next NewFrame(), so it has to be rendered
  // before the next run_frame() on this object.
  out.draw_data = ImGui::GetDrawData();
  return out;
}

}  // namespace brovane
