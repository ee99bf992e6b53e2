#pragma once
// What an editor lends a panel for one frame: parameter access with host gestures, the
// clock, the meter tap, asynchronous commands, the status line and the file picker.
// The plug-in editor implements it; tests use FakeEditor (panels/testing).
//
// Parameter writes follow one rule for every implementation:
// - edit_params applies the pairs in order. A pair whose id is not a parameter of the
//   instance is skipped. A value that is not finite becomes the parameter's default; it
//   is clamped to the parameter's range, a stepped parameter is rounded to a whole
//   number (halves away from zero), and the device's own step snapping applies.
// - Each stored value queues a value event; a parameter without an open gesture gets a
//   gesture-begin first. Without keep_open the gesture opened by the call is closed
//   again at once (one complete change); with keep_open it stays open until
//   end_param_gesture or the end of the first frame in which no pointer button is held.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"

namespace brovane {

struct MeterTap;

struct ParamEdit {
  std::string_view id;
  double value = 0.0;
};

struct FilePickerRequest {
  std::string tag;
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;  // without dots
};

// The outcome of a file picker: the chosen path, or none when it was cancelled.
struct FilePick {
  std::optional<std::string> path;
};

class EditorSurface {
 public:
  virtual ~EditorSurface() = default;

  // The device id of the instance ("compressor").
  virtual std::string_view plugin_id() const = 0;

  // The shared value of a parameter of the instance; else the default of the device's
  // table row with that id; else 0.
  virtual double get_param(std::string_view id) const = 0;
  virtual void edit_params(std::span<const ParamEdit> edits, bool keep_open) = 0;
  // Opens a gesture on a parameter of the instance (nothing when already open).
  virtual void begin_param_gesture(std::string_view id) = 0;
  // Closes an open gesture (nothing when none is open).
  virtual void end_param_gesture(std::string_view id) = 0;

  // The editor clock in seconds.
  virtual double now() const = 0;
  // The instance's meter tap as loaded for this frame, or none.
  virtual const MeterTap* meter_tap() const = 0;
  // The same tap for a panel that takes its level slots back (MeterTap::exchange_level):
  // the processor raises them with atomics, so the exchange is safe here. None where the
  // tap is lent only to be read.
  virtual MeterTap* exchangeable_meter_tap() { return nullptr; }

  // Runs a command now, inside the frame (commands ending in "_audition" play a note);
  // only a failure is shown, in the status line. The reply; none when no handler claims
  // the command (and for the "_audition" ones).
  virtual std::optional<CommandReply> run_command(std::string_view command, const nlohmann::json& args) = 0;
  // Runs a command off the UI thread; its reply is taken under `tag` on a later frame.
  virtual void run_command_async(std::string_view command, std::string_view tag,
                                 const nlohmann::json& args) = 0;
  // Removes and returns the finished reply of `tag` (a JSON value, or a message when the
  // command failed), if there is one.
  virtual std::optional<CommandReply> take_reply(std::string_view tag) = 0;

  // Shows a message in the editor's status line (replacing the previous one).
  virtual void set_status(std::string_view text, bool is_error) = 0;

  // Asks for the file-open dialog after this frame; replaces a request still pending.
  virtual void request_file_picker(FilePickerRequest request) = 0;
  // Removes and returns the outcome of the picker asked for under `tag`, if it came.
  virtual std::optional<FilePick> take_file_pick(std::string_view tag) = 0;

  // Whether files dropped on the window wait for a panel to take them.
  virtual bool has_dropped_files() const { return false; }
  // Removes and returns the dropped files (a panel takes the whole list).
  virtual std::optional<std::vector<std::string>> take_dropped_files() { return std::nullopt; }
  // Whether files are being dragged over the window now.
  virtual bool files_dragged_over() const { return false; }
};

// One pair, as a complete change (keep_open false) or inside a drag (true).
inline void edit_param(EditorSurface& editor, std::string_view id, double value, bool keep_open) {
  const ParamEdit e{id, value};
  editor.edit_params(std::span<const ParamEdit>(&e, 1), keep_open);
}

}  // namespace brovane
