#pragma once
// The amp's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct AmpSettings {
  float model;  // 0 clean, 1 crunch, 2 high gain; rounded when applied
  float gain_db;
  float bass;
  float mid;
  float treble;
  float presence;
  float level_db;
  bool cab;
};

// The level a map without `level_db` plays at (the row's own default is -10 dB).
inline constexpr float kAmpMissingLevelDb = -6.0f;

// The amp's rows; see device_rows for when to call it.
std::span<const ParamSpec> amp_rows();

// Every field from the map; missing keys and NaN values take the row defaults, except
// level_db, which takes kAmpMissingLevelDb. cab is on above 0.5.
AmpSettings read_amp_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
