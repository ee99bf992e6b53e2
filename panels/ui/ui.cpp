#include "panels/ui/ui.hpp"

#include "panels/ui/gl_renderer.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <mutex>

namespace brovane {

namespace {

constexpr const char* kRootWindow = "##brovane_root";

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
    ImGui::SetNextWindowSize(ImVec2(std::max(w, 1.0f), std::max(h, 1.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    constexpr ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
        ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin(kRootWindow, nullptr, flags);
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
  return ImGuiMouseCursor_Arrow;
}

int key_slot(Key k) { return static_cast<int>(k) + 1; }

struct BoolAnimation {
  float value = 0.0f;
};

// The atlas as a single-channel texture read as (1, 1, 1, coverage): the same texels as
// an RGBA upload at a quarter of the size, and no RGBA copy of the atlas.
ImTextureID upload_atlas(ImFontAtlas& atlas) {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  const unsigned texture = GlRenderer::make_coverage_texture(width, height, pixels);
  return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture));
}

void delete_texture(ImTextureID id) {
  const auto texture = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(id));
  if (texture != 0) glDeleteTextures(1, &texture);
}

}  // namespace

struct UiContext::Impl {
  struct Area {
    WidgetId id;
    Rect rect;
    Sense sense;
  };
  struct Press {
    bool active = false;
    std::optional<WidgetId> target;
    Sense sense;
    Vec2 origin;
    bool dragging = false;
    bool drag_started_now = false;
    bool released_now = false;
    bool was_drag = false;
    bool double_press = false;
  };
  struct OtherPress {
    bool active = false;
    std::optional<WidgetId> target;
    bool released_now = false;
  };

  FontOptions font_options;
  std::unique_ptr<Fonts> fonts;
  ImGuiContext* imgui = nullptr;
  GlRenderer gl;
  ImTextureID font_texture = nullptr;  // this context's upload of the shared atlas
  const ImFontAtlas* font_texture_atlas = nullptr;  // the atlas it was uploaded from
  std::vector<ImTextureID> image_textures;  // made by make_image_texture, freed with the renderer
  std::uint64_t image_textures_asked = 0;
  WidgetMemory memory;
  PaintRecorder* recorder = nullptr;
  PaintTarget target;
  PaintTarget foreground;
  Rect screen;

  std::vector<Area> prev_areas;
  std::vector<Area> cur_areas;
  FrameInput input;
  bool prev_buttons[3] = {false, false, false};
  std::vector<Key> prev_keys;
  bool keys_pressed[kKeyCount] = {};
  bool keys_taken[kKeyCount] = {};  // taken while pressed, hidden from ImGui until released
  std::optional<WidgetId> text_focus_request;
  bool has_prev_time = false;
  double prev_time = 0.0;
  float dt = 1.0f / 60.0f;

  std::optional<WidgetId> hover_top;
  bool over_popup = false;
  Press press;
  OtherPress other[2];
  std::optional<WidgetId> last_press_target;
  double last_press_time = 0.0;
  std::optional<WidgetId> focus;

  CursorShape cursor = CursorShape::Default;
  bool repaint = false;
  // This frame's tooltip; the text keeps its capacity from frame to frame.
  bool has_tooltip = false;
  std::string tooltip;
  std::uint64_t frames = 0;
  bool in_frame = false;

  // Bakes (or takes) the fonts and makes the ImGui context.
  void make();

  const Area* top_area_at(Vec2 p) const {
    for (auto it = prev_areas.rbegin(); it != prev_areas.rend(); ++it) {
      if (it->rect.contains(p)) return &*it;
    }
    return nullptr;
  }

