/*
 * Drives a device editor embedded in an X11 host window through CLAP's gui, timer and fd
 * callbacks. gui_create makes an EditorHost record without a window; gui_set_parent adds the child
 * window, renderer, timer and fd, and close_window takes those down again. From then on on_timer
 * runs editor_tick, which serves the file dialog, pumps input into the EditorState and runs a
 * frame. Sizes are kept in logical points and converted by the host's scale where the host passes
 * or asks for pixels. The last size set per device id lives in a process-wide list, so a later
 * editor of that device opens with it.
 */
#include "clap-plugins/gui/editor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "clap-plugins/gui/frame.hpp"
#include "clap-plugins/gui/surface.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/slots.hpp"
#include "engine/numeric.hpp"
#include "platform/dialog/file_dialog.hpp"
#include "platform/window/editor_window.hpp"

namespace brovane {
namespace {

constexpr std::string_view kApi = CLAP_WINDOW_API_X11;

struct StoredSize {
  std::string id;
  EditorSize size;
};

// The mutex guards `entries`, which holds at most one entry per device id; store_editor_size keeps
// it that way by overwriting a match before it appends.
struct StoredSizes {
  std::mutex mutex;
  std::vector<StoredSize> entries;
};

// Allocated once and never deleted, so no static destructor can remove the list while an editor is
// still closing at process exit.
StoredSizes& stored_sizes() {
  static StoredSizes& s = *new StoredSizes;
  return s;
}

PluginInstance* instance_for(const clap_plugin_t* plugin) { return instance_of(plugin); }

EditorHost* editor_of(const clap_plugin_t* plugin) {
  PluginInstance* inst = instance_for(plugin);
  return inst ? inst->editor.get() : nullptr;
}

// Rounds halves away from zero before the conversion, so 1000.5 becomes 1001 instead of being cut
// to 1000.
std::uint32_t to_u32(double v) {
  return saturating_cast<std::uint32_t>(std::round(v));
}

// Points to physical pixels, for example 801 points at scale 1.25 give 1001.25, so 1001 pixels.
int to_pixels(std::uint32_t logical, double scale) {
  return saturating_cast<int>(std::round(static_cast<double>(logical) * scale));
}

// Null means the host does not offer the extension; callers test the result, and each function
// pointer inside it, before use.
const void* host_extension(const clap_host_t* host, const char* id) {
  if (!host || !host->get_extension) return nullptr;
  return host->get_extension(host, id);
}

// Stops the timer and the fd, frees the renderer and destroys the child window (the
// keyboard focus goes back to the host window first when the child has it).
void close_window(PluginInstance& instance, EditorHost& host) {
  // A missing window makes this a no-op, so gui_destroy can call it and the deleter can reach it
  // again through release_editor.
  if (!host.window) return;
  if (host.timer) {
    if (const auto* timers = static_cast<const clap_host_timer_support_t*>(
            host_extension(instance.host, CLAP_EXT_TIMER_SUPPORT))) {
      if (timers->unregister_timer) timers->unregister_timer(instance.host, *host.timer);
    }
    // Cleared even when the host could not be asked to unregister: an empty optional equals no
    // timer id, so on_timer ignores a late tick.
    host.timer.reset();
  }
  // The fd belongs to the window's connection, so the host must stop watching it before the window
  // is destroyed below.
  if (host.fd >= 0) {
    if (const auto* fds = static_cast<const clap_host_posix_fd_support_t*>(
            host_extension(instance.host, CLAP_EXT_POSIX_FD_SUPPORT))) {
      if (fds->unregister_fd) fds->unregister_fd(instance.host, host.fd);
    }
    host.fd = -1;
  }
  // Must come before the window goes: the painter holds a plain pointer to it, and freeing the
  // renderer works in the window's context.
  if (host.state) close_renderer(*host.state);
  host.window.reset();
  host.parent = 0;
}

// What goes with the editor whichever way it ends.
void release_editor(PluginInstance& instance, EditorHost& host) {
  close_window(instance, host);
  if (host.state) {
    // Command threads may still share the channel; once it is closed their later sends are dropped
    // and what was queued is discarded.
    if (host.state->reply_channel) host.state->reply_channel->close();
    host.state->dialog.reset();  // a running dialog is cancelled
  }
}

// Starts baking the fonts for the host's scale, so that the bake runs while the window
// and its renderer are made. Without memory for it the first frame bakes them.
void preload_fonts(EditorHost& host) noexcept {
  try {
    FontOptions options;
    options.scale = static_cast<float>(host.scale);
    // One bake per scale: gui_set_scale(1.5) followed by gui_set_parent starts a single bake,
    // because the second call finds the 1.5 entry here.
    for (const auto& p : host.font_preloads) {
      if (p->scale() == options.scale) return;
    }
    host.font_preloads.push_back(std::make_unique<FontPreload>(options));
  } catch (...) {
  }
}

// Compares the text, not the pointer, since the host passes its own copy of the name. Floating
// windows are refused because the editor exists only as a child window.
bool api_ok(const char* api, bool is_floating) {
  return api != nullptr && !is_floating && std::string_view(api) == kApi;
}

// ---- dialog ----

void serve_file_dialog(EditorState& state) {
  // One dialog at a time: while one runs, a new request stays in `file_request`. When it ends, its
  // path or the cancelled failure is filed under its tag, and the next request can start in the
  // same call.
  if (state.dialog) {
    if (state.dialog->poll() == platform::FileDialogState::running) return;
    CommandReply outcome = state.dialog->state() == platform::FileDialogState::chosen
                               ? CommandReply::success(nlohmann::ordered_json(state.dialog->path()))
                               : CommandReply::failure(std::string(platform::file_dialog_cancelled));
    state.replies.insert_or_assign(std::move(state.dialog_tag), std::move(outcome));
    state.dialog.reset();
    state.dialog_tag.clear();
  }
  if (!state.file_request) return;
  FileRequest request = std::move(*state.file_request);
  // Cleared before the dialog is made, so a request whose dialog throws is dropped instead of
  // being tried again on every tick.
  state.file_request.reset();
  platform::FileDialogRequest r;
  r.title = std::move(request.title);
  r.filter_name = std::move(request.filter_name);
  r.extensions = std::move(request.extensions);
  state.dialog = std::make_unique<platform::FileDialog>(r);
  state.dialog_tag = std::move(request.tag);
}

// ---- gui extension ----

bool CLAP_ABI gui_is_api_supported(const clap_plugin_t*, const char* api, bool is_floating) {
  return api_ok(api, is_floating);
}

bool CLAP_ABI gui_get_preferred_api(const clap_plugin_t*, const char** api, bool* is_floating) {
  if (!api || !is_floating) return false;
  *api = CLAP_WINDOW_API_X11;
  *is_floating = false;
  return true;
}

bool CLAP_ABI gui_create(const clap_plugin_t* plugin, const char* api, bool is_floating) {
  if (!api_ok(api, is_floating)) return false;
  PluginInstance* inst = instance_for(plugin);
  if (!inst) return false;
  // A second create keeps the existing editor and reports success, so its window and state are not
  // lost.
  if (inst->editor) return true;
  try {
    const std::string_view id = inst->row.id;
    // The size last set for this device in this process wins over the panel table's default.
    const EditorSize size = stored_editor_size(id).value_or(editor_size_rule(id).default_size);
    auto state = std::make_unique<EditorState>();
    // Made with default font options; prepare_renderer replaces it when the window's scale turns
    // out to differ.
    state->ctx = std::make_unique<UiContext>(FontOptions{});
    state->panel = &device_panel(id);
    state->instance = inst;
    // Held locally until complete, so an exception leaves `inst->editor` empty and a later create
    // can start afresh.
    std::unique_ptr<EditorHost, EditorHostDeleter> host(new EditorHost);
    host->state = std::move(state);
    host->width = size.width;
    host->height = size.height;
    host->scale = 1.0;
    inst->editor = std::move(host);
    return true;
  } catch (...) {
    return false;
  }
}

void CLAP_ABI gui_destroy(const clap_plugin_t* plugin) {
  PluginInstance* inst = instance_for(plugin);
  if (!inst || !inst->editor) return;
  // Taken out of the instance first, so that a gui, timer or fd callback arriving during the
  // teardown finds no editor and returns.
  std::unique_ptr<EditorHost, EditorHostDeleter> host = std::move(inst->editor);
  close_window(*inst, *host);
  EditorState& state = *host->state;
  // What waits gets a chance now, then every open gesture ends; what finds no room waits
  // in the instance, in order, for the main-thread callback, so no gesture stays open
  // and no note sticks.
  const bool waiting = !inst->ui_events_waiting.empty();
  // `waiting` was read before sending because the send may empty the queue, and the host still
  // needs a flush for those events. Each step below has its own try block, so a failure in one
  // does not skip the ones after it.
  bool ended = false;
  try {
    (void)send_waiting_ui_events(*inst);
    ended = end_all_param_gestures(*inst, state.params);
  } catch (...) {
  }
  if ((ended || waiting) && inst->host_params && inst->host_params->request_flush) {
    inst->host_params->request_flush(inst->host);
  }
  try {
    close_own_panel(*inst, state);
  } catch (...) {
  }
  try {
    request_audition(*inst, true);
  } catch (...) {
  }
  try {
    // Sent whatever their due time, since no later tick of this editor will release these keys.
    for (const PendingNoteOff& off : state.note_offs) send_ui_event_in_order(*inst, UiEvent::note_off(off.key));
  } catch (...) {
  }
  host.reset();  // the deleter closes the reply channel and the dialog
}

bool CLAP_ABI gui_set_scale(const clap_plugin_t* plugin, double scale) {
  EditorHost* host = editor_of(plugin);
  // Written as !(scale > 0.0) so that NaN is refused along with zero and negatives; this keeps the
  // divisions by scale in logical_size defined. An open window is left alone and gets the new
  // scale with the next gui_set_size.
  if (!host || !(scale > 0.0) || !std::isfinite(scale)) return false;
  host->scale = scale;
  preload_fonts(*host);
  return true;
}

// Reports physical pixels: 800 points at scale 1.5 are 1200.
bool CLAP_ABI gui_get_size(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) {
  EditorHost* host = editor_of(plugin);
  if (!host || !width || !height) return false;
  *width = to_u32(host->width * host->scale);
  *height = to_u32(host->height * host->scale);
  return true;
}

bool CLAP_ABI gui_can_resize(const clap_plugin_t*) { return true; }

bool CLAP_ABI gui_get_resize_hints(const clap_plugin_t*, clap_gui_resize_hints_t* hints) {
  if (!hints) return false;
  hints->can_resize_horizontally = true;
  hints->can_resize_vertically = true;
  hints->preserve_aspect_ratio = false;
  hints->aspect_ratio_width = 0;
  hints->aspect_ratio_height = 0;
  return true;
}

// The logical size a host's physical size means, within the device's limits.
EditorSize logical_size(const PluginInstance& inst, const EditorHost* host, std::uint32_t width,
                        std::uint32_t height) {
  // gui_adjust_size may come before any editor exists; a scale of 1 then treats pixels as points.
  const double scale = host ? host->scale : 1.0;
  // Divides before clamping because the limits are in points: 6000 pixels at scale 2 are 3000
  // points, clamped to 2400.
  return constrain_editor_size(inst.row.id, to_u32(width / scale), to_u32(height / scale));
}

// Goes to points and back, so the host gets the size the editor would really take: 6000 pixels
// wide at scale 2 come back as 4800. Nothing is stored here.
bool CLAP_ABI gui_adjust_size(const clap_plugin_t* plugin, std::uint32_t* width, std::uint32_t* height) {
  PluginInstance* inst = instance_for(plugin);
  if (!inst || !width || !height) return false;
  const EditorHost* host = inst->editor.get();
  const double scale = host ? host->scale : 1.0;
  const EditorSize s = logical_size(*inst, host, *width, *height);
  *width = to_u32(s.width * scale);
  *height = to_u32(s.height * scale);
  return true;
}

// Accepts any size and applies the nearest allowed one. Without a window the size is just kept for
// gui_set_parent.
bool CLAP_ABI gui_set_size(const clap_plugin_t* plugin, std::uint32_t width, std::uint32_t height) {
  PluginInstance* inst = instance_for(plugin);
  if (!inst || !inst->editor) return false;
  EditorHost& host = *inst->editor;
  const EditorSize s = logical_size(*inst, &host, width, height);
  host.width = s.width;
  host.height = s.height;
  // Remembering the size is optional; if memory runs out the resize still goes ahead.
  try {
    store_editor_size(inst->row.id, s);
  } catch (...) {
  }
  if (host.window) {
    // Passed on every resize because gui_set_scale does not touch the window itself.
    host.window->set_scale(host.scale);
    host.window->set_size(to_pixels(s.width, host.scale), to_pixels(s.height, host.scale));
  }
  return true;
}

bool CLAP_ABI gui_set_parent(const clap_plugin_t* plugin, const clap_window_t* window) {
  PluginInstance* inst = instance_for(plugin);
  if (!inst || !inst->editor || !window || window->x11 == 0) return false;
  EditorHost& host = *inst->editor;
  // A new parent means a new window: the old one goes first, with its timer and fd, so nothing
  // stays registered twice.
  close_window(*inst, host);
  try {
    preload_fonts(host);
    platform::EditorWindowOptions options;
    options.parent = window->x11;
    // At least one pixel per axis, since a tiny scale could round the size down to 0.
    options.width = std::max(to_pixels(host.width, host.scale), 1);
    options.height = std::max(to_pixels(host.height, host.scale), 1);
    options.scale = host.scale;
    auto made = platform::EditorWindow::create(options);
    if (auto* error = std::get_if<std::string>(&made)) {
      std::fprintf(stderr, "brovane: plugin window: %s\n", error->c_str());
      std::fflush(stderr);
      return false;
    }
    host.window = std::move(std::get<std::unique_ptr<platform::EditorWindow>>(made));
    host.parent = window->x11;
    // The painter must exist before set_up_renderer, which returns at once without one.
    host.state->painter = EditorPainter{host.window.get(), false};
    set_up_renderer(*host.state, static_cast<float>(host.window->scale()));

    if (const auto* timers = static_cast<const clap_host_timer_support_t*>(
            host_extension(inst->host, CLAP_EXT_TIMER_SUPPORT))) {
      clap_id id = CLAP_INVALID_ID;
      // A host without timers, or one that refuses, does not fail the call; the window then simply
      // gets no ticks from on_timer.
      if (timers->register_timer && timers->register_timer(inst->host, kFramePeriodMs, &id)) host.timer = id;
    }
    if (const auto* fds = static_cast<const clap_host_posix_fd_support_t*>(
            host_extension(inst->host, CLAP_EXT_POSIX_FD_SUPPORT))) {
      const int fd = host.window->connection_fd();
      // Set only after the host accepted it, so close_window unregisters just what was registered;
      // otherwise it stays -1.
      if (fds->register_fd && fds->register_fd(inst->host, fd, CLAP_POSIX_FD_READ)) host.fd = fd;
    }
    return true;
  } catch (const std::exception& e) {
    // Undoes whatever was finished before the exception: timer, fd, renderer and window.
    close_window(*inst, host);
    std::fprintf(stderr, "brovane: plugin window: %s\n", e.what());
    return false;
  }
}

bool CLAP_ABI gui_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }

void CLAP_ABI gui_suggest_title(const clap_plugin_t*, const char*) {}

bool CLAP_ABI gui_show(const clap_plugin_t* plugin) {
  EditorHost* host = editor_of(plugin);
  if (!host || !host->window) return false;
  host->window->show();
  return true;
}

bool CLAP_ABI gui_hide(const clap_plugin_t* plugin) {
  EditorHost* host = editor_of(plugin);
  if (!host || !host->window) return false;
  host->window->hide();
  return true;
}

// Filled by position, so the order must match clap_plugin_gui_t. The host keeps a pointer to the
// table, hence the static lifetime.
const clap_plugin_gui_t kGuiExtension = {
    gui_is_api_supported, gui_get_preferred_api, gui_create,      gui_destroy,
    gui_set_scale,        gui_get_size,          gui_can_resize,  gui_get_resize_hints,
    gui_adjust_size,      gui_set_size,          gui_set_parent,  gui_set_transient,
    gui_suggest_title,    gui_show,              gui_hide,
};

// ---- timer and fd ----

void CLAP_ABI on_timer(const clap_plugin_t* plugin, clap_id timer_id) {
  PluginInstance* inst = instance_for(plugin);
  if (!inst || !inst->editor || inst->editor->timer != timer_id) return;
  try {
    editor_tick(*inst);
  } catch (...) {
    // Out of memory in a frame: the next tick tries again.
  }
}

// Handles the connection's traffic between ticks without running a frame; frames come from
// editor_tick.
void CLAP_ABI on_fd(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t) {
  EditorHost* host = editor_of(plugin);
  if (!host || !host->window || fd != host->fd) return;
  try {
    host->window->dispatch();
  } catch (...) {
  }
}

const clap_plugin_timer_support_t kTimerExtension = {on_timer};
const clap_plugin_posix_fd_support_t kFdExtension = {on_fd};

}  // namespace

