/*
 * Runs one editor tick: it either skips the UI pass or turns input and command replies into a
 * drawn frame. editor_frame takes the queued events and replies, asks frame_needed, and on a skip
 * does only the timed work and the closing step. Otherwise it applies the input, files the
 * replies, lets editor_ui draw the panel with a lent snapshot plus the footer, then ends idle
 * gestures, requests a flush and paints. The snapshot functions mirror the instance's state for
 * panels and commands, rebuilt when the state generation changes. set_up_renderer and
 * close_renderer frame the window's life, and both need the painter to be set.
 */
#include "clap-plugins/gui/frame.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/build_config.hpp"
#include "clap-plugins/gui/commands.hpp"
#include "clap-plugins/gui/frame_skip.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/slots.hpp"
#include "engine/builtin_spec.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/widgets/links.hpp"
#include "platform/window/editor_window.hpp"

namespace brovane {
namespace {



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
  // A key without a toolkit counterpart gives none, and apply_input_events then ignores the event.
  return std::nullopt;
}

Modifiers toolkit_modifiers(const platform::Modifiers& m) {
  // Command and Ctrl both count as the one command modifier, so shortcuts work with either.
  return Modifiers{m.shift, m.alt, m.command || m.ctrl};
}

// The result indexes `input.buttons`; a value outside the enum falls back to slot 0.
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
  // The test also turns NaN into 1, because any comparison with NaN is false.
  o.scale = scale > 0.0f ? scale : 1.0f;
  return o;
}

// The window's context must be current. Clearing the flag makes a second call do nothing.
void shutdown_backend(EditorState& state) {
  if (!state.painter || !state.painter->backend || !state.ctx) return;
  state.ctx->shutdown_renderer();
  state.painter->backend = false;
}

// With the window's context current: a UI context for `scale`, and its renderer set up.
void prepare_renderer(EditorState& state, float scale) {
  // Fonts are baked per scale, so a real change needs a new context: going from 1.0 to 1.25
  // rebuilds, while 1.00005 is within the tolerance and keeps the old one.
  if (!state.ctx || std::fabs(state.ctx->font_scale() - scale) > 1e-4f) {
    // The renderer belongs to the old context and has to be shut down before that context is
    // replaced.
    shutdown_backend(state);
    state.ctx = std::make_unique<UiContext>(font_options(scale));
  }
  if (!state.painter->backend) {
    // If this fails, `backend` stays false: the frame shows just the background and the next
    // painted frame tries again.
    state.painter->backend = state.ctx->init_renderer(platform::EditorWindow::glsl_version(),
                                                      state.painter->window->context_id());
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
    // Fills the gap with the last entry and does not advance `i`, so the moved entry is checked
    // too. With due times 1, 5, 2 at time 3, the first is sent, 2 moves to the front and is sent,
    // then 5 moves there and stays. The list's order is not kept.
    offs[i] = offs.back();
    offs.pop_back();
  }
}

