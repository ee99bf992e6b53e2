/*
 * Holds the tables of pad and microphone controls and turns the words people use for settings and
 * pads into table positions and notes. Text is trimmed and lower-cased before it is looked up.
 * Settings go through one map of ids and aliases; pads are tried by number, exact name, drum role
 * and then a loose match. A position in PAD_CONTROLS links the table, the defaults and the setting
 * look-up, so the order of its rows matters to all three.
 */
#include "engine/devices/thrumel/mod/controls.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "engine/text/ascii.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::thrumel {

// Each row gives id, unit, description, lowest value, highest value and default. The row's
// position is what pad_setting_index returns and where pad_defaults puts the default, so moving a
// row changes the meaning of stored positions. Several defaults sit at the end of the range that
// the text calls off, such as 20000 for lowpass_hz and 20 for highpass_hz.
const std::array<ParamSpec, kPadControlCount> PAD_CONTROLS = {{
    {"level_db", "dB", "pad level", -48, 12, 0},
    {"pan", "", "-1 left ... 1 right", -1, 1, 0},
    {"tune_st", "st",
     "pitch in semitones (resampled: lower is longer and darker, higher is shorter and brighter)", -24, 24, 0},
    {"cents", "ct", "fine pitch", -100, 100, 0},
    {"start_ms", "ms", "skip into the sample: cuts the attack, softens the hit", 0, 500, 0},
    {"attack_ms", "ms", "fade-in; 0 keeps the full transient", 0, 200, 0},
    {"hold_ms", "ms", "time at full level before the decay starts", 0, 2000, 0},
    {"decay_ms", "ms",
     "time to fall 60 dB after the hold. 10000 = off (the sample's own tail). Shorter = tighter", 10, 10000,
     10000},
    {"release_ms", "ms", "gated mode: fade after the note ends", 5, 4000, 150},
    {"gated", "bool",
     "0 one-shot (plays out whatever the note length), 1 gated (stops with the note, with release)", 0, 1, 0},
    {"lowpass_hz", "Hz", "low-pass filter; 20000 = off. Lower = darker", 200, 20000, 20000},
    {"highpass_hz", "Hz", "high-pass filter; 20 = off. Higher = thinner, less boom", 20, 5000, 20},
    {"resonance", "", "filter resonance (both filters)", 0, 1, 0},
    {"drive", "",
     "saturation amount (2x oversampled, last in the pad chain; sat_type sets its character): more = "
     "louder-sounding, grittier, rounder peaks",
     0, 1, 0},
    {"vel_sens", "", "how much velocity changes the level inside a velocity layer (layers already differ)", 0, 1,
     0.75},
    {"reverse", "bool", "play the sample backwards", 0, 1, 0},
    {"choke", "group",
     "-1 as the kit says, 0 none, 1-16: a hit cuts every other pad in the same group (open hat in the closed "
     "hat's group)",
     -1, 16, -1},
    {"mute", "bool", "mute the pad", 0, 1, 0},
    {"solo", "bool", "solo the pad (every other pad is silent while any pad is soloed)", 0, 1, 0},
    {"room", "", "how much of this pad goes to the room (the kit's room knob sets the overall amount)", 0, 1, 1},
    {"eq_low_hz", "Hz", "pad EQ low shelf frequency", 30, 500, 100},
    {"eq_low_db", "dB", "pad EQ low shelf gain: body and boom", -18, 18, 0},
    {"eq_mid1_hz", "Hz", "pad EQ first bell frequency (boxiness lives at 300-600 Hz)", 40, 4000, 400},
    {"eq_mid1_db", "dB", "pad EQ first bell gain", -18, 18, 0},
    {"eq_mid1_q", "Q", "pad EQ first bell width", 0.3, 8, 1},
    {"eq_mid2_hz", "Hz", "pad EQ second bell frequency (attack, crack, click: 2-5 kHz)", 400, 16000, 3000},
    {"eq_mid2_db", "dB", "pad EQ second bell gain", -18, 18, 0},
    {"eq_mid2_q", "Q", "pad EQ second bell width", 0.3, 8, 1},
    {"eq_high_hz", "Hz", "pad EQ high shelf frequency", 1500, 18000, 8000},
    {"eq_high_db", "dB", "pad EQ high shelf gain: air and sizzle", -18, 18, 0},
    {"comp_threshold_db", "dB", "pad compressor threshold", -48, 0, -12},
    {"comp_ratio", ":1", "pad compressor ratio; 1 = off", 1, 20, 1},
    {"comp_attack_ms", "ms", "pad compressor attack: longer lets the hit through (punch), shorter flattens it",
     0.1, 100, 10},
    {"comp_release_ms", "ms", "pad compressor release", 10, 1000, 120},
    {"comp_makeup_db", "dB", "pad compressor make-up gain", 0, 24, 0},
    {"trans_attack_db", "dB", "transient shaper: more or less of the hit's front", -12, 12, 0},
    {"trans_sustain_db", "dB", "transient shaper: longer or shorter ring after the hit", -12, 12, 0},
    {"sat_type", "enum",
     "saturation character: 0 soft, 1 tape (warm, even harmonics), 2 tube (rounder, more even), 3 hard "
     "(clipped, aggressive)",
     0, 3, 0},
    {"hit", "enum",
     "which hit the pad plays: 0 cycles through its round robins (natural, like a drummer playing), 1-8 always "
     "plays that one hit (programmed beats: EDM, trap, hip-hop use the same sample every time)",
     0, 8, 0},
}};

