/*
 * Reads chord symbols into tone lists and converts chords to pitch sets, fixed arrays and text.
 * parse_chord_symbol splits off the root and the slash bass, and tokenize_chord_symbol reads what
 * is between them. That text is first normalised, then read as a prefix, a number and a run of
 * modifiers, all gathered in a SuffixState. build_tones makes the tones only at the end, so a
 * later modifier can still change what an earlier part set.
 */
#include "engine/devices/tamrisk/theory/chords.hpp"

#include <algorithm>

#include "engine/devices/tamrisk/text_replace.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::tamrisk {

namespace {

// "mi" becomes "m" except where it stands inside "omit".
void replace_mi(std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 2, "mi") == 0) {
      // The test reads the neighbours in the untouched input, so "omit5" survives for the modifier
      // table.
      const bool in_omit = i > 0 && s[i - 1] == 'o' && i + 2 < s.size() && s[i + 2] == 't';
      if (!in_omit) {
        out += 'm';
        ++i;
        continue;
      }
    }
    out += s[i];
  }
  s = std::move(out);
}

std::string normalised_suffix(std::string_view suffix) {
  std::string s;
  for (char c : suffix) {
    // Dropping brackets and commas makes "7(b9,#11)" the same as "7b9#11".
    if (c != ' ' && c != '\t' && c != '(' && c != ')' && c != ',') s += c;
  }
  replace_all(s, "\u266D", "b");
  replace_all(s, "\u266F", "#");
  replace_all(s, "\u0394", "maj");
  replace_all(s, "^", "maj");
  // The form with the 7 goes first, or "ø7" would become "m7b57".
  replace_all(s, "\u00F87", "m7b5");
  replace_all(s, "\u00F8", "m7b5");
  replace_all(s, "\u00B0", "dim");
  replace_all(s, "\u2212", "-");
  replace_all(s, "aug", "+");
  // "min" has to go before replace_mi, which would turn it into "mn".
  replace_all(s, "min", "m");
  replace_mi(s);
  // The longer form goes first; otherwise the next line would turn "mMaj7" into "mmajaj7".
  replace_all(s, "mMaj", "mmaj");
  replace_all(s, "mM", "mmaj");
  replace_all(s, "6/9", "69");
  replace_all(s, "dom", "");
  if (s.starts_with('M')) {
    s = "maj" + s.substr(1);
    if (s == "maj") s.clear();
  }
  // Only a leading "-" means minor; later ones open modifiers such as "-5" and "-9".
  if (s.starts_with('-')) s = "m" + s.substr(1);
  if (s.starts_with('o') && !s.starts_with("omit")) s = "dim" + s.substr(1);
  return s;
}

enum class Mod : std::uint8_t { Sus2, Sus4, Alt, Add, Add13, No3, No5, Maj7, Maj9, Fifth, Alter, Seventh };

// Add and Alter use the whole tone, Fifth only its alteration; the other operations ignore it.
struct Modifier {
  std::string_view text;
  Mod op;
  ChordTone tone;
};

// The first row that the text starts with wins, so a longer text must stand above its own prefix:
// "sus2" and "sus4" come before "sus".
constexpr Modifier kModifiers[] = {
    {"sus2", Mod::Sus2, {}},          {"sus4", Mod::Sus4, {}},          {"sus", Mod::Sus4, {}},
    {"alt", Mod::Alt, {}},            {"add#11", Mod::Add, {11, 1}},    {"add9", Mod::Add, {9, 0}},
    {"add2", Mod::Add, {9, 0}},       {"add11", Mod::Add, {11, 0}},     {"add4", Mod::Add, {11, 0}},
    {"add13", Mod::Add13, {}},        {"add6", Mod::Add13, {}},         {"addb9", Mod::Add, {9, -1}},
    {"no3", Mod::No3, {}},            {"omit3", Mod::No3, {}},          {"no5", Mod::No5, {}},
    {"omit5", Mod::No5, {}},          {"maj7", Mod::Maj7, {}},          {"maj9", Mod::Maj9, {}},
    {"b5", Mod::Fifth, {5, -1}},      {"-5", Mod::Fifth, {5, -1}},      {"#5", Mod::Fifth, {5, 1}},
    {"+5", Mod::Fifth, {5, 1}},       {"b9", Mod::Alter, {9, -1}},      {"-9", Mod::Alter, {9, -1}},
    {"#9", Mod::Alter, {9, 1}},       {"+9", Mod::Alter, {9, 1}},       {"#11", Mod::Alter, {11, 1}},
    {"+11", Mod::Alter, {11, 1}},     {"b13", Mod::Alter, {13, -1}},    {"-13", Mod::Alter, {13, -1}},
    {"9", Mod::Add, {9, 0}},          {"11", Mod::Add, {11, 0}},        {"13", Mod::Add13, {}},
    {"7", Mod::Seventh, {}},
};