void draw_footer(Ui& ui, const EditorFrameContext& context, const PanelColours& colours, double now) {
  const Rect r = ui.rect();
  // The max keeps the footer's top inside the view when the view is lower than the footer.
  const Rect footer{r.left, std::max(r.top, r.bottom - kFooterHeight), r.right, r.bottom};
  Painter& p = ui.painter();
  p.rect_filled(footer, 0.0f, colours.background);
  // The half point centres the one-point line on a pixel row at scale 1, so it is not smeared over
  // two.
  p.line_segment({footer.left + 16.0f, footer.top + 0.5f}, {footer.right - 16.0f, footer.top + 0.5f},
                 Stroke{1.0f, colours.separator});
  const float mid = (footer.top + footer.bottom) * 0.5f;
  const EditorState& editor = context.editor;
  // An old status is hidden by its age; the text itself stays in the state until the next one
  // replaces it.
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

// What runs on every tick, drawn or not, before the UI pass: auditions, events still
// waiting for ring room, due note-offs and an unclaimed drop running out.
void run_timed_work(EditorState& state, double now) {
  PluginInstance& instance = *state.instance;
  request_audition(instance, false);
  // Cleared at the start of each tick's work; the steps below and the panels' edits set it again,
  // and finish_tick reads it at the end. Clearing it any later would lose their requests.
  state.params.flush_wanted = false;
  if (!instance.ui_events_waiting.empty()) {
    (void)send_waiting_ui_events(instance);
    state.params.flush_wanted = true;  // a flush reads the ring and makes room
  }
  // Comes after the waiting events have had their turn, so a note-off is not sent ahead of an
  // event queued earlier.
  send_due_note_offs(state, now);
  if (state.dropped_files && now - state.dropped_at > kDropClaimSeconds) state.dropped_files.reset();
}

// After the UI pass (or in its place): gestures a panel left open close once no button
// is held, and the host is asked for a flush when anything was queued.
void finish_tick(EditorState& state) {
  PluginInstance& instance = *state.instance;
  const FrameInput& input = state.input;
  // While a button is held the gesture stays open across frames, so the host sees a drag as one
  // gesture instead of one per frame.
  if (!input.buttons[0] && !input.buttons[1] && !input.buttons[2]) {
    (void)end_all_param_gestures(instance, state.params);
  }
  // One request covers everything queued in this tick. A host without the params extension, or
  // without this call, is not asked.
  if (state.params.flush_wanted && instance.host_params && instance.host_params->request_flush) {
    instance.host_params->request_flush(instance.host);
  }
}

// A window tick that shows nothing new: what runs on time still runs, no UI pass and
// no GL.
void tick_without_frame(EditorState& state, double now) {
  run_timed_work(state, now);
  finish_tick(state);
}

void editor_ui(Ui& ui, EditorFrameContext& context, const PanelColours& colours, double now) {
  const Rect r = ui.rect();
  // The panel gets what is left above the footer, with zero height when the view is too low for
  // both.
  const Rect area{r.left, r.top, r.right, std::max(r.top, r.bottom - kFooterHeight)};
  EditorState& editor = context.editor;
  // A panel without a source needs no snapshot, so none is built or lent.
  if (editor.panel->source == PanelSource::None) {
    draw_device_panel(context, ui, area, nullptr);
  } else {
    refresh_panel_snapshot(context);
    // Read before drawing: if the state changes while the panel runs, this older number makes the
    // next refresh rebuild the snapshot.
    const std::uint64_t generation = editor.snapshot_generation;
    PanelSnapshot lent = std::move(*editor.snapshot);
    // Moving out of an optional leaves it engaged with an emptied value. The reset makes it truly
    // empty, so a command that asks for the snapshot during the pass gets a freshly built one.
    editor.snapshot.reset();
    if (editor.panel->fills_area) ui.painter().rect_filled(area, 0.0f, colours.background);
    draw_device_panel(context, ui, area, &lent);
    // A command run inside the panel may have stored a newer snapshot meanwhile.
    if (!editor.snapshot) {
      // Put back only when nothing newer was stored; otherwise the lent copy would overwrite what
      // a command left.
      editor.snapshot = std::move(lent);
      editor.snapshot_generation = generation;
    }
  }
  draw_footer(ui, context, colours, now);
}

}  // namespace

PanelSnapshot build_panel_snapshot(const PluginInstance& instance) {
  PanelSnapshot s;
  s.scope = "plugin";
  s.plugin_id = std::string(instance.row.id);
  s.device_id = s.plugin_id;
  s.state_text = instance.pending_state;
  if (const auto i = instance.params.index_of_id(kExternalSidechainId)) {
    // The parameter is a number used as a switch: 1.0 selects "host", while 0.2 leaves the
    // snapshot's default source.
    if (instance.shared->value(*i) >= 0.5) s.sidechain_source = "host";
  }
  const auto& params = instance.params.params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    // Parameters without an engine index stay out of the map, and refresh_panel_snapshot skips
    // them by the same test.
    if (params[i].engine_index) s.params.insert_or_assign(std::string(params[i].id), instance.shared->value(i));
  }
  return s;
}

