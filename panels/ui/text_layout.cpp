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
    const ImWchar c = cp <= 0xFFFF ? static_cast<ImWchar>(cp) : static_cast<ImWchar>('?');
    const ImFontGlyph* g = font->FindGlyph(c);
    return (g != nullptr ? g->AdvanceX : font->FallbackAdvanceX) * scale;
  }
};

FontMetrics metrics_for(const Fonts& fonts, FontFamily family, float size, bool bold) {
  FontMetrics m;
  m.font = fonts.pick(family, size, bold);
  if (m.font != nullptr && m.font->FontSize > 0.0f) m.scale = size / m.font->FontSize;
  return m;
}

bool is_bold(const TextRun& run) { return run.weight.has_value() && *run.weight >= 550.0f; }

}  // namespace

Galley layout_text(const Fonts& fonts, const TextRun& run) {
  Galley g;
  g.family = run.family;
  g.font_size = run.size;
  g.bold = is_bold(run);
  const FontMetrics m = metrics_for(fonts, run.family, run.size, g.bold);
  g.font = m.font;
  const float line = run.line_height.value_or(run.size);
  const float wrap = run.wrap_width;
  constexpr float kSlack = 1e-3f;

  std::vector<GalleyRow> rows;
  GalleyRow cur;
  std::ptrdiff_t last_space = -1;
  auto finish = [&] {
    rows.push_back(std::move(cur));
    cur = GalleyRow();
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
  if (run.text.empty()) {
    g.size = {0.0f, 0.0f};
    return g;
  }
  for (const Utf8Decoded d : Utf8CodePoints(run.text)) {
    const char32_t cp = d.code_point;
    if (cp == U'\n') {
      finish();
      continue;
    }
    const float a = m.advance(cp) + run.letter_spacing;
    if (!cur.glyphs.empty() && cur.width + a > wrap + kSlack) {
      if (!run.break_anywhere && last_space >= 0) {
        GalleyRow next;
        next.glyphs.assign(cur.glyphs.begin() + last_space + 1, cur.glyphs.end());
        cur.glyphs.resize(static_cast<std::size_t>(last_space));
        relayout(cur);
        finish();
        cur = std::move(next);
        relayout(cur);
        for (std::size_t i = 0; i < cur.glyphs.size(); ++i) {
          if (cur.glyphs[i].code_point == U' ') last_space = static_cast<std::ptrdiff_t>(i);
        }
      } else {
        finish();
      }
      if (cp == U' ' && cur.glyphs.empty()) continue;
    }
    if (cp == U' ') last_space = static_cast<std::ptrdiff_t>(cur.glyphs.size());
    cur.glyphs.push_back({cp, cur.width, a});
    cur.width += a;
  }
  finish();

  if (run.max_rows && rows.size() > *run.max_rows) {
    rows.resize(*run.max_rows);
    g.elided = true;
    if (!rows.empty()) {
      GalleyRow& last = rows.back();
      std::vector<PlacedGlyph> mark;
      float mark_width = 0.0f;
      for (const Utf8Decoded d : Utf8CodePoints(run.overflow)) {
        const float a = m.advance(d.code_point) + run.letter_spacing;
        mark.push_back({d.code_point, 0.0f, a});
        mark_width += a;
      }
      while (!last.glyphs.empty() &&
             (last.width + mark_width > wrap + kSlack || last.glyphs.back().code_point == U' ')) {
        last.width -= last.glyphs.back().advance;
        last.glyphs.pop_back();
      }
      for (PlacedGlyph p : mark) last.glyphs.push_back(p);
      relayout(last);
    }
  }

  float width = 0.0f;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].y = static_cast<float>(i) * line;
    width = std::max(width, rows[i].width);
    if (i > 0) g.shown.push_back('\n');
    for (const PlacedGlyph& p : rows[i].glyphs) append_utf8(g.shown, p.code_point);
  }
  g.size = {width, static_cast<float>(rows.size()) * line};
  g.rows = std::move(rows);
  return g;
}

float measure_text(const Fonts& fonts, std::string_view text, FontFamily family, float size,
                   float letter_spacing) {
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