// The defaults describe a plain major triad, which is what an empty suffix yields.
struct SuffixState {
  bool minor_third = false;
  bool third_kept = true;
  int fifth_alteration = 0;
  bool fifth_kept = true;
  bool sixth = false;
  std::optional<int> seventh;  // alteration when present
  int sus = 0;                 // 0, 2 or 4
  // Either 0, 9, 11 or 13; a plain 7 is carried by the seventh alone.
  int extension = 0;
  bool major_seventh_flag = false;
  bool diminished_flag = false;
  ToneList alterations;
  ToneList added;

  // The major flag outranks the diminished one: "dimmaj7" gets 0, "dim7" gets -2 and "7" gets -1.
  int default_seventh() const { return major_seventh_flag ? 0 : diminished_flag ? -2 : -1; }
};

OrMessage<ToneList> failure(std::string what) { return OrMessage<ToneList>::failure("can't read '" + what + "'"); }

// A prefix followed by "maj" also sets the major-seventh flag.
void consume_maj(std::string_view& s, SuffixState& st) {
  if (s.starts_with("maj")) {
    s.remove_prefix(3);
    st.major_seventh_flag = true;
  }
}

ToneList build_tones(const SuffixState& st) {
  ToneList t{{1, 0}};
  if (st.sus == 2) t.push_back({2, 0});
  if (st.sus == 4) t.push_back({4, 0});
  // A suspension takes the place of the third, whatever the third was.
  if (st.sus == 0 && st.third_kept) t.push_back({3, static_cast<std::int8_t>(st.minor_third ? -1 : 0)});
  if (st.fifth_kept) t.push_back({5, static_cast<std::int8_t>(st.fifth_alteration)});
  if (st.sixth) t.push_back({6, 0});
  if (st.seventh) t.push_back({7, static_cast<std::int8_t>(*st.seventh)});
  if (st.extension >= 9) t.push_back({9, 0});
  const bool kept_minor_third = st.sus == 0 && st.third_kept && st.minor_third;
  // A 13 chord includes the eleventh only over a minor third: "13" is 1 3 5 b7 9 13, while "m13"
  // also has 11. With sus4 the fourth is already there.
  if (st.extension >= 11 && st.sus != 4 && !(st.extension == 13 && !kept_minor_third)) t.push_back({11, 0});
  if (st.extension == 13) t.push_back({13, 0});
  for (const ChordTone& a : st.alterations) {
    // Only the natural form is removed. "13b9" loses its plain ninth, yet "alt" can hold b9 and #9
    // together.
    std::erase(t, ChordTone{a.degree, 0});
    t.push_back(a);
  }
  for (const ChordTone& a : st.added) t.push_back(a);
  sort_tones(t);
  return t;
}

}  // namespace

bool has_tone(const ToneList& tones, int degree, int alteration) {
  return std::any_of(tones.begin(), tones.end(),
                     [&](const ChordTone& t) { return t.degree == degree && t.alteration == alteration; });
}

bool has_degree(const ToneList& tones, int degree) {
  return std::any_of(tones.begin(), tones.end(), [&](const ChordTone& t) { return t.degree == degree; });
}

void sort_tones(ToneList& tones) {
  // unique drops only equal neighbours, so the sort has to come first; tones with equal keys keep
  // their order.
  std::stable_sort(tones.begin(), tones.end(),
                   [](const ChordTone& a, const ChordTone& b) { return a.sort_key() < b.sort_key(); });
  tones.erase(std::unique(tones.begin(), tones.end()), tones.end());
}