// The ids repeat those of pad rows but the ranges are their own: a mic's level goes down to -60
// dB, a pad's to -48.
const std::array<ParamSpec, kMicControlCount> MIC_CONTROLS = {{
    {"level_db", "dB", "mic level", -60, 12, 0},
    {"pan", "", "mic balance -1 left ... 1 right", -1, 1, 0},
    {"mute", "bool", "mute the mic", 0, 1, 0},
}};

// Looked up on the first call and kept. The "thrumel" spec must be among the built-in ones, and
// its rows must stay in place, since a span does not own them.
std::span<const ParamSpec> bus_controls() {
  static const std::span<const ParamSpec> rows = find_builtin_spec("thrumel")->params;
  return rows;
}

// The result is a view into the given text, so that text must outlive it.
std::string_view trim_text(std::string_view text) {
  // Texts that start and end in a visible ASCII character need no look-up of white space.
  auto visible = [](char c) { return c > ' ' && c < 0x7F; };
  // Empty text and text with a control, blank, DEL or non-ASCII byte at either end go on to the
  // full trim.
  if (!text.empty() && visible(text.front()) && visible(text.back())) return text;
  return trim_unicode_whitespace(text);
}

// Pure ASCII takes the short way; a single byte of 0x80 or above sends the whole text through the
// Unicode mapping.
std::string lower_text(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return ascii_lowered(text);
  }
  return to_lower_full(text);
}

