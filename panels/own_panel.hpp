#pragma once
// A device's panel of its own: the editor makes the panel's state when the window opens,
// keeps it until the window closes and lends it, with the snapshot and the state
// generation, to the panel's draw function on every frame. The close call lets a panel
// end what it started (a held audition) while the editor still runs commands.
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct OwnPanelState {
  virtual ~OwnPanelState() = default;
};

struct OwnPanelCall {
  EditorSurface& editor;
  Ui& ui;
  const Rect& rect;
  std::string_view track;  // "plugin": the "track" argument of the panel's commands
  PanelSnapshot& snapshot;
  std::uint64_t state_generation = 0;
  OwnPanelState& state;
};

struct OwnPanel {
  std::unique_ptr<OwnPanelState> (*make_state)() = nullptr;
  void (*draw)(OwnPanelCall& call) = nullptr;
  // When the window closes; may be none.
  void (*close)(EditorSurface& editor, std::string_view track, OwnPanelState& state) = nullptr;
};

}  // namespace brovane
