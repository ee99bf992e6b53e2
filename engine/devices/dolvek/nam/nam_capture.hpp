#pragma once
// The record of a loaded Neural Amp Modeler capture, as a rig keeps it under "nam": the
// model's architecture, configuration and weights as the file gave them, the rate it runs
// at and a few descriptive texts. The weights are one text: the 32-bit floats' little-
// endian bytes in unpadded standard Base64.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/json/record.hpp"

namespace brovane::dolvek {

// Most weights a capture may hold.
inline constexpr std::size_t kMaxCaptureWeights = 2097152;

struct Capture {
  std::string name;
  std::string file;
  std::string architecture;
  nlohmann::json config;  // objects keep their keys sorted, numbers their integer or float kind
  std::string weights;
  double sample_rate = 48000.0;
  std::string version;
  std::string gear_type;
  std::string gear;
  std::string tone_type;
  std::string modeled_by;
  std::optional<double> loudness;

  bool operator==(const Capture&) const = default;
};

const json::Record<Capture>& json_shape(std::type_identity<Capture>);

// The weights text of a list of floats.
std::string encode_capture_weights(std::span<const float> weights);

// The floats of the capture's weights text (a trailing one to three bytes dropped), or
// none when the text is not strict Base64.
std::optional<std::vector<float>> decode_capture_weights(const Capture& capture);

}  // namespace brovane::dolvek
