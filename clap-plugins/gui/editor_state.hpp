#pragma once
// What the editor of one instance keeps between frames, and what a frame lends the
// panels. Everything here lives on the host's main thread except the reply channel,
// through which command threads send their answers back.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap-plugins/gui/frame_skip.hpp"
#include "clap-plugins/param_edits.hpp"
#include "engine/panel_snapshot.hpp"
#include "engine/commands/command.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"
#include "panels/ui/ui.hpp"
#include "platform/window/input_event.hpp"

namespace brovane {

struct PluginInstance;
struct MeterTap;
namespace platform {
class EditorWindow;
class FileDialog;
}  // namespace platform

// What a command thread sends back.
struct AsyncReply {
  std::string tag;
  PanelSnapshot before;  // the snapshot the command started from
  PanelSnapshot after;   // the snapshot as the command left it
  CommandReply reply;
};

// Many senders (command threads), one receiver (the editor). Shared by the editor and
// every command thread still running; once the editor closes it, sends are dropped.
class ReplyChannel {
 public:
  void send(AsyncReply reply) {
    std::lock_guard lock(mutex_);
    if (!closed_) queue_.push_back(std::move(reply));
  }
  // Everything waiting, in arrival order; never waits for a sender.
  std::vector<AsyncReply> take_all() {
    std::lock_guard lock(mutex_);
    std::vector<AsyncReply> out(std::make_move_iterator(queue_.begin()),
                                std::make_move_iterator(queue_.end()));
    queue_.clear();
    return out;
  }
  void close() {
    std::deque<AsyncReply> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }

 private:
  std::mutex mutex_;
  std::deque<AsyncReply> queue_;
  bool closed_ = false;
};

struct PendingNoteOff {
  std::uint8_t key = 0;
  double due = 0.0;  // editor clock, seconds
};

struct FileRequest {
  std::string tag;
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;  // without dots
};

// The renderer of a window: the UI context's OpenGL renderer on the window's context.
struct EditorPainter {
  platform::EditorWindow* window = nullptr;  // owned by the editor host
  bool backend = false;                      // the renderer is set up on the UI context
};

struct EditorState {
  std::shared_ptr<ReplyChannel> reply_channel;  // made by the first asynchronous command
  std::vector<PendingNoteOff> note_offs;
  std::optional<FileRequest> file_request;
  std::optional<std::string> status;
  bool status_is_error = false;
  double status_at = 0.0;
  std::optional<std::vector<std::string>> dropped_files;
  double dropped_at = 0.0;
  bool files_dragged_over = false;  // a drag of files is over the window
  std::uint64_t snapshot_generation = 0;
  std::optional<PanelSnapshot> snapshot;
  std::map<std::string, CommandReply, std::less<>> replies;
  std::vector<platform::InputEvent> input_events;
  ParamEditSession params;  // open gestures and the flush request of the frame
  std::optional<EditorPainter> painter;
  // The device's entry in the panel table, chosen when the editor is made.
  const DevicePanel* panel = &kNoDevicePanel;
  // The effect panels' view state (made on the first frame of an effect device).
  std::unique_ptr<FxViewState> fx_view;
  // The state of a panel of its own (made on its first frame, kept until the window closes).
  std::unique_ptr<OwnPanelState> own_panel;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::unique_ptr<UiContext> ctx;
  PluginInstance* instance = nullptr;
  std::uint64_t frames = 0;
  FrameSkip skip;  // whether a window tick paints
  bool wants_keyboard = false;
  bool delete_pressed = false;  // the Delete key went down in this frame's input
  CursorShape cursor = CursorShape::Default;

  // The toolkit input carried from frame to frame (pointer, held buttons and keys).
  FrameInput input;
  // The file dialog being shown and the tag its outcome is filed under.
  std::unique_ptr<platform::FileDialog> dialog;
  std::string dialog_tag;
  // Added to the clock (tests move time forward without waiting).
  double clock_offset = 0.0;

  EditorState();
  ~EditorState();
  EditorState(const EditorState&) = delete;
  EditorState& operator=(const EditorState&) = delete;

  // The editor clock: seconds since the editor was made.
  double now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() +
           clock_offset;
  }
  // Shows a status text at the present time.
  void set_status(std::string_view text, bool is_error) {
    status = std::string(text);
    status_is_error = is_error;
    status_at = now();
  }
};

// What one frame lends the panels and the command runners.
struct EditorFrameContext {
  PluginInstance& instance;
  EditorState& editor;
  std::shared_ptr<MeterTap> meter_tap;  // as loaded at the start of the frame
  double now = 0.0;
};

}  // namespace brovane
