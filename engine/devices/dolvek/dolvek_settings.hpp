#pragma once
// The amp matcher's ten controls as typed values, and the chain settings that the
// controls and a rig ask for together.
#include <array>
#include <cstddef>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dolvek/rig/rig_chain.hpp"
#include "engine/devices/dolvek/rig/rig_record.hpp"
#include "engine/param_map.hpp"

namespace brovane::dolvek {

// The controls in row order: gain, bass, mid, treble, presence, tight, cab_blend,
// level_db, input_db, ab.
inline constexpr std::size_t kControlCount = 10;
using DolvekControls = std::array<float, kControlCount>;

enum Control : std::size_t {
  kGain = 0,
  kBass,
  kMid,
  kTreble,
  kPresence,
  kTight,
  kCabBlend,
  kLevelDb,
  kInputDb,
  kAb,
};

// The device's rows. The first call builds the device table (it allocates).
std::span<const ParamSpec> dolvek_rows();

// Every control at its row's default.
DolvekControls dolvek_default_controls();

// A row's value as a 32-bit float limited to the row's range; a non-finite value takes
// the row's default.
float control_value(const ParamSpec& row, double value);

// Every control from the map, a missing key at its row's default.
DolvekControls dolvek_controls(const ParamMap& params);

// The chain settings for the controls on a rig. The rig's own numbers are limited where
// a state text could carry anything: push_db -24 .. 24, sag and low_clean 0 .. 4,
// level_db -60 .. 60.
ChainSettings chain_settings_for(const DolvekControls& controls, const Rig& rig);

// Whether the tight control works upwards only (a capture, or a learned network that
// plays alone).
bool tight_upwards_only(const Rig& rig);

}  // namespace brovane::dolvek
