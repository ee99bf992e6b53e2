/*
 * Draws the twelve note cells with the two switches beside them and the row of five controls
 * below, all from the TuneFrame the caller filled for this frame. No state is kept here: a click
 * becomes a parameter write, and the picture changes when a later frame resolves its key and mask
 * from the new values. Edits of a note, the key or the scale also write follow_project 0, so the
 * project's key cannot override the choice just made.
 */
#include "panels/devices/voice/tune_notes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

constexpr Rgba kBlackBase = Rgba::hex(0x1a1c20);
constexpr Rgba kWhiteBase = Rgba::hex(0x2a2e33);
constexpr Rgba kOff = Rgba::hex(0x0d0e10);
constexpr Rgba kEdge = Rgba::hex(0x0a0b0c);
constexpr Rgba kBypassText = Rgba::hex(0x9aa0a9);
constexpr Rgba kSungMark = Rgba::hex(0x8a94a3);
constexpr Rgba kMidi = Rgba::hex(0x4fb3c8);
constexpr Rgba kHard = Rgba::hex(0xe06a4a);
constexpr Rgba kLive = Rgba::hex(0x58b98a);
constexpr Rgba kTuneNotesWhite = Rgba::hex(0xffffff);

// The list texts of the key vocabulary's tables.
template <typename Table>
auto labels_of(const Table& table) {
  // The array takes its length from the table's type, so a list cannot fall out of step with its
  // table. Entry i keeps the table's order, which lets a dropdown's index be written directly as
  // the parameter value.
  std::array<std::string_view, std::tuple_size_v<Table>> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = table[i].label;
  return out;
}
const std::array<std::string_view, kScaleCount> kScaleItems = labels_of(SCALES);
const std::array<std::string_view, kVoiceRangeCount> kVoiceItems = labels_of(VOICE_RANGES);
constexpr std::array<std::string_view, 2> kTuneNotesModes = {"Live", "Mix"};

std::string_view state_word(NoteState m) {
  switch (m) {
    case NoteState::On:
      return "on";
    case NoteState::Bypass:
      return "bypass";
    default:
      return "off";
  }
}

// The click order is on, off, bypass, on; the default branch is what brings bypass back to on.
NoteState next_state(NoteState m) {
  switch (m) {
    case NoteState::On:
      return NoteState::Off;
    case NoteState::Off:
      return NoteState::Bypass;
    default:
      return NoteState::On;
  }
}

// Writes all twelve notes, not just a changed one. The stored note parameters may differ from the
// mask on screen while another scale is selected, and a partial write would bring those old values
// back.
void put_notes(nlohmann::json& j, const NoteMask& mask) {
  for (std::size_t i = 0; i < 12; ++i) j[std::string(kNoteParamIds[i])] = static_cast<int>(mask[i]);
}

