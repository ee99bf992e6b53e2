/*
 * Draws the strip under the graph and turns input on it into band edits. For a selected band that
 * is on, band_controls places the fields from the left with a running x and the delete, listen and
 * bypass buttons from the right edge; otherwise hints are drawn. The band values read here come
 * from the EqPanelValues passed in, while edits go to the editor, so an edit does not alter the
 * values the rest of the frame draws with. EqPanelState is changed only by a delete.
 */
#include "panels/devices/eq/eq_band_strip.hpp"

#include <array>
#include <cmath>
#include <string>

#include "engine/catalog/eq_params.hpp"
#include "panels/devices/eq/eq_band_edits.hpp"
#include "panels/devices/eq/eq_band_keys.hpp"
#include "panels/devices/eq/eq_graph_paint.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {
namespace {

constexpr Rgba kCaption = Rgba::hex(0x6e757f);
constexpr Rgba kEqBandStripSecondary = Rgba::hex(0x9aa0a9);
constexpr Rgba kStripBg = Rgba::hex(0x202327);
constexpr Rgba kOutline = Rgba::hex(0x0a0b0c);
constexpr Rgba kBadgeText = Rgba::hex(0x121212);
constexpr Rgba kBypassAccent = Rgba::hex(0xc97a3a);
constexpr Rgba kDelete = Rgba::hex(0x2a2e33);
constexpr Rgba kDeleteHover = Rgba::hex(0x6a4342);
constexpr Rgba kEqBandStripWhite = Rgba::hex(0xffffff);
constexpr std::array<std::string_view, 5> kPlaces = {"ST", "L", "R", "M", "S"};

// The parameter table is flat, so eq_band_row turns band and field into a row and the id is read
// from there. Nothing is checked here; eq_band_strip has already tested the band against
// kEqPanelBands.
std::string_view band_id(std::size_t band, std::size_t field) { return EQ_PARAMS[eq_band_row(band, field)].id; }

void field_at(EditorSurface& editor, Ui& ui, Rect r, std::size_t band, std::size_t field, std::string_view caption,
              UnitKind kind) {
  param_field(editor, ui, r, band_id(band, field), caption, kind);
}

void band_controls(EditorSurface& editor, Ui& ui, const EqLayout& l, EqPanelState& state, const EqPanelValues& v,
                   std::size_t b) {
  Painter& p = ui.painter();
  const EqBand& band = v.bands[b];
  const bool wide = l.wide;
  // Picks the wide or the compact size. A field's width and the step to the next one are separate
  // pairs, so the gap is their difference: FREQ is 80 wide with a step of 90, or 66 with a step of
  // 72. Change them together or neighbours collide.
  const auto ww = [wide](float w, float c) { return wide ? w : c; };
  const float gx0 = l.strip.left;
  const float gx1 = l.strip.right;
  const float sy0 = l.strip.top;
  const float sy1 = l.strip.bottom;
  const Rgba c = eq_band_colour(b);
  // Controls are 36 points tall from here. The wide row ends at 8 + 36 = 44 of the strip's 52
  // points; the compact layout has a second row 42 lower, ending at 6 + 42 + 36 = 84 of 88.
  const float cy0 = sy0 + ww(8.0f, 6.0f);

  p.rect_filled({gx0, sy0, gx0 + 3.0f, sy1}, CornerRadii(4.0f, 0.0f, 0.0f, 4.0f), c);
  p.circle_filled({gx0 + 22.0f, cy0 + 22.0f}, 10.0f, c);
  std::string number;
  append_integer(number, static_cast<std::int64_t>(b + 1));
  mono_text(p, {gx0 + 22.0f, cy0 + 22.0f}, Align2::centre_centre(), number, 10.0f, kBadgeText);

  // Type.
  const float tx = gx0 + 12.0f + ww(30.0f, 26.0f);
  label_at(p, tx + 1.0f, cy0 + 5.0f, Align2::left_centre(), "TYPE", kCaption);
  // The band index is part of the widget id, so selecting another band gives it a widget of its
  // own instead of the previous band's.
  if (const auto pick = dropdown_select(ui, {tx, cy0 + 12.0f, tx + ww(100.0f, 80.0f), cy0 + 36.0f},
                                        ui.make_id("eq_type", b), kEqTypeNames, static_cast<std::size_t>(band.type));
      pick && *pick < kEqTypeNames.size()) {
    eq_set_band_type(editor, b, band, static_cast<EqBandType>(*pick));
  }
  // Frequency and note.
  const float fx = tx + ww(110.0f, 86.0f);
  field_at(editor, ui, {fx, cy0, fx + ww(80.0f, 66.0f), cy0 + 36.0f}, b, kEqFreq, "FREQ", UnitKind::Hz);
  // Left edge of the next free place. A control that is left out does not advance it, so what
  // follows closes up.
  float nx = fx + ww(90.0f, 72.0f);
  if (wide) {
    label_at(p, nx + 1.0f, cy0 + 5.0f, Align2::left_centre(), "NOTE", kCaption);
    mono_text(p, {nx + 1.0f, cy0 + 24.0f}, Align2::left_centre(), freq_to_note_text(band.freq), 10.5f, kEqBandStripSecondary);
    nx += 72.0f;
  }
  const bool gains = eq_type_takes_gain(band.type);
  if (gains) {
    field_at(editor, ui, {nx, cy0, nx + ww(72.0f, 60.0f), cy0 + 36.0f}, b, kEqGain, "GAIN", UnitKind::Db);
    nx += ww(82.0f, 66.0f);
  }
  if (eq_type_is_cut(band.type)) {
    label_at(p, nx + 1.0f, cy0 + 5.0f, Align2::left_centre(), "SLOPE", kCaption);
    // eq_slope_index gives the list position of the current slope, and the pick goes back through
    // kEqSlopes, so names and slopes must stay in the same order. The size test guards that array
    // read.
    if (const auto pick = dropdown_select(ui, {nx, cy0 + 12.0f, nx + ww(96.0f, 78.0f), cy0 + 36.0f},
                                          ui.make_id("eq_slope", b), kEqSlopeNames, eq_slope_index(band.slope));
        pick && *pick < kEqSlopes.size()) {
      eq_write_band_field(editor, b, kEqSlope, kEqSlopes[*pick]);
    }
    nx += ww(106.0f, 84.0f);
  }
  // Kept for the wide layout, which puts the placement row 70 points right of it, past the
  // 56-point Q field.
  const float q_left = nx;
  field_at(editor, ui, {nx, cy0, nx + ww(56.0f, 42.0f), cy0 + 36.0f}, b, kEqQ, "Q", UnitKind::Other);

  // Delete, listen and bypass from the right end.
  const Rect del{gx1 - 34.0f, cy0 + 12.0f, gx1 - 10.0f, cy0 + 36.0f};
  const Response dr = ui.interact(del, ui.make_id("eq_del", b), Sense::clicks());
  p.rect_filled(del, 3.0f, dr.hovered ? kDeleteHover : kDelete);
  p.rect_stroke(del, 3.0f, Stroke{1.0f, kOutline}, StrokeAlign::Inside);
  const Vec2 dc = del.center();
  const Stroke cross{1.4f, dr.hovered ? kEqBandStripWhite : kEqBandStripSecondary};
  p.line_segment({dc.x - 3.5f, dc.y - 3.5f}, {dc.x + 3.5f, dc.y + 3.5f}, cross);
  p.line_segment({dc.x - 3.5f, dc.y + 3.5f}, {dc.x + 3.5f, dc.y - 3.5f}, cross);
  if (dr.hovered) ui.tooltip("Delete this band (Delete key)");

  const float lw = ww(50.0f, 24.0f);
  // Chained leftwards from the delete button with gaps of 4. In the wide layout listen starts 34 +
  // 4 + 50 = 88 points from the right edge, and bypass another 4 + 54 further in, at 146.
  const Rect listen{del.left - 4.0f - lw, cy0 + 12.0f, del.left - 4.0f, cy0 + 36.0f};
  const bool listening = v.solo == static_cast<double>(b + 1);
  const Response lr =
      pill_toggle(ui, listen, ui.make_id("eq_solo", b), wide ? "Listen" : "S", listening, kEqListen);
  if (lr.hovered) ui.tooltip("Hear only what this band works on (or Alt-drag the band)");
  const float bw = ww(54.0f, 32.0f);
  const Rect byp{listen.left - 4.0f - bw, cy0 + 12.0f, listen.left - 4.0f, cy0 + 36.0f};
  const Response br = pill_toggle(ui, byp, ui.make_id("eq_byp", b), wide ? "Bypass" : "Byp", band.bypass, kBypassAccent);
  if (br.hovered) ui.tooltip("Keep the band but take it out of the signal");

  // Placement and dynamics.
  const float px = wide ? q_left + 70.0f : gx0 + 12.0f;
  const float py = wide ? cy0 : cy0 + 42.0f;
  label_at(p, px + 1.0f, py + 5.0f, Align2::left_centre(), "PLACEMENT", kCaption);
  const std::optional<std::size_t> place =
      segmented_row(ui, {px, py + 12.0f, px + ww(150.0f, 136.0f), py + 36.0f}, ui.make_id("eq_place", b), kPlaces,
                    static_cast<std::size_t>(band.place), c);
  // Tells the note text further down whether the threshold and range fields have taken the compact
  // second row.
  bool dyn_fields = false;
  if (gains) {
    const float dx = px + ww(164.0f, 142.0f);
    // Judged from the size of the dynamic range, so entering a range within 0.05 dB of 0 in the
    // RANGE field also makes these fields disappear.
    const bool on = eq_band_has_dynamics(band);
    label_at(p, dx + 1.0f, py + 5.0f, Align2::left_centre(), "DYNAMIC", kCaption);
    const Response dyn = pill_toggle(ui, {dx, py + 12.0f, dx + ww(62.0f, 56.0f), py + 36.0f}, ui.make_id("eq_dyn", b),
                                     on ? "On" : "Off", on, c);
    if (dyn.hovered) ui.tooltip("Let this band's gain move with the level inside it");
    if (on) {
      dyn_fields = true;
      const float f = ww(72.0f, 62.0f);
      const float th = dx + f;
      field_at(editor, ui, {th, py, th + f, py + 36.0f}, b, kEqDynThresh, "THRESHOLD", UnitKind::Db);
      const float rg = th + ww(82.0f, 68.0f);
      field_at(editor, ui, {rg, py, rg + f, py + 36.0f}, b, kEqDynRange, "RANGE", UnitKind::Db);
      const float rx = rg + ww(82.0f, 68.0f);
      // In the compact layout bypass sits in the row above, so there is no clash. In the wide one,
      // for a gain type that is not a cut, rx is 866 points from the left edge and bypass 146 from
      // the right, so the reading appears only when the strip is wider than 866 + 50 + 146 = 1062.
      if (!wide || byp.left > rx + 50.0f) {
        // A bypassed band reads 0 whatever its offset says. An offset of at most 0.05 dB either
        // way keeps the muted colour.
        const double d = band.bypass ? 0.0 : v.offsets[b];
        label_at(p, rx + 1.0f, py + 5.0f, Align2::left_centre(), "NOW", kCaption);
        mono_text(p, {rx + 1.0f, py + 24.0f}, Align2::left_centre(), format_value_by_kind(UnitKind::Db, d), 10.5f,
                  std::fabs(d) > 0.05 ? c : kEqBandStripSecondary);
      }
    }
    if (dyn.clicked) eq_toggle_dynamic(editor, b, band);
  }
  // The wide layout has already drawn the note beside the frequency. Here it goes to the right end
  // of the second row, at the controls' centre line (42 + 24 = 66).
  if (!wide && !dyn_fields) {
    mono_text(p, {gx1 - 12.0f, cy0 + 66.0f}, Align2::right_centre(), freq_to_note_text(band.freq), 10.5f, kEqBandStripSecondary);
  }

  // Clicks last, so the frame draws one band state throughout.
  if (place && *place < kPlaces.size()) eq_write_band_field(editor, b, kEqPlaceField, static_cast<double>(*place));
  if (br.clicked) eq_toggle_bypass(editor, b, band);
  if (lr.clicked) eq_toggle_listen(editor, b, v.solo);
  if (dr.clicked) {
    EqPanelSelection selection{state.selected};
    eq_remove_band(editor, selection, b);
    state.selected = selection.band;
  }
}

}  // namespace

