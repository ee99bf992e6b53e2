#pragma once
// The repeats an echo setting makes, as the delay view draws them: one mark per repeat
// within a horizon, read from the parameter map alone.
#include <cstdint>
#include <vector>

#include "engine/param_map.hpp"

namespace brovane {

struct EchoMark {
  double time_s;   // after the dry sound
  float level_db;  // relative to the dry sound
  std::uint32_t index;  // repeat number; in the space echo, the pass through the loop
  bool left;
  bool right;
};

// The marks that sound within `horizon_s`, sorted by time. A non-finite tempo counts as
// 120 BPM and the tempo divides as max(tempo, 1), as in the echo itself.
std::vector<EchoMark> echo_panel_values(const ParamMap& params, double tempo_bpm,
                                        double horizon_s);

}  // namespace brovane