namespace controls_detail {

struct Alias {
  std::string_view word;
  std::string_view key;
};

// Each key must be the id of a PAD_CONTROLS row: pad_setting_index silently leaves out an alias
// whose key matches none. The words must be in lower case, as the look-up lower-cases what it is
// given.
constexpr Alias kSettingAliases[] = {
    {"gain", "level_db"}, {"level", "level_db"}, {"volume", "level_db"}, {"gain_db", "level_db"},
    {"volume_db", "level_db"}, {"st", "tune_st"}, {"tune", "tune_st"}, {"pitch", "tune_st"},
    {"semitones", "tune_st"}, {"fine", "cents"}, {"start", "start_ms"}, {"offset", "start_ms"},
    {"start_offset", "start_ms"}, {"attack", "attack_ms"}, {"hold", "hold_ms"}, {"decay", "decay_ms"},
    {"length", "decay_ms"}, {"release", "release_ms"}, {"mode", "gated"}, {"gate", "gated"},
    {"lp", "lowpass_hz"}, {"lpf", "lowpass_hz"}, {"cutoff", "lowpass_hz"}, {"lowpass", "lowpass_hz"},
    {"low_pass", "lowpass_hz"}, {"hp", "highpass_hz"}, {"hpf", "highpass_hz"}, {"low_cut", "highpass_hz"},
    {"highpass", "highpass_hz"}, {"high_pass", "highpass_hz"}, {"q", "resonance"}, {"res", "resonance"},
    {"sat", "drive"}, {"dirt", "drive"}, {"saturation", "drive"}, {"vel", "vel_sens"},
    {"velocity", "vel_sens"}, {"velocity_sensitivity", "vel_sens"}, {"choke_group", "choke"},
    {"send", "room"}, {"reverb", "room"}, {"room_send", "room"}, {"bass", "eq_low_db"},
    {"low_shelf", "eq_low_db"}, {"air", "eq_high_db"}, {"treble", "eq_high_db"}, {"high_shelf", "eq_high_db"},
    {"threshold", "comp_threshold_db"}, {"comp_threshold", "comp_threshold_db"}, {"comp", "comp_ratio"},
    {"ratio", "comp_ratio"}, {"comp_attack", "comp_attack_ms"}, {"comp_release", "comp_release_ms"},
    {"makeup", "comp_makeup_db"}, {"comp_makeup", "comp_makeup_db"}, {"punch", "trans_attack_db"},
    {"transient", "trans_attack_db"}, {"transient_attack", "trans_attack_db"}, {"ring", "trans_sustain_db"},
    {"transient_sustain", "trans_sustain_db"}, {"character", "sat_type"}, {"saturation_type", "sat_type"},
    {"rr", "hit"}, {"one_hit", "hit"}, {"round_robin", "hit"}, {"sample_pick", "hit"},
};

// The words are in the form pad_role_of compares: lower case, with "_" for blanks and dashes. An
// entry with a blank or a dash would never match.
constexpr Alias kRoleWords[] = {
    {"bd", "kick"}, {"bass_drum", "kick"}, {"kick_drum", "kick"}, {"sd", "snare"}, {"sn", "snare"},
    {"cp", "clap"}, {"claps", "clap"}, {"rs", "rim"}, {"rimshot", "rim"}, {"sidestick", "rim"},
    {"side_stick", "rim"}, {"ch", "hat"}, {"hh", "hat"}, {"hats", "hat"}, {"hihat", "hat"}, {"hi_hat", "hat"},
    {"closed_hat", "hat"}, {"closed_hihat", "hat"}, {"closed_hi_hat", "hat"}, {"oh", "open_hat"},
    {"open", "open_hat"}, {"open_hihat", "open_hat"}, {"open_hi_hat", "open_hat"}, {"lt", "tom_low"},
    {"tom", "tom_low"}, {"low_tom", "tom_low"}, {"floor_tom", "tom_low"}, {"mt", "tom_mid"},
    {"mid_tom", "tom_mid"}, {"ht", "tom_high"}, {"hi_tom", "tom_high"}, {"high_tom", "tom_high"},
    {"cr", "crash"}, {"cymbal", "crash"}, {"rd", "ride"}, {"conga", "perc"}, {"cowbell", "perc"},
    {"percussion", "perc"},
};

// Pairs of a General MIDI drum note and the note to use when a kit lacks the first, such as 40
// (electric snare) to 38 (acoustic snare). It is a single step: the second note is not looked up
// again.
constexpr std::pair<std::uint8_t, std::uint8_t> kGmAlternates[] = {
    {35, 36}, {40, 38}, {43, 41}, {44, 42}, {47, 45}, {50, 48}, {53, 51}, {57, 49}, {59, 51},
};

// Treats from as a set of characters, not as a piece of text. It works byte by byte, which leaves
// multi-byte UTF-8 characters whole as long as the set is ASCII.
std::string replaced(std::string s, std::string_view from, char to) {
  for (char& c : s) {
    if (from.find(c) != std::string_view::npos) c = to;
  }
  return s;
}

bool has_pad(const Manifest& m, std::uint8_t note) {
  return std::any_of(m.pads.begin(), m.pads.end(), [&](const PadDef& p) { return p.note == note; });
}

// A pad name as references compare it: lower-cased, "-" and "_" as blanks.
std::string name_key(std::string_view name) { return replaced(lower_text(name), "-_", ' '); }

}  // namespace controls_detail

std::string fold_reference(std::string_view text) { return lower_text(trim_text(text)); }

// One key for each pad, in the order of the pads, since resolve_pad_ref pairs them by position. A
// caller with many references can make the list once and pass it in.
std::vector<std::string> pad_name_keys(const Manifest& m) {
  std::vector<std::string> keys;
  keys.reserve(m.pads.size());
  for (const PadDef& p : m.pads) keys.push_back(controls_detail::name_key(p.name));
  return keys;
}

// Built on the first call, with each value at the position of its row in PAD_CONTROLS.
const PadValues& pad_defaults() {
  static const PadValues defaults = [] {
    PadValues v{};
    for (std::size_t i = 0; i < kPadControlCount; ++i) v[i] = PAD_CONTROLS[i].default_value;
    return v;
  }();
  return defaults;
}

// Units whose values are separate choices instead of a continuous range, as for gated, sat_type
// and choke.
bool is_stepped_unit(std::string_view unit) { return unit == "bool" || unit == "enum" || unit == "group"; }

std::optional<std::size_t> pad_setting_index(std::string_view key) {
  // Every key and alias, sorted once.
  static const auto& index = *[] {
    // The map's keys are views of the two tables' texts, not copies, so those texts must last as
    // long as the map.
    auto* m = new std::map<std::string_view, std::size_t, std::less<>>;
    // The ids go in first, and emplace leaves an existing key alone, so an alias cannot take over
    // the id of another row.
    for (std::size_t i = 0; i < kPadControlCount; ++i) m->emplace(PAD_CONTROLS[i].id, i);
    for (const auto& a : controls_detail::kSettingAliases) {
      for (std::size_t i = 0; i < kPadControlCount; ++i) {
        if (PAD_CONTROLS[i].id == a.key) m->emplace(a.word, i);
      }
    }
    return m;
  }();
  const std::string_view t = trim_text(key);
  // Text that is already lower-case ASCII is looked up as it is, without building a string:
  // "volume" goes straight in, "Volume" is lower-cased first.
  const bool folded = std::none_of(t.begin(), t.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z');
  });
  const auto it = folded ? index.find(t) : index.find(lower_text(t));
  if (it == index.end()) return std::nullopt;
  return it->second;
}