// The total is fixed text, not taken from kEqPanelBands, so a change of the band count must be
// made here too.
std::string eq_band_count_text(std::size_t on) {
  std::string s;
  append_integer(s, static_cast<std::int64_t>(on));
  s += " / 24 bands";
  return s;
}

void eq_band_strip(EditorSurface& editor, Ui& ui, const EqLayout& l, EqPanelState& state, const EqPanelValues& v,
                   std::optional<std::size_t> selected) {
  Painter& p = ui.painter();
  p.rect_filled(l.strip, 4.0f, kStripBg);
  p.rect_stroke(l.strip, 4.0f, Stroke{1.0f, kOutline}, StrokeAlign::Inside);
  // The range test has to precede the read of v.bands. A selected band that is off gets the hints,
  // and the selection itself is left alone.
  if (selected && *selected < kEqPanelBands && v.bands[*selected].on) {
    band_controls(editor, ui, l, state, v, *selected);
    return;
  }
  const float sm = (l.strip.top + l.strip.bottom) / 2.0f;
  constexpr std::string_view kFirst =
      "Double-click the graph to add a band  \u00b7  drag to move  \u00b7  scroll or Cmd-drag for Q";
  const float x = l.strip.left + 12.0f;
  if (l.wide) {
    p.text({x, sm}, Align2::left_centre(), proportional_run(kFirst, 11.0f, kEqBandStripSecondary));
    mono_text(p, {l.strip.right - 12.0f, sm}, Align2::right_centre(), eq_band_count_text(v.bands_on), 10.0f, kCaption);
  } else {
    p.text({x, sm - 9.0f}, Align2::left_centre(), proportional_run(kFirst, 11.0f, kEqBandStripSecondary));
    p.text({x, sm + 9.0f}, Align2::left_centre(),
           proportional_run("Right-click for type, slope, placement, dynamics  \u00b7  Alt-drag to listen  \u00b7  "
                            "Delete removes",
                            10.5f, kCaption));
  }
}

}  // namespace brovane
