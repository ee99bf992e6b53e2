#pragma once
// The equalizer panel's memory between frames: the selection, the context menu's band
// and position, the running graph drag, the gain range and the analyser switches. One
// record per editor, kept with the effect panels' view state.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/devices/eq/eq_filter.hpp"
#include "panels/ui/geometry.hpp"

namespace brovane {

// A drag running on the graph.
struct EqBandDrag {
  std::uint64_t band = 0;
  double last_emit = 0.0;  // frame time of the last write
  Vec2 press;              // pointer at the press
  Vec2 handle;             // the grabbed handle at the press
  nlohmann::json pending = nlohmann::json::object();  // edits not yet written
  EqBand band_at_press;
  std::uint8_t mode = 0;  // 0 move the band, 1 move its dynamic range
  bool listening = false; // this drag switched solo_band on
};

struct EqPanelState {
  std::optional<std::size_t> selected;
  std::optional<std::size_t> menu_band;
  std::string id_text;
  std::optional<EqBandDrag> drag;
  double menu_freq = 1000.0;
  double menu_gain = 0.0;
  double last_graph_activity = -1.0;
  float range_db = 12.0f;
  bool show_pre = true;
  bool show_post = true;
};

}  // namespace brovane
