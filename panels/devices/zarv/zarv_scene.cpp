/*
 * Each picture of the panel is made by staging one call of zarv_panel: a snapshot, a panel state
 * and a meter board filled with levels go in, and SceneBoardEditor puts that board between the
 * panel and the real editor. One zscene_panel overload takes the editor's values and levels
 * written by hand; the other takes a whole patch and levels measured by running the processor
 * offline. Pictures that need hover keep their panel state in the Ui's memory, while the rest
 * start from a fresh state in each frame. The mark picture bypasses the panel and paints directly.
 */
#include "panels/devices/zarv/zarv_scene.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/devices/zarv/zarv_synth.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/scene_editor.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

// One frame of the panel with `preset` loaded, five voices sounding, CPU 23 % and the
// peaks at 0.6 and 0.95.
void zscene_panel(EditorSurface& editor, Ui& ui, const Rect& r, ZarvPanelState& state, std::string_view preset) {
  PanelSnapshot snapshot;
  snapshot.plugin_id = "zarv";
  snapshot.device_id = "zarv";
  if (const BuiltinSpec* spec = find_builtin_spec("zarv")) {
    for (const ParamSpec& row : spec->params) snapshot.params[std::string(row.id)] = editor.get_param(row.id);
  }
  // The preset reaches the panel as state text, {"preset": name}; with an empty name no text is
  // set.
  if (!preset.empty()) snapshot.state_text = nlohmann::json{{"preset", std::string(preset)}}.dump();

  // The scene editor gets a plain pointer to this board, so the shared pointer has to live until
  // zarv_panel returns.
  const std::shared_ptr<MeterTap> board = meter_tap_new(0, 0).tap;
  // Slots 0 to 3 hold voices, CPU as a fraction, and the left and right peak. Modulation sources
  // follow from slot 4, so source 5 sits in slot 9.
  board->set_level(0, 5.0f);
  board->set_level(1, 0.23f);
  board->set_level(2, 0.6f);
  board->set_level(3, 0.95f);
  board->set_level(4 + 5, 0.4f);  // lfo1 mid-swing
  SceneBoardEditor scene_editor(editor, board.get());
  zarv_panel(scene_editor, ui, r, "plugin", snapshot, state, 1);
}

// A panel state kept between the picture's frames (hover needs the frame before).
ZarvPanelState& zscene_state(Ui& ui, std::string_view salt, void (*setup)(ZarvPanelState&)) {
  // The setup runs when the entry is first made and not again, so what the panel changes in the
  // state afterwards carries over to later frames. The memory entry owns the state; the returned
  // reference is good as long as that entry stays.
  auto& kept = ui.memory().get_or<std::shared_ptr<ZarvPanelState>>(ui.make_id("zarv_scene", salt), [&] {
    auto made = std::make_shared<ZarvPanelState>();
    setup(*made);
    return made;
  });
  return *kept;
}

}  // namespace

void draw_zarv_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  const auto presets = zarv::factory_presets();
  ZarvPanelState state;
  // An empty factory list gives an empty name, and the panel is then drawn without a preset.
  zscene_panel(editor, ui, r, state, presets.empty() ? std::string_view{} : std::string_view(presets.front().name));
}

void draw_zarv_browser_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  // The favourites are filled in by hand and the request is marked as already made. The search
  // text is a starting value, set once with the rest.
  ZarvPanelState& state = zscene_state(ui, "browser", [](ZarvPanelState& s) {
    enter_zarv_presets(s);
    s.favourites_requested = true;
    s.browser.library.favourites = {"Reese"};
    s.browser.library.search_text = "bass";
  });
  zscene_panel(editor, ui, r, state, "Reese");
}

void draw_zarv_picker_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  // Oscillators count from 0 here, so 1 is oscillator 2.
  ZarvPanelState& state = zscene_state(ui, "picker", [](ZarvPanelState& s) { s.picker_target = 1; });
  const auto presets = zarv::factory_presets();
  zscene_panel(editor, ui, r, state, presets.empty() ? std::string_view{} : std::string_view(presets.front().name));
}