// The interaction is resolved before painting so that hovering lightens the fill in the same
// frame. Painting then goes from back to front: fill, hatch, outline, text, marks. The click is
// handled last and does not alter what this frame shows.
void draw_cell(EditorSurface& editor, Ui& ui, const TuneFrame& f, int q, const Rect& cell) {
  Painter& p = ui.painter();
  const NoteState m = f.mask[static_cast<std::size_t>(q)];
  const bool black = tune_is_black_key(q);
  const bool root = q == f.key.key;
  const float gt = cell.top, gb = cell.bottom, h = gb - gt;
  const Response r = ui.interact(cell, ui.make_id("tune_note", q), Sense::clicks());
  Rgba fill = tune_cell_fill(m, black, root, f.accent);
  if (r.hovered) fill = lighten_toward_white(fill, 0.07f);
  p.rect_filled(cell, 3.0f, fill);
  if (m == NoteState::Bypass) {
    Painter hatch = p.with_clip(cell.shrink(1.0f));
    // Each line rises to the right by the cell's full height, so the first one starts that far
    // left of the cell and meets its top left corner. In a 44 point high cell that is 44 points
    // outside; without it the upper left would stay bare, and the clip trims the excess.
    for (float x = cell.left - h; x < cell.right; x += 7.0f) {
      hatch.line_segment({x, gb}, {x + h, gt}, Stroke{1.0f, at_alpha(kTuneGrey, 127)});
    }
  }
  const TuneReading& rd = f.reading;
  // A target of 0 means there is none, and without the test above 1 it would ring the cell of
  // pitch class 0. A target of 63.2 rounds to 63 and rings cell 3, in place of the usual outline.
  if (rd.voiced && rd.target_now > 1.0f && q == tune_pitch_class(tune_round(rd.target_now))) {
    p.rect_stroke(cell, 3.0f, Stroke{2.0f, kTuneNotesWhite}, StrokeAlign::Inside);
  } else if (m == NoteState::On) {
    p.rect_stroke(cell, 3.0f, Stroke{1.0f, mix_over(f.accent, kEdge, 0.6f)}, StrokeAlign::Inside);
  } else {
    p.rect_stroke(cell, 3.0f, Stroke{1.0f, kEdge}, StrokeAlign::Inside);
  }
  const Rgba tc = m == NoteState::Bypass ? kBypassText
                  : m == NoteState::On   ? lighten_toward_white(f.accent, 0.45f)
                                         : kTuneGrey;
  const float cx = (cell.left + cell.right) / 2.0f;
  TextRun name;
  name.text = kTuneNoteNames[q];
  name.colour = tc;
  if (f.layout.wide) {
    name.size = 12.5f;
    p.text({cx, (gt + gb) / 2.0f - 5.0f}, Align2::centre_centre(), name);
    const std::string_view word = m == NoteState::Bypass ? "BYPASS"
                                  : m == NoteState::On    ? (root ? "ROOT" : "ON")
                                                          : "OFF";
    label_at(p, cx, gb - 9.0f, Align2::centre_centre(), word, at_alpha(tc, 191));
  } else {
    name.size = 10.5f;
    p.text({cx, (gt + gb) / 2.0f}, Align2::centre_centre(), name);
    // The narrow cell has no state word, so a dot stands in for ROOT. As in the wide cell, a root
    // that is off or bypassed is not marked.
    if (m == NoteState::On && root) p.circle_filled({cx, gb - 4.5f}, 1.5f, tc);
  }
  // The sung mark sits at the top edge and the MIDI mark at the bottom, so one cell can show both
  // along with the target ring. The sung note may fall on a different cell from its target.
  if (rd.voiced && q == tune_pitch_class(tune_round(rd.sung_now))) {
    p.rect_filled({cell.left + 3.0f, gt + 2.0f, cell.right - 3.0f, gt + 4.5f}, 1.0f, kSungMark);
  }
  // Bit q stands for pitch class q in whatever octave, and several cells can be lit at once.
  if ((rd.midi_mask >> q) & 1u) {
    p.rect_filled({cell.left + 3.0f, gb - 4.5f, cell.right - 3.0f, gb - 2.0f}, 1.0f, kMidi);
  }
  if (r.hovered) {
    std::string tip(kTuneNoteNames[q]);
    tip += ": ";
    tip += state_word(m);
    tip += ". Click to switch between on (a target), off, and bypass (left as sung).";
    ui.tooltip(tip);
  }
  if (r.clicked) {
    // The new mask starts from the one shown, whichever scale produced it. Clicking one cell of a
    // preset scale therefore switches to the custom scale with the other eleven notes unchanged,
    // all in one write.
    NoteMask next = f.mask;
    next[static_cast<std::size_t>(q)] = next_state(m);
    nlohmann::json j = {{"follow_project", 0}, {"key", f.key.key}, {"scale", kCustomScale}};
    put_notes(j, next);
    set_params_json(editor, j, false);
  }
}

}  // namespace

// Off takes precedence over the key colour and the root. The root's stronger tint applies to a
// note that is on; a bypassed cell keeps the plain base, over which draw_cell lays its hatch.
Rgba tune_cell_fill(NoteState m, bool black, bool root, Rgba accent) {
  const Rgba base = black ? kBlackBase : kWhiteBase;
  if (m == NoteState::On) return mix_over(accent, base, root ? 0.42f : 0.26f);
  if (m == NoteState::Bypass) return base;
  return kOff;
}

void draw_tune_note_grid(EditorSurface& editor, Ui& ui, const TuneFrame& f) {
  const TuneLayout& l = f.layout;
  const float tw = l.wide ? 108.0f : 60.0f;
  const float gt = l.grid.top, gb = l.grid.bottom;
  // The cells end where two switches and their 12 points of gaps begin. With left 12 and right 888
  // in the wide layout, nr is 888 - 216 - 12 = 660 and each cell gets 54 points, 3 of them the gap
  // to its neighbour.
  const float nr = l.right - 2.0f * tw - 12.0f;
  const float cw = (nr - l.left) / 12.0f;
  // When the switches leave no room, the cells are dropped and the switches are still drawn
  // against the right edge.
  if (cw > 0.0f && gb > gt) {
    for (int q = 0; q < 12; ++q) {
      const float x = l.left + static_cast<float>(q) * cw;
      const Rect cell{x, gt, x + cw - 3.0f, gb};
      if (cell.is_empty()) continue;
      draw_cell(editor, ui, f, q, cell);
    }
  }
  const Rect hard{nr + 9.0f, gt, nr + 9.0f + tw, gb};
  const Rect midi{nr + 12.0f + tw, gt, l.right, gb};
  if (!hard.is_empty()) param_toggle(editor, ui, hard, "hard_tune", l.wide ? "HARD TUNE" : "HARD", kHard);
  if (!midi.is_empty()) param_toggle(editor, ui, midi, "midi_target", l.wide ? "MIDI TARGET" : "MIDI", kMidi);
}

