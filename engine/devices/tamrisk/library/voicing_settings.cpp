/*
 * Normalises genre texts for comparison and works out how chords are to be voiced. A style row
 * supplies the starting values, and read_voicing_settings lays the tool's parameters over them,
 * where values below a parameter's threshold mostly leave the style's choice standing. The order
 * of the overrides matters: the register moves the whole range first, explicit range ends then
 * replace the moved ones, and the last steps restore a workable window.
 */
#include "engine/devices/tamrisk/library/voicing_settings.hpp"

#include <algorithm>

#include "engine/devices/tamrisk/tamrisk_rows.hpp"
#include "engine/devices/tamrisk/text_replace.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::tamrisk {

namespace {

// Clamps before narrowing, so 300 becomes 255 instead of wrapping to 44.
std::uint8_t byte(std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255)); }

}  // namespace

// After the two texts the columns are voices, register note, range low, range high, bass, kind and
// rootless. "piano" must stay the second row, because producer_style falls back to it by position.
const std::array<ProducerStyle, 16> PRODUCER_STYLES = {{
    {"stab", "four-note close stabs, rootless over the bass, up where they cut", 4, 67, 57, 86, 1, VoicingKind::Close, 1},
    {"piano", "two-hand piano: close chord with its root, bass an octave down", 4, 64, 52, 84, 1, VoicingKind::Close, 0},
    {"organ", "close organ chords in the middle register", 4, 63, 53, 80, 1, VoicingKind::Close, 1},
    {"neo", "drop-2 rootless voicings with the tensions on top", 5, 64, 52, 86, 1, VoicingKind::Drop2, 1},
    {"gospel", "tight five-note upper structures over the bass", 5, 68, 57, 88, 1, VoicingKind::Close, 1},
    {"pop", "open triads and add9s, root in the bass", 4, 62, 50, 84, 1, VoicingKind::Open, 0},
    {"rock", "low, full triads like a rhythm guitar", 3, 57, 47, 74, 1, VoicingKind::Close, 0},
    {"guitar", "open guitar-like shapes", 4, 60, 48, 80, 1, VoicingKind::Open, 0},
    {"trap", "dark close chords in the low-mid register, no bass (the 808 has it)", 4, 60, 50, 76, 0, VoicingKind::Close, 0},
    {"keys", "drop-2 electric piano voicings", 4, 62, 52, 82, 1, VoicingKind::Drop2, 1},
    {"jazz", "drop-2 rootless piano voicings", 4, 62, 52, 82, 1, VoicingKind::Drop2, 1},
    {"lush", "wide spread voicings for pads and supersaws", 5, 62, 48, 88, 1, VoicingKind::Spread, 0},
    {"anthem", "big spread triads and add9s", 4, 62, 48, 86, 1, VoicingKind::Spread, 0},
    {"strings", "orchestral spread with the root low", 4, 60, 45, 84, 1, VoicingKind::Spread, 0},
    {"funk", "high, tight stabs", 4, 70, 60, 88, 1, VoicingKind::Close, 1},
    {"quartal", "chords stacked in fourths", 4, 64, 52, 88, 1, VoicingKind::Quartal, 0},
}};

const ProducerStyle& producer_style(std::string_view name) {
  for (const ProducerStyle& s : PRODUCER_STYLES) {
    if (s.name == name) return s;
  }
  return PRODUCER_STYLES[1];
}

std::string normalize_genre(std::string_view text) {
  std::string s = to_lower_full(trim_unicode_whitespace(text));
  // '&' turns into a space too, so "R&B" and "r & b" both arrive at "r b" below.
  for (char& c : s) {
    if (c == '&' || c == '-' || c == '_') c = ' ';
  }
  std::string joined;
  std::string word;
  // Ends the current word; doing nothing on an empty one is what collapses runs of spaces and
  // trims the ends.
  auto flush = [&] {
    if (word.empty()) return;
    if (!joined.empty()) joined += ' ';
    joined += word;
    word.clear();
  };
  const Utf8CodePoints points(s);
  for (auto it = points.begin(); it != points.end(); ++it) {
    const std::string_view bytes = std::string_view(s).substr(it.offset(), it->length);
    // An invalid byte sequence is never taken for a space; its bytes are copied into the word
    // unchanged.
    if (it->valid && is_unicode_white_space(it->code_point)) {
      flush();
    } else {
      word += bytes;
    }
  }
  flush();
  // The order matters: "r b" becomes "rnb", and the next line turns that and a typed "rnb" alike
  // into "r&b".
  replace_all(joined, "r b", "rnb");
  replace_all(joined, "rnb", "r&b");
  replace_all(joined, "lofi", "lo fi");
  return joined;
}

VoicingSettings read_voicing_settings(const ParamMap& params, const ProducerStyle& style) {
  VoicingSettings s;
  s.rootless = style.rootless != 0;
  s.kind = style.kind;
  s.voices = style.voices;
  s.register_note = style.register_note;
  s.range_lo = style.range_lo;
  s.range_hi = style.range_hi;
  s.bass = style.bass;
  s.lead = true;

  const std::int64_t voicing = whole_param(params, "voicing");
  // Values 1 to 7 pick kinds 0 to 6; anything else keeps the style's kind and its rootless flag.
  if (voicing >= 1 && voicing <= 7) {
    s.kind = static_cast<VoicingKind>(voicing - 1);
    // Only Drop2 (4) and Shell (6) let the style stay rootless; the other kinds bring the root
    // back.
    if (voicing != 4 && voicing != 6) s.rootless = false;
  }
  if (const std::int64_t v = whole_param(params, "voices"); v >= 3) s.voices = byte(std::min<std::int64_t>(v, 6));
  if (const std::int64_t v = whole_param(params, "bass"); v >= 0) s.bass = byte(std::min<std::int64_t>(v, 2));
  s.top = byte(std::clamp<std::int64_t>(whole_param(params, "top"), 0, 9));
  // Moves the range along with the register: "stab" sits at 67 with 57 to 86, so a register of 60
  // shifts by -7 to 50 to 79.
  if (const std::int64_t r = whole_param(params, "register"); r >= 36) {
    s.register_note = byte(r);
    const std::int64_t shift = std::min<std::int64_t>(r, 255) - style.register_note;
    s.range_lo = byte(std::clamp<std::int64_t>(style.range_lo + shift, 24, 96));
    s.range_hi = byte(std::clamp<std::int64_t>(style.range_hi + shift, 36, 115));
  }
  // A window that starts above 115 would leave no room for the octave above it.
  if (const std::int64_t v = whole_param(params, "range_lo"); v >= 24) s.range_lo = byte(std::min<std::int64_t>(v, 115));
  if (const std::int64_t v = whole_param(params, "range_hi"); v >= 36) s.range_hi = byte(std::min<std::int64_t>(v, 127));
  // Guarantees at least an octave: a low end of 70 with a high end of 60 gives 70 to 82. The low
  // end is at most 115, so the sum stays within 127.
  if (s.range_hi < s.range_lo + 12) s.range_hi = static_cast<std::uint8_t>(std::min(s.range_lo + 12, 127));
  // Must follow the widening, since std::clamp needs its low bound not above its high one. A
  // register of 60 under a range starting at 70 moves up to 70.
  s.register_note = std::clamp(s.register_note, s.range_lo, s.range_hi);
  s.lead = whole_param(params, "lead") > 0;
  return s;
}

}  // namespace brovane::tamrisk
