// The vocoder panel's controls: the carrier and notes row, the six knobs with the freeze
// switch, and the synthesizer row. Every change is one complete gesture.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/build_config.hpp"
#include "engine/devices/voice/key_scale.hpp"
#include "engine/numeric.hpp"
#include "panels/devices/voice/quile_colours.hpp"
#include "panels/devices/voice/quile_mark.hpp"
#include "panels/devices/voice/quile_panel.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/links.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {
namespace {

using namespace quile_colour;

// The index of the picked label is written as the parameter's value, here and for kChords, so the
// order of the labels must match the values.
constexpr std::array<std::string_view, 2> kCarriers = {"Carrier: built-in synth", "Carrier: sidechain input"};
constexpr std::array<std::string_view, 4> kNotesModes = {"Melody", "Hold chord", "MIDI", "Harmony"};
constexpr std::array<std::string_view, 6> kChords = {"Unison", "Octave", "Fifth", "Triad", "Seventh", "Open"};
constexpr std::array<std::string_view, 4> kWaves = {"Saw", "Square", "Pulse", "Super"};
// Index 0 stands for -2, so the octave row adds 2 when reading the parameter and takes 2 off when
// writing it.
constexpr std::array<std::string_view, 5> kOctaves = {"-2", "-1", "0", "+1", "+2"};
constexpr std::string_view kSidechainHelp =
    "Route an instrument to Quile's sidechain (Carrier) input; the voice goes in the main input.";

std::array<std::string_view, 13> scale_labels() {
  std::array<std::string_view, 13> out{};
  // The 13 entries match the 0..12 range that quile_choices clamps the scale to.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = SCALES[i].label;
  return out;
}

Rect text_at(Painter& p, float x, float y, std::string_view text, Rgba colour) {
  TextRun run;
  run.text = text;
  run.size = 11.0f;
  run.colour = colour;
  return p.text({x, y}, Align2::left_centre(), run);
}

// Key or scale picked: both are written with following the project turned off.
void write_key_scale(EditorSurface& editor, int key, int scale) {
  // Callers pass the value on display for whichever of the two was not picked, so the pair the
  // user sees is what gets written.
  const ParamEdit edits[] = {{"follow_project", 0.0}, {"key", static_cast<double>(key)},
                             {"scale", static_cast<double>(scale)}};
  editor.edit_params(edits, false);
}

// These three fix the unit, leaving the plain double-to-string signature that the knob table's
// function pointer needs.
std::string semitones_text(double v) { return format_value_by_kind(UnitKind::Semitones, v); }
std::string percent_text(double v) { return format_value_by_kind(UnitKind::Percent, v); }
std::string ms_text(double v) { return format_value_by_kind(UnitKind::Ms, v); }

}  // namespace

// The row is built left to right, and its content depends on the choices. A sidechain carrier
// leaves only a help text, MIDI notes end the row with a link, and the other modes show chord, key
// and scale. The choices were read before any edit here, so a new carrier or mode changes the row
// on a later frame.
void quile_controls_row(EditorSurface& editor, Ui& ui, const QuileLayout& l, const QuileChoices& c) {
  Painter& p = ui.painter();
  const float u = l.unit, r0 = l.row_top, r1 = l.row_bottom, ym = (r0 + r1) / 2.0f;
  if (const auto k = dropdown_select(ui, {l.left, r0, l.left + 24.0f * u, r1}, ui.make_id("quile_carrier", "plugin"),
                                     kCarriers, c.external ? 1 : 0)) {
    edit_param(editor, "carrier", static_cast<double>(*k), false);
  }
  if (c.external) {
    text_at(p, l.left + 24.0f * u + 12.0f, ym, kSidechainHelp, kDim);
    return;
  }
  param_segmented(editor, ui, {l.left + 24.0f * u + 6.0f, r0, l.left + 48.0f * u + 6.0f, r1}, "notes", kNotesModes,
                  kAccent);
  float x = l.left + 48.0f * u + 12.0f;
  if (c.notes == 2) {
    const Rect a = text_at(p, x + 2.0f, ym, "Notes: from the host", kDescription);
    // Each text starts from the measured right edge of the one before, so the link follows the
    // sentence whatever its width.
    const Rect b = text_at(p, a.right + 14.0f, ym, "Chords read from the song:", kDim);
    panel_link(ui, b.right + 5.0f, ym, Align2::left_centre(), "Open in Brovane", build_config::kVendorSite, "chords",
               kDescription, kTitle);
    return;
  }
  if (const auto k = dropdown_select(ui, {x, r0, x + 13.0f * u, r1}, ui.make_id("quile_chord", "plugin"), kChords,
                                     static_cast<std::size_t>(std::min(c.chord, 5)))) {
    edit_param(editor, "chord", static_cast<double>(*k), false);
  }
  x += 13.0f * u + 6.0f;
  // Only a held chord has a root, and its field pushes key and scale right by 8 units and 6
  // points. Even then the row ends at 91 units + 30 points, about 696 of an inner width of 768,
  // where a unit is 7.32.
  if (c.notes == 1) {
    Rect field{x, r0, x + 8.0f * u, r1};
    param_field(editor, ui, field, "root", "", UnitKind::Note);
    x += 8.0f * u + 6.0f;
  }
  if (const auto k = dropdown_select(ui, {x, r0, x + 7.0f * u, r1}, ui.make_id("quile_key", "plugin"), kQuileNoteNames,
                                     static_cast<std::size_t>(c.key))) {
    write_key_scale(editor, static_cast<int>(*k), c.scale);
  }
  x += 7.0f * u + 6.0f;
  // Built on the first call that gets this far and kept, so the labels are not gathered again
  // every frame.
  static const std::array<std::string_view, 13> kScales = scale_labels();
  if (const auto k = dropdown_select(ui, {x, r0, x + 15.0f * u, r1}, ui.make_id("quile_scale", "plugin"), kScales,
                                     static_cast<std::size_t>(c.scale))) {
    write_key_scale(editor, c.key, static_cast<int>(*k));
  }
}

