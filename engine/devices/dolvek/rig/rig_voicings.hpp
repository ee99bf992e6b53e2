#pragma once
// The voicing tables (gain stages per voicing id), the two cabinet band lists and the
// starting rigs built from them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/devices/dolvek/rig/rig_record.hpp"
#include "engine/devices/eq/eq_curve_gain.hpp"

namespace brovane::dolvek {

struct RigVoicing {
  std::string_view id;
  std::string_view display_name;
  std::string_view description;
  std::uint32_t stages = 0;  // 0 to 3
  std::array<float, 3> shares{};
  std::array<float, 3> biases{};
  std::array<float, 3> hardness{};
  float low_cut = 20.0f;    // Hz, coupling high-pass between stages
  float high_cut = 20000.0f;  // Hz, coupling low-pass between stages
  float output_drive = 0.0f;  // 0 leaves the final soft saturation out
};

std::span<const RigVoicing> guitar_voicings();
std::span<const RigVoicing> bass_voicings();
const RigVoicing& linear_voicing();

// A cabinet band (frequency, Q, kind, gain), as the curve evaluator takes it.
using CabBand = BiquadSetting;
std::span<const CabBand> cab_bands(RigInstrument instrument);

// "linear" for either instrument, else the instrument's row of that exact id, else the
// table's third row ("crunch" for guitar, "driven" for bass).
const RigVoicing& find_voicing(RigInstrument instrument, std::string_view id);

// The starting rig of the row find_voicing gives, with the instrument's cabinet curve.
Rig starting_rig(RigInstrument instrument, std::string_view id);

// The rig a device state text stands for: the text's rig when it reads and is usable,
// else the guitar "crunch" starting rig.
Rig rig_from_state_text(std::optional<std::string_view> text);

}  // namespace brovane::dolvek