namespace {

// The level slots of the processor's tap after an offline run of `patch` holding the chord.
std::array<float, kLevelSlots> zscene_offline_levels(const ParamMap& patch) {
  std::array<float, kLevelSlots> levels{};
  const DeviceEntry* entry = find_device("zarv");
  // Without a device entry or a way to create the processor, the levels stay at zero and the
  // picture is still drawn.
  if (entry == nullptr || entry->create == nullptr) return levels;
  constexpr std::uint32_t kBlock = 256;
  constexpr double kRate = 48000.0;
  std::unique_ptr<Processor> processor = entry->create();
  processor->prepare(static_cast<float>(kRate), kBlock);
  // The tables' message goes first, as the plug-in sends it; the map then takes them up.
  if (const std::unique_ptr<ProcessorMessage> tables = zarv::zarv_table_message(patch, std::nullopt)) {
    processor->message(*tables);
  }
  processor->set_params(patch);
  std::vector<float> left(kBlock), right(kBlock);
  static constexpr std::array<std::uint8_t, 4> kChord = {48, 52, 55, 60};
  std::vector<MidiEvent> events;
  // 0.65 * 48000 / 256 is 121.875, cut to 121 whole blocks, or about 0.645 s.
  const auto blocks = static_cast<std::uint64_t>(0.65 * kRate / kBlock);
  for (std::uint64_t b = 0; b < blocks; ++b) {
    events.clear();
    // The notes start at the first sample of the first block and get no note-off, so the chord is
    // still held when the levels are read.
    if (b == 0) {
      for (const std::uint8_t note : kChord) events.push_back({0, 0x90, note, 110});
    }
    ProcessContext context;
    context.events = events;
    context.position = b * kBlock;
    // The buffers are cleared for each block, so the output of the last one is not handed back in
    // as input.
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    processor->process(left.data(), right.data(), kBlock, context);
  }
  if (const std::shared_ptr<MeterTap> tap = processor->meter_tap()) {
    for (std::size_t i = 0; i < kLevelSlots; ++i) levels[i] = tap->level(i);
  }
  return levels;
}

// One frame of the panel over `patch` and the levels of its offline run (made once per
// patch), from a fresh state set up by `setup`.
template <typename Setup>
void zscene_panel(EditorSurface& editor, Ui& ui, const Rect& r, const ParamMap& patch, Setup setup) {
  struct Run {
    ParamMap patch;
    std::array<float, kLevelSlots> levels{};
  };
  // The offline run is too slow to repeat per frame, so its levels are kept until the patch
  // differs in some value. As this is a template and each caller passes its own lambda type, each
  // caller has its own kept run, and alternating between scenes does not discard them.
  thread_local Run run;
  thread_local bool made = false;
  if (!made || run.patch != patch) {
    run.patch = patch;
    run.levels = zscene_offline_levels(patch);
    made = true;
  }
  const std::shared_ptr<MeterTap> board = meter_tap_new(0, 0).tap;
  // A new board is filled from the kept levels in each frame, so a panel that takes its peaks out
  // of the tap finds them again in the next.
  for (std::size_t i = 0; i < kLevelSlots; ++i) board->set_level(i, run.levels[i]);
  SceneBoardEditor scene_editor(editor, board.get());
  // This is a pointer to the caller's patch, which must outlive the panel call; the snapshot below
  // is filled with the same values.
  scene_editor.params = &patch;
  PanelSnapshot snapshot;
  snapshot.plugin_id = "zarv";
  snapshot.device_id = "zarv";
  for (const auto& [id, v] : patch) snapshot.params[id] = v;
  ZarvPanelState state;
  setup(state);
  zarv_panel(scene_editor, ui, r, "plugin", snapshot, state, 1);
}

// The crescent between the moon's disc and its shadow, filled as thin quads from the
// shadow's edge (or the centre) out to the rim along each direction.
void zscene_crescent(Painter& p, Vec2 m, float r, Vec2 s, float rs, Rgba fill) {
  constexpr int kSteps = 96;
  const auto inner = [&](float a) {
    const Vec2 d{std::cos(a), std::sin(a)};
    // The far crossing of the ray m + t d with the shadow's circle, 0 when it misses.
    const float bx = m.x - s.x, by = m.y - s.y;
    const float b = d.x * bx + d.y * by;
    const float c = bx * bx + by * by - rs * rs;
    const float disc = b * b - c;
    // This is the larger root of t² + 2bt + c = 0, held between the centre and the rim. With r =
    // 17, rs = 15 and the shadow's centre 7.6 away, the ray towards the shadow gives 22.6, clamped
    // to 17, so the quad has no thickness; the opposite ray gives 7.4, so the crescent is 9.6
    // thick there.
    const float t = disc > 0.0f ? std::clamp(-b + std::sqrt(disc), 0.0f, r) : 0.0f;
    return std::pair<Vec2, Vec2>{{m.x + t * d.x, m.y + t * d.y}, {m.x + r * d.x, m.y + r * d.y}};
  };
  for (int i = 0; i < kSteps; ++i) {
    // The end angle of one step is the start angle of the next, so neighbouring quads share an
    // edge and the ring closes after 96 steps.
    const float a0 = 6.2831853f * static_cast<float>(i) / kSteps;
    const float a1 = 6.2831853f * static_cast<float>(i + 1) / kSteps;
    const auto [i0, o0] = inner(a0);
    const auto [i1, o1] = inner(a1);
    const std::array<Vec2, 4> quad = {i0, o0, o1, i1};
    p.closed_path(quad, fill, Stroke{0.0f, Rgba{}});
  }
}

// An envelope's times in ms and its sustain; hold only when given.
void zscene_envelope(ParamMap& patch, std::string_view env, double attack, double decay, double sustain,
                     double release, std::optional<double> hold = std::nullopt) {
  const std::string e(env);
  patch[e + "_attack_ms"] = attack;
  // Without a hold time the patch keeps the value it already had from the editor.
  if (hold) patch[e + "_hold_ms"] = *hold;
  patch[e + "_decay_ms"] = decay;
  patch[e + "_sustain"] = sustain;
  patch[e + "_release_ms"] = release;
}

}  // namespace

