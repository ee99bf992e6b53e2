/*
 * Draws the classic compressor panels from an editor's settings without a running engine. The tap
 * comes either from a small level model over a drum loop or from a real run of the device's
 * processor; draw_classic_panel then builds the snapshot and view state and calls the draw entry
 * of the panel table. The last offline run and the view state are kept in function statics without
 * a lock, so these calls belong on one thread.
 */
#include "panels/devices/dynamics/classic_scenes.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"
#include "panels/fx/scene_signals.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"

namespace brovane {

namespace {

constexpr Rgba kEditorBackground = Rgba::hex(0x191b1e);
constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 256;

// A device without a built-in spec gives an empty map. The result is both the processor's settings
// and the key of the offline cache.
ParamMap params_of(EditorSurface& editor) {
  ParamMap params;
  if (const BuiltinSpec* spec = find_builtin_spec(editor.plugin_id())) {
    for (const ParamSpec& row : spec->params) params.insert_or_assign(std::string(row.id), editor.get_param(row.id));
  }
  return params;
}

// The floor of 1e-7 reads as -140 dB and keeps silence from becoming minus infinity.
float db_of(float v) { return 20.0f * std::log10(std::max(v, 1e-7f)); }

struct ClassicOfflineRun {
  std::string device;
  ParamMap params;
  std::shared_ptr<MeterTap> tap;
};

}  // namespace

// Each pass of the outer loop reduces 400 frames to one peak and pushes one value to each lane,
// for as many passes as a lane is long. The readouts are set once afterwards, from the state the
// loop ended in.
std::shared_ptr<MeterTap> synthetic_classic_tap(EditorSurface& editor) {
  const std::string id(editor.plugin_id());
  const bool clipper = id == "clipper";
  MeterTapWriter writer = meter_tap_new(id == "buscomp" ? 4 : 3, 0);
  const std::shared_ptr<MeterTap> tap = writer.tap;
  // The drum loop's peaks at the lanes' rate (one value per 400 frames).
  SceneDrumLoop loop;
  const std::size_t n = tap->lane(0).length();
  const float drive = static_cast<float>(std::pow(10.0, editor.get_param("input_db") / 20.0));
  const float ceiling = static_cast<float>(std::pow(10.0, editor.get_param("ceiling_db") / 20.0));
  float gr = 0.0f, last_peak = 0.0f, peak_gr = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    float peak = 0.0f;
    for (int k = 0; k < 400; ++k) {
      float l = 0.0f, r = 0.0f;
      loop.next(l, r);
      peak = std::max({peak, std::fabs(l), std::fabs(r)});
    }
    float in = peak, target = 0.0f;
    if (clipper) {
      in = peak * drive;
      // An input of 2.0 against a ceiling of 1.0 gives about 6 dB; below the ceiling the target is
      // 0.
      target = std::max(db_of(in) - db_of(ceiling), 0.0f);
    } else {
      // The 0.6 is 1 - 1 / 2.5, so a peak at -8 dB is 10 over and gives 6 dB of reduction.
      target = std::max(db_of(peak) + 18.0f, 0.0f) * 0.6f;  // about -18 dB at 2.5:1
    }
    // Rises at once and falls by 8 % of the distance per value: from 6 dB with a target of 0 it
    // goes to 5.52, then about 5.08.
    gr = target > gr ? target : gr + (target - gr) * 0.08f;
    tap->lane(0).push(in);
    tap->lane(1).push(in * std::pow(10.0f, -gr / 20.0f));
    tap->lane(2).push(gr);
    // Only the bus compressor's tap is made with a fourth lane.
    if (tap->lane_count() > 3) tap->lane(3).push(peak * 0.8f);
    last_peak = in;
    peak_gr = std::max(peak_gr * 0.9f, gr);
  }
  tap->set_level(0, clipper ? peak_gr : gr);
  if (id == "opto") {
    // Slot 0 holds the reduction for all devices, the later slots differ. Here a reduction of 4 dB
    // gives 0.5 in slot 1 and 3 in slot 2.
    const float memory = std::min(gr / 8.0f, 1.0f);
    tap->set_level(1, memory);
    tap->set_level(2, 1.0f + 4.0f * memory);
    tap->set_level(3, gr * 0.5f);
  } else if (id == "fet") {
    tap->set_level(1, std::min(gr / 12.0f, 1.0f));
  } else if (id == "buscomp") {
    tap->set_level(1, editor.get_param("sc_external") > 0.5 ? 1.0f : 0.0f);
  } else if (clipper) {
    // The peak after the drive gain, which clipper_panel reads from this slot for its held input
    // level.
    tap->set_level(1, last_peak);
    tap->set_level(2, ceiling);
  }
  return tap;
}

// Keeps one run, the latest. Redrawing with the same device and settings returns its tap at once,
// while any changed parameter plays the three seconds again.
std::shared_ptr<MeterTap> offline_classic_tap(EditorSurface& editor) {
  static ClassicOfflineRun& cache = *new ClassicOfflineRun;
  const std::string id(editor.plugin_id());
  const ParamMap params = params_of(editor);
  if (cache.tap && cache.device == id && cache.params == params) return cache.tap;
  const DeviceEntry* entry = find_device(id);
  if (entry == nullptr || entry->create == nullptr) return nullptr;
  const std::unique_ptr<Processor> processor = entry->create();
  processor->prepare(static_cast<float>(kRate), kBlock);
  processor->set_params(params);
  play_drum_loop(*processor, 3.0, kBlock);
  cache.device = id;
  cache.params = params;
  // The processor is destroyed on return; the shared pointer keeps its tap alive.
  cache.tap = processor->meter_tap();
  return cache.tap;
}

void draw_classic_panel(EditorSurface& editor, Ui& ui, const Rect& r, std::shared_ptr<const MeterTap> tap) {
  // Never destroyed, and shared by all devices drawn here, so view values carry over from one
  // frame to the next.
  static FxViewState& state = *fx_view_state_new().release();
  const DevicePanel* panel = find_device_panel(editor.plugin_id());
  if (panel == nullptr || panel->draw == nullptr) return;
  PanelSnapshot snapshot;
  snapshot.plugin_id = std::string(editor.plugin_id());
  snapshot.device_id = snapshot.plugin_id;
  if (editor.get_param("sc_external") >= 0.5) snapshot.sidechain_source = "host";
  // The tap is moved away here, so the call below takes its raw pointer from the view, which must
  // hold it until the draw is done.
  std::shared_ptr<const FxContext> musical = fx_view_refresh(state, kRate, 120.0, std::move(tap));
  EffectPanelCall call{editor, ui, r, snapshot, state.view.meter_tap.get(), state, 0.0, true, std::move(musical)};
  panel->draw(call);
  // Lets go of the tap, which the static state would otherwise keep alive until the next draw.
  state.view.meter_tap.reset();
}

void draw_classic_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ui.painter().rect_filled(r, 0.0f, kEditorBackground);
  draw_classic_panel(editor, ui, r, synthetic_classic_tap(editor));
}

void draw_classic_run_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ui.painter().rect_filled(r, 0.0f, kEditorBackground);
  draw_classic_panel(editor, ui, r, offline_classic_tap(editor));
}

}  // namespace brovane