void quile_knob_rows(EditorSurface& editor, Ui& ui, const QuileLayout& l) {
  Painter& p = ui.painter();
  const float k = l.knob_top, s = l.knob_size;
  // Centred half a point above knob_top, the one-point line fills the point just above it.
  p.line_segment({l.left, k - 0.5f}, {l.right, k - 0.5f}, Stroke{1.0f, kFrame});
  const float fw = l.wide ? 110.0f : 64.0f;
  // Six columns share what the freeze switch and a 12-point gap leave, up to the knob size plus
  // 100 each. An inner width of 768 gives (768 - 110 - 12) / 6 = 107.7, under the cap of 144.
  const float cw = std::min((l.right - l.left - fw - 12.0f) / 6.0f, s + 100.0f);
  // The centre uses the plain knob size, so the larger formant knob grows evenly about the same
  // line as the others.
  const float ky = k + 12.0f + s / 2.0f;
  const struct {
    std::string_view id, label;
    float diameter;
    Rgba accent;
    std::string (*text)(double);
  } knobs[] = {
      {"formant", "FORMANT", 1.12f * s, kFormant, semitones_text},
      {"bands", "BANDS", s, kAccent, format_count},
      {"clarity", "CLARITY", s, kAccent, percent_text},
      {"consonants", "CONSONANTS", s, kAccent, percent_text},
      {"release_ms", "RELEASE", s, kAccent, ms_text},
      {"mix", "MIX", s, kAccent, percent_text},
  };
  for (std::size_t j = 0; j < std::size(knobs); ++j) {
    const auto& knob = knobs[j];
    param_knob(editor, ui, l.left + cw * (static_cast<float>(j) + 0.5f), ky, knob.diameter, knob.id, knob.label,
               knob.accent, knob.text);
  }
  param_toggle(editor, ui, {l.right - fw, ky - 15.0f, l.right, ky + 15.0f}, "freeze",
               l.wide ? "FREEZE VOWEL" : "FREEZE", kConsonant);
  // The row below uses the 96 points that quile_layout keeps under rows_base when the panel is
  // both wide and tall.
  if (!l.synth_row) return;

  // Captions are centred 5 points below sy and the segmented controls start at 12, which leaves
  // them 22 points high.
  const float sy = l.bottom - 34.0f;
  spaced_caption(p, l.left + 1.0f, sy + 5.0f, kCaptionLeftMiddle, "SYNTH WAVE", kDim);
  param_segmented(editor, ui, {l.left, sy + 12.0f, l.left + 200.0f, l.bottom}, "wave", kWaves, kAccent);
  spaced_caption(p, l.left + 213.0f, sy + 5.0f, kCaptionLeftMiddle, "OCTAVE", kDim);
  // The clamp has to precede the + 2: a value under -2 would turn negative and wrap to a huge
  // index in the cast.
  const int octave = std::clamp(saturating_cast<int>(round_half_away(editor.get_param("octave"))), -2, 2);
  if (const auto i = segmented_row(ui, {l.left + 212.0f, sy + 12.0f, l.left + 362.0f, l.bottom},
                                   ui.make_id("quile_oct", "plugin"), kOctaves, static_cast<std::size_t>(octave + 2),
                                   kAccent)) {
    // The index becomes a double before 2 is taken off, because an unsigned 0 - 2 would wrap;
    // index 0 gives -2 and index 3 gives +1.
    edit_param(editor, "octave", static_cast<double>(*i) - 2.0, false);
  }
  const struct {
    std::string_view id, caption;
    UnitKind kind;
  } fields[] = {
      {"detune", "DETUNE", UnitKind::Percent}, {"noise", "BREATH", UnitKind::Percent},
      {"snap", "SNAP", UnitKind::Percent},     {"glide_ms", "GLIDE", UnitKind::Ms},
      {"attack_ms", "ATTACK", UnitKind::Ms},   {"sharpness", "SHARP", UnitKind::Percent},
      {"low_hz", "LOW", UnitKind::Hz},         {"high_hz", "HIGH", UnitKind::Hz},
      {"gate_db", "GATE", UnitKind::Db},       {"width", "WIDTH", UnitKind::Percent},
      {"output_db", "OUTPUT", UnitKind::Db},
  };
  // The fields begin 14 points after the octave row ends at 362. The divisor 11 must equal the
  // number of entries above, or the last fields would overrun l.right or leave a gap. An inner
  // width of 768 gives columns of 392 / 11 = 35.6 points.
  const float fx = l.left + 376.0f, fcw = (l.right - fx) / 11.0f;
  for (std::size_t j = 0; j < std::size(fields); ++j) {
    const float x = fx + static_cast<float>(j) * fcw;
    // The 6-point gap is taken from inside each column, so each field is about 29.6 points wide in
    // that example.
    Rect field{x, sy, x + fcw - 6.0f, l.bottom};
    param_field(editor, ui, field, fields[j].id, fields[j].caption, fields[j].kind);
  }
}

}  // namespace brovane