ParamMap zarv_scene_patch(const EditorSurface& editor, ZarvScene scene) {
  ParamMap patch;
  if (const BuiltinSpec* spec = find_builtin_spec("zarv")) {
    // Every parameter is filled in first, so the scene's assignments below have to come after this
    // loop or they would be overwritten.
    for (const ParamSpec& row : spec->params) patch[std::string(row.id)] = editor.get_param(row.id);
  }
  patch["filter1_on"] = 1.0;
  switch (scene) {
    case ZarvScene::Mod: {
      static constexpr std::array<double, 8> kSteps = {1.0, -0.5, 0.25, 0.75, -1.0, 0.5, 0.0, -0.25};
      patch["lfo2_shape"] = 7.0;
      patch["lfo2_steps"] = 8.0;
      // The step ids count from 1, so the eight values go to lfo2_s1 up to lfo2_s8.
      for (std::size_t k = 0; k < kSteps.size(); ++k) patch["lfo2_s" + std::to_string(k + 1)] = kSteps[k];
      zscene_envelope(patch, "env2", 120.0, 500.0, 0.45, 700.0, 40.0);
      // Slots 1 to 3, placed as "synth_patch" places them.
      (void)zarv::check_mod_row(patch, "lfo2", "filter1_cutoff", 0.3, std::nullopt);
      (void)zarv::check_mod_row(patch, "env2", "osc1_pos", 0.5, "velocity");
      (void)zarv::check_mod_row(patch, "lfo1", "osc1_level", -0.2, std::nullopt);
      break;
    }
    case ZarvScene::Fx:
      // The ids are built from the unit's name, as in fx_delay_on. Units not listed keep the
      // editor's setting.
      for (const char* unit : {"delay", "reverb", "chorus", "comp"}) patch[std::string("fx_") + unit + "_on"] = 1.0;
      break;
    case ZarvScene::Synth:
      patch["filter1_cutoff"] = 600.0;
      patch["filter1_res"] = 0.3;
      patch["osc2_on"] = 1.0;
      patch["osc2_table"] = 0.0;
      patch["osc2_pos"] = 0.58;
      zscene_envelope(patch, "env1", 30.0, 400.0, 0.7, 500.0);
      zscene_envelope(patch, "env2", 5.0, 200.0, 0.6, 400.0);
      (void)zarv::check_mod_row(patch, "lfo1", "osc1_pos", 0.3, std::nullopt);
      (void)zarv::check_mod_row(patch, "env2", "filter1_cutoff", 0.3, std::nullopt);
      break;
  }
  return patch;
}

