#pragma once
// A stand-in for the plug-in editor in tests: the parameter list of a device built from
// its spec rows (plus the host-only sidechain switch where the device has one), shared
// values, a settable clock, the open-gesture set, and the events a panel queued.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "panels/editor_surface.hpp"

namespace brovane {

enum class UiEventKind : std::uint8_t { GestureBegin = 0, Value = 1, GestureEnd = 2 };

struct UiEventRecord {
  UiEventKind kind = UiEventKind::Value;
  std::size_t param_index = 0;
  double value = 0.0;  // Value events only
  friend bool operator==(const UiEventRecord&, const UiEventRecord&) = default;
};

struct FakeParam {
  std::string id;
  std::string unit;
  double min = 0.0;
  double max = 1.0;
  double default_value = 0.0;
  bool stepped = false;
};

class FakeEditor : public EditorSurface {
 public:
  // An unknown device id gives an empty parameter list.
  explicit FakeEditor(std::string_view plugin_id);

  std::string_view plugin_id() const override { return plugin_id_; }
  double get_param(std::string_view id) const override;
  void edit_params(std::span<const ParamEdit> edits, bool keep_open) override;
  void begin_param_gesture(std::string_view id) override;
  void end_param_gesture(std::string_view id) override;
  double now() const override { return now_; }
  const MeterTap* meter_tap() const override { return tap_.get(); }
  MeterTap* exchangeable_meter_tap() override { return tap_.get(); }
  // The answer given with answer_command, else none.
  std::optional<CommandReply> run_command(std::string_view command, const nlohmann::json& args) override;
  void run_command_async(std::string_view command, std::string_view tag,
                         const nlohmann::json& args) override;
  std::optional<CommandReply> take_reply(std::string_view tag) override;
  void set_status(std::string_view text, bool is_error) override;
  void request_file_picker(FilePickerRequest request) override;
  std::optional<FilePick> take_file_pick(std::string_view tag) override;

  // The editor's end-of-frame rule: with no pointer button held, every open gesture is
  // closed, from the last opened to the first.
  void end_frame(bool pointer_held);

  // Test controls.
  const std::vector<FakeParam>& params() const { return params_; }
  std::optional<std::size_t> index_of(std::string_view id) const;
  void set_value(std::string_view id, double v);  // a change from the host side: no events
  double value(std::size_t index) const { return values_.at(index); }
  const std::vector<UiEventRecord>& events() const { return events_; }
  void clear_events() { events_.clear(); }
  // How many edit_params calls came (one call is one edit of the host's).
  std::size_t edit_calls() const { return edit_calls_; }
  // Events beyond this many are dropped, as from a full editor-to-audio ring.
  void set_event_capacity(std::size_t n) { capacity_ = n; }
  const std::vector<std::size_t>& open_gestures() const { return open_; }
  bool changed() const { return changed_; }
  void clear_changed() { changed_ = false; }
  void set_now(double t) { now_ = t; }
  void set_meter_tap(std::shared_ptr<MeterTap> tap) { tap_ = std::move(tap); }

  struct CommandCall {
    std::string command;
    std::string tag;  // empty for a synchronous command
    nlohmann::json args;
    bool synchronous = false;
  };
  const std::vector<CommandCall>& commands() const { return commands_; }
  void put_reply(std::string tag, CommandReply reply) { replies_.insert_or_assign(std::move(tag), std::move(reply)); }
  // What run_command answers for `command` from now on.
  void answer_command(std::string command, CommandReply reply) { answers_.insert_or_assign(std::move(command), std::move(reply)); }

  struct Status {
    std::string text;
    bool is_error = false;
    double at = 0.0;
  };
  const std::optional<Status>& status() const { return status_; }

  const std::optional<FilePickerRequest>& pending_file_picker() const { return picker_; }
  void put_file_pick(std::string tag, FilePick pick) { picks_[std::move(tag)] = std::move(pick); }

  bool has_dropped_files() const override { return dropped_.has_value(); }
  std::optional<std::vector<std::string>> take_dropped_files() override { return std::exchange(dropped_, std::nullopt); }
  bool files_dragged_over() const override { return dragged_over_; }
  void drop_files(std::vector<std::string> paths) { dropped_ = std::move(paths); }
  const std::optional<std::vector<std::string>>& dropped_files() const { return dropped_; }
  void set_files_dragged_over(bool over) { dragged_over_ = over; }

 private:
  void push(UiEventRecord e);
  bool is_open(std::size_t index) const;

  std::string plugin_id_;
  std::vector<FakeParam> params_;
  std::vector<double> values_;
  std::size_t edit_calls_ = 0;
  std::vector<std::size_t> open_;
  std::vector<UiEventRecord> events_;
  std::size_t capacity_ = 1024;
  bool changed_ = false;
  bool snaps_steps_ = false;
  double now_ = 0.0;
  std::shared_ptr<MeterTap> tap_;
  std::vector<CommandCall> commands_;
  std::map<std::string, CommandReply, std::less<>> replies_;
  std::map<std::string, CommandReply, std::less<>> answers_;
  std::optional<Status> status_;
  std::optional<FilePickerRequest> picker_;
  std::map<std::string, FilePick, std::less<>> picks_;
  std::optional<std::vector<std::string>> dropped_;
  bool dragged_over_ = false;
};

}  // namespace brovane
