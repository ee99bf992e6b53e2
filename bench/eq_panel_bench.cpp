// The equalizer panel's frames through the panel table: 24 dynamic bells moving from the
// tap with both spectra at 1600 x 900, and six mixed bands at the editor's 1040 x 618.
// New noise reaches both spectrum lanes before every frame. "time_per_frame" reads the
// time of one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/panel_frame_bench.hpp"
#include "engine/catalog/eq_params.hpp"
#include "engine/devices/eq/eq_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/eq/eq_scene.hpp"
#include "panels/testing/fake_editor.hpp"

namespace {

using namespace brovane;

PanelSnapshot eq_snapshot() {
  PanelSnapshot s = bench::panel_bench_snapshot("eq");
  for (const ParamSpec& row : EQ_PARAMS) s.params[std::string(row.id)] = row.default_value;
  return s;
}

void set(FakeEditor& e, std::size_t band, std::size_t field, double v) {
  e.set_value(EQ_PARAMS[eq_band_row(band, field)].id, v);
}

void BM_EqPanelFrame_24DynamicBells(benchmark::State& state) {
  FakeEditor editor("eq");
  for (std::size_t b = 0; b < 24; ++b) {
    set(editor, b, kEqOn, 1.0);
    set(editor, b, kEqFreq, 25.0 * std::pow(1.33, static_cast<double>(b)));
    set(editor, b, kEqGain, b % 2 ? 4.0 : -4.0);
    set(editor, b, kEqQ, 2.0);
    set(editor, b, kEqDynRange, -6.0);
  }
  const std::shared_ptr<MeterTap> tap = meter_tap_new(0, 2).tap;
  bench::PanelNoise noise;
  bench::push_panel_noise(*tap, 2, 8192, noise);
  float t = 0.0f;
  bench::time_panel_frames(state, editor, eq_snapshot(), tap, {1600.0f, 900.0f}, [&] {
    bench::push_panel_noise(*tap, 2, bench::kPanelFrameSamples, noise);
    t += 0.05f;
    for (std::size_t b = 0; b < 24; ++b) tap->set_level(b, -3.0f + 2.0f * std::sin(t + static_cast<float>(b)));
  });
}

void BM_EqPanelFrame_SixBands(benchmark::State& state) {
  FakeEditor editor("eq");
  eq_scene_bands(editor);
  editor.clear_events();
  const std::shared_ptr<MeterTap> tap = meter_tap_new(0, 2).tap;
  bench::PanelNoise noise;
  bench::push_panel_noise(*tap, 2, 8192, noise);
  bench::time_panel_frames(state, editor, eq_snapshot(), tap, {1040.0f, 618.0f}, [&] {
    bench::push_panel_noise(*tap, 2, bench::kPanelFrameSamples, noise);
    tap->set_level(3, -2.5f);
  });
}

}  // namespace

BENCHMARK(BM_EqPanelFrame_24DynamicBells)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EqPanelFrame_SixBands)->Unit(benchmark::kMicrosecond);
