/*
 * Turns tone lists back into chord suffixes and note names. quality_text reduces the list to
 * flags, then joins a head, a number, a suspension, alterations and additions in that order.
 * chord_with_tones sorts the tones before naming them, as quality_text expects. voicing_note_names
 * takes its spellings from spell_chord_tones first and asks key_prefers_flats only about the notes
 * left over.
 */
#include "engine/devices/tamrisk/theory/chord_names.hpp"

#include <algorithm>

namespace brovane::tamrisk {

std::string quality_text(const ToneList& tones) {
  auto has = [&](int d, int a) { return has_tone(tones, d, a); };
  if (tones.size() == 2 && has(5, 0)) return "5";

  const bool min3 = has(3, -1);
  const bool maj3 = has(3, 0);
  // A second or fourth is a suspension only when no third of any alteration is present.
  const bool sus2 = has_degree(tones, 2) && !has_degree(tones, 3);
  const bool sus4 = has_degree(tones, 4) && !has_degree(tones, 3);
  const bool flat5 = has(5, -1);
  const bool sharp5 = has(5, 1);
  const bool dim7 = has(7, -2);
  const bool min7 = has(7, -1);
  const bool maj7 = has(7, 0);
  const bool seventh = dim7 || min7 || maj7;
  const bool sixth = has(6, 0);
  const bool nat9 = has(9, 0);
  const bool nat11 = has(11, 0);
  const bool nat13 = has(13, 0);

  std::string altered;
  if (has(9, -1)) altered += "b9";
  if (has(9, 1)) altered += "#9";
  if (has(11, 1)) altered += "#11";
  if (has(13, -1)) altered += "b13";

  int n = 7;
  bool add_eleven = false;
  // The highest natural extension gives the number. Over a major third the eleventh is written out
  // instead: 1 3 5 b7 9 11 becomes "9add11".
  if (seventh && nat13) {
    n = 13;
  } else if (seventh && nat11 && (!maj3 || min3)) {
    n = 11;
  } else {
    n = seventh && nat9 ? 9 : 7;
    add_eleven = seventh && maj3 && nat11;
  }

  std::string name;
  std::string added;
  bool to_suspension = false;  // the head alone decides, straight to the suspension
  bool diminished_seventh = false;
  if (min3) {
    if (flat5 && dim7) {
      name = "\u00B07";
      diminished_seventh = true;
      to_suspension = true;
    } else if (min7 && flat5) {
      name = "m" + std::to_string(nat11 ? 11 : nat9 ? 9 : 7) + "b5";
      to_suspension = true;
    } else if (flat5 && !seventh) {
      name = "\u00B0";
      to_suspension = true;
    } else if (maj3 && sharp5 && !seventh) {
      name = "+";
      to_suspension = true;
    } else {
      name = "m";
    }
  } else if (maj3 && sharp5 && !seventh) {
    name = "+";
    to_suspension = true;
  }

  // Heads such as "m7b5" or "+" already tell the fifth and any seventh, so this block would write
  // them twice.
  if (!to_suspension) {
    if (maj7) {
      name += (min3 ? "Maj" : "maj") + std::to_string(n);
    } else if (min7) {
      // Returns at once, as "alt" already stands for the b9, #9 and b13 collected in altered.
      if (maj3 && has(9, -1) && has(9, 1) && has(13, -1)) return "7alt";
      name += std::to_string(n);
    } else if (sixth) {
      name += nat9 ? "6/9" : "6";
    }
    std::string front;
    if (flat5 && !min3) front += "b5";
    if (seventh && sharp5) front += "#5";
    // An altered fifth goes before the ninths, as in "7b5b9".
    altered = front + altered;
    if (nat9 && !seventh && !sixth) added += "add9";
    if (nat11 && !seventh) added += "add11";
    if (add_eleven) added += "add11";
  }

  if (sus2) {
    name += "sus2";
  } else if (sus4) {
    name += "sus4";
  }
  // The block that normally adds these was skipped for "°7".
  if (diminished_seventh) {
    if (nat9) name += "add9";
    if (nat11) name += "add11";
  }
  name += altered;
  name += added;

  const bool has_third = min3 || maj3;
  // Root and minor third alone give "mno5"; with a seventh the missing fifth goes unmarked.
  if (!has_degree(tones, 5) && !name.empty() && !seventh && has_third) name += "no5";
  return name;
}

Chord chord_with_tones(ToneList tones, const Chord& chord) {
  sort_tones(tones);
  Chord out;
  // The name must be made before the next line moves the tones away.
  out.quality = quality_text(tones);
  out.tones = std::move(tones);
  out.root = chord.root;
  out.bass = chord.bass;
  return out;
}

std::vector<NoteName> spell_chord_tones(const Chord& chord) {
  std::vector<NoteName> out;
  out.reserve(chord.tones.size());
  for (const ChordTone& t : chord.tones) {
    // Degree minus 1 is the number of letters to climb, so a flat third on C is E flat and not D
    // sharp.
    out.push_back(spell_interval(chord.root, t.degree - 1, major_step_of_degree(t.degree) + t.alteration));
  }
  return out;
}

bool key_prefers_flats(const Key& key) {
  if (key.tonic.accidental < 0) return true;
  if (key.tonic.accidental > 0) return false;
  const int p = key.tonic.pitch_class();
  // Only natural tonics get here. This is the same relative-major test that active_key uses.
  const int r = scale_at(key.scale).has_step(3) ? mod12(p + 3) : p;
  return is_flat_key_pitch_class(r);
}

std::vector<std::string> voicing_note_names(std::span<const std::uint8_t> notes, const Chord& chord, const Key& key) {
  std::vector<NoteName> names = spell_chord_tones(chord);
  // The bass goes last, so a chord tone on the same pitch class keeps its own spelling in the
  // search below.
  if (chord.bass && chord.bass->pitch_class() != chord.root.pitch_class()) names.push_back(*chord.bass);
  const bool flats = key_prefers_flats(key);
  std::vector<std::string> out;
  out.reserve(notes.size());
  for (std::uint8_t note : notes) {
    const int pc = note % 12;
    auto it = std::find_if(names.begin(), names.end(), [&](const NoteName& n) { return n.pitch_class() == pc; });
    const NoteName name = it != names.end() ? *it : flats ? flat_spelling(pc) : sharp_spelling(pc);
    out.push_back(note_octave_text(note, name));
  }
  return out;
}

}  // namespace brovane::tamrisk
