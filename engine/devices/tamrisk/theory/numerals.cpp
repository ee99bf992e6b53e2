/*
 * Reads Roman-numeral chords into Chord records and writes them back. Degrees are counted on the
 * major scale of the key's tonic whatever the key's scale is, so in A minor F is "bVI" and "VI" is
 * F#. parse_numeral cuts off the bass, takes accidentals and numeral from the front, lets the
 * letter case add the minor mark and has the rest read as an ordinary chord suffix. chord_numeral
 * goes the other way and checks its first text by parsing it again before it settles for a rebuilt
 * quality.
 */
#include "engine/devices/tamrisk/theory/numerals.hpp"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "engine/devices/tamrisk/text_replace.hpp"
#include "engine/devices/tamrisk/theory/chord_names.hpp"
#include "engine/devices/tamrisk/theory/notes.hpp"
#include "engine/text/ascii.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::tamrisk {

namespace {

constexpr std::array<std::string_view, 7> kNumerals = {"I", "II", "III", "IV", "V", "VI", "VII"};
// Longest first, as the reader tries them.
constexpr std::array<int, 7> kReadOrder = {7, 3, 6, 4, 2, 5, 1};

// Leading "b", "#", "♭", "♯" summed; consumes them.
int read_accidentals(std::string_view& s) {
  // The sum has no limit here, unlike in read_note_name; degree_note folds it into range later.
  int sum = 0;
  for (;;) {
    if (s.starts_with('b')) {
      --sum, s.remove_prefix(1);
    } else if (s.starts_with('#')) {
      ++sum, s.remove_prefix(1);
    } else if (s.starts_with(kFlatSign)) {
      --sum, s.remove_prefix(kFlatSign.size());
    } else if (s.starts_with(kSharpSign)) {
      ++sum, s.remove_prefix(kSharpSign.size());
    } else {
      return sum;
    }
  }
}

struct NumeralMatch {
  int degree = 0;
  bool lower = false;
};

// The first numeral the text starts with whose letters are all of one case.
std::optional<NumeralMatch> read_numeral(std::string_view& s) {
  // "VII" also starts with "V" and "VI", so a short numeral tried too early would leave letters
  // behind in the suffix.
  for (int degree : kReadOrder) {
    const std::string_view numeral = kNumerals[static_cast<std::size_t>(degree - 1)];
    if (s.size() < numeral.size()) continue;
    const std::string_view head = s.substr(0, numeral.size());
    if (!equals_ascii_nocase(head, numeral)) continue;
    const bool upper = head == numeral;
    const bool lower = ascii_lowered(numeral) == head;
    // A mixed-case match moves on to a shorter numeral: "Vi" is refused as VI and then read as V
    // with "i" left over.
    if (!upper && !lower) continue;
    s.remove_prefix(numeral.size());
    return NumeralMatch{degree, lower};
  }
  return std::nullopt;
}

// The letter follows from the degree alone and the accidental absorbs the rest. For "bVI" in A the
// letter is F, and 9 + 9 - 1 - 5 = 12 centres to 0: plain F.
NoteName degree_note(const Key& key, int degree, int accidentals) {
  const int letter = mod7(key.tonic.letter + degree - 1);
  const int accidental = centred_accidental(key.tonic.pitch_class() + major_step_of_degree(degree) + accidentals -
                                            MAJOR_STEPS[static_cast<std::size_t>(letter)]);
  return NoteName{static_cast<std::uint8_t>(letter), static_cast<std::int8_t>(accidental)};
}

// A suffix after a lower-case numeral, rewritten so that it reads as a minor chord.
std::string minor_suffix(std::string_view suffix) {
  if (suffix.empty()) return "m";
  // Has to come before the list below, whose "m" would match "maj7" and keep it without a minor
  // mark.
  if (suffix.starts_with("maj")) return "mMaj" + std::string(suffix.substr(3));
  // These suffixes already settle the third themselves or have none, so they stay as they are.
  // Others get the mark: "7" becomes "m7".
  for (std::string_view keep : {"dim", "\u00B0", "\u00F8", "m", "+", "aug", "sus", "5", "o"}) {
    if (suffix.starts_with(keep)) return std::string(suffix);
  }
  return "m" + std::string(suffix);
}

// Tries a numeral, then a degree number, then a note name. Each try starts from the full text,
// since the one before may have eaten signs: "b" is a lone flat to the first two and the note B to
// the last.
std::optional<NoteName> read_bass(std::string_view text, const Key& key) {
  {
    std::string_view s = text;
    const int acc = read_accidentals(s);
    for (int degree = 1; degree <= 7; ++degree) {
      if (equals_ascii_nocase(s, kNumerals[static_cast<std::size_t>(degree - 1)])) return degree_note(key, degree, acc);
    }
  }
  {
    // Degree numbers such as "b7" or "#4". In C, "b7" gives Bb.
    std::string_view s = text;
    int acc = 0;
    while (s.starts_with('b')) --acc, s.remove_prefix(1);
    while (s.starts_with('#')) ++acc, s.remove_prefix(1);
    if (s.starts_with('+')) s.remove_prefix(1);
    unsigned degree = 0;
    if (!s.empty() && is_ascii_digit(s[0])) {
      const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), degree);
      // The digits must reach the end of the text, and the degree must be 1..7.
      if (ec == std::errc() && end == s.data() + s.size() && degree >= 1 && degree <= 7) {
        return degree_note(key, static_cast<int>(degree), acc);
      }
    }
  }
  // A name with anything after it is refused, so "Gm" is not a bass.
  if (const auto name = read_note_name(text); name && name->length == text.size()) return name->name;
  return std::nullopt;
}