OrMessage<ToneList> tokenize_chord_symbol(std::string_view suffix) {
  const std::string text = normalised_suffix(suffix);
  std::string_view s = text;

  // Power chords are settled before the general reading, which would keep the major third.
  if (s == "5" || s == "5no3") return OrMessage<ToneList>::success({{1, 0}, {5, 0}});
  if (s.starts_with("5add")) {
    const std::string_view rest = s.substr(4);
    ChordTone add;
    if (rest == "2" || rest == "9") {
      add = {9, 0};
    } else if (rest == "4" || rest == "11") {
      add = {11, 0};
    } else {
      return failure("add" + std::string(rest));
    }
    return OrMessage<ToneList>::success({{1, 0}, {5, 0}, add});
  }

  SuffixState st;
  // "maj" must be tested before the single "m", or "maj7" would be read as minor followed by
  // "aj7".
  if (s.starts_with("mmaj")) {
    s.remove_prefix(4);
    st.minor_third = true;
    st.major_seventh_flag = true;
  } else if (s.starts_with("maj")) {
    s.remove_prefix(3);
    st.major_seventh_flag = true;
  } else if (s.starts_with("dim")) {
    s.remove_prefix(3);
    st.minor_third = true;
    st.diminished_flag = true;
    st.fifth_alteration = -1;
    consume_maj(s, st);
  } else if (s.starts_with('+')) {
    s.remove_prefix(1);
    st.fifth_alteration = 1;
    consume_maj(s, st);
  } else if (s.starts_with('m')) {
    s.remove_prefix(1);
    st.minor_third = true;
    consume_maj(s, st);
  }

  // The run of digits is taken whole, so "69" is one number. A 5 after a prefix adds nothing: in
  // "+5" the plus has already raised the fifth.
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  const std::string_view number = s.substr(0, digits);
  s.remove_prefix(digits);
  if (number.empty()) {
    // "mmaj" without a number still gets its major seventh, while "maj" alone stays a triad.
    if (st.minor_third && st.major_seventh_flag) st.seventh = 0;
  } else if (number == "2") {
    st.sus = 2;
  } else if (number == "4") {
    st.sus = 4;
  } else if (number == "5") {
  } else if (number == "6") {
    st.sixth = true;
  } else if (number == "7" || number == "9" || number == "11" || number == "13") {
    // The prefix decides the seventh: "maj9" gets a major one and "m9" a minor one, both with
    // extension 9.
    st.seventh = st.default_seventh();
    st.extension = number == "7" ? 0 : number == "9" ? 9 : number == "11" ? 11 : 13;
  } else if (number == "69") {
    st.sixth = true;
    st.added.push_back({9, 0});
  } else {
    return failure(std::string(number));
  }

  // Each pass removes one non-empty modifier, so the loop ends. When two set the same field, the
  // later wins: "7b5#5" has a raised fifth.
  while (!s.empty()) {
    const Modifier* m = nullptr;
    for (const Modifier& row : kModifiers) {
      if (s.starts_with(row.text)) {
        m = &row;
        break;
      }
    }
    if (!m) return failure(std::string(s));
    s.remove_prefix(m->text.size());
    switch (m->op) {
      case Mod::Sus2: st.sus = 2; break;
      case Mod::Sus4: st.sus = 4; break;
      case Mod::Alt:
        // A seventh already read is kept. "7alt" becomes 1 3 b7 b9 #9 b13, the list quality_text
        // names "7alt" again.
        if (!st.seventh) st.seventh = -1;
        st.fifth_kept = false;
        st.alterations.insert(st.alterations.end(), {{9, -1}, {9, 1}, {13, -1}});
        break;
      case Mod::Add: st.added.push_back(m->tone); break;
      // The added tone is a thirteenth over a seventh read so far, and a sixth otherwise.
      case Mod::Add13: st.added.push_back(st.seventh ? ChordTone{13, 0} : ChordTone{6, 0}); break;
      case Mod::No3: st.third_kept = false; break;
      case Mod::No5: st.fifth_kept = false; break;
      case Mod::Maj7: st.seventh = 0; break;
      case Mod::Maj9:
        // The max keeps an 11 or 13 that was read earlier.
        st.extension = std::max(st.extension, 9);
        st.seventh = 0;
        break;
      case Mod::Fifth:
        // Naming an altered fifth brings the fifth back after "alt" or "no5".
        st.fifth_kept = true;
        st.fifth_alteration = m->tone.alteration;
        break;
      case Mod::Alter: st.alterations.push_back(m->tone); break;
      case Mod::Seventh:
        // Handles a 7 that follows a modifier, as in "sus4 7"; an existing seventh stays.
        if (!st.seventh) st.seventh = st.default_seventh();
        break;
    }
  }
  return OrMessage<ToneList>::success(build_tones(st));
}

