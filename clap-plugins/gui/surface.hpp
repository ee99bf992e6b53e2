#pragma once
// The real editor behind the panels' EditorSurface: parameter access on the instance,
// the frame's clock and meter tap, the command runners, the status line and the file
// picker. Valid for the length of one frame.
#include <functional>

#include "clap-plugins/gui/editor_state.hpp"
#include "panels/editor_surface.hpp"

namespace brovane {

class EditorPanelContext final : public EditorSurface {
 public:
  explicit EditorPanelContext(EditorFrameContext& context) : context_(&context) {}

  std::string_view plugin_id() const override;
  double get_param(std::string_view id) const override;
  void edit_params(std::span<const ParamEdit> edits, bool keep_open) override;
  void begin_param_gesture(std::string_view id) override;
  void end_param_gesture(std::string_view id) override;
  double now() const override { return context_->now; }
  const MeterTap* meter_tap() const override { return context_->meter_tap.get(); }
  MeterTap* exchangeable_meter_tap() override { return context_->meter_tap.get(); }
  std::optional<CommandReply> run_command(std::string_view command, const nlohmann::json& args) override;
  void run_command_async(std::string_view command, std::string_view tag,
                         const nlohmann::json& args) override;
  std::optional<CommandReply> take_reply(std::string_view tag) override;
  void set_status(std::string_view text, bool is_error) override;
  void request_file_picker(FilePickerRequest request) override;
  std::optional<FilePick> take_file_pick(std::string_view tag) override;

  EditorFrameContext& frame() { return *context_; }
  // The files dropped on the window that no panel has taken; taking claims them.
  std::optional<std::vector<std::string>> take_dropped_files() override;
  bool has_dropped_files() const override { return context_->editor.dropped_files.has_value(); }
  // Whether the window's drag target has files over it now.
  bool files_dragged_over() const override { return context_->editor.files_dragged_over; }

 private:
  EditorFrameContext* context_;
};

// The window closes: a panel of its own ends what it started (a held audition).
void close_own_panel(PluginInstance& instance, EditorState& editor);

// A panel drawn in place of the device's own, for tests: it gets the editor, the UI, the
// panel area and the lent snapshot (none for a device without a panel of its own). Null removes it.
using EditorTestPanel =
    std::function<void(EditorPanelContext& editor, Ui& ui, const Rect& area, PanelSnapshot* snapshot)>;
void set_editor_test_panel(EditorTestPanel panel);

}  // namespace brovane
