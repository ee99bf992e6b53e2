#pragma once
// The voice shifter: a whole pitch correction embedded and driven through its parameter
// map (transpose for the shift; correction off, turned into quantizing onto the key, or
// into a one-note robot), then an alias-reduced drive, a dry/wet mix against the input
// delayed by the correction's look-ahead, and an output trim. The latency and the meter
// tap are the embedded correction's.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/voice/tune/tune.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// A one-pole glide that lands on its target once within 1e-7 of it, or once a step no
// longer moves it: near 1 a float step of 1e-3 of the distance stalls some 3e-5 short,
// which would keep the post stage from ever switching itself off.
struct VoiceGlide {
  float value;
  float target;
  float coeff = 0.002f;

  bool settled() const { return value == target; }
  float step() {
    const float d = target - value;
    if (d < 1e-7f && d > -1e-7f) {
      value = target;
    } else {
      const float next = value + d * coeff;
      value = next == value ? target : next;
    }
    return value;
  }
};

struct VoiceEffect {
  Tune tune;
  std::span<const ParamSpec> rows;
  // The map handed to the correction: always the same 29 keys, rewritten in place.
  ParamMap tune_params;
  std::vector<float> dry_left = std::vector<float>(8192, 0.0f);
  std::vector<float> dry_right = std::vector<float>(8192, 0.0f);
  std::uint64_t dry_pos = 0;
  // The largest block that fits the dry rings beside the longest look-ahead.
  std::uint64_t block_limit = 8192 - 1200;
  // The project's key and scale as last sent.
  double project_key = -1.0;
  double project_scale = 2.0;
  std::uint64_t latency = 0;
  VoiceGlide drive_db{0.0f, 0.0f};
  VoiceGlide wet{1.0f, 1.0f};
  VoiceGlide output_gain{1.0f, 1.0f};
  // The previous pre-gained sample of each channel, the drive's memory.
  float prev_left = 0.0f;
  float prev_right = 0.0f;
  float sample_rate = 48000.0f;

  // Applies every row's default (not prepared).
  VoiceEffect();
  VoiceEffect(const VoiceEffect&) = delete;
  VoiceEffect& operator=(const VoiceEffect&) = delete;
};

// Prepares the correction, sizes the dry rings for `max_block` frames (main thread) and
// resets.
void voice_prepare(VoiceEffect& v, float sample_rate, std::uint32_t max_block);

void voice_set_params(VoiceEffect& v, const ParamMap& params);

// Clears the correction, the dry rings and the drive's memory; the glides land.
void voice_reset(VoiceEffect& v);

// Processes one block in place, the context going to the correction.
void voice_process(VoiceEffect& v, std::span<float> left, std::span<float> right,
                   const ProcessContext& context);

inline std::uint32_t voice_latency(const VoiceEffect& v) {
  return static_cast<std::uint32_t>(v.latency);
}

}  // namespace brovane