  void begin_input(bool popup_open_before) {
    const std::optional<Vec2> p = input.pointer;
    ImGuiContext& g = *imgui;
    ImGuiWindow* root = ImGui::FindWindowByName(kRootWindow);
    over_popup = g.HoveredWindow != nullptr && g.HoveredWindow != root;
    const Area* top = (p && !over_popup) ? top_area_at(*p) : nullptr;
    hover_top = top ? std::optional<WidgetId>(top->id) : std::nullopt;

    for (int k = 0; k < kKeyCount; ++k) keys_pressed[k] = false;
    for (Key k : input.keys_down) {
      if (std::find(prev_keys.begin(), prev_keys.end(), k) == prev_keys.end()) {
        keys_pressed[static_cast<int>(k)] = true;
      }
    }

    // Primary button.
    press.drag_started_now = false;
    press.released_now = false;
    const bool down = input.buttons[0];
    if (down && !prev_buttons[0]) {
      press = Press();
      press.active = true;
      press.origin = p.value_or(Vec2{});
      const bool takes = top != nullptr && !popup_open_before && (top->sense.click || top->sense.drag);
      if (takes) {
        press.target = top->id;
        press.sense = top->sense;
        if (last_press_target == top->id && input.time - last_press_time <= kDoubleClickTime + 1e-9) {
          press.double_press = true;
          last_press_target.reset();
        } else {
          last_press_target = top->id;
          last_press_time = input.time;
        }
        if (top->sense.drag && !top->sense.click) {
          press.dragging = true;
          press.drag_started_now = true;
        }
        focus = top->sense.click ? std::optional<WidgetId>(top->id) : std::nullopt;
      } else {
        last_press_target.reset();
        if (!over_popup) focus.reset();
      }
    } else if (down && press.active && press.target && press.sense.drag && !press.dragging) {
      if (p && (*p - press.origin).length() > kDragThreshold) {
        press.dragging = true;
        press.drag_started_now = true;
      }
    }
    if (!down && prev_buttons[0] && press.active) {
      press.released_now = true;
      press.was_drag = press.dragging;
      press.dragging = false;
    }

    // Secondary and middle buttons: clicks only.
    for (int b = 1; b <= 2; ++b) {
      OtherPress& o = other[b - 1];
      o.released_now = false;
      if (input.buttons[b] && !prev_buttons[b]) {
        o = OtherPress();
        o.active = true;
        if (top != nullptr && !popup_open_before && top->sense.click) o.target = top->id;
      }
      if (!input.buttons[b] && prev_buttons[b] && o.active) o.released_now = true;
    }
    if (keys_pressed[static_cast<int>(Key::Escape)]) focus.reset();
  }

  void end_input() {
    prev_areas.swap(cur_areas);
    cur_areas.clear();
    for (int b = 0; b < 3; ++b) prev_buttons[b] = input.buttons[b];
    prev_keys = input.keys_down;
    prev_time = input.time;
    has_prev_time = true;
    if (press.released_now) press = Press();
    for (OtherPress& o : other) {
      if (o.released_now) o = OtherPress();
    }
  }

  Response interact(const Rect& clipped, WidgetId id, Sense sense) {
    cur_areas.push_back({id, clipped, sense});
    if (recorder != nullptr) recorder->add_area(clipped);
    Response r;
    r.id = id;
    r.rect = clipped;
    r.pointer = input.pointer;
    const bool inside = input.pointer && clipped.contains(*input.pointer) && !over_popup;
    const bool holds = press.active && press.target == id;
    const bool other_holds = press.active && press.target && !holds;
    r.hovered = inside && (holds || (!other_holds && hover_top == id));
    if (holds) {
      r.press_origin = press.origin;
      r.pressed = !press.released_now;
      r.drag_started = press.drag_started_now;
      r.dragged = press.dragging;
      if (press.released_now) {
        if (press.was_drag) {
          r.drag_stopped = true;
        } else if (sense.click && inside) {
          r.clicked = true;
          r.double_clicked = press.double_press;
        }
      }
    }
    if (other[0].released_now && other[0].target == id && inside) r.secondary_clicked = true;
    if (other[1].released_now && other[1].target == id && inside) r.middle_clicked = true;
    r.has_focus = focus == id;
    if (r.has_focus && sense.click &&
        (keys_pressed[static_cast<int>(Key::Enter)] || keys_pressed[static_cast<int>(Key::Space)] ||
         keys_pressed[static_cast<int>(Key::KeypadEnter)])) {
      r.clicked = true;
    }
    return r;
  }
};

// ---- UiContext ----

