#pragma once
// The stored form of a rig's learned amp network: its architecture, one gain per input
// feature, and the network weights followed by a short cabinet response, packed in one
// Base64 text that is kept as read and written back unchanged.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/json/record.hpp"

namespace brovane::dolvek {

enum class ArchKind : std::uint8_t { tcn = 0, gru = 1 };

struct Arch {
  ArchKind kind = ArchKind::tcn;
  std::uint32_t inputs = 0;
  std::uint32_t width = 0;
  std::uint32_t kernel = 0;
  std::vector<std::uint32_t> dilations;

  bool operator==(const Arch&) const = default;
};

struct Learned {
  Arch arch;
  std::vector<float> in_gain;
  std::uint32_t cab_taps = 0;
  std::string weights;
  bool solo = false;  // written only when true

  bool operator==(const Learned&) const = default;
};

const json::Record<Arch>& json_shape(std::type_identity<Arch>);
const json::Record<Learned>& json_shape(std::type_identity<Learned>);

}  // namespace brovane::dolvek
