/*
 * Breaks a run of UTF-8 text into rows of positioned glyphs and measures widths, using advances
 * from the ImGui font that Fonts picks. Layout is one pass over the code points that fills the
 * current row and moves its tail down when it overflows; the row limit, row positions and the
 * shown string follow afterwards. Row buffers circulate between the galley and a per-thread spare
 * list.
 */
#include "panels/ui/text_layout.hpp"

#include <imgui.h>

#include <algorithm>

#include "engine/text/unicode.hpp"

namespace brovane {

namespace {

struct FontMetrics {
  ImFont* font = nullptr;
  float scale = 1.0f;
  float advance(char32_t cp) const {
    if (font == nullptr) return 0.0f;
    // Code points beyond the basic plane are measured as a question mark, though the placed glyph
    // keeps the real code point.
    const ImWchar c = cp <= 0xFFFF ? static_cast<ImWchar>(cp) : static_cast<ImWchar>('?');
    const ImFontGlyph* g = font->FindGlyph(c);
    return (g != nullptr ? g->AdvanceX : font->FallbackAdvanceX) * scale;
  }
};

FontMetrics metrics_for(const Fonts& fonts, FontFamily family, float size, bool bold) {
  FontMetrics m;
  m.font = fonts.pick(family, size, bold);
  // Glyph advances are stored at the font's own size: a run of size 12 on a face of size 24 uses a
  // scale of 0.5.
  if (m.font != nullptr && m.font->FontSize > 0.0f) m.scale = size / m.font->FontSize;
  return m;
}

bool is_bold(const TextRun& run) { return run.weight.has_value() && *run.weight >= 550.0f; }

}  // namespace

void layout_text_into(Galley& g, const Fonts& fonts, const TextRun& run) {
  g.family = run.family;
  g.font_size = run.size;
  g.bold = is_bold(run);
  g.elided = false;
  g.shown.clear();
  const FontMetrics m = metrics_for(fonts, run.family, run.size, g.bold);
  g.font = m.font;
  const float line = run.line_height.value_or(run.size);
  const float wrap = run.wrap_width;
  constexpr float kSlack = 1e-3f;

  // Rows 0..n-1 are done and row n is being filled. Rows come from the galley, then
  // from the thread's spare rows (with their glyph buffers), which take back the rows a
  // block no longer needs: laying out again allocates nothing once the buffers suffice.
  thread_local std::vector<GalleyRow> spare;
  std::vector<GalleyRow>& rows = g.rows;
  std::size_t n = 0;
  // Clears the row but keeps its glyph capacity. It may grow the vector, so references to rows
  // must be taken after it has run.
  auto open_row = [&](std::size_t i) {
    if (rows.size() <= i) {
      if (spare.empty()) {
        rows.emplace_back();
      } else {
        rows.push_back(std::move(spare.back()));
        spare.pop_back();
      }
    }
    rows[i].y = 0.0f;
    rows[i].width = 0.0f;
    rows[i].glyphs.clear();
  };
  // Index of the latest blank within the row being filled, or -1 when it has none.
  std::ptrdiff_t last_space = -1;
  auto finish = [&] {
    ++n;
    open_row(n);
    last_space = -1;
  };
  auto relayout = [](GalleyRow& row) {
    float x = 0.0f;
    for (PlacedGlyph& p : row.glyphs) {
      p.x = x;
      x += p.advance;
    }
    row.width = x;
  };
  auto keep_rows = [&](std::size_t count) {
    while (rows.size() > count) {
      spare.push_back(std::move(rows.back()));
      rows.pop_back();
    }
  };
  if (run.text.empty()) {
    keep_rows(0);
    g.size = {0.0f, 0.0f};
    return;
  }
  open_row(0);
  for (const Utf8Decoded d : Utf8CodePoints(run.text)) {
    const char32_t cp = d.code_point;
    // A newline always opens another row, so text ending in one has an empty last row that counts
    // in the height.
    if (cp == U'\n') {
      finish();
      continue;
    }
    const float a = m.advance(cp) + run.letter_spacing;
    // An empty row accepts any glyph, however wide, so that narrow wrap widths still make
    // progress. The slack keeps rounding from wrapping text that fits exactly.
    if (!rows[n].glyphs.empty() && rows[n].width + a > wrap + kSlack) {
      if (!run.break_anywhere && last_space >= 0) {
        // The blank itself goes and what follows it moves down. With advances of 10 and a wrap of
        // 40, "ab cd" overflows at d: the blank at index 2 splits it into "ab" and "c", and d
        // joins the second row.
        const auto cut = static_cast<std::size_t>(last_space);
        finish();
        GalleyRow& done = rows[n - 1];
        GalleyRow& next = rows[n];
        next.glyphs.assign(done.glyphs.begin() + static_cast<std::ptrdiff_t>(cut) + 1, done.glyphs.end());
        done.glyphs.resize(cut);
        relayout(done);
        relayout(next);
        for (std::size_t i = 0; i < next.glyphs.size(); ++i) {
          if (next.glyphs[i].code_point == U' ') last_space = static_cast<std::ptrdiff_t>(i);
        }
      } else {
        finish();
      }
      // A blank that would start a wrapped row is dropped, so the row begins with a visible
      // character.
      if (cp == U' ' && rows[n].glyphs.empty()) continue;
    }
    GalleyRow& cur = rows[n];
    if (cp == U' ') last_space = static_cast<std::ptrdiff_t>(cur.glyphs.size());
    cur.glyphs.push_back({cp, cur.width, a});
    cur.width += a;
  }
  std::size_t count = n + 1;

  if (run.max_rows && count > *run.max_rows) {
    count = *run.max_rows;
    g.elided = true;
    if (count > 0) {
      GalleyRow& last = rows[count - 1];
      float mark_width = 0.0f;
      for (const Utf8Decoded d : Utf8CodePoints(run.overflow)) mark_width += m.advance(d.code_point) + run.letter_spacing;
      // Glyphs go until the mark fits, and blanks before it go too. At wrap 40 with advances and
      // mark of 10, a full row of four keeps three. A mark wider than the wrap still goes in,
      // alone.
      while (!last.glyphs.empty() &&
             (last.width + mark_width > wrap + kSlack || last.glyphs.back().code_point == U' ')) {
        last.width -= last.glyphs.back().advance;
        last.glyphs.pop_back();
      }
      for (const Utf8Decoded d : Utf8CodePoints(run.overflow)) {
        // The position is a placeholder; relayout() below sets it for the whole row.
        last.glyphs.push_back({d.code_point, 0.0f, m.advance(d.code_point) + run.letter_spacing});
      }
      relayout(last);
    }
  }
  // Also removes rows left from an earlier, longer layout of this galley, so it must precede the
  // loop, which trusts rows.size().
  keep_rows(count);

  float width = 0.0f;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].y = static_cast<float>(i) * line;
    width = std::max(width, rows[i].width);
    if (i > 0) g.shown.push_back('\n');
    for (const PlacedGlyph& p : rows[i].glyphs) append_utf8(g.shown, p.code_point);
  }
  g.size = {width, static_cast<float>(rows.size()) * line};
}

Galley layout_text(const Fonts& fonts, const TextRun& run) {
  Galley g;
  layout_text_into(g, fonts, run);
  return g;
}

float measure_text(const Fonts& fonts, std::string_view text, FontFamily family, float size,
                   float letter_spacing) {
  // Measures with the regular face. The widest row is combined with the spacing of all characters,
  // newlines included: "ab\nc" with advances of 10 and spacing 1 gives 20 + 4 = 24.
  const FontMetrics m = metrics_for(fonts, family, size, false);
  float width = 0.0f;
  float row = 0.0f;
  std::size_t count = 0;
  for (const Utf8Decoded d : Utf8CodePoints(text)) {
    ++count;
    if (d.code_point == U'\n') {
      width = std::max(width, row);
      row = 0.0f;
      continue;
    }
    row += m.advance(d.code_point);
  }
  width = std::max(width, row);
  return width + letter_spacing * static_cast<float>(count);
}

}  // namespace brovane
