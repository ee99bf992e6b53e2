// Zarv's editor end to end: zarv.clap loaded as a host loads it, its editor shown on a
// private Xvfb server and clicked with X pointer events. "Mono" reaches the host as one
// complete gesture of `mode`, and two overlapping held notes rendered afterwards sound
// only the later one; "›" loads the first factory preset, which the saved state names.
// PRESETS from the preset box and a double-click on "Sub Sine" load it: the host hears its
// map, the saved state and the recent list name it, and a note sounds as the synthesizer
// given that map. In oscillator 1's wavetable picker "Saw" reaches the host with the
// oscillator on, and a held note's second harmonic sits 6 dB under the first.
// The controls are found by laying the panel out headless with the same fonts.
// Skipped when zarv.clap is not built.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/library/preset_render.hpp"
#include "engine/dsp/spectrum.hpp"
#include "engine/dsp/tap.hpp"
#include "platform/clap/clap.h"
#include "tests/fx_editor/shown_editor.hpp"
#include "tests/support/temp_settings.hpp"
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

// One note at velocity 100 held for `blocks` blocks, then released; the left output.
std::vector<float> held_note(const clap_plugin_t* plugin, std::uint8_t key, std::size_t blocks) {
  return instrument_output(plugin, blocks, [&](std::size_t b, InputEvents& in) {
    if (b == 0) in.note(CLAP_EVENT_NOTE_ON, 0, key, 0, 100.0 / 127.0);
    if (b + 1 == blocks) in.note(CLAP_EVENT_NOTE_OFF, 0, key, 0, 0.0);
  });
}

double rms_db(const std::vector<float>& frames) {
  double sum = 0.0;
  for (const float v : frames) sum += static_cast<double>(v) * v;
  return 10.0 * std::log10(std::max(sum / static_cast<double>(frames.size()), 1e-30));
}

double note_hz(std::uint8_t key) { return 440.0 * std::pow(2.0, (static_cast<double>(key) - 69.0) / 12.0); }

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

// Whether the saved state's "state" names preset `name`.
bool saved_preset_is(const clap_plugin_t* plugin, std::string_view name) {
  const nlohmann::json saved = nlohmann::json::parse(saved_state(plugin), nullptr, false);
  if (!saved.is_object() || !saved.contains("state")) return false;
  const nlohmann::json& st = saved["state"];
  const nlohmann::json inner = st.is_string() ? nlohmann::json::parse(st.get<std::string>(), nullptr, false) : st;
  return inner.is_object() && inner.value("preset", std::string()) == name;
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
  const auto named = [&] { return saved_preset_is(e.plugin, first); };
  e.click(twin.text_at("\u203a"), named);
  EXPECT_TRUE(named()) << saved_state(e.plugin);
#endif
}