UiContext::UiContext(const FontOptions& font_options) : impl_(std::make_unique<Impl>()) {
  impl_->font_options = font_options;
}

void UiContext::Impl::make() {
  if (imgui != nullptr) return;
  // Waits for another thread's bake without holding the ImGui lock.
  fonts = std::make_unique<Fonts>(font_options);
  ImGuiLock lock;
  ImGuiContext* prev = ImGui::GetCurrentContext();
  imgui = ImGui::CreateContext(fonts->atlas());
  ImGui::SetCurrentContext(imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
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
  if (impl_->imgui != nullptr) ImGui::DestroyContext(impl_->imgui);
  impl_.reset();
}

WidgetMemory& UiContext::memory() { return impl_->memory; }
const Fonts& UiContext::fonts() const {
  impl_->make();
  return *impl_->fonts;
}
float UiContext::font_scale() const {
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
  std::uint64_t gl_context = 0;
  GlRenderer gl;
  const ImFontAtlas* atlas = nullptr;
  ImTextureID font_texture = nullptr;
  std::vector<ImTextureID> image_textures;
};

KeptRenderer& kept_renderer() {
  static KeptRenderer& kept = *new KeptRenderer;
  return kept;
}

}  // namespace

bool UiContext::init_renderer(const char* glsl_version, std::uint64_t gl_context) {
  Impl& m = *impl_;
  if (gl_context != 0 && !m.gl.ok()) {
    KeptRenderer& kept = kept_renderer();
    std::lock_guard lock(kept.mutex);
    if (kept.gl_context == gl_context) {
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
  return m.gl.create(glsl_version);
}

void UiContext::keep_renderer(std::uint64_t gl_context) {
  Impl& m = *impl_;
  if (!m.gl.ok() || gl_context == 0) return;
  KeptRenderer& kept = kept_renderer();
  std::lock_guard lock(kept.mutex);
  kept.gl_context = gl_context;
  kept.gl = std::move(m.gl);
  kept.atlas = std::exchange(m.font_texture_atlas, nullptr);
  kept.font_texture = std::exchange(m.font_texture, nullptr);
  kept.image_textures.insert(kept.image_textures.end(), m.image_textures.begin(), m.image_textures.end());
  m.image_textures.clear();
}

void UiContext::warm_up_renderer() { impl_->gl.warm_up(); }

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
  if (m.font_texture == nullptr) {
    m.font_texture = upload_atlas(*atlas);
    m.font_texture_atlas = atlas;
  }
  // Another editor may have left its texture in the shared atlas.
  atlas->SetTexID(m.font_texture);
}

std::uint64_t UiContext::make_image_texture(int width, int height, const std::uint8_t* rgba) {
  Impl& m = *impl_;
  ++m.image_textures_asked;
  if (!m.gl.ok() || width <= 0 || height <= 0 || rgba == nullptr) return 0;
  const unsigned texture = GlRenderer::make_rgba_texture(width, height, rgba);
  if (texture == 0) return 0;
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
  if (!m.gl.ok()) return;
  m.gl.destroy();
  delete_texture(m.font_texture);
  m.font_texture = nullptr;
  m.font_texture_atlas = nullptr;
  for (ImTextureID t : m.image_textures) delete_texture(t);
  m.image_textures.clear();
}
std::uint64_t UiContext::frame_count() const { return impl_->frames; }

FrameOutput UiContext::run_frame(const FrameInput& input, const std::function<void(Ui&)>& build,
                                 std::string_view salt) {
  Impl& m = *impl_;
  FrameOutput out;
  if (m.in_frame) {  // a frame inside a frame would unbalance ImGui
    out.failed = true;
    return out;
  }
  m.make();
  m.in_frame = true;
  ImGuiLock lock;
  ScopedContext current(m.imgui);
  m.input = input;
  const float w = std::max(input.width, 0.0f);
  const float h = std::max(input.height, 0.0f);
  m.input.width = w;
  m.input.height = h;
  if (m.has_prev_time) {
    const double d = input.time - m.prev_time;
    m.dt = d > 0.0 ? static_cast<float>(d) : 0.0f;
  }

  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(w, h);
  const float scale = input.scale > 0.0f ? input.scale : 1.0f;
  io.DisplayFramebufferScale = ImVec2(scale, scale);
  io.DeltaTime = std::max(m.dt, 1e-6f);
  io.MousePos = input.pointer ? ImVec2(input.pointer->x, input.pointer->y) : ImVec2(-FLT_MAX, -FLT_MAX);
  for (int b = 0; b < 3; ++b) io.MouseDown[b] = input.buttons[b];
  io.MouseWheel = input.wheel_notches;
  io.MouseWheelH = input.wheel_x_notches;
  io.KeyShift = input.modifiers.shift;
  io.KeyAlt = input.modifiers.alt;
  io.KeyCtrl = input.modifiers.command;
  for (bool& k : io.KeysDown) k = false;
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

  const bool popup_open_before = m.imgui->OpenPopupStack.Size > 0;
  ImGui::NewFrame();
  m.cursor = CursorShape::Default;
  m.repaint = false;
  m.has_tooltip = false;
  m.cur_areas.clear();
  if (m.recorder != nullptr) m.recorder->clear();
  m.begin_input(popup_open_before);
  {
    ScopedRootWindow window(w, h);
    m.target.list = ImGui::GetWindowDrawList();
    m.target.recorder = m.recorder;
    m.foreground = {ImGui::GetForegroundDrawList(), m.recorder, m.target.fonts};
    const Rect screen{0.0f, 0.0f, w, h};
    m.screen = screen;
    Ui root(*this, WidgetId::root(salt), screen, Painter(&m.target, screen));
    try {
      build(root);
    } catch (...) {
      out.failed = true;
    }
    if (m.has_tooltip && input.pointer) {
      ScopedTooltip tip;
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
      ImGui::TextUnformatted(m.tooltip.data(), m.tooltip.data() + m.tooltip.size());
      ImGui::PopTextWrapPos();
    }
    ImGui::SetMouseCursor(im_cursor(m.cursor));
  }
  m.target.list = nullptr;
  m.foreground.list = nullptr;
  ImGui::Render();
  m.end_input();
  ++m.frames;
  m.in_frame = false;

  out.cursor = m.cursor;
  // A text field holds the keyboard at the end of this frame (io.WantTextInput lags one).
  out.wants_keyboard = m.imgui->ActiveId != 0 && m.imgui->ActiveId == m.imgui->InputTextState.ID;
  out.repaint = m.repaint;
  if (m.has_tooltip) out.tooltip = std::string_view(m.tooltip);
  out.draw_data = ImGui::GetDrawData();
  return out;
}

// ---- Ui ----

Ui::Ui(UiContext& ctx, WidgetId id, Rect rect, Painter painter)
    : ctx_(&ctx), id_(id), rect_(rect), painter_(painter) {}

Response Ui::interact(const Rect& rect, WidgetId id, Sense sense) {
  return ctx_->impl().interact(rect.intersect(painter_.clip_rect()), id, sense);
}

double Ui::time() const { return ctx_->impl().input.time; }
float Ui::delta_time() const { return ctx_->impl().dt; }
std::optional<Vec2> Ui::pointer() const { return ctx_->impl().input.pointer; }
bool Ui::button_down(PointerButton b) const {
  return ctx_->impl().input.buttons[static_cast<int>(b)];
}
bool Ui::any_button_down() const {
  const auto& in = ctx_->impl().input;
  return in.buttons[0] || in.buttons[1] || in.buttons[2];
}
bool Ui::any_button_released() const {
  const auto& m = ctx_->impl();
  for (int b = 0; b < 3; ++b) {
    if (m.prev_buttons[b] && !m.input.buttons[b]) return true;
  }
  return false;
}
Painter Ui::foreground() const {
  auto& m = ctx_->impl();
  return Painter(&m.foreground, m.screen);
}
const Modifiers& Ui::modifiers() const { return ctx_->impl().input.modifiers; }
float Ui::scroll_delta() const { return ctx_->impl().input.wheel_notches * kWheelNotchPoints; }
float Ui::scroll_delta_x() const { return ctx_->impl().input.wheel_x_notches * kWheelNotchPoints; }
bool Ui::key_pressed(Key k) const { return ctx_->impl().keys_pressed[static_cast<int>(k)]; }
bool Ui::take_key(Key k) {
  auto& m = ctx_->impl();
  const int i = static_cast<int>(k);
  if (!m.keys_pressed[i]) return false;
  m.keys_pressed[i] = false;
  m.keys_taken[i] = true;
  // ImGui read the press at the frame's start: its text input sees the key as up.
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[key_slot(k)] = false;
  io.KeysDownDuration[key_slot(k)] = -1.0f;
  return true;
}
void Ui::request_text_focus(WidgetId id) { ctx_->impl().text_focus_request = id; }
bool Ui::take_text_focus(WidgetId id) {
  auto& request = ctx_->impl().text_focus_request;
  if (request != id) return false;
  request.reset();
  return true;
}
void Ui::request_repaint() { ctx_->impl().repaint = true; }
void Ui::set_cursor(CursorShape shape) { ctx_->impl().cursor = shape; }
void Ui::tooltip(std::string_view text) {
  auto& m = ctx_->impl();
  if (m.has_tooltip) return;
  m.tooltip.assign(text);
  m.has_tooltip = true;
}
WidgetMemory& Ui::memory() { return ctx_->impl().memory; }
const Fonts& Ui::fonts() const { return ctx_->fonts(); }

float Ui::animate_bool(WidgetId id, bool target, float duration) {
  const float goal = target ? 1.0f : 0.0f;
  BoolAnimation* a = memory().get<BoolAnimation>(id);
  if (a == nullptr) {
    memory().put(id, BoolAnimation{goal});
    return goal;
  }
  if (a->value != goal) {
    const float step = duration > 0.0f ? delta_time() / duration : 1.0f;
    a->value = goal > a->value ? std::min(goal, a->value + step) : std::max(goal, a->value - step);
    if (a->value != goal) request_repaint();
  }
  return a->value;
}

void Ui::open_popup(WidgetId id) { ImGui::OpenPopupEx(id.folded()); }

bool Ui::is_popup_open(WidgetId id) const { return ImGui::IsPopupOpen(id.folded(), 0); }

bool Ui::popup(WidgetId id, Vec2 position, const std::function<void(Menu&)>& body) {
  if (!ImGui::IsPopupOpen(id.folded(), 0)) return false;
  ImGui::SetNextWindowPos(ImVec2(position.x, position.y), ImGuiCond_Appearing);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings;
  if (!ImGui::BeginPopupEx(id.folded(), flags)) return false;
  struct EndPopup {
    ~EndPopup() { ImGui::EndPopup(); }
  } end;
  Menu menu(*ctx_);
  body(menu);
  return true;
}

bool Ui::context_menu(const Response& response, const std::function<void(Menu&)>& body) {
  const WidgetId pos_key = response.id.with("ctx_menu_at");
  if (response.secondary_clicked) {
    memory().put(pos_key, response.pointer.value_or(response.rect.center()));
    open_popup(response.id);
  }
  const Vec2* at = memory().get<Vec2>(pos_key);
  const bool open = popup(response.id, at ? *at : response.rect.center(), body);
  if (!open) memory().remove(pos_key);
  return open;
}

bool Menu::item(std::string_view label, bool selected, bool enabled) {
  const std::string text(label);
  return ImGui::MenuItem(text.c_str(), nullptr, selected, enabled);
}

bool Menu::submenu(std::string_view label, const std::function<void(Menu&)>& body, bool enabled) {
  const std::string text(label);
  if (!ImGui::BeginMenu(text.c_str(), enabled)) return false;
  struct EndMenu {
    ~EndMenu() { ImGui::EndMenu(); }
  } end;
  Menu inner(*ctx_);
  body(inner);
  return true;
}

void Menu::separator() { ImGui::Separator(); }
void Menu::label(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }
void Menu::close() { ImGui::CloseCurrentPopup(); }

}  // namespace brovane
