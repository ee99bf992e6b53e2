/*
 * Describes how a capture is laid out as a JSON object and converts its weights between floats and
 * text. Encoding and decoding both work on bit patterns, so weights come back exactly as they went
 * in.
 */
#include "engine/devices/dolvek/nam/nam_capture.hpp"

#include <cstdint>
#include <cstring>

#include "engine/text/base64.hpp"

namespace brovane::dolvek {

// Built on the first call and kept for the program's life, so the returned reference stays valid.
// Each omit_if_empty belongs to the field named just before it.
const json::Record<Capture>& json_shape(std::type_identity<Capture>) {
  static const auto shape = json::Record<Capture>("Capture")
                                .required("name", &Capture::name)
                                .optional("file", &Capture::file)
                                .required("architecture", &Capture::architecture)
                                .required("config", &Capture::config, json::Any<nlohmann::json>{json::DuplicateKeys::reject})
                                .required("weights", &Capture::weights)
                                .required("sample_rate", &Capture::sample_rate)
                                .optional("version", &Capture::version)
                                .omit_if_empty()
                                .optional("gear_type", &Capture::gear_type)
                                .omit_if_empty()
                                .optional("gear", &Capture::gear)
                                .omit_if_empty()
                                .optional("tone_type", &Capture::tone_type)
                                .omit_if_empty()
                                .optional("modeled_by", &Capture::modeled_by)
                                .omit_if_empty()
                                .optional("loudness", &Capture::loudness)
                                .omit_if_empty();
  return shape;
}

std::string encode_capture_weights(std::span<const float> weights) {
  std::vector<std::uint8_t> bytes(weights.size() * 4);
  for (std::size_t i = 0; i < weights.size(); ++i) {
    std::uint32_t u = 0;
    std::memcpy(&u, &weights[i], 4);
    // Shifting fixes the byte order whatever the machine's own: 1.0f is 0x3F800000 and becomes 00
    // 00 80 3F.
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<std::uint8_t>(u >> (8 * b));
  }
  return base64_encode(bytes);
}

std::optional<std::vector<float>> decode_capture_weights(const Capture& capture) {
  const auto bytes = base64_decode(capture.weights);
  if (!bytes) return std::nullopt;
  // Whole floats only: ten bytes give two.
  std::vector<float> out(bytes->size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint32_t u = 0;
    // Widened before the shift, because a byte of 128 or more shifted by 24 would overflow a
    // signed int.
    for (int b = 0; b < 4; ++b) u |= std::uint32_t{(*bytes)[i * 4 + b]} << (8 * b);
    std::memcpy(&out[i], &u, 4);
  }
  return out;
}

}  // namespace brovane::dolvek