TEST(ZarvEditor, TheBrowserLoadsSubSineAndThePickerChoosesSaw) {
#ifndef BROVANE_ZARV_CLAP
  GTEST_SKIP() << "zarv.clap is not in this build";
#else
  TempSettingsDir settings;
  std::filesystem::create_directories(settings.settings());  // the recent list is written into an existing folder only
  ShownEditor e(1400, 900);
  ASSERT_TRUE(e.x.ok()) << xvfb_failure();
  ASSERT_TRUE(e.open(BROVANE_ZARV_CLAP, "zarv"));
  const float W = e.panel.width(), H = e.panel.height();
  const ZarvTwinSetup browsing{.presets = true};

  // PRESETS from the preset box, then a double-click on the first row.
  e.click(zarv_twin_text_at(W, H, "Init", {}), [] { return true; });
  const Vec2 row = zarv_twin_text_at(W, H, "Sub Sine", browsing);
  ASSERT_NE(row.x, 0.0f);
  const std::size_t from = e.host.flushed.size();
  const int px = static_cast<int>(std::lround(row.x)), py = static_cast<int>(std::lround(row.y));
  e.pointer->motion(px, py, 0);
  e.host.run_ticks(e.plugin, 2, std::chrono::milliseconds(40));
  for (int i = 0; i < 2; ++i) {
    e.pointer->button(true, px, py);
    e.host.run_ticks(e.plugin, 1, std::chrono::milliseconds(30));
    e.pointer->button(false, px, py);
    e.host.run_ticks(e.plugin, 1, std::chrono::milliseconds(30));
  }
  const auto state_names = [&](std::string_view name) { return saved_preset_is(e.plugin, name); };
  const std::filesystem::path recent = settings.settings() / "zarv-recent.json";
  for (int i = 0; i < 500 && !(state_names("Sub Sine") && std::filesystem::exists(recent)); ++i) {
    e.host.run(e.plugin, std::chrono::milliseconds(20));
  }
  e.host.run_ticks(e.plugin, 3, std::chrono::milliseconds(50));
  ASSERT_TRUE(state_names("Sub Sine")) << saved_state(e.plugin);
  EXPECT_EQ(read_file(recent).value_or(""), R"(["Sub Sine"])");

  // The host heard every value of the preset's map that is not the default.
  ParamMap patch;
  const zarv::FactoryBank& bank = zarv::factory_bank();
  ASSERT_TRUE(zarv::read_json_patch(bank, patch, nlohmann::ordered_json{{"preset", "Sub Sine"}}));
  const HostRecord heard = host_record(e.host, from);
  std::size_t changed = 0;
  for (const ParamSpec& row_spec : find_builtin_spec("zarv")->params) {
    const auto it = patch.find(row_spec.id);
    if (it == patch.end()) continue;
    EXPECT_NEAR(e.value(row_spec.id), it->second, 1e-6) << row_spec.id;
    if (it->second == row_spec.default_value) continue;
    ++changed;
    const clap_id id = param_clap_id(row_spec.id);
    const auto last = std::find_if(heard.values.rbegin(), heard.values.rend(), [&](const auto& v) { return v.first == id; });
    ASSERT_NE(last, heard.values.rend()) << row_spec.id;
    EXPECT_NEAR(last->second, it->second, 1e-6) << row_spec.id;
  }
  EXPECT_GT(changed, 10u);

  // A note afterwards sounds as the synthesizer given the same map.
  const auto found = zarv::find_preset_by_name("Sub Sine");
  ASSERT_TRUE(found);
  const zarv::FactoryPreset* sub = found.value();
  const auto rendered = zarv::render_factory_preset(bank, *sub);
  ASSERT_TRUE(rendered);
  const zarv::PresetRender& model = rendered.value();
  const std::uint8_t key = zarv::preset_render_note(*sub);
  ASSERT_TRUE(e.plugin->start_processing(e.plugin));
  const std::vector<float> played = held_note(e.plugin, key, 48000 / kBlock);
  const std::vector<float> ours(played.begin() + 24000, played.begin() + 24000 + 8192);
  const std::vector<float> theirs(model.left.begin() + 24000, model.left.begin() + 24000 + 8192);
  EXPECT_NEAR(rms_db(ours), rms_db(theirs), 0.1);
  EXPECT_GT(rms_db(ours), -40.0);
  for (int h = 1; h <= 4; ++h) {
    const double want = peak_db(theirs, h * note_hz(key));
    if (want < -90.0) continue;
    EXPECT_NEAR(peak_db(ours, h * note_hz(key)), want, 0.1) << "harmonic " << h;
  }

  // Back to SYNTH, oscillator 1's table box, then "Saw" in the picker.
  e.click(zarv_twin_text_at(W, H, "Done", browsing), [] { return true; });
  const auto table = static_cast<std::size_t>(std::lround(e.value("osc1_table")));
  const std::vector<std::pair<std::string, double>> values = {{"osc1_table", static_cast<double>(table)}};
  const Vec2 box = zarv_twin_text_at(W, H, zarv_builtin_table_name(table), {.values = values});
  ASSERT_NE(box.x, 0.0f) << zarv_builtin_table_name(table);
  e.click(box, [] { return true; });
  const Vec2 saw = zarv_twin_text_at(W, H, "Saw", {.picker = 0, .values = values});
  ASSERT_NE(saw.x, 0.0f);
  const HostRecord picked = e.click(saw, [&] { return e.value("osc1_table") == 1.0; });
  const auto heard_value = [&](std::string_view id) {
    for (const auto& [param, v] : picked.values) {
      if (param == param_clap_id(id)) return v;
    }
    return std::nan("");
  };
  EXPECT_EQ(heard_value("osc1_table"), 1.0);
  EXPECT_EQ(heard_value("osc1_on"), 1.0);

  // The table reaches the processor in a message the main thread builds once the audio
  // thread has seen the change: a few blocks and main-thread turns first.
  for (int i = 0; i < 10; ++i) {
    (void)instrument_output(e.plugin, 2, [](std::size_t, InputEvents&) {});
    e.host.run(e.plugin, std::chrono::milliseconds(20));
  }
  // A held low note sounds as the synthesizer given the map with the saw: Sub Sine's
  // filter drive lifts the second harmonic to 8.4 dB under the first. With the drive
  // taken off by the host, the saw's own 6 dB shows.
  ParamMap with_saw = patch;
  with_saw["osc1_table"] = 1;
  with_saw["osc1_on"] = 1;
  zarv::FactoryPreset low = *sub;
  low.tags = {"bass"};  // played on note 36
  const zarv::PresetRender saw_model = zarv::render_preset_patch(with_saw, low);
  const std::vector<float> saw_note = held_note(e.plugin, 36, 48000 / kBlock);
  const std::vector<float> held(saw_note.begin() + 24000, saw_note.begin() + 24000 + 8192);
  const std::vector<float> held_model(saw_model.left.begin() + 24000, saw_model.left.begin() + 24000 + 8192);
  const auto second_under_first = [&](const std::vector<float>& f) {
    return peak_db(f, note_hz(36)) - peak_db(f, 2.0 * note_hz(36));
  };
  EXPECT_NEAR(second_under_first(held), second_under_first(held_model), 0.1);
  EXPECT_GT(second_under_first(held), 7.0);
  const std::vector<float> undriven = instrument_output(e.plugin, 48000 / kBlock, [](std::size_t b, InputEvents& in) {
    if (b == 0) {
      in.param(0, param_clap_id("filter1_drive"), 0.0);
      in.note(CLAP_EVENT_NOTE_ON, 0, 36, 0, 100.0 / 127.0);
    }
  });
  const std::vector<float> clean(undriven.begin() + 24000, undriven.begin() + 24000 + 8192);
  EXPECT_NEAR(second_under_first(clean), 6.0, 0.5);
  e.plugin->stop_processing(e.plugin);
#endif
}

}  // namespace
}  // namespace brovane::testing
