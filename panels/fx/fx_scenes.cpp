/*
 * Paints effect panels over meter data prepared on the spot. A compressor tap comes from one of
 * two sources, both driven by the editor's values: a formula that pushes level, output and
 * reduction value by value, or a real processor run over a drum loop, whose result is cached. The
 * two compressor scenes differ in that source and then take the same route into compressor_panel.
 * The third scene borrows the editor's own tap and keeps its view state in a static between calls.
 * The cache and that state are unsynchronised, so calls must not overlap.
 */
#include "panels/fx/fx_scenes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/compressor/compressor_processor.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "engine/param_map.hpp"
#include "panels/devices/dynamics/compressor_panel.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/fx/scene_signals.hpp"

namespace brovane {

namespace {

constexpr Rgba kFxScenesEditorBackground = Rgba::hex(0x191b1e);

// Reads the editor's value for every row of the compressor's spec. Without a spec the map stays
// empty, which is also what a fresh cache entry holds.
ParamMap compressor_params(EditorSurface& editor) {
  ParamMap params;
  if (const BuiltinSpec* spec = find_builtin_spec("compressor")) {
    for (const ParamSpec& row : spec->params) params.insert_or_assign(std::string(row.id), editor.get_param(row.id));
  }
  return params;
}

// The cached tap of the last offline run and the settings it was made with.
struct FxScenesOfflineRun {
  ParamMap params;
  std::shared_ptr<MeterTap> tap;
};

}  // namespace

std::shared_ptr<MeterTap> synthetic_compressor_tap(EditorSurface& editor) {
  MeterTapWriter writer = meter_tap_new(4, 0);
  const std::shared_ptr<MeterTap> tap = writer.tap;
  CompCurve curve;
  curve.threshold = static_cast<float>(editor.get_param("threshold_db"));
  curve.ratio = static_cast<float>(editor.get_param("ratio"));
  curve.knee = static_cast<float>(editor.get_param("knee_db"));
  curve.makeup = 0.0f;
  const double lane_rate = 120.0;
  // One-pole coefficients per pushed value: 10 ms gives exp(-1 / 1.2), about 0.43, so one step
  // covers 57 % of the way to the target. The 0.01 ms floor keeps a zero time from dividing by
  // zero.
  const double attack = std::exp(-1.0 / (std::max(editor.get_param("attack_ms"), 0.01) * 1e-3 * lane_rate));
  const double release = std::exp(-1.0 / (std::max(editor.get_param("release_ms"), 0.01) * 1e-3 * lane_rate));
  const double range = std::max(editor.get_param("range_db"), 0.0);
  const double makeup = std::pow(10.0, editor.get_param("makeup_db") / 20.0);
  const double mix = editor.get_param("mix");
  double gr = 0.0;
  const std::size_t n = tap->lane(0).length();
  for (std::size_t i = 0; i < n; ++i) {
    // 60 values per beat: kicks on the beats, snares on two and four, hats on the eighths.
    const std::size_t in_beat = i % 60;
    const std::size_t in_eighth = i % 30;
    const bool snare_beat = (i / 60) % 2 == 1;
    // The noise floor stays at 0.02 or above, so the logarithm below never sees zero.
    double level = 0.03 + 0.01 * std::sin(static_cast<double>(i) * 0.7);
    level = std::max(level, 0.62 * std::exp(-static_cast<double>(in_beat) / 9.0));
    if (snare_beat) level = std::max(level, 0.45 * std::exp(-static_cast<double>(in_beat) / 5.0));
    level = std::max(level, 0.09 * std::exp(-static_cast<double>(in_eighth) / 2.0));
    const double target = std::min(static_cast<double>(curve.reduction(static_cast<float>(20.0 * std::log10(level)))), range);
    // Reduction is positive dB, so a target above the current value means more squeezing and takes
    // the attack; anything else takes the release.
    gr = target + (gr - target) * (target > gr ? attack : release);
    // Make-up acts on the wet part alone: 6 dB of reduction with no make-up and mix 1 halves the
    // level, while mix 0 returns it unchanged.
    const double out = level * (std::pow(10.0, -gr / 20.0) * makeup * mix + (1.0 - mix));
    tap->lane(0).push(static_cast<float>(level));
    tap->lane(1).push(static_cast<float>(out));
    tap->lane(2).push(static_cast<float>(gr));
    tap->lane(3).push(0.0f);
  }
  tap->set_level(0, static_cast<float>(gr));
  tap->set_level(1, 0.0f);
  return tap;
}

std::shared_ptr<MeterTap> offline_compressor_tap(EditorSurface& editor) {
  static FxScenesOfflineRun& cache = *new FxScenesOfflineRun;
  const ParamMap params = compressor_params(editor);
  // The tap test is needed because an empty parameter map equals that of an unused cache. Just one
  // run is kept, so alternating between two settings runs the processor each time.
  if (cache.tap && cache.params == params) return cache.tap;
  constexpr std::uint32_t kBlock = 256;
  constexpr double kRate = 48000.0;
  CompressorProcessor processor;
  processor.prepare(static_cast<float>(kRate), kBlock);
  processor.set_params(params);
  play_drum_loop(processor, 3.0, kBlock);
  // Stored after the run, so the settings and the tap are replaced together. The shared pointer
  // keeps the tap alive once the local processor is gone.
  cache.params = params;
  cache.tap = processor.meter_tap();
  return cache.tap;
}

void draw_compressor_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ui.painter().rect_filled(r, 0.0f, kFxScenesEditorBackground);
  const std::shared_ptr<MeterTap> tap = synthetic_compressor_tap(editor);
  compressor_panel(editor, nullptr, ui, r, scene_snapshot(editor), tap.get());
}

void draw_compressor_run_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ui.painter().rect_filled(r, 0.0f, kFxScenesEditorBackground);
  const std::shared_ptr<MeterTap> tap = offline_compressor_tap(editor);
  compressor_panel(editor, nullptr, ui, r, scene_snapshot(editor), tap.get());
}

void draw_fx_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ui.painter().rect_filled(r, 0.0f, kFxScenesEditorBackground);
  // Deliberately never freed: the view state lives on from one call to the next and is shared by
  // every editor drawn here.
  static FxViewState& state = *fx_view_state_new().release();
  // The editor owns its tap for the frame: the view borrows it for this call only.
  std::shared_ptr<const MeterTap> tap(std::shared_ptr<const MeterTap>{}, editor.meter_tap());
  std::shared_ptr<const FxContext> musical = fx_view_refresh(state, 48000.0, 120.0, std::move(tap));
  PanelSnapshot snapshot = scene_snapshot(editor);
  fx_panel(editor, ui, r, "plugin", snapshot, state.view, state, 2.25, true, std::move(musical));
  // The state outlives this call but the borrowed tap has no owner behind it, so the pointer must
  // be dropped before returning.
  state.view.meter_tap.reset();
}

}  // namespace brovane