// Afterwards `editor.snapshot` holds a value, which editor_ui and panel_snapshot_copy rely on when
// they dereference it.
void refresh_panel_snapshot(EditorFrameContext& context) {
  EditorState& editor = context.editor;
  const PluginInstance& instance = context.instance;
  const std::uint64_t g = instance.state_generation;
  // A new generation means a full rebuild. With the same generation just the parameter values are
  // reread below, which avoids copying the state text on every frame; the other fields stay as
  // they were built.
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
    // Updates existing entries and adds none, so an id missing from the snapshot stays missing
    // until the next rebuild.
    if (it != map.end()) it->second = instance.shared->value(i);
  }
}

// Refreshes first, then returns a separate copy, so a caller can change it without touching the
// snapshot the panels see.
PanelSnapshot panel_snapshot_copy(EditorFrameContext& context) {
  refresh_panel_snapshot(context);
  return *context.editor.snapshot;
}

// Looks for the live value first, then the default in the device's spec; an id known to neither
// reads as 0.0, the same as a real zero.
double get_param(const PluginInstance& instance, std::string_view id) {
  if (const auto i = instance.params.index_of_id(id)) return instance.shared->value(*i);
  if (const BuiltinSpec* spec = find_builtin_spec(instance.row.id)) {
    for (const ParamSpec& row : spec->params) {
      if (row.id == id) return row.default_value;
    }
  }
  return 0.0;
}

