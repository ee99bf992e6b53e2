#pragma once
// One editor frame: due note-offs, a pending audition, the replies of asynchronous
// commands, one toolkit pass over the root UI (the device's panel and the footer with
// the status line and the credit link), the end-of-drag rule, the host flush, and the
// painting. Also the panel snapshot and the editor's parameter reads.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "clap-plugins/gui/editor_state.hpp"
#include "platform/window/input_event.hpp"

namespace brovane {

struct PluginInstance;

inline constexpr float kFooterHeight = 22.0f;
inline constexpr double kStatusSeconds = 6.0;
inline constexpr double kDropClaimSeconds = 0.5;
inline constexpr std::string_view kCreditText = "made by Brovane, the free DAW";
inline constexpr Rgba kErrorColour = Rgba::hex(0xE06A5E);

// The instance as panels and commands see it.
PanelSnapshot build_panel_snapshot(const PluginInstance& instance);
// Rebuilds the kept snapshot when the instance's state generation moved (or there is
// none), then refreshes its parameter values in place.
void refresh_panel_snapshot(EditorFrameContext& context);
// A copy of the refreshed snapshot, for a command to work on.
PanelSnapshot panel_snapshot_copy(EditorFrameContext& context);

// The shared value of a parameter; else the default of the device's table row with that
// id; else 0.
double get_param(const PluginInstance& instance, std::string_view id);
// (id, get_param) for ids of the device's table; none for any other id.
std::optional<std::pair<std::string, double>> find_param_spec(const PluginInstance& instance,
                                                              std::string_view id);

// Feeds one frame's window events into the toolkit input kept in the state (pointer,
// buttons, wheel; keys and text only while the toolkit wants the keyboard) and takes
// dropped files into the state. Resets the one-frame parts first.
void apply_input_events(EditorState& state, std::span<const platform::InputEvent> events);

// The window cursor for a toolkit cursor.
platform::CursorKind window_cursor(CursorShape shape);

// One frame over a window of w x h points at s pixels per point. Does nothing without a
// painter.
void editor_frame(EditorState& state, float width, float height, float scale);

// With the window just made, before the first frame: the renderer for `scale` and a
// warm-up draw, none of which waits for the fonts.
void set_up_renderer(EditorState& state, float scale);

// Frees the renderer of the window (on the UI context); the painter goes.
void close_renderer(EditorState& state);

// The device's panel over `area` with the lent snapshot (none for a device without a panel
// of its own).
// A panel that is not built yet leaves the area as the frame cleared it.
void draw_device_panel(EditorFrameContext& context, Ui& ui, const Rect& area, PanelSnapshot* snapshot);

}  // namespace brovane
