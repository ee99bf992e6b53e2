#include "clap-plugins/gui/frame.hpp"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "clap-plugins/build_config.hpp"
#include "clap-plugins/gui/commands.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/slots.hpp"
#include "engine/builtin_spec.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/widgets/links.hpp"
#include "platform/window/editor_window.hpp"

namespace brovane {
namespace {


class ScopedImGui {
 public:
  explicit ScopedImGui(ImGuiContext* ctx) : prev_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(ctx); }
  ~ScopedImGui() { ImGui::SetCurrentContext(prev_); }
  ScopedImGui(const ScopedImGui&) = delete;
  ScopedImGui& operator=(const ScopedImGui&) = delete;

 private:
  ImGuiContext* prev_;
};

std::optional<Key> toolkit_key(platform::Key k) {
  using P = platform::Key;
  switch (k) {
    case P::backspace: return Key::Backspace;
    case P::tab: return Key::Tab;
    case P::enter: return Key::Enter;
    case P::escape: return Key::Escape;
    case P::end: return Key::End;
    case P::home: return Key::Home;
    case P::arrow_left: return Key::Left;
    case P::arrow_up: return Key::Up;
    case P::arrow_right: return Key::Right;
    case P::arrow_down: return Key::Down;
    case P::del: return Key::Delete;
    case P::a: return Key::A;
    case P::c: return Key::C;
    case P::v: return Key::V;
    case P::x: return Key::X;
    case P::z: return Key::Z;
  }
  return std::nullopt;
}

Modifiers toolkit_modifiers(const platform::Modifiers& m) {
  return Modifiers{m.shift, m.alt, m.command || m.ctrl};
}

int button_slot(platform::PointerButton b) {
  switch (b) {
    case platform::PointerButton::primary: return static_cast<int>(PointerButton::Primary);
    case platform::PointerButton::secondary: return static_cast<int>(PointerButton::Secondary);
    case platform::PointerButton::middle: return static_cast<int>(PointerButton::Middle);
  }
  return 0;
}

FontOptions font_options(float scale) {
  FontOptions o;
  o.scale = scale > 0.0f ? scale : 1.0f;
  return o;
}

void shutdown_backend(EditorState& state) {
  if (!state.painter || !state.painter->backend || !state.ctx) return;
  ScopedImGui current(state.ctx->imgui());
  ImGui_ImplOpenGL3_Shutdown();
  state.painter->backend = false;
}

// With the window's context current: fonts baked for `scale`, and the back end set up.
void prepare_renderer(EditorState& state, float scale) {
  if (!state.ctx || std::fabs(state.ctx->fonts().scale() - scale) > 1e-4f) {
    shutdown_backend(state);
    state.ctx = std::make_unique<UiContext>(font_options(scale));
  }
  if (!state.painter->backend) {
    ScopedImGui current(state.ctx->imgui());
    state.painter->backend = ImGui_ImplOpenGL3_Init(platform::EditorWindow::glsl_version());
  }
}

void send_due_note_offs(EditorState& state, double now) {
  PluginInstance& instance = *state.instance;
  auto& offs = state.note_offs;
  std::size_t i = 0;
  while (i < offs.size()) {
    if (offs[i].due > now) {
      ++i;
      continue;
    }
    // In order behind anything waiting; a full ring keeps it waiting: no note hangs.
    send_ui_event_in_order(instance, UiEvent::note_off(offs[i].key));
    state.params.flush_wanted = true;
    offs[i] = offs.back();
    offs.pop_back();
  }
}

void draw_footer(Ui& ui, const EditorFrameContext& context, const ViewColours& colours, double now) {
  const Rect r = ui.rect();
  const Rect footer{r.left, std::max(r.top, r.bottom - kFooterHeight), r.right, r.bottom};
  Painter& p = ui.painter();
  p.rect_filled(footer, 0.0f, colours.background);
  p.line_segment({footer.left + 16.0f, footer.top + 0.5f}, {footer.right - 16.0f, footer.top + 0.5f},
                 Stroke{1.0f, colours.separator});
  const float mid = (footer.top + footer.bottom) * 0.5f;
  const EditorState& editor = context.editor;
  if (editor.status && now - editor.status_at < kStatusSeconds) {
    TextRun run;
    run.text = *editor.status;
    run.size = 11.0f;
    run.colour = editor.status_is_error ? kErrorColour : colours.text;
    p.text({footer.left + 16.0f, mid}, Align2::left_centre(), run);
  }
  panel_link(ui, footer.right - 16.0f, mid, Align2::right_centre(), kCreditText,
             build_config::kVendorSite, "footer", colours.text, colours.highlight);
}

void editor_ui(Ui& ui, EditorFrameContext& context, const ViewColours& colours, double now) {
  const Rect r = ui.rect();
  const Rect area{r.left, r.top, r.right, std::max(r.top, r.bottom - kFooterHeight)};
  EditorState& editor = context.editor;
  if (editor.view == ViewKind::Quile) {
    draw_device_panel(context, ui, area, nullptr);
  } else {
    refresh_panel_snapshot(context);
    const std::uint64_t generation = editor.snapshot_generation;
    PanelSnapshot lent = std::move(*editor.snapshot);
    editor.snapshot.reset();
    if (editor.view == ViewKind::Thrumel) ui.painter().rect_filled(area, 0.0f, kPanelColour);
    draw_device_panel(context, ui, area, &lent);
    // A command run inside the panel may have stored a newer snapshot meanwhile.
    if (!editor.snapshot) {
      editor.snapshot = std::move(lent);
      editor.snapshot_generation = generation;
    }
  }
  draw_footer(ui, context, colours, now);
}

}  // namespace

