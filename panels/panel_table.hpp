#pragma once
// The panel table: one entry per device with an editor, naming what the editor lends
// its panel, the panel's draw function, the editor's sizes and its four colours. A
// device without an entry has no editor; `kNoDevicePanel` is the neutral value.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/own_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

class EditorSurface;
struct MeterTap;

struct PanelColours {
  Rgba background;
  Rgba separator;
  Rgba text;
  Rgba highlight;
};

struct PanelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PanelSize&, const PanelSize&) = default;
};

struct PanelSizes {
  PanelSize default_size;
  PanelSize minimum;
};

// What the editor lends a device's panel each frame.
enum class PanelSource : std::uint8_t {
  None,    // no snapshot is lent: the editor root calls the draw function (if any) itself
  Own,     // its own panel, lent the snapshot and its kept state (without `own` the area stays empty)
  Effect,  // an effect panel, lent the snapshot and the effect panels' view state
};

// What fx_panel hands an effect panel for one call.
struct EffectPanelCall {
  EditorSurface& editor;
  Ui& ui;
  const Rect& rect;
  PanelSnapshot& snapshot;
  const MeterTap* tap;
  FxViewState& editor_state;
  double position_s;
  bool live;
  std::shared_ptr<const FxContext> musical;
};
using EffectPanelDraw = void (*)(EffectPanelCall& call);

struct DevicePanel {
  std::string_view device_id;
  PanelSource source = PanelSource::None;
  EffectPanelDraw draw = nullptr;  // an effect panel's drawing; none leaves the area empty
  PanelSizes sizes;
  PanelColours colours;
  bool fills_area = false;  // the area is filled with the background before the panel draws
  const OwnPanel* own = nullptr;  // the panel of its own (PanelSource::Own)
};

inline constexpr PanelColours kNeutralPanelColours{Rgba::hex(0x070A12), Rgba::hex(0x1A2233),
                                                   Rgba::hex(0x8C97AB), Rgba::hex(0xE6EAF2)};
inline constexpr DevicePanel kNoDevicePanel{
    "", PanelSource::None, nullptr, {{1280, 800}, {900, 560}}, kNeutralPanelColours, false};

// Every entry, in table order.
std::span<const DevicePanel> device_panels();
// The entry of a device id (exact, whole-id match), or none.
const DevicePanel* find_device_panel(std::string_view device_id);
// The entry of a device id, or kNoDevicePanel.
const DevicePanel& device_panel(std::string_view device_id);

}  // namespace brovane
