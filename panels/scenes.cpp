/*
 * Ties scene names to the functions that draw them, and draws one of those scenes, the toolkit
 * sample, itself. A caller finds an entry by name, then calls its `draw` with an editor, a Ui and
 * a rectangle. The sample's curve is fixed; its live data comes from the editor, where the device
 * id picks the parameter shown and the meter tap gives the level. Painting runs back to front, so
 * the order of the painter calls decides what stays visible.
 */
#include "panels/scenes.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/text/unicode.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/devices/dynamics/classic_scenes.hpp"
#include "panels/devices/dynamics/dynamics_scenes.hpp"
#include "panels/devices/dolvek/dolvek_scene.hpp"
#include "panels/devices/eq/eq_scene.hpp"
#include "panels/devices/glorn/glorn_scene.hpp"
#include "panels/devices/instruments/instrument_scenes.hpp"
#include "panels/devices/space/space_scenes.hpp"
#include "panels/devices/snib/snib_scene.hpp"
#include "panels/devices/tamrisk/tamrisk_scene.hpp"
#include "panels/devices/thrumel/thrumel_scene.hpp"
#include "panels/devices/voice/quile_scene.hpp"
#include "panels/devices/voice/resonance_halftime_scenes.hpp"
#include "panels/devices/voice/tune_scenes.hpp"
#include "panels/devices/voice/vocal_scenes.hpp"
#include "panels/devices/zarv/zarv_scene.hpp"
#include "panels/fx/fx_run_scene.hpp"
#include "panels/fx/fx_scenes.hpp"
#include "panels/icons/contact_sheet.hpp"
#include "panels/widgets/widget_sample.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

namespace {

// The curve's fill and the dashed line spell these same two colours out again as bytes to add an
// alpha, so a change of hue has to be made there too.
constexpr Rgba kAmber = Rgba::hex(0xe3a545);
constexpr Rgba kCyan = Rgba::hex(0x4fb3c8);

// A bell of `gain_db` at `f0` with a width in octaves.
float bell(double f, double f0, double gain_db, double octaves) {
  // Distance is counted in octaves, so the bell is symmetric on a logarithmic axis, and one width
  // from the centre leaves 1/e, about 37 %, of the gain. For a 6 dB bell at 120 Hz, 1.2 octaves
  // wide, 240 Hz gives d = 0.83 and about 3 dB. Both frequencies must be above zero for the
  // logarithm.
  const double d = std::log2(f / f0) / octaves;
  return static_cast<float>(gain_db * std::exp(-d * d));
}

// The dark stroke lies inside `r` and the lighter one outside it. Content painted into the well
// later has to be clipped one unit in, or it would cover the inner stroke.
void graph_well(Painter& p, const Rect& r) {
  p.rect_filled(r, 3.0f, Rgba::hex(0x0d0e10));
  p.rect_stroke(r, 3.0f, Stroke{1.0f, Rgba::hex(0x0a0b0c)}, StrokeAlign::Inside);
  p.rect_stroke(r, 3.0f, Stroke{1.0f, Rgba::hex(0x26292e)}, StrokeAlign::Outside);
}

}  // namespace

