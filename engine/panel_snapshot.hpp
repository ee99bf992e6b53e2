#pragma once
// The instance as a panel and a command see it. Commands work on a copy and may
// change `params` and `state_text`; the runner applies the changes afterwards.
#include <optional>
#include <string>

#include "engine/param_map.hpp"

namespace brovane {

struct PanelSnapshot {
  std::string scope = "plugin";
  std::string plugin_id;
  std::string device_id;
  std::optional<std::string> state_text;
  std::optional<std::string> sidechain_source;  // "host" when the external sidechain is on
  ParamMap params;  // engine parameters only, by id
  bool dimmed = false;  // effect panels draw their accent grey
  bool bypass = false;  // the instance's bypass as the snapshot was built
};

}  // namespace brovane
