/*
 * Builds made-up rigs and hands them to the amp matcher's panel, so its different looks can be
 * drawn without a real match. draw_dolvek_scene reads the scene number from the meter tap, has
 * dolvek_scene_state_text turn it into state text, and passes that with a prepared rig list to
 * dolvek_panel. The rigs travel as serialized text inside a snapshot, and the curves in the match
 * report come from a formula, so a scene has the same data each time.
 */
#include "panels/devices/dolvek/dolvek_scene.hpp"

#include <cmath>

#include "engine/commands/dolvek_command.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/dolvek/dolvek_panel.hpp"

namespace brovane {

namespace {

// A record's guitar envelope: a low shelf rolling in from 80 Hz, a presence bump near
// 2.5 kHz and a steep fall above 6 kHz; the captured tone follows it within a dB or two.
std::vector<float> scene_envelope(bool result, std::size_t bands) {
  std::vector<float> env(bands);
  for (std::size_t i = 0; i < bands; ++i) {
    // Six bands to the octave from 25 Hz: band 6 is 50 Hz and band 40 about 2540 Hz, close to the
    // peak of the bump.
    const double f = 25.0 * std::exp2(static_cast<double>(i) / 6.0);
    const double lo = -18.0 / (1.0 + std::pow(f / 90.0, 2.0));
    const double bump = 5.0 * std::exp(-std::pow(std::log2(f / 2500.0) / 0.9, 2.0));
    const double hi = -30.0 / (1.0 + std::pow(6000.0 / f, 3.0));
    // Only the result wobbles, by at most 1.6 dB. Without it the two curves would coincide and the
    // shaded band between them would vanish.
    const double wobble = result ? 1.6 * std::sin(static_cast<double>(i) * 0.7) : 0.0;
    env[i] = static_cast<float>(-16.0 + lo + bump + hi + wobble);
  }
  return env;
}

// The target envelope has full length and the result takes result_bands values. One value short
// makes spectrum_report_mode turn the pair down, which brings up the cabinet plot.
dolvek::Report scene_report(std::size_t result_bands) {
  dolvek::Report report;
  report.score = 78.4;
  report.confidence = 0.82;
  report.target_env = scene_envelope(false, dolvek::kCabBands);
  report.result_env = scene_envelope(true, result_bands);
  report.isolation = "model";
  report.fitted_with = "di";
  report.used_seconds = 7.6;
  report.source = "Riff A, bar 17";
  report.learn = "on";
  report.score_parametric = 71.2;
  report.score_learned = 78.4;
  // The first line carries the " (di)" mark that format_rig_limits strips.
  report.limits = {"The section is short: under ten seconds of playing were found (di).",
                   "Cymbals leak into the upper band, so presence is matched loosely.",
                   "A saturated tone was read; its gain is set from the learned reading.",
                   "The record's reverb tail is counted in the cabinet curve."};
  return report;
}

}  // namespace

std::optional<std::string> dolvek_scene_state_text(int k) {
  if (k <= 0) return std::nullopt;
  if (k == 1) {
    dolvek::Rig rig = dolvek::starting_rig(dolvek::RigInstrument::guitar, "crunch");
    dolvek::Capture capture;
    capture.name = "Tweed Deluxe";
    capture.file = "tweed_deluxe.nam";
    capture.architecture = "WaveNet";
    capture.config = nlohmann::json::parse(
        R"({"layers":[{"channels":16,"dilations":[1,2,4,8,16,32,64,128,256,512]},{"channels":8,"dilations":[1,2,4,8,16,32,64,128,256,512]}]})");
    rig.name = "Tweed Deluxe";
    rig.nam = capture;
    return dolvek::serialize_rig(rig);
  }
  // Any k from 2 up lands here; only 3 shortens the result envelope.
  dolvek::Rig rig = dolvek::starting_rig(dolvek::RigInstrument::guitar, "high_gain");
  rig.name = "Riff A lead";
  rig.report = scene_report(k == 3 ? dolvek::kCabBands - 1 : dolvek::kCabBands);
  rig.target = "AAAA";
  rig.learned = dolvek::Learned{};
  return dolvek::serialize_rig(rig);
}

std::vector<RigRow> dolvek_scene_rows() {
  std::vector<RigRow> rows = {{78.0, "Riff A lead", "guitar", "captured from Riff A, bar 17", true},
                              {std::nullopt, "Warm clean", "guitar", "clean voicing", true}};
  // Saved rigs come first, then the starting rigs, the same order rig_rows_from_reply gives.
  for (const dolvek::Rig& rig : all_starting_rigs()) {
    rows.push_back({std::nullopt, rig.name, std::string(dolvek::instrument_word(rig.instrument)),
                    std::string(dolvek::find_voicing(rig.instrument, rig.voicing).description), false});
  }
  return rows;
}

void draw_dolvek_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  const MeterTap* tap = editor.meter_tap();
  // The level on channel 0 is rounded to the nearest whole number, so 1.9 picks scene 2; no tap
  // means scene 0.
  const int k = tap != nullptr ? static_cast<int>(std::lround(tap->level(0))) : 0;
  PanelSnapshot snapshot;
  snapshot.plugin_id = "dolvek";
  snapshot.device_id = "dolvek";
  snapshot.state_text = dolvek_scene_state_text(k);
  DolvekPanelState state;
  state.rigs = dolvek_scene_rows();
  dolvek_panel(editor, ui, r, "plugin", snapshot, state, 1);
}

}  // namespace brovane