void draw_graph_sample(EditorSurface& editor, Ui& ui, const Rect& r) {
  Painter& p = ui.painter();
  p.rect_filled(r, 0.0f, Rgba::hex(0x191b1e));
  const PanelLayout layout = fx_panel_layout(p, r, 1);
  // When the layout leaves no room for a graph, just the background is painted; the read-out card
  // is left out as well.
  if (layout.graph.is_empty()) return;

  // Graph: header strip, grids, a response curve with its fill.
  const Rect header{layout.graph.left, layout.graph.top, layout.graph.right, layout.graph.top + 20.0f};
  const TextTag tags[] = {{"IN", Rgba::hex(0x6f7886)}, {"OUT", kCyan}};
  const float level = editor.meter_tap() != nullptr ? editor.meter_tap()->level(0) : 0.0f;
  tagged_header_row(p, header, "RESPONSE", tags, format_value_by_kind(UnitKind::Db, level),
                    Rgba::hex(0xd9dce1));
  // The 26 units on the right hold the level bar: a gap of 10 and a bar 16 wide, ending flush with
  // the graph area. The bar's rectangle below relies on this.
  const Rect well{layout.graph.left, header.bottom + 4.0f, layout.graph.right - 26.0f, layout.graph.bottom};
  graph_well(p, well);
  Painter inner = p.with_clip(well.shrink(1.0f));
  const FreqAxis axis{well, 20.0, 20000.0};
  paint_db_grid(inner, well, -24.0f, 24.0f, 6.0f);
  paint_freq_grid(axis, inner);
  // One sample per unit of width, with a floor of two so that a very narrow well still gives a
  // line to draw and the division below never meets zero.
  const int columns = std::max(2, static_cast<int>(well.width()));
  std::vector<float> bins(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    // Samples sit at column centres, evenly spaced in octaves: 1000 is the ratio of 20000 Hz to 20
    // Hz, matching the axis above. Half way across, the exponent is 0.5 and `f` is about 632 Hz.
    const double f = 20.0 * std::pow(1000.0, (i + 0.5) / columns);
    bins[static_cast<std::size_t>(i)] = bell(f, 120.0, 6.0, 1.2) + bell(f, 3200.0, -9.0, 0.8) + bell(f, 12000.0, 4.0, 1.0);
  }
  // The range of -24 to 24 has to match the one given to the decibel grid, or the curve would not
  // line up with it. Its symmetry is also why 0 dB falls at half the height.
  const std::vector<Vec2> curve = curve_points(bins, well, -24.0f, 24.0f);
  const float zero_y = well.bottom - 0.5f * well.height();
  fill_under_curve(inner, curve, zero_y, Rgba::from_straight(0xe3, 0xa5, 0x45, 90), Rgba::transparent());
  inner.polyline(curve, Stroke{1.5f, kAmber});
  // This mark is placed by distance, 40 units above 0 dB, so its level depends on the height: 9.6
  // dB in a well 200 high, 4.8 dB in one 400 high. In a well less than 80 high the clip hides it.
  inner.dashed_line({well.left, zero_y - 40.0f}, {well.right, zero_y - 40.0f},
                    Stroke{1.0f, Rgba::from_straight(0x4f, 0xb3, 0xc8, 160)}, 4.0f, 3.0f);

  // Level bar beside the graph (gain-reduction style, growing down).
  const Rect bar{well.right + 10.0f, well.top, layout.graph.right, well.bottom};
  // The bar shows size without sign, so -6 and 6 draw alike, while the header's number is
  // formatted from the signed level.
  draw_meter_bar(p, bar, std::fabs(level), 24.0f, Rgba::hex(0xe06a4a));

  // Read-out card in the knob band.
  const BuiltinSpec* spec = find_builtin_spec(editor.plugin_id());
  std::string_view param = "threshold_db";
  // Falls back to the device's first parameter when it has no threshold. An unknown device, or one
  // without parameters, keeps the name `threshold_db`, and `row` below stays null.
  if (find_param_row(editor.plugin_id(), param) == nullptr && spec != nullptr && !spec->params.empty()) {
    param = spec->params[0].id;
  }
  const ParamSpec* row = find_param_row(editor.plugin_id(), param);
  const Rect card{layout.band.left + 8.0f, layout.band.top + 8.0f, layout.band.left + 168.0f, layout.band.bottom - 8.0f};
  p.rect_filled(card, 3.0f, Rgba::hex(0x0d0e10));
  p.rect_stroke(card, 3.0f, Stroke{1.0f, Rgba::hex(0x26292e)}, StrokeAlign::Inside);
  std::string caption = to_upper_full(param);
  for (char& c : caption) c = c == '_' ? ' ' : c;
  draw_small_caps(p, card.left + 10.0f, card.top + 12.0f, Align2::left_centre(), caption, Rgba::hex(0x6e757f));
  const double value = editor.get_param(param);
  const std::string text = row != nullptr ? format_value_by_kind(unit_kind_of(row->unit), value)
                                          : format_value_by_kind(UnitKind::Other, value);
  TextRun big;
  big.text = text;
  big.family = FontFamily::Monospace;
  big.size = 18.0f;
  big.colour = Rgba::hex(0xd9dce1);
  p.text({card.left + 10.0f, card.bottom - 8.0f}, Align2{Align::Start, Align::End}, big);
  // The track needs the row's range, so it is left out when there is no row. It is 140 units wide
  // in the 160-wide card, and a normalised value of 0.25 fills 35 of them.
  if (row != nullptr) {
    const Rect track{card.left + 10.0f, card.bottom - 4.0f, card.right - 10.0f, card.bottom - 2.0f};
    p.rect_filled(track, 1.0f, Rgba::hex(0x2a2e33));
    const float n = static_cast<float>(value_to_norm(*row, value));
    p.rect_filled({track.left, track.top, track.left + n * track.width(), track.bottom}, 1.0f, kAmber);
  }
  label_elided(p, {card.right + 12.0f, card.top, layout.band.right - 8.0f, card.top + 24.0f},
               spec != nullptr ? spec->description : std::string_view("no such device"), 9.5f,
               Rgba::hex(0x9aa0a9));
}

