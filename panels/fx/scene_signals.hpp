#pragma once
// What the picture scenes and benchmarks of the effect panels play and show:
// deterministic noise, a drum loop (also played through processors), and the snapshot
// of the editor's device.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include <vector>

#include "engine/panel_snapshot.hpp"
#include "engine/processor.hpp"
#include "panels/editor_surface.hpp"

namespace brovane {

// Deterministic noise in -1 .. 1 (xorshift32).
struct SceneNoise {
  std::uint32_t state = 0x2545f491u;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// One stereo frame of a drum loop at 120 BPM: a kick on every beat, a snare on two and
// four, hats on the eighths and a held bass note.
struct SceneDrumLoop {
  double rate = 48000.0;
  SceneNoise noise;
  float last_noise = 0.0f;
  std::uint64_t frame = 0;

  void next(float& left, float& right) {
    constexpr double kPi = std::numbers::pi;
    const double t = static_cast<double>(frame++) / rate;
    const double beat = 0.5;
    const double in_beat = std::fmod(t, beat);
    const auto beat_index = static_cast<long>(t / beat);
    const double in_eighth = std::fmod(t, beat / 2.0);
    const float n = noise.next();
    const double sweep = 48.0 * in_beat + (150.0 - 48.0) * (1.0 - std::exp(-30.0 * in_beat)) / 30.0;
    const double kick = 0.9 * std::exp(-9.0 * in_beat) * std::sin(2.0 * kPi * sweep);
    double snare = 0.0;
    if (beat_index % 2 == 1) snare = std::exp(-22.0 * in_beat) * (0.35 * n + 0.25 * std::sin(2.0 * kPi * 190.0 * in_beat));
    const double hat = 0.08 * std::exp(-90.0 * in_eighth) * (n - last_noise);
    last_noise = n;
    const double bass = 0.25 * std::sin(2.0 * kPi * 55.0 * t);
    left = static_cast<float>(0.55 * (kick + snare + 1.1 * hat + bass));
    right = static_cast<float>(0.55 * (kick + snare + 0.9 * hat + bass));
  }
};

// Plays `seconds` of the loop through a prepared processor in blocks of `block` frames.
inline void play_drum_loop(Processor& processor, double seconds, std::uint32_t block) {
  SceneDrumLoop loop;
  std::vector<float> left(block), right(block);
  const ProcessContext context;
  const auto blocks = static_cast<std::size_t>(seconds * loop.rate / block);
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::uint32_t i = 0; i < block; ++i) loop.next(left[i], right[i]);
    processor.process(left.data(), right.data(), block, context);
  }
}

// The snapshot of the editor's device, with the host's key when the switch is on.
inline PanelSnapshot scene_snapshot(EditorSurface& editor) {
  PanelSnapshot s;
  s.plugin_id = std::string(editor.plugin_id());
  s.device_id = s.plugin_id;
  if (editor.get_param("sc_external") >= 0.5) s.sidechain_source = "host";
  return s;
}

}  // namespace brovane