// The spec decides whether the id exists, but the number returned comes from get_param, so it is
// the live value where the instance has one and not necessarily the default.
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
  // Wheel and text are per-frame amounts and start from nothing: wheel steps of 1 and 0.5 in one
  // batch add up to 1.5. Pointer, buttons and held keys carry over from the frame before.
  input.wheel_notches = 0.0f;
  input.wheel_x_notches = 0.0f;
  input.text.clear();
  input.focused = true;
  state.delete_pressed = false;
  for (const platform::InputEvent& event : events) {
    if (const auto* e = std::get_if<in::PointerMoved>(&event)) {
      input.pointer = Vec2{e->x, e->y};
    } else if (std::holds_alternative<in::PointerGone>(event)) {
      input.pointer.reset();
    } else if (const auto* e = std::get_if<in::Button>(&event)) {
      // A button event brings its own position, so the click lands where it happened even without
      // a move event before it.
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
        // Noted even when no widget wants the keyboard, unlike the held keys and text, which need
        // `wants_keyboard` from the last pass.
        if (*key == Key::Delete) state.delete_pressed = true;
        // Auto-repeat sends more presses for a held key; the check keeps it in the list once, so
        // the single erase on release removes it.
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
      // An empty drop is ignored and leaves an earlier one claimable; a new drop replaces the old
      // and restarts its claim time.
      if (!e->paths.empty()) {
        state.dropped_files = e->paths;
        state.dropped_at = state.now();
      }
    } else if (const auto* e = std::get_if<in::FilesHovering>(&event)) {
      state.files_dragged_over = e->over;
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
  // The painter exists between gui_set_parent and close_renderer; outside that span there is
  // nothing to run a frame for.
  if (!state.painter || !state.instance) return;
  PluginInstance& instance = *state.instance;
  platform::EditorWindow* window = state.painter->window;
  const float s = scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;

  std::vector<platform::InputEvent> events = std::move(state.input_events);
  // A moved-from vector has no guaranteed content, so it is emptied before the window pumps into
  // it again.
  state.input_events.clear();
  std::vector<AsyncReply> replies;
  if (state.reply_channel) replies = state.reply_channel->take_all();
  // Without a window the check is left out and the UI pass runs on every call, with no painting.
  if (window != nullptr) {
    const double at = state.now();
    const platform::PixelSize px = window->size();
    // Taken into a variable first: inside the || below, the call could be skipped whenever events
    // or replies were already present.
    const bool damaged = window->take_damage();
    const std::uint64_t shown = shown_signature(state, instance, px.width, px.height, at);
    // Events and replies are already out of their queues, and the skip path drops both. Anything
    // new must therefore count as a reason to run the frame.
    if (!frame_needed(state.skip, !events.empty() || !replies.empty() || damaged,
                      state.wants_keyboard, shown)) {
      tick_without_frame(state, at);
      return;
    }
  }

  // The window's context stays current through the pass: the renderer makes its objects
  // here when the window's set-up could not.
  const bool painting = window != nullptr && window->begin_frame();
  // When the frame cannot begin, the UI pass still runs, so input and parameter edits take effect;
  // only the drawing is left out.
  if (painting) prepare_renderer(state, s);
  // Without painting, prepare_renderer was not called, yet the pass still needs a context.
  if (!state.ctx) state.ctx = std::make_unique<UiContext>(font_options(s));
  // Fonts are baked (or taken) before the frame's clock is read.
  (void)state.ctx->imgui();
  const double t = state.now();

  apply_input_events(state, events);
  FrameInput& input = state.input;
  input.width = std::max(width, 0.0f);
  input.height = std::max(height, 0.0f);
  input.scale = s;
  // Toolkit time must not run backwards, so an earlier reading keeps the previous frame's time.
  input.time = std::max(t, input.time);

  const double now = state.now();
  run_timed_work(state, now);

  EditorFrameContext context{instance, state, instance.shared->meter_tap.get(), now};
  // Done before the UI pass, so a panel can pick up its reply and see the command's edits in this
  // same frame.
  file_async_replies(context, std::move(replies));
  const PanelColours& colours = state.panel->colours;

  if (painting && state.painter->backend) state.ctx->new_renderer_frame();
  const FrameOutput out =
      state.ctx->run_frame(input, [&](Ui& ui) { editor_ui(ui, context, colours, now); });

  // Follows the UI pass because the panels' edits may open gestures and ask for a flush during it.
  finish_tick(state);
  state.cursor = out.cursor;
  // Kept for the next frame, where it decides whether keys and text are taken in.
  state.wants_keyboard = out.wants_keyboard;
  state.skip.animating = out.repaint;

  if (painting) {
    const Rgba bg = colours.background;
    // Colour bytes become the 0 to 1 range GL expects: 51 / 255 is 0.2.
    window->clear(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f);
    if (state.painter->backend) state.ctx->render(out.draw_data);
    window->end_frame();
    ++state.frames;
    // Recorded for painted frames only, so that the skip test compares against what is really on
    // the screen.
    frame_painted(state.skip, picture_signature(out.draw_data));
  }
}

void set_up_renderer(EditorState& state, float scale) {
  if (!state.painter || state.painter->window == nullptr) return;
  platform::EditorWindow& window = *state.painter->window;
  // A failed set-up is not fatal: the first painted frame calls prepare_renderer again.
  if (!window.begin_setup()) return;
  prepare_renderer(state, scale);
  // The driver's first-draw work and the first touch of the back buffer (cleared as the
  // first frame clears it) are done now, while the fonts may still bake elsewhere; the
  // driver's threads clear while this thread goes on.
  if (state.painter->backend) {
    const Rgba bg = state.panel->colours.background;
    window.clear(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f);
    state.ctx->warm_up_renderer();
  }
  window.end_setup();
}

// Call it while the window still exists. On both paths the painter is reset, so no pointer to the
// window outlives it and editor_frame returns at once.
void close_renderer(EditorState& state) {
  if (!state.painter) return;
  platform::EditorWindow* window = state.painter->window;
  // A window kept for the next editor keeps the renderer in its context too.
  if (window != nullptr && state.painter->backend && state.ctx && window->keep_for_next()) {
    state.ctx->keep_renderer(window->context_id());
    // The renderer lives on in the kept window's context, so the flag is cleared to mark it as no
    // longer this editor's to shut down.
    state.painter->backend = false;
    state.painter.reset();
    return;
  }
  // Our context, or none: a window the host destroyed must not send the deletions to
  // the host's current context.
  if (window != nullptr) window->begin_release();
  shutdown_backend(state);
  if (window != nullptr) window->end_release();
  state.painter.reset();
}

}  // namespace brovane
