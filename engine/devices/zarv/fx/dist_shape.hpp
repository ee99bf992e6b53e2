#pragma once
// The drive unit's shaping as a transfer function, for drawing its curve: one input
// sample through the shaper of a type at a drive, without state (no sample hold).
#include <cstdint>

namespace brovane::zarv {

// Types: 0 soft, 1 tube, 2 hard clip, 3 fuzz, 4 fold, 5 bitcrush, 6 diode, 7 sine fold,
// 8 downsample (the input unchanged), 9 and above asymmetric. With g = 10^(drive / 20)
// the shaper sees x g and its output is levelled by 1 / sqrt(g) (folds by at least
// 0.35); bitcrush rounds x itself to steps of 1 / 2^(12 - 9.5 drive / 36). Every type
// maps 0 to 0.
float dist_shape_value(std::uint64_t type, float x, float drive_db);

// The same function under the name the effect views use.
inline float shape_transfer(std::uint64_t type, float x, float drive_db) { return dist_shape_value(type, x, drive_db); }

}  // namespace brovane::zarv