void draw_tune_controls(EditorSurface& editor, Ui& ui, const TuneFrame& f) {
  const TuneLayout& l = f.layout;
  // The 20 points are the four gaps of 5 between five slots. The divisor must equal the sum of the
  // factors in widths: 2 + 1.2 + 2.6 + 1.8 + 2.4 = 10 wide, and 9.2 narrow.
  const float u = (l.inner_width() - 20.0f) / (l.wide ? 10.0f : 9.2f);
  // Written as a negated comparison so that a NaN width also stops here.
  if (!(u > 0.0f)) return;
  const float widths[5] = {2.0f * u, 1.2f * u, (l.wide ? 2.6f : 2.2f) * u, 1.8f * u, (l.wide ? 2.4f : 2.0f) * u};
  Rect slot[5];
  float x = l.left;
  for (int i = 0; i < 5; ++i) {
    slot[i] = {x, l.controls.top, x + widths[i], l.controls.bottom};
    x += widths[i] + 5.0f;
  }
  if (slot[0].is_empty()) return;

  const double mode = editor.get_param("mode");
  const double rounded = std::round(mode);
  // NaN and negative values fail the comparison and select 0. The cap keeps a huge value within
  // what the conversion to an index can represent.
  const std::size_t selected = rounded > 0.0 ? static_cast<std::size_t>(std::min(rounded, 1e6)) : 0;
  if (const auto clicked = segmented_row(ui, slot[0], ui.make_id("seg", "plugin", "mode"), kTuneNotesModes, selected, kLive)) {
    edit_param(editor, "mode", static_cast<double>(*clicked), false);
  }
  if (const auto key = dropdown_select(ui, slot[1], ui.make_id("tune_key"), std::span<const std::string_view>(kTuneNoteNames),
                                       static_cast<std::size_t>(f.key.key))) {
    // The shown scale is written along with the new key. While following, it may be the project's
    // scale, and turning follow off alone would bring back the track's own.
    set_params_json(editor, {{"follow_project", 0}, {"key", *key}, {"scale", f.key.scale}}, false);
  }
  if (const auto scale = dropdown_select(ui, slot[2], ui.make_id("tune_scale"), kScaleItems,
                                         static_cast<std::size_t>(f.key.scale))) {
    nlohmann::json j = {{"follow_project", 0}, {"key", f.key.key}, {"scale", *scale}};
    // Choosing the custom scale copies the shown mask into the note parameters, so the cells keep
    // their states. Other scales leave the stored notes untouched.
    if (*scale == static_cast<std::size_t>(kCustomScale)) put_notes(j, f.mask);
    set_params_json(editor, j, false);
  }
  const Response follow = pill_toggle(ui, slot[3], ui.make_id("tune_follow"), l.wide ? "Follow project" : "Project key",
                                      f.follow, f.accent);
  if (follow.hovered) {
    std::string tip = "Use the project's key and scale";
    if (f.has_project_key) {
      tip += " (" + f.project_key_text + ")";
    } else {
      tip += " (the host gives none: the track's key and scale apply)";
    }
    ui.tooltip(tip);
  }
  // Just the switch is written, so the track's stored key and scale survive while the project's
  // are in use.
  if (follow.clicked) set_params_json(editor, {{"follow_project", f.follow ? 0 : 1}}, false);
  const double voice = editor.get_param("voice");
  // The range is enforced before the cast, since converting NaN or a negative number to an index
  // is undefined.
  const double v = std::isfinite(voice) ? std::clamp(std::round(voice), 0.0, 3.0) : 0.0;
  if (const auto picked =
          dropdown_select(ui, slot[4], ui.make_id("tune_voice"), kVoiceItems, static_cast<std::size_t>(v))) {
    set_params_json(editor, {{"voice", *picked}}, false);
  }
}

}  // namespace brovane
