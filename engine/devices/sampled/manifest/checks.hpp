#pragma once
// What is wrong or suspicious in a read manifest, as warnings for the user. The checks
// never refuse an instrument.
#include <string>
#include <vector>

#include "engine/devices/sampled/manifest/manifest.hpp"

namespace brovane::sampled {

// Unknown profile and kinds, a fretted profile without strings, `for` naming no id, keys
// that miss the root, velocity layers with gaps, positions that do not sound the root.
std::vector<std::string> check_instrument_manifest(const Manifest& m);

}  // namespace brovane::sampled
