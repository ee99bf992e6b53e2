/*
 * Lays out a graph's caption row by measuring before drawing, so the title and tags share the
 * width without overlapping.
 */
#include "panels/devices/voice/vocal_section_header.hpp"

#include "panels/devices/voice/vocal_card.hpp"

namespace brovane {

namespace {

float utf8_characters(std::string_view text) {
  float n = 0.0f;
  for (const char c : text) {
    // UTF-8 continuation bytes have the top bits 10 and are skipped, so the three-byte arrow in a
    // title counts once.
    if ((static_cast<unsigned char>(c) & 0xc0u) != 0x80u) n += 1.0f;
  }
  return n;
}

}  // namespace

float vocal_caption_width(const Painter& p, std::string_view text) {
  return measure_text(p, text, FontFamily::Proportional, kCaptionSize, 0.0f) + kCaptionSpacing * utf8_characters(text);
}

void vocal_section_header(Painter& p, const Rect& graph, std::string_view title, std::string_view short_title,
                          std::span<const TextTag> tags) {
  const float y = graph.top + 10.0f;
  float tag_room = 0.0f;
  for (const TextTag& t : tags) tag_room += vocal_caption_width(p, t.text) + 18.0f;
  const float room = graph.width() - 16.0f;
  // The tags stay only if more than 60 points remain for the title.
  const bool show_tags = 60.0f + tag_room < room;
  const float title_room = show_tags ? room - tag_room : room;

  std::string_view shown;
  if (title_room >= vocal_caption_width(p, title) + 10.0f) {
    shown = title;
  } else if (title_room >= vocal_caption_width(p, short_title) + 10.0f) {
    shown = short_title;
  }
  if (!shown.empty()) label_at(p, graph.left + 8.0f, y, Align2::left_centre(), shown, vocal_colour::kCaption);
  if (!show_tags) return;

  float right = graph.right - 8.0f;
  // Tags are placed from the right edge inwards, so going backwards keeps their given order on
  // screen. Each takes its text width plus 18, the same sum as tag_room.
  for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
    const Rect t = label_at(p, right, y, Align2::right_centre(), it->text, vocal_colour::kSecondary);
    const float left = right - vocal_caption_width(p, it->text);
    (void)t;
    p.rect_filled({left - 11.0f, graph.top + 8.5f, left - 3.0f, graph.top + 11.5f}, 1.0f, it->colour);
    right = left - 18.0f;
  }
}

}  // namespace brovane