OrMessage<Chord> parse_chord_symbol(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return OrMessage<Chord>::failure("empty chord symbol");
  const auto root = read_note_name(trimmed);
  if (!root) return OrMessage<Chord>::failure("'" + std::string(trimmed) + "' does not start with a note name (A-G)");
  std::string rest(trimmed.substr(root->length));
  replace_all(rest, "6/9", "69");

  Chord chord;
  chord.root = root->name;
  // A view into rest, so rest must not change from here on.
  std::string_view suffix = rest;
  if (const auto slash = rest.rfind('/'); slash != std::string::npos) {
    const std::string_view after = trim_unicode_whitespace(std::string_view(rest).substr(slash + 1));
    const char c = after.empty() ? '\0' : after[0];
    // Only a letter A to G makes the last slash a bass note; otherwise it stays in the suffix for
    // the tokenizer to judge.
    if ((c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g')) {
      const auto bass = read_note_name(after);
      // The bass must be a note name and nothing more, so "C/Gm" fails.
      if (!bass || bass->length != after.size()) {
        return OrMessage<Chord>::failure("can't read the bass note '" + std::string(after) + "'");
      }
      chord.bass = bass->name;
      suffix = std::string_view(rest).substr(0, slash);
    }
  }
  auto tones = tokenize_chord_symbol(suffix);
  if (!tones) return OrMessage<Chord>::failure(tones.message() + " in '" + std::string(trimmed) + "'");
  // The quality keeps the spelling as typed, "min7" for instance, not the normalised "m7".
  chord.quality = std::string(trim_unicode_whitespace(suffix));
  chord.tones = std::move(tones).value();
  return OrMessage<Chord>::success(std::move(chord));
}

ChordTones chord_tones(const Chord& chord) noexcept {
  ChordTones t;
  t.root_pc = static_cast<std::uint8_t>(chord.root.pitch_class());
  t.bass_pc = chord.bass ? static_cast<std::uint8_t>(chord.bass->pitch_class()) : t.root_pc;
  // A bass on the root's pitch class does not count as a slash bass, so "C/C" gives 0.
  t.has_slash_bass = t.bass_pc != t.root_pc ? 1 : 0;
  // Tones beyond kMax are left out, and count matches what was stored.
  const std::size_t n = std::min(chord.tones.size(), ChordTones::kMax);
  t.count = static_cast<std::uint8_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ChordTone& tone = chord.tones[i];
    // Clamped before the cast, because a negative value would wrap in an unsigned byte.
    t.semitones[i] = static_cast<std::uint8_t>(std::clamp(tone.semitones(), 0, 30));
    t.degrees[i] = tone.degree;
    t.alterations[i] = tone.alteration;
  }
  return t;
}

std::vector<int> chord_pitch_classes(const Chord& chord) {
  std::vector<int> out;
  auto add = [&](int pc) {
    if (std::find(out.begin(), out.end(), pc) == out.end()) out.push_back(pc);
  };
  // The bass goes in first and repeats are skipped: "C/E" gives 4, 0, 7.
  if (chord.bass) add(chord.bass->pitch_class());
  const int root = chord.root.pitch_class();
  for (const ChordTone& t : chord.tones) add(mod12(root + t.semitones()));
  return out;
}

std::uint16_t chord_pitch_set(const Chord& chord) {
  std::uint16_t set = 0;
  // Bit n stands for pitch class n, so "C/E" gives 1 + 16 + 128 = 145.
  for (int pc : chord_pitch_classes(chord)) set |= static_cast<std::uint16_t>(1u << pc);
  return set;
}

std::string chord_symbol_text(const Chord& chord) {
  std::string out = note_name_text(chord.root) + chord.quality;
  // Any stored bass is written, even one equal to the root.
  if (chord.bass) out += "/" + note_name_text(*chord.bass);
  return out;
}

}  // namespace brovane::tamrisk
