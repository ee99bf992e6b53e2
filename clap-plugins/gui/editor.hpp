#pragma once
// The editor of an instance as the host drives it through "clap.gui": sizes and the
// sizes remembered per device, the child window in the host's window, the 16 ms frame
// timer from the host's "clap.timer-support" and the X connection's fd through its
// "clap.posix-fd-support". Everything here runs on the host's main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "clap-plugins/gui/editor_state.hpp"
#include "platform/clap/clap.h"

namespace brovane {

struct PluginInstance;
struct PluginRow;

using EditorSize = PanelSize;
using EditorSizeRule = PanelSizes;

inline constexpr EditorSize kEditorMaximumSize{2400, 1500};
inline constexpr std::uint32_t kFramePeriodMs = 16;

// The default and minimum logical size of a device's editor (its panel table entry).
EditorSizeRule editor_size_rule(std::string_view plugin_id);
// Each axis clamped to [minimum, maximum].
EditorSize constrain_editor_size(std::string_view plugin_id, std::uint32_t width, std::uint32_t height);

// The size last set on an editor of this device in this process, if any.
std::optional<EditorSize> stored_editor_size(std::string_view plugin_id);
void store_editor_size(std::string_view plugin_id, EditorSize size);

// Whether the device offers an editor (and with it "clap.gui", "clap.timer-support" and
// "clap.posix-fd-support").
bool device_has_editor(std::string_view plugin_id);

// The instance's `editor` record: present between the gui extension's create and destroy.
struct EditorHost {
  std::unique_ptr<EditorState> state;
  std::uint32_t width = 0;  // logical points
  std::uint32_t height = 0;
  double scale = 1.0;  // the host's scale, always > 0
  // Present between a successful set_parent and the window's destruction.
  std::unique_ptr<platform::EditorWindow> window;
  unsigned long parent = 0;
  std::optional<clap_id> timer;
  int fd = -1;  // registered with the host
  // Atlas bakes started for the scales the host named; destruction waits for them.
  std::vector<std::unique_ptr<FontPreload>> font_preloads;
};

// The extension table of `id` for a device with an editor; null otherwise.
const void* editor_extension(const PluginRow& row, std::string_view id);

// The frame tick of the host timer (also what tests call to run a frame).
void editor_tick(PluginInstance& instance);

}  // namespace brovane