bool device_has_effect_panel(std::string_view plugin_id) { return has_custom_panel(plugin_id); }

ViewKind view_kind_for(std::string_view id) {
  if (id == "thrumel") return ViewKind::Thrumel;
  if (id == "dolvek") return ViewKind::Dolvek;
  if (id == "snib") return ViewKind::Snib;
  if (id == "zarv") return ViewKind::Zarv;
  if (id == "glorn") return ViewKind::Glorn;
  if (id == "tamrisk") return ViewKind::Tamrisk;
  if (device_has_effect_panel(id)) return ViewKind::Fx;
  return ViewKind::Quile;
}

ViewColours view_colours(ViewKind kind) {
  switch (kind) {
    case ViewKind::Quile:
      return {Rgba::hex(0x070A12), Rgba::hex(0x1A2233), Rgba::hex(0x8C97AB), Rgba::hex(0xE6EAF2)};
    case ViewKind::Dolvek:
      return {Rgba::hex(0x08090B), Rgba::hex(0x1A1D22), Rgba::hex(0x585F69), Rgba::hex(0xE4E9EE)};
    case ViewKind::Snib:
      return {Rgba::hex(0x0B0D10), Rgba::hex(0x20252D), Rgba::hex(0x5A626E), Rgba::hex(0xECEFF2)};
    case ViewKind::Zarv:
      return {Rgba::hex(0x061116), Rgba::hex(0x152C35), Rgba::hex(0x517077), Rgba::hex(0xDDEEEF)};
    case ViewKind::Glorn:
      return {Rgba::hex(0x0F0C0B), Rgba::hex(0x302721), Rgba::hex(0x6F6359), Rgba::hex(0xF1E7DC)};
    case ViewKind::Thrumel:
    case ViewKind::Tamrisk:
    case ViewKind::Fx:
      break;
  }
  return {kPanelColour, Rgba::hex(0x2C3035), Rgba::hex(0x6E757F), Rgba::hex(0xD9DCE1)};
}

