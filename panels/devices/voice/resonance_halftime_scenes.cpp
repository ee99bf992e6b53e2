/*
 * Renders the panel of either of two voice devices over meter data from a short offline run. The
 * editor's values are copied into a parameter map, the matching processor is driven with a
 * synthetic signal, and the tap it filled goes to the panel. The last run is cached, so redrawing
 * with unchanged values costs no processing.
 */
#include "panels/devices/voice/resonance_halftime_scenes.hpp"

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

constexpr double kResonanceHalftimeScenesRate = 48000.0;
constexpr std::uint32_t kResonanceHalftimeScenesBlock = 256;
constexpr double kResonanceHalftimeScenesTwoPi = 2.0 * std::numbers::pi;

// The latest run: device and params together form the key, and tap is the result to reuse.
struct Run {
  std::string device;
  ParamMap params;
  std::shared_ptr<MeterTap> tap;
};

// Frame n of the device's test signal: white noise with a ringing 2.6 kHz band for the
// suppressor; plucked notes on the eighths of 120 BPM for the half-time effect.
float scene_signal(bool resonance, std::uint64_t n, std::uint32_t& noise) {
  // A 32-bit xorshift step. The state must never be zero, because zero maps to itself and the
  // noise would stop.
  noise ^= noise << 13;
  noise ^= noise >> 17;
  noise ^= noise << 5;
  // Scales the full 32-bit range to about -1 to 1, as the divisor is 2 to the power 31.
  const float white = static_cast<float>(noise) / 2147483648.0f - 1.0f;
  const double t = static_cast<double>(n) / kResonanceHalftimeScenesRate;
  if (resonance) return 0.12f * white + 0.25f * static_cast<float>(std::sin(kResonanceHalftimeScenesTwoPi * 2600.0 * t));
  static constexpr double kNotes[] = {110.0, 165.0, 220.0, 196.0, 110.0, 247.0, 220.0, 147.0};
  const std::uint64_t eighth = 12000;
  // Time restarts with each note, so the sine begins at zero just as the envelope is at its
  // highest. After 0.25 s the envelope has fallen to about a tenth.
  const double since = static_cast<double>(n % eighth) / kResonanceHalftimeScenesRate;
  const double hz = kNotes[(n / eighth) % 8];
  return static_cast<float>(0.5 * std::exp(-since * 9.0) * std::sin(kResonanceHalftimeScenesTwoPi * hz * since)) + 0.002f * white;
}

}  // namespace

// Returns null for a device other than the two handled, or when no processor can be made, and
// leaves the cache untouched in both cases.
std::shared_ptr<MeterTap> resonance_halftime_tap(EditorSurface& editor) {
  static Run& cache = *new Run;
  const std::string_view id = editor.plugin_id();
  const bool resonance = id == "resonance";
  if (!resonance && id != "halftime") return nullptr;
  ParamMap params;
  if (const BuiltinSpec* spec = find_builtin_spec(id)) {
    for (const ParamSpec& row : spec->params) params.insert_or_assign(std::string(row.id), editor.get_param(row.id));
  }
  // Any changed parameter, or a switch of device, misses here and forces a new run.
  if (cache.tap && cache.device == id && cache.params == params) return cache.tap;
  std::unique_ptr<Processor> processor = create_builtin_processor(id);
  if (processor == nullptr) return nullptr;
  processor->prepare(static_cast<float>(kResonanceHalftimeScenesRate), kResonanceHalftimeScenesBlock);
  processor->set_params(params);
  std::vector<float> left(kResonanceHalftimeScenesBlock), right(kResonanceHalftimeScenesBlock);
  // A fixed seed makes each run repeatable, so equal parameters are fed equal input.
  std::uint32_t noise = 0x9e3779b9u;
  // 1.25 s: the half-time window (a bar at 120 BPM) is 1 1/4 bars in, past its start.
  const auto blocks = static_cast<std::uint64_t>(1.25 * kResonanceHalftimeScenesRate / kResonanceHalftimeScenesBlock);
  for (std::uint64_t b = 0; b < blocks; ++b) {
    for (std::uint32_t i = 0; i < kResonanceHalftimeScenesBlock; ++i) left[i] = right[i] = scene_signal(resonance, b * kResonanceHalftimeScenesBlock + i, noise);
    ProcessContext context;
    context.playing = true;
    // The position advances with the blocks, giving the processor a transport that plays on
    // without jumps.
    context.position = b * kResonanceHalftimeScenesBlock;
    processor->process(left.data(), right.data(), kResonanceHalftimeScenesBlock, context);
  }
  cache.device = std::string(id);
  cache.params = params;
  // The shared pointer keeps the tap alive after the processor is destroyed on return.
  cache.tap = processor->meter_tap();
  return cache.tap;
}

void draw_resonance_halftime_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ui.painter().rect_filled(r, 0.0f, Rgba::hex(0x191b1e));
  // Ownership is released on purpose: the state lasts until the process ends and carries over from
  // one draw to the next.
  static FxViewState& state = *fx_view_state_new().release();
  std::shared_ptr<const FxContext> musical = fx_view_refresh(state, kResonanceHalftimeScenesRate, 120.0, resonance_halftime_tap(editor));
  PanelSnapshot snapshot;
  snapshot.plugin_id = std::string(editor.plugin_id());
  snapshot.device_id = snapshot.plugin_id;
  fx_panel(editor, ui, r, "plugin", snapshot, state.view, state, 1.25, true, std::move(musical));
  // Drops the view's reference once the panel is drawn, while the cache still holds the tap for
  // the next call.
  state.view.meter_tap.reset();
}

}  // namespace brovane
