#pragma once
// The chord tool's facts for the device table.

namespace brovane::tamrisk {

// Parses the embedded chord sets and progressions, so no audio thread is first to.
void warm_up();

}  // namespace brovane::tamrisk
