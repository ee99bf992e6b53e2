/*
 * Evaluates the drive curve for a single sample, deriving the drive's constants afresh on each
 * call and picking the shaper by type. Audio blocks derive them once per block through the same
 * dist_drive.
 */
#include "engine/devices/zarv/fx/dist_shape.hpp"

#include <cmath>

#include "engine/devices/zarv/fx/dist_shaper.hpp"

namespace brovane::zarv {

// At 0 dB this gives gain 1, comp 1 and 4096 levels; at 36 dB gain is about 63.1, comp 0.126,
// fold_comp stays at 0.35 and levels is about 5.66.
DistDrive dist_drive(float drive_db) {
  DistDrive d;
  d.gain = std::pow(10.0f, drive_db / 20.0f);
  d.comp = 1.0f / std::sqrt(d.gain);
  d.fold_comp = std::fmax(d.comp, 0.35f);
  d.levels = std::exp2(12.0f - 9.5f * drive_db / 36.0f);
  return d;
}

float dist_crush(float x, float levels) { return std::round(x * levels) / levels; }

float dist_shape_value(std::uint64_t type, float x, float drive_db) {
  const DistDrive d = dist_drive(drive_db);
  const float q = d.gain * x;
  switch (type) {
    case kDistSoft: return dist_shape_of<kDistSoft>(q, d);
    case kDistTube: return dist_shape_of<kDistTube>(q, d);
    case kDistHard: return dist_shape_of<kDistHard>(q, d);
    case kDistFuzz: return dist_shape_of<kDistFuzz>(q, d);
    case kDistFold: return dist_shape_of<kDistFold>(q, d);
    case kDistCrush: return dist_crush(x, d.levels);
    case kDistDiode: return dist_shape_of<kDistDiode>(q, d);
    case kDistSineFold: return dist_shape_of<kDistSineFold>(q, d);
    case kDistDownsample: return x;
    default: return dist_shape_of<kDistAsym>(q, d);
  }
}

}  // namespace brovane::zarv