void draw_zarv_mod_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  zscene_panel(editor, ui, r, zarv_scene_patch(editor, ZarvScene::Mod), [](ZarvPanelState& s) {
    s.view = ZarvView::Mod;
    // Tabs count from 0, so both of these show number 2, matching the LFO and the envelope the
    // patch shapes.
    s.lfo_tab = 1;
    s.envelope_tab = 1;
  });
}

void draw_zarv_fx_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  zscene_panel(editor, ui, r, zarv_scene_patch(editor, ZarvScene::Fx), [](ZarvPanelState& s) {
    s.view = ZarvView::Fx;
    s.fx_open_unit = 7;  // delay
  });
}

void draw_zarv_synth_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  zscene_panel(editor, ui, r, zarv_scene_patch(editor, ZarvScene::Synth), [](ZarvPanelState& s) { s.view = ZarvView::Synth; });
}

void draw_zarv_mark_scene(EditorSurface&, Ui& ui, const Rect& r) {
  Painter& p = ui.painter();
  const float side = std::min(r.width(), r.height());
  const Vec2 c = r.center();
  // The radius leaves a margin of 4 % of the side for the glow. Everything below is scaled from R
  // or w, so the mark keeps its proportions at any size; at 512 x 512, R is about 235.5 and w
  // about 5.7.
  const float R = side / 2.0f - side * 0.04f;
  const float w = side / 90.0f;
  const Rgba line = Rgba::hex(0x78ebd7);
  const Rgba glow = at_alpha(Rgba::hex(0x38e2c4), 38);
  // The wide faint stroke goes down first and the thin bright one over it, which makes the ring
  // glow; the waves below do the same.
  p.circle_stroke(c, R, Stroke{3.2f * w, glow});
  p.circle_stroke(c, R, Stroke{0.9f * w, line});
  const Vec2 moon{c.x + 0.3f * R, c.y - 0.34f * R};
  p.circle_filled(moon, 0.22f * R, at_alpha(Rgba::hex(0x38e2c4), 22));
  zscene_crescent(p, moon, 0.17f * R, {moon.x - 0.07f * R, moon.y - 0.03f * R}, 0.15f * R, line);
  static constexpr std::array<float, 3> kHeights = {0.02f, 0.24f, 0.46f};
  static constexpr std::array<float, 3> kWidths = {1.4f, 1.1f, 0.9f};
  static constexpr std::array<std::uint8_t, 3> kAlpha = {255, 200, 140};
  for (std::size_t k = 0; k < 3; ++k) {
    const float f = kHeights[k] * R;
    // Half the chord of the circle at height f, less a gap of 0.12 R, so each wave ends short of
    // the ring. The lowest, at 0.46 R, comes to about 0.77 R, the top one to about 0.88 R.
    const float h = std::sqrt(std::max(R * R - f * f, 0.0f)) - 0.12f * R;
    const std::array<Vec2, 23> points = zarv_mark_points(c, h, c.y + f, k, 0.0f, R);
    // The glow is three times as wide as its line at a sixth of its alpha, in whole numbers: 42,
    // 33 and 23.
    p.polyline(points, Stroke{3.0f * kWidths[k] * w, at_alpha(Rgba::hex(0x38e2c4), kAlpha[k] / 6)});
    p.polyline(points, Stroke{kWidths[k] * w, at_alpha(line, kAlpha[k])});
  }
}

}  // namespace brovane