PanelSnapshot build_panel_snapshot(const PluginInstance& instance) {
  PanelSnapshot s;
  s.scope = "plugin";
  s.plugin_id = std::string(instance.row.id);
  s.device_id = s.plugin_id;
  s.state_text = instance.pending_state;
  if (const auto i = instance.params.index_of_id(kExternalSidechainId)) {
    if (instance.shared->value(*i) >= 0.5) s.sidechain_source = "host";
  }
  const auto& params = instance.params.params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].engine_index) s.params.insert_or_assign(std::string(params[i].id), instance.shared->value(i));
  }
  return s;
}

void refresh_panel_snapshot(EditorFrameContext& context) {
  EditorState& editor = context.editor;
  const PluginInstance& instance = context.instance;
  const std::uint64_t g = instance.state_generation;
  if (!editor.snapshot || editor.snapshot_generation != g) {
    editor.snapshot = build_panel_snapshot(instance);
    editor.snapshot_generation = g;
    return;
  }
  const auto& params = instance.params.params;
  auto& map = editor.snapshot->params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!params[i].engine_index) continue;
    const auto it = map.find(params[i].id);
    if (it != map.end()) it->second = instance.shared->value(i);
  }
}

PanelSnapshot panel_snapshot_copy(EditorFrameContext& context) {
  refresh_panel_snapshot(context);
  return *context.editor.snapshot;
}

double get_param(const PluginInstance& instance, std::string_view id) {
  if (const auto i = instance.params.index_of_id(id)) return instance.shared->value(*i);
  if (const BuiltinSpec* spec = find_builtin_spec(instance.row.id)) {
    for (const ParamSpec& row : spec->params) {
      if (row.id == id) return row.default_value;
    }
  }
  return 0.0;
}

std::optional<std::pair<std::string, double>> find_param_spec(const PluginInstance& instance,
                                                              std::string_view id) {
  const BuiltinSpec* spec = find_builtin_spec(instance.row.id);
  if (spec == nullptr) return std::nullopt;
  for (const ParamSpec& row : spec->params) {
    if (row.id == id) return std::pair<std::string, double>(std::string(id), get_param(instance, id));
  }
  return std::nullopt;
}

void apply_input_events(EditorState& state, std::span<const platform::InputEvent> events) {
  namespace in = platform::input;
  FrameInput& input = state.input;
  input.wheel_notches = 0.0f;
  input.wheel_x_notches = 0.0f;
  input.text.clear();
  input.focused = true;
  for (const platform::InputEvent& event : events) {
    if (const auto* e = std::get_if<in::PointerMoved>(&event)) {
      input.pointer = Vec2{e->x, e->y};
    } else if (std::holds_alternative<in::PointerGone>(event)) {
      input.pointer.reset();
    } else if (const auto* e = std::get_if<in::Button>(&event)) {
      input.pointer = Vec2{e->x, e->y};
      input.buttons[button_slot(e->button)] = e->pressed;
      input.modifiers = toolkit_modifiers(e->mods);
    } else if (const auto* e = std::get_if<in::Wheel>(&event)) {
      input.wheel_notches += e->dy;
      input.wheel_x_notches += e->dx;
      input.modifiers = toolkit_modifiers(e->mods);
    } else if (const auto* e = std::get_if<in::KeyEvent>(&event)) {
      const std::optional<Key> key = toolkit_key(e->key);
      if (!key) continue;
      auto& down = input.keys_down;
      const auto held = std::find(down.begin(), down.end(), *key);
      if (e->pressed) {
        if (state.wants_keyboard && held == down.end()) down.push_back(*key);
        if (state.wants_keyboard) input.modifiers = toolkit_modifiers(e->mods);
      } else if (held != down.end()) {
        down.erase(held);  // a key held down is always let go
      }
    } else if (const auto* e = std::get_if<in::Text>(&event)) {
      if (state.wants_keyboard) input.text += e->utf8;
    } else if (const auto* e = std::get_if<in::ModifierState>(&event)) {
      if (state.wants_keyboard) input.modifiers = toolkit_modifiers(e->mods);
    } else if (const auto* e = std::get_if<in::FilesDropped>(&event)) {
      if (!e->paths.empty()) {
        state.dropped_files = e->paths;
        state.dropped_at = state.now();
      }
    }
  }
}

