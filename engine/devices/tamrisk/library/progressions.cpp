/*
 * Turns a text of '|'-separated lines into progressions and later turns their numerals into timed
 * chords. The reader works line by line and gives up at the first bad one, so a caller gets the
 * whole list or one message. Each numeral is checked against its line's key but kept as text,
 * which lets resolve_progression realise the same progression in another key. The embedded list is
 * built once and handed out by reference to every caller.
 */
#include "engine/devices/tamrisk/library/progressions.hpp"

#include <charconv>
#include <cmath>
#include <mutex>

#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/library/embedded_texts.hpp"
#include "engine/devices/tamrisk/library/library_lines.hpp"
#include "engine/devices/tamrisk/library/library_stop.hpp"
#include "engine/devices/tamrisk/theory/numerals.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::tamrisk {

namespace progressions_text {

constexpr std::string_view kFile = "progressions.txt";

// A written length: the whole text a finite decimal number. "inf" and "nan" read as
// numbers but would make step times meaningless, so they fail too.
std::optional<double> read_length(std::string_view text) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // The end pointer test makes "4x" fail where from_chars alone would stop after the 4 and report
  // success.
  if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace progressions_text

OrMessage<std::vector<Progression>> parse_progressions(std::string_view text) {
  using library_lines::line_message;
  using progressions_text::kFile;
  std::vector<Progression> list;
  std::string failure;
  // The callback returns true to go on, also for skipped lines, and sets failure before each
  // return false, so the check after the loop has a message to pass on.
  const bool read = library_lines::for_each_line(text, [&](std::size_t n, std::string_view line) {
    if (line.empty() || line.front() == '#') return true;
    const auto fields = library_lines::split_fields(line, '|');
    // In order: name, genre, moods, key, rhythm, chords, about.
    if (fields.size() != 7) {
      failure = line_message(kFile, n, std::to_string(fields.size()) + " fields, expected 7");
      return false;
    }
    auto key = parse_key(fields[3]);
    if (!key) {
      failure = line_message(kFile, n, key.message());
      return false;
    }
    const Rhythm* rhythm = find_rhythm(fields[4]);
    if (!rhythm) {
      failure = line_message(kFile, n, "unknown rhythm '" + std::string(fields[4]) + "'");
      return false;
    }
    Progression p;
    for (std::string_view token : library_lines::split_words(fields[5])) {
      ProgressionChord chord;
      std::string_view numeral = token;
      // "i9:2" splits into numeral "i9" and 2 beats; a bare "i9" keeps the default 4 beats, while
      // "i9:" fails on its empty length.
      const std::size_t colon = token.rfind(':');
      if (colon != std::string_view::npos) {
        const auto beats = progressions_text::read_length(token.substr(colon + 1));
        if (!beats) {
          failure = line_message(kFile, n, "bad length in '" + std::string(token) + "'");
          return false;
        }
        chord.beats = *beats;
        numeral = token.substr(0, colon);
      }
      // The result serves only as a check in the line's own key; the numeral's text is what gets
      // stored.
      auto parsed = parse_numeral(numeral, key.value());
      if (!parsed) {
        failure = line_message(kFile, n, parsed.message());
        return false;
      }
      chord.numeral = std::string(numeral);
      p.chords.push_back(std::move(chord));
    }
    p.name = std::string(fields[0]);
    p.genre = to_lower_full(fields[1]);
    for (std::string_view w : library_lines::split_words(fields[2])) p.moods.push_back(to_lower_full(w));
    p.about = std::string(fields[6]);
    p.rhythm = rhythm;
    p.key = key.value();
    list.push_back(std::move(p));
    return true;
  });
  if (!read) return OrMessage<std::vector<Progression>>::failure(std::move(failure));
  return OrMessage<std::vector<Progression>>::success(std::move(list));
}

const std::vector<Progression>& progressions() {
  static std::once_flag once;
  static const std::vector<Progression>* list = nullptr;
  std::call_once(once, [] {
    auto parsed = parse_progressions(embedded_progressions_text());
    if (!parsed) stop_on_library_text("progressions.txt parses", parsed.message());
    // Never freed, so references to the list stay valid until the process ends, even while other
    // statics are destroyed.
    list = new std::vector<Progression>(std::move(parsed).value());
  });
  return *list;
}

std::vector<std::pair<Chord, double>> resolve_progression(const Progression& progression,
                                                          const std::optional<Key>& key) {
  const Key k = key.value_or(progression.key);
  std::vector<std::pair<Chord, double>> out;
  out.reserve(progression.chords.size());
  for (const ProgressionChord& c : progression.chords) out.emplace_back(library_chord(c.numeral, k), c.beats);
  return out;
}

}  // namespace brovane::tamrisk
