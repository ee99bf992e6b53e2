/*
 * Builds meter taps for the dynamics devices and draws their panels over them as still scenes. A
 * tap is either synthesised, with lanes and levels filled by a per-device function from the
 * editor's settings, or taken from the device's real processor after an offline run. draw_over
 * then passes the tap through a shared view state to the panel dispatcher. That state, the marker
 * of the settled tap and the one-entry run cache are static and persist between calls.
 */
#include "panels/devices/dynamics/dynamics_scenes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"
#include "panels/devices/dynamics/multiband_panel.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/fx/scene_signals.hpp"

namespace brovane {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDynamicsScenesRate = 48000.0;
constexpr Rgba kDynamicsScenesEditorBackground = Rgba::hex(0x191b1e);

// Reads the current value of each parameter in the device's spec; a device without a spec gives an
// empty map.
ParamMap device_params(EditorSurface& editor) {
  ParamMap params;
  if (const BuiltinSpec* spec = find_builtin_spec(editor.plugin_id())) {
    for (const ParamSpec& row : spec->params) params.insert_or_assign(std::string(row.id), editor.get_param(row.id));
  }
  return params;
}

// Pink noise from white noise through Kellet's economy filter.
struct PinkNoise {
  SceneNoise white{0x9e3779b9u};
  double b0 = 0.0, b1 = 0.0, b2 = 0.0;
  // Sums three one-pole low-passes with slow, middle and fast decay plus some direct white noise,
  // which approximates a fall of 3 dB per octave. The state advances with each call, and the fixed
  // seed makes a new generator repeat the same sequence.
  float next() {
    const double w = white.next();
    b0 = 0.99765 * b0 + w * 0.0990460;
    b1 = 0.96300 * b1 + w * 0.2965164;
    b2 = 0.57000 * b2 + w * 1.0526913;
    return static_cast<float>(0.18 * (b0 + b1 + b2 + w * 0.1848));
  }
};

// The drum pattern at the meter lanes' 120 values per second: a kick on every beat, a
// snare on two and four, hats on the eighths, over a low floor.
float drum_level(std::size_t i) {
  // A beat is 60 values, half a second. The parts are combined by maximum rather than summed, so
  // the level peaks at 0.7: at i = 30 the kick has decayed to about 0.025 and the hat's 0.1 sets
  // the level.
  const std::size_t in_beat = i % 60;
  const std::size_t in_eighth = i % 30;
  const bool snare_beat = (i / 60) % 2 == 1;
  double level = 0.012 + 0.004 * std::sin(static_cast<double>(i) * 0.7);
  level = std::max(level, 0.7 * std::exp(-static_cast<double>(in_beat) / 9.0));
  if (snare_beat) level = std::max(level, 0.5 * std::exp(-static_cast<double>(in_beat) / 5.0));
  level = std::max(level, 0.1 * std::exp(-static_cast<double>(in_eighth) / 2.0));
  return static_cast<float>(level);
}

// The floor of 1e-7 makes zero input read -140 dB instead of minus infinity.
double db_of(double v) { return 20.0 * std::log10(std::max(v, 1e-7)); }
double gain_of(double db) { return std::pow(10.0, db / 20.0); }

// Lanes 0 to 2 receive input, output and gain in dB, one push per slot of lane 0.
void fill_transient(MeterTap& tap, EditorSurface& editor) {
  const double attack = editor.get_param("attack_db");
  const double sustain = editor.get_param("sustain_db");
  double gain = 0.0;
  for (std::size_t i = 0; i < tap.lane(0).length(); ++i) {
    const std::size_t in_beat = i % 60;
    // The attack gain holds for the first 4 values of a beat, then the sustain gain ramps in over
    // 10 and ends at value 30. At in_beat = 9 the target is half the sustain setting. The
    // subtraction is unsigned but only reached from 4 upwards, so it cannot wrap.
    const double target = in_beat < 4 ? attack : in_beat < 30 ? sustain * std::min(1.0, (in_beat - 4) / 10.0) : 0.0;
    gain += (target - gain) * 0.5;
    const float in = drum_level(i);
    tap.lane(0).push(in);
    tap.lane(1).push(static_cast<float>(in * gain_of(gain)));
    tap.lane(2).push(static_cast<float>(gain));
  }
  tap.set_level(0, static_cast<float>(gain));
}

void fill_gate(MeterTap& tap, EditorSurface& editor) {
  const double threshold = editor.get_param("threshold_db");
  const double range = editor.get_param("range_db");
  // Starts fully closed, at the range setting.
  double gain_db = range;
  for (std::size_t i = 0; i < tap.lane(0).length(); ++i) {
    const float in = drum_level(i) * 0.5f;
    const double target = db_of(in) >= threshold ? 0.0 : range;
    // Opens fast and closes slowly: with a range of -40 dB the first step towards 0 reaches -8 dB,
    // whereas closing covers only 12 percent of the remaining distance per value.
    gain_db += (target - gain_db) * (target > gain_db ? 0.8 : 0.12);
    tap.lane(0).push(in);
    tap.lane(1).push(static_cast<float>(in * gain_of(gain_db)));
    tap.lane(2).push(0.8f * in);
  }
  // The sign is flipped because the level is stored as a positive reduction, while gain_db is zero
  // or below for a negative range.
  tap.set_level(0, static_cast<float>(-gain_db));
}

void fill_limiter(MeterTap& tap, EditorSurface& editor) {
  const double gain = gain_of(editor.get_param("gain_db"));
  const double ceiling = editor.get_param("ceiling_db");
  double gr = 0.0;
  double peak = -120.0;
  for (std::size_t i = 0; i < tap.lane(0).length(); ++i) {
    const double in = drum_level(i) * 1.6 * gain;
    const double over = std::max(db_of(in) - ceiling, 0.0);
    // The reduction jumps up at once to a larger overshoot and otherwise decays by 7 percent per
    // value, for example from 6 dB to 5.58 dB.
    gr = over > gr ? over : gr * 0.93;
    const double out = in * gain_of(-gr);
    peak = std::max(peak, db_of(out));
    tap.lane(0).push(static_cast<float>(in));
    tap.lane(1).push(static_cast<float>(out));
    tap.lane(2).push(static_cast<float>(gr));
  }
  tap.set_level(0, static_cast<float>(gr));
  // Levels 1 to 3 are not measured by the loop: the first follows the ceiling setting and the
  // other two are fixed. Level 4 is the highest output peak found above.
  tap.set_level(1, static_cast<float>(ceiling - 0.1));
  tap.set_level(2, -9.4f);
  tap.set_level(3, -10.8f);
  tap.set_level(4, static_cast<float>(peak));
}

// Needs a tap of eight lanes: 0 to 2 take the band reductions, 3 to 5 the band levels, 6 and 7 the
// input and output signal. The signal lanes are filled in a loop of their own because it runs to
// their own length.
void fill_multiband(MeterTap& tap, EditorSurface& editor) {
  PinkNoise pink;
  MeterRing& in = tap.lane(6);
  MeterRing& out = tap.lane(7);
  for (std::size_t i = 0; i < in.length(); ++i) {
    const float v = pink.next();
    in.push(v);
    out.push(0.7f * v);
  }
  for (std::size_t i = 0; i < tap.lane(0).length(); ++i) {
    for (std::size_t b = 0; b < 3; ++b) {
      const double phase = static_cast<double>(i) / 60.0 + 0.33 * static_cast<double>(b);
      // Swings between 0 and 6 dB once per 60 values, with each band a third of a cycle ahead of
      // the one before, so the bands show different reductions.
      tap.lane(b).push(static_cast<float>(3.0 + 3.0 * std::sin(2.0 * kPi * phase)));
      tap.lane(3 + b).push(drum_level(i + 20 * b));
    }
  }
  for (std::size_t b = 0; b < 3; ++b) {
    const std::string id = std::string(kMultibandPrefixes[b]) + "_threshold_db";
    const double threshold = editor.get_param(id);
    tap.set_level(b, static_cast<float>(1.5 + 2.5 * static_cast<double>(b)));
    // Places the bands 8 dB above, 1 dB above and 6 dB below their thresholds, so one picture
    // covers both sides.
    tap.set_level(3 + b, static_cast<float>(threshold + 8.0 - 7.0 * static_cast<double>(b)));
  }
}

struct CachedRun {
  std::string device;
  ParamMap params;
  OfflineRun run;
  std::shared_ptr<MeterTap> tap;
};

// Each field of OfflineRun takes part; a field added there must be compared here too, or the cache
// would return a tap from a different run.
bool same_run(const OfflineRun& a, const OfflineRun& b) {
  return a.signal == b.signal && a.seconds == b.seconds && a.sine_hz == b.sine_hz &&
         a.sine_amplitude == b.sine_amplitude;
}

// The dispatcher over a tap, with the view state the scenes share; the multiband's
// spectra are settled first, as after a second of frames.
void draw_over(EditorSurface& editor, Ui& ui, const Rect& r, const std::shared_ptr<MeterTap>& tap) {
  ui.painter().rect_filled(r, 0.0f, kDynamicsScenesEditorBackground);
  // Released from its owner on purpose of lifetime: the state lasts until the process ends and its
  // destructor does not run at exit.
  static FxViewState& state = *fx_view_state_new().release();
  static const MeterTap* settled = nullptr;
  // Settling is skipped while the same tap is drawn again. The lane count is checked because lanes
  // 6 and 7 are read below.
  if (tap && tap.get() != settled && editor.plugin_id() == "multiband" && tap->lane_count() > 7) {
    const MultibandLayout layout = multiband_layout(r, editor.get_param("low_freq"), editor.get_param("high_freq"));
    const FreqAxis axis{layout.graph, kMultibandLowHz, kMultibandHighHz};
    const std::size_t n = multiband_spectrum_points(layout.graph);
    for (int i = 0; i < 60; ++i) {
      for (std::size_t k = 0; k < 2; ++k) {
        state.view.spectra[k].last_write_count = 0;  // as if new samples came every frame
        spectrum_view(state.view.spectra[k], tap->lane(6 + k), tap->sample_rate.load(), axis, n, 1.0f / 60.0f, 4.5f);
      }
    }
    settled = tap.get();
  }
  std::shared_ptr<const FxContext> musical = fx_view_refresh(state, kDynamicsScenesRate, 120.0, tap);
  PanelSnapshot snapshot = scene_snapshot(editor);
  fx_panel(editor, ui, r, "plugin", snapshot, state.view, state, 2.0, true, std::move(musical));
  // Drops the static state's reference, so it does not keep this tap alive after the scene is
  // drawn.
  state.view.meter_tap.reset();
}

}  // namespace