platform::CursorKind window_cursor(CursorShape shape) {
  using C = platform::CursorKind;
  switch (shape) {
    case CursorShape::Default: return C::arrow;
    case CursorShape::PointingHand: return C::pointing_hand;
    case CursorShape::ResizeHorizontal: return C::resize_horizontal;
    case CursorShape::ResizeVertical: return C::resize_vertical;
    case CursorShape::Grab: return C::open_hand;
    case CursorShape::Grabbing: return C::closed_hand;
    case CursorShape::Text: return C::text;
  }
  return C::arrow;
}

void editor_frame(EditorState& state, float width, float height, float scale) {
  if (!state.painter || !state.instance) return;
  PluginInstance& instance = *state.instance;
  platform::EditorWindow* window = state.painter->window;
  const float s = scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;

  const double t = state.now();
  std::vector<platform::InputEvent> events = std::move(state.input_events);
  state.input_events.clear();

  // The window's context stays current through the pass: the back end makes its
  // objects on the first frame.
  const bool painting = window != nullptr && window->begin_frame();
  if (painting) prepare_renderer(state, s);
  if (!state.ctx) state.ctx = std::make_unique<UiContext>(font_options(s));

  apply_input_events(state, events);
  FrameInput& input = state.input;
  input.width = std::max(width, 0.0f);
  input.height = std::max(height, 0.0f);
  input.scale = s;
  input.time = std::max(t, input.time);

  const double now = state.now();
  request_audition(instance, false);
  std::vector<AsyncReply> replies;
  if (state.reply_channel) replies = state.reply_channel->take_all();
  state.params.flush_wanted = false;
  if (!instance.ui_events_waiting.empty()) {
    (void)send_waiting_ui_events(instance);
    state.params.flush_wanted = true;  // a flush reads the ring and makes room
  }
  send_due_note_offs(state, now);
  if (state.dropped_files && now - state.dropped_at > kDropClaimSeconds) state.dropped_files.reset();

  EditorFrameContext context{instance, state, instance.shared->meter_tap.get(), now};
  file_async_replies(context, std::move(replies));
  const ViewColours colours = view_colours(state.view);

  if (painting && state.painter->backend) {
    ScopedImGui current(state.ctx->imgui());
    ImGui_ImplOpenGL3_NewFrame();
  }
  const FrameOutput out =
      state.ctx->run_frame(input, [&](Ui& ui) { editor_ui(ui, context, colours, now); });

  // End of a drag: gestures a panel left open close once no button is held.
  if (!input.buttons[0] && !input.buttons[1] && !input.buttons[2]) {
    (void)end_all_param_gestures(instance, state.params);
  }
  if (state.params.flush_wanted && instance.host_params && instance.host_params->request_flush) {
    instance.host_params->request_flush(instance.host);
  }
  state.cursor = out.cursor;
  state.wants_keyboard = out.wants_keyboard;

  if (painting) {
    const Rgba bg = colours.background;
    window->clear(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f);
    if (state.painter->backend && out.draw_data != nullptr) {
      ScopedImGui current(state.ctx->imgui());
      ImGui_ImplOpenGL3_RenderDrawData(out.draw_data);
    }
    window->end_frame();
    ++state.frames;
  }
}

void close_renderer(EditorState& state) {
  if (!state.painter) return;
  platform::EditorWindow* window = state.painter->window;
  // Our context, or none: a window the host destroyed must not send the deletions to
  // the host's current context.
  if (window != nullptr) window->begin_release();
  shutdown_backend(state);
  if (window != nullptr) window->end_release();
  state.painter.reset();
}

}  // namespace brovane
