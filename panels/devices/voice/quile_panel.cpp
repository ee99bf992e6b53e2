/*
 * Runs one frame of the vocoder panel and supplies its layout, choices, texts and header.
 * quile_panel takes the choices from the parameters, the geometry from the rectangle and the meter
 * frame from the tap, then hands them to the sections, so all sections work from the same
 * readings. The controls come last, so an edit made there reaches the header on a later frame.
 * Only QuilePanelState carries anything from one frame to the next.
 */
#include "panels/devices/voice/quile_panel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/devices/voice/key_scale.hpp"
#include "engine/numeric.hpp"
#include "panels/devices/voice/quile_colours.hpp"
#include "panels/devices/voice/quile_mark.hpp"
#include "panels/kit/text.hpp"

namespace brovane {
namespace {

using namespace quile_colour;

constexpr std::array<std::string_view, 5> kChordPlurals = {"Octaves", "Fifths", "Triads", "Sevenths",
                                                           "Open chords"};

// A choice: rounded, negative values taken as 0.
int choice_of(double v) { return std::max(saturating_cast<int>(round_half_away(v)), 0); }

}  // namespace

// The header is measured down from the top and the control rows up from the bottom; the visual
// takes what is left. For 800 x 450 at the origin, the margin is 16, rows_base 338, knob_top 288
// and row_top 254, and the visual spans 16 to 620 across and 46 to 242 down.
QuileLayout quile_layout(const Rect& rect) {
  QuileLayout l;
  const float width = rect.right - rect.left;
  const float height = rect.bottom - rect.top;
  l.wide = width >= 780.0f;
  l.tall = height >= 400.0f;
  l.margin = l.wide ? 16.0f : 10.0f;
  l.left = rect.left + l.margin;
  l.top = rect.top + l.margin;
  l.right = rect.right - l.margin;
  l.bottom = rect.bottom - l.margin;
  l.header_height = l.tall ? 30.0f : 20.0f;
  l.header_y = l.top + l.header_height / 2.0f - 4.0f;
  l.rows_base = l.wide ? (l.tall ? l.bottom - 96.0f : l.bottom - 44.0f) : l.bottom - 30.0f;
  l.knob_top = l.rows_base - 50.0f;
  l.row_top = l.knob_top - 34.0f;
  l.row_bottom = l.knob_top - 12.0f;
  // The 164 points are given up only in wide layouts, the ones in which quile_panel draws the note
  // grid.
  l.visual = {l.left, l.top + l.header_height, l.wide ? l.right - 164.0f : l.right, l.row_top - 12.0f};
  l.unit = (l.right - l.left - 36.0f) / 100.0f;
  l.knob_size = l.wide ? 44.0f : 30.0f;
  l.synth_row = l.wide && l.tall;
  return l;
}

QuileChoices quile_choices(const EditorSurface& editor) {
  QuileChoices c;
  c.external = choice_of(editor.get_param("carrier")) != 0;
  c.notes = choice_of(editor.get_param("notes"));
  c.chord = choice_of(editor.get_param("chord"));
  // Key and scale are used as table indices, here and in quile_description, so they are clamped at
  // both ends; notes and chord are only kept from going negative.
  c.key = std::clamp(saturating_cast<int>(round_half_away(editor.get_param("key"))), 0, 11);
  c.scale = std::clamp(saturating_cast<int>(round_half_away(editor.get_param("scale"))), 0, 12);
  for (const std::uint8_t interval : SCALES[static_cast<std::size_t>(c.scale)].intervals) {
    // The sum wraps round the octave: key 9 with an interval of 3 marks pitch class 0.
    c.in_key[static_cast<std::size_t>((c.key + interval) % 12)] = true;
  }
  return c;
}

std::string quile_note_text(float note) {
  const long long n = saturating_cast<std::int32_t>(std::round(note));
  // The remainder of a negative number is negative in C++, so 12 is added back: -1 gives pitch
  // class 11, then (-1 - 11) / 12 - 1 = -2, and the text is "B-2".
  const long long pc = ((n % 12) + 12) % 12;
  const long long octave = (n - pc) / 12 - 1;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s%lld", kQuileNoteNames[static_cast<std::size_t>(pc)].data(), octave);
  return buf;
}

std::string quile_description(const QuileChoices& c, double root) {
  if (c.external) return "The sidechain input speaks the words";
  const std::string_view key = kQuileNoteNames[static_cast<std::size_t>(c.key)];
  const std::string_view scale = SCALES[static_cast<std::size_t>(c.scale)].label;
  std::string out;
  switch (c.notes) {
    case 0:
      if (c.chord == 0) return "One note on the sung melody";
      // Unison has already returned, so chord 1 maps to entry 0, and 5 or more to the last entry.
      out = kChordPlurals[static_cast<std::size_t>(std::min(c.chord, 5) - 1)];
      out += " on every sung note, from ";
      out += key;
      out += ' ';
      out += scale;
      return out;
    case 1:
      return "One held chord on " + quile_note_text(static_cast<float>(round_half_away(root)));
    case 2:
      return "Plays the notes the host sends it";
    default:
      out = "Chords from ";
      out += key;
      out += ' ';
      out += scale;
      out += " that move only when the melody leaves them";
      return out;
  }
}

// The read-outs are placed from the right edge leftwards, each label set against the measured left
// edge of its note.
void quile_header(Painter& p, const QuileLayout& l, const QuileChoices& c, const QuileMeterFrame& m, double root) {
  const float cy = l.header_y;
  quile_mark(p, l.left + 12.0f, cy, kAccent);
  const Rect title = spaced_caption(p, l.left + 30.0f, cy, kCaptionLeftMiddle, "QUILE", kTitle);
  TextRun run;
  const std::string description = quile_description(c, root);
  run.text = description;
  run.size = 11.5f;
  run.colour = kDescription;
  p.text({title.right + 14.0f, cy}, Align2::left_centre(), run);
  float readout_end = l.right;
  if (m.played > 1.0f && !c.external) {
    const Rect note = mono_text(p, {l.right, cy}, Align2::right_centre(), quile_note_text(m.played), 12.0f, kAccent);
    const Rect label = spaced_caption(p, note.left - 6.0f, cy, kCaptionRightMiddle, "PLAYS", kDim);
    // The sung note moves left of the played one with a 16-point gap; when no played note is shown
    // it keeps the right edge.
    readout_end = label.left - 16.0f;
  }
  if (m.sung > 1.0f) {
    const Rect note = mono_text(p, {readout_end, cy}, Align2::right_centre(), quile_note_text(m.sung), 12.0f, kSung);
    spaced_caption(p, note.left - 6.0f, cy, kCaptionRightMiddle, "SUNG", kDim);
  }
}

void quile_panel(EditorSurface& editor, Ui& ui, const Rect& rect, const MeterTap* tap, QuilePanelState& state) {
  Painter& p = ui.painter();
  p.rect_filled(rect, 0.0f, kBackground);
  const float step = ui.delta_time();
  // A zero, negative or NaN step becomes 0, and a stall counts as at most 0.1 s, so the sung
  // note's hold cannot run out in a single frame.
  const float dt = step > 0.0f ? std::min(step, 0.1f) : 0.0f;
  const QuileChoices choices = quile_choices(editor);
  const QuileLayout layout = quile_layout(rect);
  QuileMeterFrame meter;
  // This must come before the header and the visual, which draw the meter frame and the levels it
  // updates.
  quile_meter_update(state, tap, editor.get_param("bands"), dt, meter);
  quile_header(p, layout, choices, meter, editor.get_param("root"));
  quile_visual(p, layout, state, meter, choices, static_cast<float>(editor.get_param("low_hz")),
               static_cast<float>(editor.get_param("high_hz")), static_cast<float>(editor.get_param("formant")));
  if (layout.wide) quile_note_grid(p, layout, meter, choices);
  quile_controls_row(editor, ui, layout, choices);
  quile_knob_rows(editor, ui, layout);
}

}  // namespace brovane
