#pragma once
// An editor for panel pictures: every call goes to the scene's editor, except that the
// meter tap is the scene's own board of values and a scene may show values of its own.
#include <optional>
#include <string_view>

#include "engine/param_map.hpp"
#include "panels/editor_surface.hpp"

namespace brovane {

class SceneBoardEditor final : public EditorSurface {
 public:
  SceneBoardEditor(EditorSurface& base, const MeterTap* board) : base_(base), board_(board) {}
  // A board the panel may take level slots of.
  SceneBoardEditor(EditorSurface& base, MeterTap* board) : base_(base), board_(board), mutable_board_(board) {}
  std::string_view plugin_id() const override { return base_.plugin_id(); }
  double get_param(std::string_view id) const override {
    if (params != nullptr) {
      if (const auto it = params->find(id); it != params->end()) return it->second;
    }
    return base_.get_param(id);
  }
  void edit_params(std::span<const ParamEdit> edits, bool keep_open) override { base_.edit_params(edits, keep_open); }
  void begin_param_gesture(std::string_view id) override { base_.begin_param_gesture(id); }
  void end_param_gesture(std::string_view id) override { base_.end_param_gesture(id); }
  double now() const override { return base_.now(); }
  const MeterTap* meter_tap() const override { return board_; }
  MeterTap* exchangeable_meter_tap() override { return mutable_board_; }
  std::optional<CommandReply> run_command(std::string_view command, const nlohmann::json& args) override {
    return base_.run_command(command, args);
  }
  void run_command_async(std::string_view command, std::string_view tag, const nlohmann::json& args) override {
    base_.run_command_async(command, tag, args);
  }
  std::optional<CommandReply> take_reply(std::string_view tag) override { return base_.take_reply(tag); }
  void set_status(std::string_view text, bool is_error) override { base_.set_status(text, is_error); }
  void request_file_picker(FilePickerRequest request) override { base_.request_file_picker(std::move(request)); }
  std::optional<FilePick> take_file_pick(std::string_view tag) override { return base_.take_file_pick(tag); }
  bool files_dragged_over() const override { return dragged_over || base_.files_dragged_over(); }

  bool dragged_over = false;  // the scene shows files dragged over the window
  const ParamMap* params = nullptr;  // values shown over the editor's own

 private:
  EditorSurface& base_;
  const MeterTap* board_;
  MeterTap* mutable_board_ = nullptr;
};

}  // namespace brovane
