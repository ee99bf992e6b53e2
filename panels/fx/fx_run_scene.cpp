#include "panels/fx/fx_run_scene.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"
#include "panels/fx/fx_panel.hpp"

namespace brovane {

namespace {

constexpr double kFxRunSceneRate = 48000.0;
constexpr std::uint32_t kFxRunSceneBlock = 256;
constexpr double kFxRunSceneTwoPi = 2.0 * std::numbers::pi;

// Deterministic white noise in -1 .. 1 (xorshift32).
struct Noise {
  std::uint32_t state = 0x9e3779b9u;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// FxRunScenePink noise from white (Paul Kellet's economy filter).
struct FxRunScenePink {
  Noise white;
  float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
  float next() {
    const float w = white.next();
    b0 = 0.99765f * b0 + w * 0.0990460f;
    b1 = 0.96300f * b1 + w * 0.2965164f;
    b2 = 0.57000f * b2 + w * 1.0526913f;
    return 0.12f * (b0 + b1 + b2 + w * 0.1848f);
  }
};

// A kick (a falling 50 Hz burst) on every beat of 120 BPM, the beats 50 ms early so the
// run ends just after one.
double fx_run_kick(double t) {
  const double in_beat = std::fmod(t + 0.05, 0.5);
  return 0.8 * std::exp(-in_beat * 12.0) * std::sin(kFxRunSceneTwoPi * 50.0 * in_beat);
}

struct TestSignal {
  std::string_view device;
  Noise noise;
  FxRunScenePink pink;
  float hiss = 0.0f;  // a one-pole high-pass of the noise: the sibilance
  float last = 0.0f;
  double saw_phase = 0.0;
  std::uint64_t n = 0;

  // A C minor pad chord.
  static double pad(double t) {
    return 0.12 * (std::sin(kFxRunSceneTwoPi * 261.63 * t) + std::sin(kFxRunSceneTwoPi * 311.13 * t) +
                   std::sin(kFxRunSceneTwoPi * 392.0 * t));
  }

  // One stereo frame, and the frame of the key the device's sidechain hears.
  void next(float& l, float& r, float& key) {
    const double t = static_cast<double>(n++) / kFxRunSceneRate;
    key = static_cast<float>(fx_run_kick(t));
    if (device == "deesser") {
      // A voiced 180 Hz tone with bursts of hiss four times a second.
      const float w = noise.next();
      hiss = 0.6f * (hiss + w - last);
      last = w;
      const double burst = std::fmod(t * 4.0, 1.0) < 0.3 ? 1.0 : 0.08;
      l = r = static_cast<float>(0.25 * std::sin(kFxRunSceneTwoPi * 180.0 * t) + 0.35 * burst * hiss);
    } else if (device == "imager") {
      // A shared 220 Hz tone, 440 Hz on the left, 660 Hz on the right, a little inverted noise.
      const double common = 0.3 * std::sin(kFxRunSceneTwoPi * 220.0 * t);
      const float side = 0.05f * noise.next();
      l = static_cast<float>(common + 0.2 * std::sin(kFxRunSceneTwoPi * 440.0 * t)) + side;
      r = static_cast<float>(common + 0.15 * std::sin(kFxRunSceneTwoPi * 660.0 * t)) - side;
    } else if (device == "amp") {
      l = r = 0.5f * pink.next();
    } else if (device == "ott") {
      // The kick with a noise hat between the beats.
      const double off = std::fmod(t + 0.3, 0.5);
      const double hat = off < 0.0125 ? 0.15 * noise.next() * (1.0 - off / 0.0125) : 0.0;
      l = r = static_cast<float>(fx_run_kick(t) + hat);
    } else if (device == "pump" || device == "gater" || device == "shimmer") {
      l = r = static_cast<float>(pad(t));
    } else if (device == "autowah" || device == "distortion") {
      // A saw line falling four semitones per eighth note, plucked on each for the wah (the
      // notes 0.1 s early, so the run ends in a falling sweep).
      const double eighths = (t + 0.1) * 4.0, eighth = std::floor(eighths);
      const double hz = 110.0 * std::exp2(-std::fmod(eighth, 4.0) * 4.0 / 12.0);
      saw_phase += hz / kFxRunSceneRate;
      saw_phase -= std::floor(saw_phase);
      const double envelope = device == "autowah" ? std::exp(-(eighths - eighth) * 2.5) : 1.0;
      l = r = static_cast<float>(0.6 * envelope * (2.0 * saw_phase - 1.0));
    } else {
      l = r = static_cast<float>(0.4 * std::sin(kFxRunSceneTwoPi * 220.0 * t));
    }
  }
};

struct FxRunOfflineRun {
  std::string device;
  ParamMap params;
  std::shared_ptr<MeterTap> tap;
};

PanelSnapshot snapshot_of(EditorSurface& editor) {
  PanelSnapshot s;
  s.plugin_id = std::string(editor.plugin_id());
  s.device_id = s.plugin_id;
  return s;
}

}  // namespace

std::shared_ptr<MeterTap> offline_device_tap(EditorSurface& editor) {
  static FxRunOfflineRun& cache = *new FxRunOfflineRun;
  const std::string_view id = editor.plugin_id();
  if (find_device(id) == nullptr) return nullptr;
  ParamMap params;
  if (const BuiltinSpec* spec = find_builtin_spec(id)) {
    for (const ParamSpec& row : spec->params) params.insert_or_assign(std::string(row.id), editor.get_param(row.id));
  }
  if (cache.tap && cache.device == id && cache.params == params) return cache.tap;
  // Through the registry's rule: the colour and vocal factories build the devices
  // that have no processor of their own in the table.
  std::unique_ptr<Processor> processor = create_builtin_processor(id);
  if (processor == nullptr) return nullptr;
  processor->prepare(static_cast<float>(kFxRunSceneRate), kFxRunSceneBlock);
  processor->set_params(params);
  TestSignal signal;
  signal.device = id;
  std::vector<float> left(kFxRunSceneBlock), right(kFxRunSceneBlock), key(kFxRunSceneBlock);
  ProcessContext context;
  if (id == "pump") {  // keyed by the kick when its trigger asks for it
    context.sidechain_left = std::span<const float>(key);
    context.sidechain_right = std::span<const float>(key);
  }
  const auto blocks = static_cast<std::size_t>(1.5 * kFxRunSceneRate / kFxRunSceneBlock);
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::uint32_t i = 0; i < kFxRunSceneBlock; ++i) signal.next(left[i], right[i], key[i]);
    processor->process(left.data(), right.data(), kFxRunSceneBlock, context);
  }
  cache.device = std::string(id);
  cache.params = params;
  cache.tap = processor->meter_tap();
  return cache.tap;
}

void draw_fx_run_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ui.painter().rect_filled(r, 0.0f, Rgba::hex(0x191b1e));
  static FxViewState& state = *fx_view_state_new().release();
  std::shared_ptr<const FxContext> musical = fx_view_refresh(state, kFxRunSceneRate, 120.0, offline_device_tap(editor));
  PanelSnapshot snapshot = snapshot_of(editor);
  fx_panel(editor, ui, r, "plugin", snapshot, state.view, state, 2.25, true, std::move(musical));
  state.view.meter_tap.reset();
}

}  // namespace brovane