// The first six characters of the reference are skipped without being checked, and the rest is the
// group's name. A shorter reference gives an empty name, which matches pads whose group is empty.
// Notes come back in pad order.
std::vector<std::uint8_t> pad_group_notes(const std::vector<PadDef>& pads, std::string_view reference) {
  const std::string_view group = reference.size() >= 6 ? reference.substr(6) : std::string_view();
  std::vector<std::uint8_t> notes;
  for (const PadDef& p : pads) {
    if (equals_ascii_nocase(p.group, group)) notes.push_back(p.note);
  }
  return notes;
}

std::optional<std::size_t> gm_note_role(std::uint8_t note) { return drum_for_note(note); }

std::optional<std::uint8_t> gm_alternate(std::uint8_t note) {
  for (const auto& [from, to] : controls_detail::kGmAlternates) {
    if (from == note) return to;
  }
  return std::nullopt;
}

// Reads a whole number from 0 to 255, with an optional plus sign: "+36" and "036" both give 36,
// while "", "+", "-1" and "12a" give none.
std::optional<std::uint8_t> byte_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    // Tested after every digit, so v stays small and cannot overflow however long the text is.
    // "256" is refused at its last digit, when 25 * 10 + 6 passes 255.
    if (v > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(v);
}

// Finds the drum role of a number or a word. "Hi-Hat" becomes "hi_hat", the alias table turns that
// into "hat", and the loop at the end looks for the role with that key or label.
std::optional<std::size_t> pad_role_of(std::string_view text) {
  std::string word = controls_detail::replaced(fold_reference(text), " -", '_');
  // A number is settled here, even when its note has no role.
  if (const auto n = byte_number(word)) return gm_note_role(*n);
  for (const auto& a : controls_detail::kRoleWords) {
    if (a.word == word) {
      word = std::string(a.key);
      // One replacement is enough: the new word is a role key and must not be run through the
      // aliases again.
      break;
    }
  }
  // Display names as role words: "closed_hat", "low_tom".
  static const auto& labels = *[] {
    // Labels are brought to the same form as the word once, then kept for later calls.
    auto* l = new std::array<std::string, PAD_ROLES.size()>;
    for (std::size_t i = 0; i < PAD_ROLES.size(); ++i) {
      (*l)[i] = controls_detail::replaced(lower_text(PAD_ROLES[i].label), " ", '_');
    }
    return l;
  }();
  for (std::size_t i = 0; i < PAD_ROLES.size(); ++i) {
    if (PAD_ROLES[i].key == word || labels[i] == word) return i;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> resolve_pad_ref(const Manifest& m, std::string_view reference) {
  return resolve_pad_ref(m, reference, pad_name_keys(m));
}

// The name keys must come from pad_name_keys for this same manifest, as they are read by pad
// position without a check of the length. The steps run from the strictest match to the loosest,
// and the first hit is returned.
std::optional<std::uint8_t> resolve_pad_ref(const Manifest& m, std::string_view reference,
                                            const std::vector<std::string>& name_keys) {
  using controls_detail::has_pad;
  const std::string r = fold_reference(reference);
  // A number from 0 to 255 is taken as a note and not tried as a name. In a kit with a pad on 38
  // but none on 40, "40" gives 38. "808" is out of range, so it goes on to be compared with the
  // names.
  if (const auto n = byte_number(r)) {
    if (has_pad(m, *n)) return *n;
    const auto alt = gm_alternate(*n);
    if (alt && has_pad(m, *alt)) return *alt;
    return std::nullopt;
  }
  // Names and reference now have the same form: "Open-Hat" and a pad called "open_hat" both read
  // "open hat".
  const std::string k = controls_detail::replaced(r, "-_", ' ');
  // Exact names come before roles, so a pad the kit itself calls "Tom" wins over the alias that
  // sends "tom" to the low tom.
  for (std::size_t i = 0; i < m.pads.size(); ++i) {
    if (name_keys[i] == k) return m.pads[i].note;
  }
  if (const auto role = pad_role_of(r)) {
    // A role counts only when the kit has a pad on that role's note; otherwise the search goes on.
    if (has_pad(m, PAD_ROLES[*role].note)) return PAD_ROLES[*role].note;
  }
  // Last resort: part of a name is enough, so "crash" finds "Left Crash". A group has to equal the
  // folded text exactly, without folding of its own. With several matches, the first pad in kit
  // order is returned.
  for (std::size_t i = 0; i < m.pads.size(); ++i) {
    if (name_keys[i].find(k) != std::string::npos || m.pads[i].group == k) return m.pads[i].note;
  }
  return std::nullopt;
}

}  // namespace brovane::thrumel
