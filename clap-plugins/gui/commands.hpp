#pragma once
// The command runners of the editor: synchronous commands inside the frame (auditions
// play a note through the editor-to-audio ring), asynchronous ones on a detached
// "brovane-panel" thread whose reply comes back through the editor's reply channel and
// is filed under the panel's tag. Command threads never touch the instance: what a
// command changed in its snapshot copy is applied by the frame on the main thread.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap-plugins/gui/editor_state.hpp"

namespace brovane {

inline constexpr std::uint8_t kAuditionKey = 60;
inline constexpr std::uint8_t kAuditionVelocity = 110;
inline constexpr double kAuditionSeconds = 0.6;
inline constexpr std::string_view kNotInPlugin = "That lives in Brovane";
inline constexpr std::string_view kTamriskNotRunning = "Tamrisk is not running yet";

// Runs a command now. Only failures are shown (in the status line).
// The reply; none when no handler claims the command (and for the "_audition" ones).
std::optional<CommandReply> run_command(EditorFrameContext& context, std::string_view name, nlohmann::json args);
// Starts a command on its own thread; its reply is filed under `tag` by a later frame.
void run_command_async(EditorFrameContext& context, std::string_view tag, std::string_view name,
                       nlohmann::json args);
// Removes and returns the reply filed under `tag`.
std::optional<CommandReply> take_reply(EditorState& editor, std::string_view tag);

// The frame's part: applies the edits of every successful reply waiting on the channel
// and files each reply under its tag (replacing an unread one of the same tag).
void file_async_replies(EditorFrameContext& context, std::vector<AsyncReply> replies);

// A stand-in command handler for tests, offered every command before the engine's
// handlers; none means "not mine". Null removes it.
using TestCommandHandler = std::function<std::optional<CommandReply>(
    std::string_view name, const nlohmann::json& args, PanelSnapshot& snapshot)>;
void set_test_command_handler(TestCommandHandler handler);

}  // namespace brovane
