// Zarv's editor end to end: zarv.clap loaded as a host loads it, its editor shown on a
// private Xvfb server and clicked with X pointer events. "Mono" reaches the host as one
// complete gesture of `mode`, and two overlapping held notes rendered afterwards sound
// only the later one; "›" loads the first factory preset, which the saved state names.
// The header's controls are found by laying the panel out headless with the same fonts.
// Skipped when zarv.clap is not built.
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/dsp/spectrum.hpp"
#include "engine/dsp/tap.hpp"
#include "platform/clap/clap.h"
#include "tests/fx_editor/shown_editor.hpp"
#include "tests/support/zarv_panel_twin.hpp"

namespace brovane::testing {
namespace {

constexpr std::uint32_t kBlock = 512;

// Two notes held through the plug-in: A3 from the start, E4 from 0.1 s; the left output
// of the last 8192 frames of 0.5 s.
std::vector<float> overlapping_notes(const clap_plugin_t* plugin) {
  const std::vector<float> out = instrument_output(plugin, 48000 / 2 / kBlock, [](std::size_t b, InputEvents& in) {
    if (b == 0) in.note(CLAP_EVENT_NOTE_ON, 0, 57, 0, 0.8);
    if (b == 10) in.note(CLAP_EVENT_NOTE_ON, 0, 64, 0, 0.8);
  });
  return {out.end() - 8192, out.end()};
}

// The spectrum of the frames (an 8192-point Hann-windowed FFT, dB); the loudest bin
// within 3 of `hz`.
double peak_db(const std::vector<float>& frames, double hz) {
  MeterRing ring(frames.size());
  for (const float v : frames) ring.push(v);
  SpectrumAnalyzer analyzer = spectrum_analyzer_new(frames.size());
  tap_spectrum(analyzer, ring);
  const auto centre = static_cast<std::size_t>(std::lround(hz * static_cast<double>(frames.size()) / 48000.0));
  float best = kSpectrumFloorDb;
  for (std::size_t k = centre - 3; k <= centre + 3; ++k) best = std::max(best, analyzer.out[k]);
  return best;
}

std::string saved_state(const clap_plugin_t* plugin) {
  const auto* ext = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
  std::string text;
  clap_ostream_t stream{&text, [](const clap_ostream_t* s, const void* data, std::uint64_t size) -> std::int64_t {
                          static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(data), size);
                          return static_cast<std::int64_t>(size);
                        }};
  if (ext == nullptr || !ext->save(plugin, &stream)) return {};
  return text;
}

TEST(ZarvEditor, MonoIsOneGestureAndTheNextPresetIsSaved) {
#ifndef BROVANE_ZARV_CLAP
  GTEST_SKIP() << "zarv.clap is not in this build";
#else
  ShownEditor e(1400, 900);
  ASSERT_TRUE(e.x.ok()) << xvfb_failure();
  ASSERT_TRUE(e.open(BROVANE_ZARV_CLAP, "zarv"));
  ASSERT_EQ(e.value("mode"), 0.0);

  // Poly first: both notes sound.
  ASSERT_TRUE(e.plugin->start_processing(e.plugin));
  const std::vector<float> poly = overlapping_notes(e.plugin);
  EXPECT_GT(peak_db(poly, 220.0), peak_db(poly, 329.63) - 12.0);

  const clap_id mode = param_clap_id("mode");
  const ZarvPanelTwin twin(e.panel.width(), e.panel.height());
  const HostRecord rec = e.click(twin.text_at("Mono"), [&] { return e.value("mode") == 1.0; });
  ASSERT_EQ(rec.kinds.size(), 3u);
  EXPECT_EQ(rec.kinds[0], CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(rec.kinds[1], CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(rec.kinds[2], CLAP_EVENT_PARAM_GESTURE_END);
  ASSERT_EQ(rec.values.size(), 1u);
  EXPECT_EQ(rec.values[0].first, mode);
  EXPECT_EQ(rec.values[0].second, 1.0);
  EXPECT_EQ(e.value("mode"), 1.0);

  // Mono: the later note takes the voice and the first one is gone.
  const std::vector<float> mono = overlapping_notes(e.plugin);
  EXPECT_GT(peak_db(mono, 329.63), peak_db(mono, 220.0) + 30.0);
  e.plugin->stop_processing(e.plugin);

  // "›" from a patch that is no factory preset loads the first one.
  const auto presets = zarv::factory_presets();
  ASSERT_FALSE(presets.empty());
  const std::string first(presets.front().name);
  const auto named = [&] {
    const nlohmann::json saved = nlohmann::json::parse(saved_state(e.plugin), nullptr, false);
    if (!saved.is_object() || !saved.contains("state")) return false;
    const nlohmann::json& st = saved["state"];
    const nlohmann::json inner = st.is_string() ? nlohmann::json::parse(st.get<std::string>(), nullptr, false) : st;
    return inner.is_object() && inner.value("preset", std::string()) == first;
  };
  e.click(twin.text_at("\u203a"), named);
  EXPECT_TRUE(named()) << saved_state(e.plugin);
#endif
}

}  // namespace
}  // namespace brovane::testing