// What the lower-case rules make of a minor chord's quality.
std::string lower_case_suffix(std::string_view q) {
  // The lower-case numeral already says minor, so the leading minor mark goes: "m7" becomes "7"
  // and "mMaj7" becomes "Maj7". minor_suffix puts the "m" back on reading.
  if (q.empty() || q == "m") return "";
  if (q.starts_with("m7b5")) {
    std::string s(q);
    replace_all(s, "m7b5", "\u00F87");
    return s;
  }
  // Comes before the single "m" below, which would leave "in7" of "min7".
  if (q.starts_with("min")) return std::string(q.substr(3));
  if (q.starts_with('-')) return std::string(q.substr(1));
  if (q.starts_with('m') && !q.starts_with("maj")) return std::string(q.substr(1));
  return std::string(q);
}

std::string write_numeral(const Chord& chord, const Key& key, std::string_view quality) {
  // The case follows the tones, not the suffix text, so a "dim" chord is lower-case too and keeps
  // its suffix.
  const bool minor = has_tone(chord.tones, 3, -1);
  std::string head = numeral_head(chord.root, key);
  std::string out;
  if (minor) {
    out = ascii_lowered(head) + lower_case_suffix(quality);
  } else {
    out = head + std::string(quality);
  }
  if (chord.bass) out += "/" + numeral_head(*chord.bass, key);
  return out;
}

// Compares sound, not spelling: tones, root and bass by pitch class. The quality text is left out
// because reading may reword it, as "min7" comes back as "m7".
bool reads_back(std::string_view text, const Chord& chord, const Key& key) {
  const auto back = parse_numeral(text, key);
  if (!back) return false;
  const Chord& c = back.value();
  const bool same_bass = c.bass.has_value() == chord.bass.has_value() &&
                         (!c.bass || c.bass->pitch_class() == chord.bass->pitch_class());
  return c.tones == chord.tones && c.root.pitch_class() == chord.root.pitch_class() && same_bass;
}

}  // namespace

// The reverse of degree_note. F in A is letter distance 5, so VI, and 5 - 9 - 9 = -13 centres to
// -1: "bVI". At most five flats or six sharps come out.
std::string numeral_head(NoteName note, const Key& key) {
  const int c = mod7(note.letter - key.tonic.letter);
  const int a = centred_accidental(note.pitch_class() - key.tonic.pitch_class() - MAJOR_STEPS[static_cast<std::size_t>(c)]);
  std::string out(static_cast<std::size_t>(a > 0 ? a : -a), a > 0 ? '#' : 'b');
  out += kNumerals[static_cast<std::size_t>(c)];
  return out;
}

OrMessage<Chord> parse_numeral(std::string_view text, const Key& key) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  std::string_view head = trimmed;
  std::optional<std::string_view> bass_text;
  // A slash before a 9 belongs to the suffix, as in "I6/9", and does not start a bass.
  if (const auto slash = trimmed.find('/'); slash != std::string_view::npos && !trimmed.substr(slash + 1).starts_with('9')) {
    head = trimmed.substr(0, slash);
    bass_text = trimmed.substr(slash + 1);
  }
  std::string_view s = head;
  const int acc = read_accidentals(s);
  const auto numeral = read_numeral(s);
  if (!numeral) return OrMessage<Chord>::failure("'" + std::string(trimmed) + "' is not a Roman numeral chord");

  Chord chord;
  chord.root = degree_note(key, numeral->degree, acc);
  // The quality is stored in chord-symbol form, so "ii7" keeps "m7" and the tokenizer needs to
  // know nothing of letter case.
  chord.quality = numeral->lower ? minor_suffix(s) : std::string(s);
  auto tones = tokenize_chord_symbol(chord.quality);
  if (!tones) return OrMessage<Chord>::failure(tones.message() + " in '" + std::string(trimmed) + "'");
  chord.tones = std::move(tones).value();
  if (bass_text) {
    const auto bass = read_bass(trim_unicode_whitespace(*bass_text), key);
    // An empty bass ends here too, so "V/" fails instead of passing as V.
    if (!bass) {
      return OrMessage<Chord>::failure("can't read the bass '/" + std::string(*bass_text) + "' in '" +
                                       std::string(trimmed) + "'");
    }
    chord.bass = *bass;
  }
  return OrMessage<Chord>::success(std::move(chord));
}

OrMessage<Chord> parse_chord_text(std::string_view text, const Key& key) {
  auto symbol = parse_chord_symbol(text);
  if (symbol) return symbol;
  auto numeral = parse_numeral(text, key);
  if (numeral) return numeral;
  return symbol;
}

OrMessage<std::vector<TimedChord>> read_chord_list(const nlohmann::json& values, const Key& key) {
  std::vector<TimedChord> out;
  // A value that is no array counts as an empty list, not as a failure; callers can't tell the two
  // apart.
  if (!values.is_array()) return OrMessage<std::vector<TimedChord>>::success(std::move(out));
  for (const nlohmann::json& v : values) {
    if (!v.is_string()) continue;
    auto chord = parse_chord_text(v.get_ref<const std::string&>(), key);
    if (!chord) return OrMessage<std::vector<TimedChord>>::failure(chord.message());
    out.push_back({std::move(chord).value(), 4.0});
  }
  return OrMessage<std::vector<TimedChord>>::success(std::move(out));
}

std::string chord_numeral(const Chord& chord, const Key& key) {
  // The chord's own suffix goes first, so that the user's wording survives where it reads back.
  std::string text = write_numeral(chord, key, chord.quality);
  if (reads_back(text, chord, key)) return text;
  // The written suffix merged with the numeral or reads as other tones ("Cmi7" would
  // give "ii7"): name the tones instead.
  return write_numeral(chord, key, quality_text(chord.tones));
}

}  // namespace brovane::tamrisk