std::span<const PanelScene> panel_scenes() {
  // The table is static, so the returned span and pointers into it stay valid after the call.
  // Names have to be unique, since the search stops at the first match. The icon sheet takes no
  // editor, so a lambda without captures gives it the common signature. `zarv-synth` and
  // `zarv-compact` share one draw function; the size of the rectangle has to make the difference.
  static constexpr PanelScene kScenes[] = {
      {"graph", "toolkit sample: graph frame, grids, curve, level bar and read-out card", draw_graph_sample},
      {"icons", "contact sheet of the 56 icons at 12, 20 and 30 px (try --size 1000x720)",
       [](EditorSurface&, Ui& ui, const Rect& r) { draw_icon_sheet(ui, r); }},
      {"widgets", "knobs, switches, choices, buttons, chips, spectrum and marks (try --size 780x460)",
       draw_widget_sample},
      {"compressor", "compressor panel over synthetic meter data (try --size 600x360 or 900x420)",
       draw_compressor_scene},
      {"compressor-run", "compressor panel over the tap of an offline run of the compressor on a drum loop",
       draw_compressor_run_scene},
      {"classic", "a classic compressor panel (--device opto, fet, buscomp or clipper) over a tap shaped as it writes it",
       draw_classic_scene},
      {"classic-run", "a classic compressor panel over the tap of an offline run of its processor on a drum loop",
       draw_classic_run_scene},
      {"fx", "the device's effect panel through the dispatcher (try --device ott --size 760x420)", draw_fx_scene},
      {"dynamics", "transient, gate, limiter or multiband panel over synthetic meter data (--device gate)",
       draw_dynamics_scene},
      {"dynamics-run", "transient, gate, limiter or multiband panel over an offline drum run of its processor",
       draw_dynamics_run_scene},
      {"fx-run", "the device's effect panel over the tap of an offline run of its processor (try --device imager)",
       draw_fx_run_scene},
      {"eq", "the equalizer with six bands over pink noise (--device eq; --level 40=1 opens the menu)", draw_eq_scene},
      {"space", "the delay or reverb picture (--device delay or reverb; --level 1=12 ducks, --level 0=-24 marks)", draw_space_scene},
      {"tune", "pitch-correction panel over a shaped tap (--device tune; --param hard_tune=1, scale=13 ...)", draw_tune_scene},
      {"instrument-run", "the synth or drums panel over an offline run of its processor playing notes (--device drums)",
       draw_instrument_run_scene},
      {"quile", "the vocoder's panel over a tap shaped as it writes it (--level 47=1: over an offline run)", draw_quile_scene},
      {"vocal", "the rider or voice panel (--device rider or voice) over a tap shaped as its processor writes it", draw_vocal_scene},
      {"tamrisk", "the chord tool's panel with a chord held and the next-chord marks (--level 47=1 the set browser, --param layout=1 pads; try --size 1280x778 or 900x400)", draw_tamrisk_scene},
      {"thrumel", "the drum machine's panel (--level 47=0 the kit browser, 1 the failed starter card, 2 a download, 3 a two-mic kit, 4 a lit pad, 5 bank B of 17 pads, 6 a gated pad with EQ and compression, 7 Raw; try --size 1280x800 or 700x420)", draw_thrumel_scene},
      {"dolvek", "the amp matcher's panel: a fresh instance (--level 0=1 a NAM capture, 0=2 a match report, 0=3 a 59-band report; try --size 1280x778 or 799x460)", draw_dolvek_scene},
      {"snib", "Snib's panel: a sung phrase cut into eight notes, two slices sounding (with --device snib; --level 47=1 the empty box as a drop target; try --size 1280x778 or 779x500)", draw_snib_scene},
      {"glorn", "Glorn's panel sounding a note: envelope glow, LFO lamps, the live cutoff marker (--level 47=1 the preset browser with a search; try --size 1280x778, 1000x380 or 700x380)", draw_glorn_scene},
      {"glorn-mark", "Glorn's mark drawn from its vector form on its ground (--size 512x512 gives the embedded image)", draw_glorn_mark_scene},
      {"zarv-frame", "Zarv's editor frame: a factory preset, five voices, CPU 23 %, peaks 0.6 and 0.95 (try --size 1280x778 --scale 2)", draw_zarv_scene},
      {"zarv-mod", "Zarv's MOD view over an offline run of a held chord: three routed slots, one through a via, LFO 2 on Steps, envelope 2 routed (try --size 1280x778 --scale 2)", draw_zarv_mod_scene},
      {"zarv-fx", "Zarv's FX view over an offline run of a held chord: the delay open, reverb, chorus and comp also on (try --size 1280x778 --scale 2)", draw_zarv_fx_scene},
      {"zarv-synth", "Zarv's SYNTH view over an offline run of a held chord: lfo1 on osc1_pos, envelope 2 on filter 1's cutoff (try --size 1280x778 --scale 2)", draw_zarv_synth_scene},
      {"zarv-compact", "Zarv's compact SYNTH view over the same run (try --size 760x420 or 700x230)", draw_zarv_synth_scene},
      {"zarv-mark", "Zarv's mark drawn from its vector form on a clear ground (--size 512x512 --clear gives the embedded image)", draw_zarv_mark_scene},
      {"zarv-browser", "Zarv's preset browser searching \"bass\", Reese loaded, selected and a favourite (try --size 1280x778)", draw_zarv_browser_scene},
      {"zarv-picker", "Zarv's wavetable picker for oscillator 2 (try --size 1280x778 --pointer 60,274 over the recipe table \"Soft Saw Stack\")", draw_zarv_picker_scene},
      {"resonance-halftime-run", "the resonance or halftime panel over an offline run of its processor (--device halftime)", draw_resonance_halftime_scene},
  };
  return kScenes;
}

// Compares whole names, case included, in table order. An unknown name gives null, which the
// caller must check before using `draw`.
const PanelScene* find_panel_scene(std::string_view name) {
  for (const PanelScene& s : panel_scenes()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace brovane