void EditorHostDeleter::operator()(EditorHost* host) const noexcept {
  if (!host) return;
  try {
    // The deleter receives just the host record, so it finds the instance through the state; the
    // instance must therefore still be alive. An exception here must not prevent the delete below.
    if (host->state && host->state->instance) release_editor(*host->state->instance, *host);
  } catch (...) {
  }
  delete host;
}

EditorSizeRule editor_size_rule(std::string_view id) { return device_panel(id).sizes; }

EditorSize constrain_editor_size(std::string_view id, std::uint32_t width, std::uint32_t height) {
  const EditorSize min = editor_size_rule(id).minimum;
  // std::clamp needs minimum <= maximum, so no panel table entry may have a minimum above 2400 x
  // 1500.
  return {std::clamp(width, min.width, kEditorMaximumSize.width),
          std::clamp(height, min.height, kEditorMaximumSize.height)};
}

std::optional<EditorSize> stored_editor_size(std::string_view id) {
  StoredSizes& s = stored_sizes();
  std::lock_guard lock(s.mutex);
  for (const StoredSize& e : s.entries) {
    if (e.id == id) return e.size;
  }
  return std::nullopt;
}

void store_editor_size(std::string_view id, EditorSize size) {
  StoredSizes& s = stored_sizes();
  std::lock_guard lock(s.mutex);
  for (StoredSize& e : s.entries) {
    if (e.id == id) {
      e.size = size;
      return;
    }
  }
  s.entries.push_back({std::string(id), size});
}

