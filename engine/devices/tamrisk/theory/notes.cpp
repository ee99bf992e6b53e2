/*
 * Converts between note texts, pitch classes and spelled notes, where a spelled note is a letter
 * number plus an accidental and so keeps C# and Db apart. read_note_name reads from the front of a
 * longer text and reports the bytes used, so that key, chord and bass readers can go on from there
 * or insist on a full match. spell_interval picks the letter first and lets the accidental make up
 * the pitch. write_small_number stands apart and puts step patterns into text.
 */
#include "engine/devices/tamrisk/theory/notes.hpp"

#include <algorithm>
#include <cstdlib>

namespace brovane::tamrisk {

namespace {

constexpr std::array<NoteName, 12> kSharps = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {3, 0},
                                                {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {6, 0}}};
constexpr std::array<NoteName, 12> kFlats = {{{0, 0}, {1, -1}, {1, 0}, {2, -1}, {2, 0}, {3, 0},
                                               {4, -1}, {4, 0}, {5, -1}, {5, 0}, {6, -1}, {6, 0}}};
// The position in this string is the letter number, so it must keep the order of MAJOR_STEPS.
constexpr std::string_view kLetters = "CDEFGAB";

}  // namespace

NoteName sharp_spelling(int pitch_class) { return kSharps[static_cast<std::size_t>(mod12(pitch_class))]; }
NoteName flat_spelling(int pitch_class) { return kFlats[static_cast<std::size_t>(mod12(pitch_class))]; }

// Expects a value already in 0..11: unlike the two spelling functions it does not wrap, and 13
// gives false.
bool is_flat_key_pitch_class(int pitch_class) {
  switch (pitch_class) {
    case 1: case 3: case 5: case 6: case 8: case 10: return true;
    default: return false;
  }
}

std::optional<NoteNameRead> read_note_name(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Only the first character changes case. A "b" there is the note B, while a later "b" is a flat,
  // so "bb" reads as Bb.
  const char first = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 'a' + 'A' : text[0]);
  const auto letter = kLetters.find(first);
  if (letter == std::string_view::npos) return std::nullopt;
  std::size_t pos = 1;
  int sum = 0;
  while (pos < text.size()) {
    const std::string_view rest = text.substr(pos);
    int step = 0;
    std::size_t len = 0;
    if (rest[0] == '#') {
      step = 1, len = 1;
    } else if (rest[0] == 'b') {
      step = -1, len = 1;
    } else if (rest.starts_with(kSharpSign)) {
      step = 1, len = kSharpSign.size();
    } else if (rest.starts_with(kFlatSign)) {
      step = -1, len = kFlatSign.size();
    } else {
      break;
    }
    sum += step;
    pos += len;
    // The limit is on the sum, not on the number of signs. "Cbbb" stops after three bytes as Cbb
    // and leaves a "b"; "C#b" reads on and ends as plain C.
    if (std::abs(sum) >= 2) break;
  }
  return NoteNameRead{NoteName{static_cast<std::uint8_t>(letter), static_cast<std::int8_t>(sum)}, pos};
}

std::string note_name_text(NoteName name) {
  std::string out(1, kLetters[name.letter % 7]);
  if (name.accidental > 0) out.append(static_cast<std::size_t>(name.accidental), '#');
  if (name.accidental < 0) out.append(static_cast<std::size_t>(-name.accidental), 'b');
  return out;
}

std::string note_octave_text(int midi_note, NoteName name) {
  // Takes the spelled letter back to the C of its own octave. MIDI 60 as B# gives 60 - 1 - 11 =
  // 48, hence octave 3. The division below rounds down for negative values too.
  const int c = midi_note - name.accidental - MAJOR_STEPS[name.letter % 7];
  const int octave = (c >= 0 ? c / 12 : -((-c + 11) / 12)) - 1;
  return note_name_text(name) + std::to_string(octave);
}

// A third of 3 semitones above C lands on letter E with pitch 3, and 3 - 4 = -1 makes it Eb.
// Centring turns a difference of 11 into one flat instead of eleven sharps.
NoteName spell_interval(NoteName root, int letter_steps, int semitones) {
  const int letter = mod7(root.letter + letter_steps);
  const int pitch = mod12(root.pitch_class() + semitones);
  return NoteName{static_cast<std::uint8_t>(letter),
                  static_cast<std::int8_t>(centred_accidental(pitch - MAJOR_STEPS[static_cast<std::size_t>(letter)]))};
}

std::vector<std::string> write_small_number(std::span<const SmallStep> steps) {
  std::vector<std::string> out;
  out.reserve(steps.size());
  // Rests get an entry too, so output and steps share their indices. An accented, tied step with
  // offset 3 becomes "3!~".
  for (const SmallStep& s : steps) {
    if (!s.on) {
      out.emplace_back("r");
      continue;
    }
    std::string t = std::to_string(static_cast<int>(s.offset));
    if (s.accent) t += '!';
    if (s.glide) t += '/';
    if (s.tie) t += '~';
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace brovane::tamrisk
