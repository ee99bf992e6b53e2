/*
 * Draws and measures the toolkit's text on a Painter. The single-line functions that return a
 * rectangle fill a TextRun through one_line; label_elided lays out its own galley because it needs
 * the height before it can place the text. The two header rows run left to right: each item starts
 * from the right edge returned for the one before, and is measured first so that nothing is
 * painted past the limit.
 */
#include "panels/kit/text.hpp"

#include <algorithm>

namespace brovane {

namespace {

constexpr Rgba kTitleColour = Rgba::hex(0x6e757f);
constexpr Rgba kTextSeparator = Rgba::hex(0x25282d);

// Sets neither a wrap width nor a row limit, so both keep the TextRun defaults; text that must
// stay inside a width goes through one_row_within instead.
Rect one_line(Painter& p, float x, float y, Align2 align, std::string_view text, float size,
              float spacing, Rgba colour, FontFamily family = FontFamily::Proportional,
              std::optional<float> weight = std::nullopt) {
  TextRun run;
  run.text = text;
  run.family = family;
  run.size = size;
  run.letter_spacing = spacing;
  run.colour = colour;
  run.weight = weight;
  return p.text({x, y}, align, run);
}

}  // namespace

Rect label_at(Painter& p, float x, float y, Align2 align, std::string_view text, Rgba colour) {
  return one_line(p, x, y, align, text, kCaptionSize, kCaptionSpacing, colour);
}

Rect draw_small_caps(Painter& p, float x, float y, Align2 align, std::string_view text, Rgba colour) {
  return one_line(p, x, y, align, text, kSmallCapsSize, kSmallCapsSpacing, colour);
}

// Works on its own copy of the run, so the caller's stays as it was, and changes nothing but the
// three settings that limit the row.
TextRun one_row_within(TextRun run, float width) {
  run.max_rows = 1;
  run.break_anywhere = true;
  run.wrap_width = std::max(width, 1.0f);  // NaN gives 1 too
  return run;
}

void label_elided(Painter& p, const Rect& r, std::string_view text, float size, Rgba colour) {
  // The fonts are dereferenced below, so a painter without them must leave here.
  if (text.empty() || p.fonts() == nullptr) return;
  TextRun run;
  run.text = text;
  run.size = size;
  run.colour = colour;
  thread_local Galley g;  // reused: a steady frame's labels allocate nothing
  // The galley is shared by all calls on this thread and overwritten by each, so it must be
  // painted before the next label is laid out.
  layout_text_into(g, *p.fonts(), one_row_within(run, r.width()));
  // Half the laid-out height is taken off the centre: text 12 high in a rectangle centred at 30
  // starts at 24.
  p.galley({r.left, r.center().y - g.size.y / 2.0f}, g, colour);
}

float paint_paragraph(Painter& p, float x, float y, float wrap_width, std::string_view text,
                      float size, Rgba colour) {
  if (text.empty() || p.fonts() == nullptr) return 0.0f;
  TextRun run;
  run.text = text;
  run.size = size;
  run.colour = colour;
  // Scales with the font: size 10 gives rows 14.2 apart.
  run.line_height = 1.42f * size;
  run.wrap_width = std::max(wrap_width, 10.0f);
  // Laid out in the painter's scratch block: a steady frame's paragraph allocates nothing.
  return p.text({x, y}, Align2::left_top(), run).height();
}

Rect draw_weighted_text(Painter& p, float x, float y, Align2 align, std::string_view text,
                        float size, float weight, Rgba colour) {
  return one_line(p, x, y, align, text, size, 0.0f, colour, FontFamily::Proportional, weight);
}

Rect text_at(Painter& p, Vec2 at, Align2 align, std::string_view text, float size, Rgba colour) {
  return one_line(p, at.x, at.y, align, text, size, 0.0f, colour);
}

Rect mono_text(Painter& p, Vec2 at, Align2 align, std::string_view text, float size, Rgba colour) {
  return one_line(p, at.x, at.y, align, text, size, 0.0f, colour, FontFamily::Monospace);
}

float measure_text(const Painter& p, std::string_view text, FontFamily family, float size,
                   float letter_spacing) {
  // Without fonts every width is 0, so callers can measure without testing for them first. The
  // call below picks the overload that takes the fonts, not this one again.
  if (p.fonts() == nullptr) return 0.0f;
  return measure_text(*p.fonts(), text, family, size, letter_spacing);
}

float measure_text(const Painter& p, std::string_view text, float size) {
  return measure_text(p, text, FontFamily::Proportional, size, 0.0f);
}

void tagged_header_row(Painter& p, const Rect& r, std::string_view title,
                       std::span<const TextTag> tags, std::string_view readout,
                       Rgba readout_colour) {
  const float y = r.top + 10.0f;
  const Rect t = label_at(p, r.left + 8.0f, y, Align2::left_centre(), title, kTitleColour);
  // Starts 14 past the title. With r from 0 to 200 and a title ending at 58, the first tag starts
  // at 72 and may be up to 120 wide, since the limit is 192.
  float x = t.right + 14.0f;
  const float limit = r.right - 8.0f;
  for (const TextTag& tag : tags) {
    if (x + measure_text(p, tag.text, FontFamily::Proportional, kCaptionSize, kCaptionSpacing) > limit) {
      // Leaves the whole function, which is what drops the read-out along with the remaining tags.
      return;
    }
    const Rect tr = label_at(p, x, y, Align2::left_centre(), tag.text, tag.colour);
    x = tr.right + 12.0f;
  }
  // x already includes the gap after the last item, so the read-out may start right at x and still
  // stand clear of it.
  if (!readout.empty() && x + measure_text(p, readout, FontFamily::Monospace, 9.0f, 0.0f) <= limit) {
    one_line(p, r.right - 8.0f, y, Align2::right_centre(), readout, 9.0f, 0.0f, readout_colour,
             FontFamily::Monospace);
  }
}

void chip_row(Painter& p, const Rect& r, std::string_view title, std::span<const TextTag> tags,
              std::string_view readout, Rgba readout_colour) {
  const float y = r.top + 10.0f;
  const Rect t = label_at(p, r.left + 8.0f, y, Align2::left_centre(), title, kTitleColour);
  // The measured width plus a gap of 12, held back from the tags; an empty read-out holds back
  // nothing.
  const float reserve = readout.empty() ? 0.0f : measure_text(p, readout, 9.0f) + 12.0f;
  const float limit = r.right - 8.0f;
  float x = t.right + 14.0f;
  for (const TextTag& tag : tags) {
    if (x + measure_text(p, tag.text, FontFamily::Proportional, kCaptionSize, kCaptionSpacing) >
        limit - reserve) {
      // Leaves just the loop, so the read-out and the separator still get their turn.
      break;
    }
    const Rect tr = label_at(p, x, y, Align2::left_centre(), tag.text, tag.colour);
    x = tr.right + 12.0f;
  }
  // The 12 on the right cancels the gap inside reserve. For a measured width of 40, reserve is 52,
  // a tag may end at limit - 52, x is then limit - 40, and the read-out still fits exactly.
  if (!readout.empty() && x + reserve <= limit + 12.0f) {
    one_line(p, limit, y, Align2::right_centre(), readout, 9.0f, 0.0f, readout_colour,
             FontFamily::Monospace);
  }
  // The half puts a line of width 1 over the span from 20 to 21 below the top, instead of across
  // two neighbouring rows.
  p.line_segment({r.left, r.top + 20.5f}, {r.right, r.top + 20.5f}, Stroke{1.0f, kTextSeparator});
}

}  // namespace brovane
