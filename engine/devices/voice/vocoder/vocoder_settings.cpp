/*
 * Turns the raw parameter map into a settings record whose choices are valid indices and whose
 * continuous values are mostly clamped. Key and scale are settled first, from the device's own
 * rows or from the project, because the note mask is built from the pair finally chosen.
 */
#include "engine/devices/voice/vocoder/vocoder_settings.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/row_settings.hpp"
#include "engine/devices/voice/key_scale.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Rounded half away from zero; a negative result counts as 0 where it becomes an index.
std::uint32_t vocoder_index(float v, std::uint32_t hi) {
  const double r = round_half_away(static_cast<double>(v));
  // Written as a negated test so that NaN also gives 0, before a cast that could not represent it.
  if (!(r > 0.0)) return 0;
  return r >= hi ? hi : static_cast<std::uint32_t>(r);
}

// Saturates because a float may lie far outside the integer range, where a plain cast is
// undefined.
std::int32_t signed_of(float v) {
  return saturating_cast<std::int32_t>(round_half_away(static_cast<double>(v)));
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

std::span<const ParamSpec> vocoder_rows() { return device_rows("vocoder"); }

std::array<std::uint8_t, 12> vocoder_note_mask(std::uint32_t key, std::uint32_t scale) {
  std::array<std::uint8_t, 12> mask{};
  const ScaleRow& row = SCALES[std::min<std::uint32_t>(scale, 12)];
  // Wraps around the octave: key 9 with interval 4 gives 13 % 12 = 1.
  for (std::uint8_t interval : row.intervals) mask[(key + interval) % 12] = 1;
  return mask;
}

VocoderSettings read_vocoder_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  auto value = [&](std::string_view id) { return row_value(params, rows, id); };
  VocoderSettings s;
  std::uint32_t key = vocoder_index(value("key"), 11);
  std::uint32_t scale = vocoder_index(value("scale"), 12);
  if (value("follow_project") > 0.5f) {
    const auto pkey = params.find("_pkey");
    // A missing or negative project key leaves the device's own key and scale in force.
    if (pkey != params.end() && pkey->second >= 0.0) {
      // The fraction is cut, then the key is folded into one octave: 14.7 becomes 14 and then 2.
      key = static_cast<std::uint32_t>(saturating_cast<std::int64_t>(std::trunc(pkey->second)) % 12);
      const auto pscale = params.find("_pscale");
      scale = pscale == params.end()
                  ? static_cast<std::uint32_t>(kChromaticScale)
                  : static_cast<std::uint32_t>(
                        std::clamp(saturating_cast<std::int64_t>(std::trunc(pscale->second)),
                                   std::int64_t{0}, std::int64_t{12}));
    }
  }
  s.key = key;
  // Any nonzero rounded value, negative ones included, selects the sidechain.
  s.carrier = signed_of(value("carrier")) != 0 ? 1 : 0;
  s.notes = vocoder_index(value("notes"), 3);
  s.chord = vocoder_index(value("chord"), 5);
  s.wave = vocoder_index(value("wave"), 3);
  s.bands = std::clamp<std::int32_t>(signed_of(value("bands")), 8, 32);
  s.root = signed_of(value("root"));
  s.octave = std::clamp<std::int32_t>(signed_of(value("octave")), -2, 2);
  s.snap = clamp01(value("snap"));
  // The lower limit keeps the glide time above 0, as it becomes a divisor in the smoothing
  // coefficient.
  s.glide_ms = std::max(value("glide_ms"), 1.0f);
  s.mask = vocoder_note_mask(key, scale);
  s.detune = clamp01(value("detune"));
  s.noise = clamp01(value("noise"));
  s.low_hz = std::clamp(value("low_hz"), 50.0f, 500.0f);
  s.high_hz = std::clamp(value("high_hz"), 2000.0f, 16000.0f);
  s.formant = std::clamp(value("formant"), -12.0f, 12.0f);
  s.sharpness = clamp01(value("sharpness"));
  s.clarity = clamp01(value("clarity"));
  s.consonants = clamp01(value("consonants"));
  s.attack_ms = std::max(value("attack_ms"), 0.5f);
  s.release_ms = std::max(value("release_ms"), 5.0f);
  s.gate_db = value("gate_db");
  s.tilt_db = std::clamp(value("tilt_db"), -12.0f, 12.0f);
  s.width = clamp01(value("width"));
  s.mix = clamp01(value("mix"));
  // Decibels to a linear factor: -20 dB gives 0.1.
  s.output_gain = std::pow(10.0f, value("output_db") / 20.0f);
  s.freeze = value("freeze") > 0.5f;
  return s;
}

}  // namespace brovane
