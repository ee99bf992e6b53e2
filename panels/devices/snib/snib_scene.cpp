/*
 * Draws Snib's real panel with made-up content. A fixed phrase of eight notes is turned into
 * slices, written out as state text, and paired with a computed waveform, so no recording has to
 * be read. Levels set on a private tap stand in for a running engine, and the panel sees them
 * through a wrapping editor. The panel state is built anew on each call, so nothing carries over
 * between pictures.
 */
#include "panels/devices/snib/snib_scene.hpp"

#include <cmath>
#include <memory>

#include "engine/dsp/tap.hpp"
#include "panels/devices/snib/snib_panel.hpp"
#include "panels/scene_editor.hpp"

namespace brovane {

namespace {

constexpr double kPhraseSeconds = 6.4;

// Eight sung notes, each a consonant burst and a vowel that swells and dies away.
struct SungNote {
  double s, e;
  float pitch;
  const char* name;
};
constexpr SungNote kPhrase[] = {{0.10, 0.82, 57.1f, "la"}, {0.82, 1.55, 60.0f, ""},   {1.55, 2.40, 64.2f, "oh"},
                                {2.40, 3.05, 62.0f, ""},   {3.05, 3.90, 60.1f, "yeah"}, {3.90, 4.60, 59.0f, ""},
                                {4.60, 5.35, 57.0f, ""},   {5.35, 6.30, 55.2f, "hm"}};

SnibOverview phrase_overview(const std::string& source) {
  SnibOverview o;
  o.source = source;
  o.data.duration_s = kPhraseSeconds;
  for (std::size_t i = 0; i < kSnibOverviewPoints; ++i) {
    // Samples the middle of each point's time span; the first of the 1200 points lies at about
    // 0.0027 s.
    const double t = kPhraseSeconds * (static_cast<double>(i) + 0.5) / static_cast<double>(kSnibOverviewPoints);
    double env = 0.0;
    for (const SungNote& n : kPhrase) {
      if (t < n.s || t >= n.e) continue;
      const double u = (t - n.s) / (n.e - n.s);
      const double burst = u < 0.06 ? 0.55 * (1.0 - u / 0.06) : 0.0;
      // The burst fades out over the first 6% of the note. The vowel is a half sine that is over
      // at u = 1 / 1.15, about 0.87, which leaves a short silence before the next note.
      env = std::max(burst, 0.8 * std::sin(3.14159 * std::min(1.0, u * 1.15)) * (1.0 - 0.3 * u));
    }
    const double wobble = 0.75 + 0.25 * std::sin(37.0 * t) * std::sin(5.3 * t + 1.0);
    const float a = static_cast<float>(env * wobble);
    o.data.points.emplace_back(-a * 0.93f, a);
  }
  return o;
}

}  // namespace

void draw_snib_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  const bool empty = editor.meter_tap() != nullptr && editor.meter_tap()->level(47) > 0.0f;
  PanelSnapshot snapshot;
  snapshot.plugin_id = "snib";
  snapshot.device_id = "snib";
  SnibPanelState state;
  // Set in advance so that the panel's scope check finds no change; otherwise it would drop the
  // overview made below.
  state.scope = snapshot.scope;
  const std::shared_ptr<MeterTap> board = meter_tap_new(0, 0).tap;
  if (!empty) {
    snib::State cut;
    cut.source = "/home/me/Music/Brovane/Snibs/Vocal_take_snib_k3v9qa.wav";
    cut.from = "Vocal take";
    cut.how = "notes";
    for (const SungNote& n : kPhrase) {
      snib::Slice s;
      s.s = n.s;
      s.e = n.e;
      s.pitch = n.pitch;
      s.name = n.name;
      cut.slices.push_back(s);
    }
    cut.slices[5].rev = true;
    cut.slices[6].tune = -2.0f;
    snapshot.state_text = snib::write_snib_state(cut);
    // Carries the same source as the state, so snib_update_overview takes it as current and does
    // not try to open the file.
    state.overview = phrase_overview(*cut.source);
    // The third cut picked for the keys and sounding, the sixth fading out.
    const std::pair<std::size_t, float> slots[] = {{0, 1.0f}, {1, 2.0f}, {2, 2.0f}, {5, 1.9f}, {6, 8.0f},
                                                   {10, 0.3f}, {13, 0.12f}};
    for (const auto& [slot, value] : slots) board->set_level(slot, value);
  }
  SceneBoardEditor scene_editor(editor, board.get());
  scene_editor.dragged_over = empty;
  snib_panel(scene_editor, ui, r, "plugin", snapshot, state);
}

}  // namespace brovane