// Each call builds and fills a new tap. The lane counts given here must cover the lanes the fill
// functions index: three for the single-band devices, six plus two for the multiband.
std::shared_ptr<MeterTap> synthetic_dynamics_tap(EditorSurface& editor) {
  const std::string_view id = editor.plugin_id();
  if (id == "transient" || id == "gate" || id == "limiter") {
    MeterTapWriter w = meter_tap_new(3, 0);
    if (id == "transient") fill_transient(*w.tap, editor);
    if (id == "gate") fill_gate(*w.tap, editor);
    if (id == "limiter") fill_limiter(*w.tap, editor);
    return w.tap;
  }
  if (id == "multiband") {
    MeterTapWriter w = meter_tap_new(6, 2);
    fill_multiband(*w.tap, editor);
    return w.tap;
  }
  return nullptr;
}

std::shared_ptr<MeterTap> offline_dynamics_tap(EditorSurface& editor, const OfflineRun& run) {
  static CachedRun& cache = *new CachedRun;
  const ParamMap params = device_params(editor);
  // The cache holds one run, and a change of device, any parameter or the run settings replaces
  // it. A processor that gave no tap is run again on the next call.
  if (cache.tap && cache.device == editor.plugin_id() && cache.params == params && same_run(cache.run, run)) {
    return cache.tap;
  }
  std::unique_ptr<Processor> processor = create_builtin_processor(editor.plugin_id());
  if (!processor) return nullptr;
  constexpr std::uint32_t kBlock = 256;
  processor->prepare(static_cast<float>(kDynamicsScenesRate), kBlock);
  processor->set_params(params);
  SceneDrumLoop loop;
  std::vector<float> left(kBlock), right(kBlock);
  const ProcessContext context;
  // Only whole blocks are played: 2 s is exactly 375 blocks, while 0.001 s rounds down to none.
  // Negative durations are held to 0 before the unsigned cast.
  const auto blocks = static_cast<std::size_t>(std::max(run.seconds, 0.0) * kDynamicsScenesRate / kBlock);
  std::uint64_t n = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    // n counts on across blocks, so the sine continues without a phase jump at block borders.
    for (std::uint32_t i = 0; i < kBlock; ++i, ++n) {
      // The buffers are handed to the processor as mutable data, so each sample is rewritten
      // before the next block; with Silence these zeros are the input.
      left[i] = right[i] = 0.0f;
      if (run.signal == OfflineSignal::Drums) loop.next(left[i], right[i]);
      if (run.signal == OfflineSignal::Sine) {
        left[i] = right[i] =
            static_cast<float>(run.sine_amplitude * std::sin(2.0 * kPi * run.sine_hz * static_cast<double>(n) / kDynamicsScenesRate));
      }
    }
    processor->process(left.data(), right.data(), kBlock, context);
  }
  cache.device = std::string(editor.plugin_id());
  cache.params = params;
  cache.run = run;
  // The shared pointer keeps the tap valid after the processor is destroyed on return.
  cache.tap = processor->meter_tap();
  return cache.tap;
}

void draw_dynamics_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  draw_over(editor, ui, r, synthetic_dynamics_tap(editor));
}

// Uses the default run, two seconds of drums; drawing again with unchanged settings takes the tap
// from the cache.
void draw_dynamics_run_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  draw_over(editor, ui, r, offline_dynamics_tap(editor, OfflineRun{}));
}

}  // namespace brovane
