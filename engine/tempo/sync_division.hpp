#pragma once
// Names of tempo-synced note lengths.
#include <string>

namespace brovane {

// "1/32" .. "4 bars" for the usual divisions (within 0.004 beats), else the length with
// two decimals and " beats" ("0.10 beats").
std::string sync_division_label(double beats);

}  // namespace brovane