bool device_has_editor(std::string_view id) { return find_device_panel(id) != nullptr; }

const void* editor_extension(const PluginRow& row, std::string_view id) {
  if (!device_has_editor(row.id)) return nullptr;
  if (id == CLAP_EXT_GUI) return &kGuiExtension;
  if (id == CLAP_EXT_TIMER_SUPPORT) return &kTimerExtension;
  if (id == CLAP_EXT_POSIX_FD_SUPPORT) return &kFdExtension;
  return nullptr;
}

void editor_tick(PluginInstance& instance) {
  if (!instance.editor) return;
  EditorHost& host = *instance.editor;
  EditorState& state = *host.state;
  // Dialog outcomes are filed even while the window is hidden.
  serve_file_dialog(state);
  // A hidden window neither pumps input nor runs a frame, so timed work such as due note-offs
  // waits until it is shown again.
  if (!host.window || !host.window->visible()) return;
  platform::EditorWindow& window = *host.window;
  window.pump(state.input_events);
  const platform::PixelSize px = window.size();
  if (px.width <= 0 || px.height <= 0) return;
  const double s = window.scale();
  // The frame is laid out in points: 1200 pixels at scale 1.5 are passed as 800.
  editor_frame(state, static_cast<float>(px.width / s), static_cast<float>(px.height / s),
               static_cast<float>(s));
  // Uses what the frame just run asked for; a skipped frame leaves the previous answers in place.
  window.update_keyboard_focus(state.wants_keyboard);
  window.set_cursor(window_cursor(state.cursor));
  // A second look, so a file request made by a panel in this frame opens its dialog without
  // waiting for the next tick.
  serve_file_dialog(state);
}

}  // namespace brovane

namespace brovane {

// Defined here because the header only forward-declares platform::FileDialog, and destroying its
// unique_ptr needs the complete type.
EditorState::EditorState() = default;
EditorState::~EditorState() = default;

}  // namespace brovane
