/*
 * Draws the device's panel inside an editor frame and carries the panel's requests back to the
 * plug-in instance. draw_device_panel picks a route from the device's row, and each route wraps
 * the frame context in an EditorPanelContext made on the stack, through which the panel reads
 * parameters, runs commands and sets the status. View state is made on the first draw and kept in
 * EditorState between frames. The test panel is one slot for the whole process, guarded by a
 * mutex.
 */
#include "clap-plugins/gui/surface.hpp"

#include <memory>
#include <mutex>

#include "clap-plugins/gui/commands.hpp"
#include "clap-plugins/gui/frame.hpp"
#include "clap-plugins/instance.hpp"
#include "panels/devices/eq/eq_graph_gestures.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"

namespace brovane {
namespace {

// Allocated once and never freed, so the mutex is still usable while other static objects are
// being destroyed.
std::mutex& panel_mutex() {
  static std::mutex& m = *new std::mutex;
  return m;
}
// Never freed either. Callers hold panel_mutex while they read or replace the pointer.
std::shared_ptr<const EditorTestPanel>& panel_slot() {
  static auto& slot = *new std::shared_ptr<const EditorTestPanel>;
  return slot;
}

// The view state is made once per editor, while the tempo, rate and tap are handed to
// fx_view_refresh on each draw. Delete reaches the equalizer hook after the panel is drawn, and
// only while the toolkit does not want the keyboard, so the key pressed in a text field does not
// also act on the graph.
void draw_effect_panel(EditorFrameContext& context, Ui& ui, const Rect& area, PanelSnapshot& snapshot) {
  EditorState& editor = context.editor;
  if (!editor.fx_view) editor.fx_view = fx_view_state_new();
  const SharedState& shared = *context.instance.shared;
  std::shared_ptr<const FxContext> musical =
      fx_view_refresh(*editor.fx_view, context.instance.sample_rate, shared.tempo.load(std::memory_order_relaxed),
                      context.meter_tap);
  EditorPanelContext surface(context);
  Ui area_ui = ui.child(area, "panel");
  fx_panel(surface, area_ui, area, "plugin", snapshot, editor.fx_view->view, *editor.fx_view,
           shared.position_seconds.load(std::memory_order_relaxed), true, std::move(musical));
  // The hook itself answers only for the equalizer.
  if (editor.delete_pressed && !editor.wants_keyboard) eq_editor_hook(surface, editor.fx_view->eq, snapshot);
}

// A panel the editor root draws itself (no snapshot): the row's draw function with the
// window's view state, which keeps the panel's record for as long as the window lives.
void draw_root_panel(EditorFrameContext& context, Ui& ui, const Rect& area) {
  EditorState& editor = context.editor;
  if (!editor.fx_view) editor.fx_view = std::make_unique<FxViewState>();
  // This route does not call fx_view_refresh, so the tap is set here on each draw to follow the
  // current frame's.
  editor.fx_view->view.meter_tap = context.meter_tap;
  EditorPanelContext surface(context);
  Ui area_ui = ui.child(area, "panel");
  // Fills the snapshot place in the call; a row drawn this way has no snapshot to lend.
  PanelSnapshot none;
  EffectPanelCall call{surface, area_ui, area, none, context.meter_tap.get(), *editor.fx_view, 0.0, true, nullptr};
  editor.panel->draw(call);
}

// A panel of its own: its kept state, the lent snapshot and the state generation.
void draw_own_panel(EditorFrameContext& context, Ui& ui, const Rect& area, PanelSnapshot& snapshot) {
  // The caller has checked that the row's own entry is not null. The panel also gets the
  // snapshot's generation, from which it can tell that the state behind the snapshot has moved.
  EditorState& editor = context.editor;
  const OwnPanel& own = *editor.panel->own;
  if (!editor.own_panel && own.make_state) editor.own_panel = own.make_state();
  // With no state or no draw function the area stays as the frame cleared it.
  if (!editor.own_panel || !own.draw) return;
  EditorPanelContext surface(context);
  Ui area_ui = ui.child(area, "panel");
  OwnPanelCall call{surface, area_ui, area, "plugin", snapshot, editor.snapshot_generation, *editor.own_panel};
  own.draw(call);
}

}  // namespace

// Runs outside a frame, so it builds a frame context of its own from the live instance and editor;
// both must still exist. A panel that was never drawn has no state and nothing to end. The state
// object itself stays with the editor.
void close_own_panel(PluginInstance& instance, EditorState& editor) {
  if (!editor.own_panel || editor.panel->own == nullptr || editor.panel->own->close == nullptr) return;
  EditorFrameContext context{instance, editor, instance.shared->meter_tap.get(), editor.now()};
  EditorPanelContext surface(context);
  editor.panel->own->close(surface, "plugin", *editor.own_panel);
}

void set_editor_test_panel(EditorTestPanel panel) {
  // Stays null for an empty function, which removes the test panel. The copy is made before the
  // lock is taken, and a frame that already holds the old panel keeps it alive until it has drawn.
  std::shared_ptr<const EditorTestPanel> next;
  if (panel) next = std::make_shared<const EditorTestPanel>(std::move(panel));
  std::lock_guard lock(panel_mutex());
  panel_slot() = std::move(next);
}

// A test panel replaces every route below and may be handed a null snapshot, so it has to check.
void draw_device_panel(EditorFrameContext& context, Ui& ui, const Rect& area, PanelSnapshot* snapshot) {
  std::shared_ptr<const EditorTestPanel> panel;
  {
    // The pointer is copied under the lock and called without it, so a panel that sets or removes
    // the test panel while drawing neither deadlocks nor destroys itself.
    std::lock_guard lock(panel_mutex());
    panel = panel_slot();
  }
  if (!panel) {
    // Effect devices go to the dispatcher, a panel of its own gets its kept state and the
    // snapshot, a row without a snapshot goes to its own draw function; an own row whose
    // panel is not built yet leaves the area empty in the editor's background colour.
    const DevicePanel& row = *context.editor.panel;
    if (row.source == PanelSource::Effect && snapshot != nullptr) {
      draw_effect_panel(context, ui, area, *snapshot);
    } else if (row.source == PanelSource::Own && row.own != nullptr && snapshot != nullptr) {
      draw_own_panel(context, ui, area, *snapshot);
    } else if (row.source == PanelSource::None && row.draw != nullptr) {
      draw_root_panel(context, ui, area);
    }
    return;
  }
  EditorPanelContext editor(context);
  Ui area_ui = ui.child(area, "panel");
  (*panel)(editor, area_ui, area, snapshot);
}

std::string_view EditorPanelContext::plugin_id() const { return context_->instance.row.id; }

double EditorPanelContext::get_param(std::string_view id) const {
  return brovane::get_param(context_->instance, id);
}

void EditorPanelContext::edit_params(std::span<const ParamEdit> edits, bool keep_open) {
  // Each write is handled on its own, in order, so one at a time is the same batch.
  for (const ParamEdit& e : edits) {
    const ParamWrite write{e.id, e.value};
    brovane::edit_params(context_->instance, context_->editor.params, std::span(&write, 1), keep_open);
  }
}

// An id the instance does not list is ignored here and in end_param_gesture alike, so a begin and
// end with the same id stay paired.
void EditorPanelContext::begin_param_gesture(std::string_view id) {
  if (const auto i = context_->instance.params.index_of_id(id)) {
    brovane::begin_param_gesture(context_->instance, context_->editor.params, static_cast<std::uint32_t>(*i));
  }
}

void EditorPanelContext::end_param_gesture(std::string_view id) {
  if (const auto i = context_->instance.params.index_of_id(id)) {
    brovane::end_param_gesture(context_->instance, context_->editor.params, static_cast<std::uint32_t>(*i));
  }
}

std::optional<CommandReply> EditorPanelContext::run_command(std::string_view command, const nlohmann::json& args) {
  return brovane::run_command(*context_, command, args);
}

void EditorPanelContext::run_command_async(std::string_view command, std::string_view tag,
                                           const nlohmann::json& args) {
  // The runner takes the tag before the command, the reverse of this method's order.
  brovane::run_command_async(*context_, tag, command, args);
}

std::optional<CommandReply> EditorPanelContext::take_reply(std::string_view tag) {
  return brovane::take_reply(context_->editor, tag);
}

void EditorPanelContext::set_status(std::string_view text, bool is_error) {
  EditorState& editor = context_->editor;
  editor.status = std::string(text);
  editor.status_is_error = is_error;
  // Uses the frame's clock, against which kStatusSeconds is measured. Setting the same text again
  // starts the time anew.
  editor.status_at = context_->now;
}

// There is room for one request; a second one made before the first is picked up replaces it. The
// tag is what take_file_pick later asks for.
void EditorPanelContext::request_file_picker(FilePickerRequest request) {
  context_->editor.file_request =
      FileRequest{std::move(request.tag), std::move(request.title), std::move(request.filter_name),
                  std::move(request.extensions)};
}

// Three outcomes: nullopt means no answer has been filed yet, a FilePick with a path means a file
// was chosen, and a FilePick without one stands for any other reply, an error included. Taking the
// answer removes the wait, so a panel should act on it at once.
std::optional<FilePick> EditorPanelContext::take_file_pick(std::string_view tag) {
  auto r = brovane::take_reply(context_->editor, tag);
  if (!r) return std::nullopt;
  if (r->ok() && r->value().is_string()) return FilePick{r->value().get<std::string>()};
  return FilePick{std::nullopt};  // "cancelled"
}

std::optional<std::vector<std::string>> EditorPanelContext::take_dropped_files() {
  auto files = std::move(context_->editor.dropped_files);
  // A moved-from optional still counts as holding a value, so without the reset has_dropped_files
  // would go on answering true.
  context_->editor.dropped_files.reset();
  return files;
}

}  // namespace brovane
