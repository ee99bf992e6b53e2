/*
 * Turns the JSON arguments of "tamrisk_set" into clamped parameter values and into the state's
 * chord set, tonic spelling and custom chords. run_tamrisk_command parses the state text into a
 * local copy, tamrisk_set_command applies the fields to that copy and to the snapshot's parameter
 * map, and the copy is written back as text once every field has been read. The order of fields
 * matters: a set lays down a scale and tonic, key and scale then override them, and chords come
 * last because they are read in the key that results. Small readers handle one field apiece and
 * hand back either success or the message for the caller.
 */
#include "engine/commands/tamrisk_command.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalog/spec_families.hpp"
#include "engine/commands/tamrisk_describe.hpp"
#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/readers.hpp"
#include "engine/devices/tamrisk/theory/numerals.hpp"
#include "engine/text/ascii.hpp"
#include "engine/text/decimal_range.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {

namespace tamrisk {

namespace tamrisk_command {

using nlohmann::ordered_json;
using Done = OrMessage<std::monostate>;

// Row indexes of the parameters the command writes.
enum Row : std::size_t {
  // These numbers are positions in the parameter list of the first tamrisk spec, and
  // set_tamrisk_param finds the id and range through them. A wrong number would write to another
  // parameter without an error. Positions 7 and 8 have no name because the command does not write
  // them.
  kKey = 0,
  kScale = 1,
  kVoicing = 2,
  kVoices = 3,
  kBass = 4,
  kTop = 5,
  kRegister = 6,
  kLead = 9,
  kComplexity = 10,
  kBaseNote = 11,
  kLayout = 12,
  kOutside = 13,
  kMode = 14,
  kVelocity = 15,
  kAccent = 16,
  kStrumMs = 17,
  kStrumDir = 18,
  kHumanizeMs = 19,
  kHumanizeVel = 20,
  kLatch = 21,
  kArp = 22,
  kArpRate = 23,
  kArpOctaves = 24,
  kArpGate = 25,
  kArpPattern = 26,
};


// Length of the custom chord list that read_chords builds; entries past the twelfth are ignored.
constexpr std::size_t kCustomSlots = 12;

// Answer to "match_song_key": true, which is refused before the state or a parameter is touched.
constexpr std::string_view kSongKey = "matching the song's key happens in Brovane, the free DAW";
constexpr std::string_view kTopMessage = "top is any, root, 3, 5, 7 or 9";
constexpr std::string_view kRegisterMessage = "register is a MIDI note or low / mid / high";
constexpr std::string_view kStrumMessage = "strum is up, down or alternate";
constexpr std::string_view kArpMessage = "arp is off, up, down, updown, random, chord or pattern";
constexpr std::string_view kArpRateMessage = "arp_rate is beats or a note value like 1/16";
constexpr std::string_view kOutsideMessage = "outside is chords_only, pass or scale_lock";

// One accepted spelling and the parameter value it stands for. Table texts must be lower case,
// because the input is lowered before it is compared.
struct Word {
  std::string_view text;
  double value;
};

// Empty text is an entry of its own, so a blank "top" means the same as "any" and is not refused.
constexpr Word kTopWords[] = {
    {"", 0},    {"any", 0},     {"auto", 0},  {"1", 1},     {"root", 1},    {"3", 3},       {"3rd", 3},
    {"third", 3}, {"5", 5},     {"5th", 5},   {"fifth", 5}, {"7", 7},       {"7th", 7},     {"seventh", 7},
    {"9", 9},   {"9th", 9},     {"ninth", 9}, {"tension", 9},
};
// The three heights are MIDI notes; "set" and "auto" give 0, which is then clamped to the row's
// range like any other value.
constexpr Word kRegisterWords[] = {{"low", 55}, {"mid", 64}, {"middle", 64}, {"high", 74}, {"set", 0}, {"auto", 0}};
// Words of several parts are listed with underscores only, since read_outside turns spaces, tabs
// and hyphens into underscores first. The values are also the indexes the description uses for its
// "outside" texts.
constexpr Word kOutsideWords[] = {{"off", 0},  {"ignore", 0},  {"chords_only", 0},  {"pass", 1},      {"through", 1},
                                  {"pass_through", 1}, {"snap", 2}, {"lock", 2}, {"scale_lock", 2}};

// Compares exactly and returns the first match. An unknown word gives nullopt, which keeps it
// apart from a word whose value is 0.
template <std::size_t N>
std::optional<double> word_value(const Word (&words)[N], std::string_view text) {
  for (const Word& w : words) {
    if (w.text == text) return w.value;
  }
  return std::nullopt;
}

template <class Names>
std::string joined(const Names& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

Done done() { return Done::success(std::monostate{}); }
Done fail(std::string_view message) { return Done::failure(std::string(message)); }

// The pointer leads into args, so it is valid only while args lives and is unchanged. A field
// holding JSON null is still found; null is returned only for a missing field or when args is not
// an object.
const ordered_json* field(const ordered_json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

// A field of another type reads as missing, so "set": 5 is passed over without a message.
const std::string* text_field(const ordered_json& args, std::string_view name) {
  const ordered_json* v = field(args, name);
  return v != nullptr && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

bool asks_song_key(const ordered_json& args) {
  const ordered_json* v = field(args, "match_song_key");
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

std::string trimmed_lower(std::string_view text) { return to_lower_full(trim_unicode_whitespace(text)); }

// A decimal number; a text that reads as NaN is no number here.
std::optional<double> decimal(std::string_view text) {
  const auto v = parse_decimal(text);
  // Comparisons with NaN are false, so the clamp in set_tamrisk_param could not bring it into
  // range.
  if (!v || std::isnan(*v)) return std::nullopt;
  return v;
}

// A set brings its scale every time but its tonic only when the same call has no "key". With a set
// alone both change; with a set and a key, the key read afterwards decides the tonic.
Done choose_set(const ordered_json& args, ParamMap& params, TamriskState& state, const std::string& text) {
  const ChordSet* set = find_chord_set(text);
  if (set == nullptr) {
    std::string names;
    for (const ChordSet& s : chord_sets()) {
      if (!names.empty()) names += ", ";
      names += s.name;
    }
    return fail("no set '" + text + "'. Sets: " + names);
  }
  // The slug comes from the set that was found, not from the text the caller typed.
  state.set = name_slug(set->name);
  // Chords entered earlier would hide or mix with the new set, so they go. A "chords" field in the
  // same call can fill them again because it is read last.
  state.custom.clear();
  set_tamrisk_param(params, kScale, static_cast<double>(set->key.scale));
  // This tests that the field is present, whatever its type.
  if (field(args, "key") == nullptr && !asks_song_key(args)) {
    set_tamrisk_param(params, kKey, set->key.tonic.pitch_class());
    state.tonic = note_name_text(set->key.tonic);
  }
  return done();
}

Done choose_key(ParamMap& params, TamriskState& state, std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  // Blank text is accepted and leaves key and scale as they are.
  if (trimmed.empty()) return done();
  const OrMessage<Key> key = parse_key(trimmed);
  if (!key) return fail(key.message());
  const std::string tonic = note_name_text(key.value().tonic);
  set_tamrisk_param(params, kKey, key.value().tonic.pitch_class());
  // Text longer than the tonic's own spelling must carry more than a tonic. A bare one-letter
  // tonic is 1 against 1 and leaves the scale alone; with a scale after it the text is longer, and
  // the scale that parse_key read is stored.
  if (trimmed.size() > tonic.size()) set_tamrisk_param(params, kScale, static_cast<double>(key.value().scale));
  // The spelling is kept beside the pitch class because the number alone cannot tell C# from Db.
  state.tonic = tonic;
  return done();
}

// Numbers are clamped but not checked against the listed degrees, while words must be in the
// table. Any other type, null included, resets the row to 0.
Done read_top(ParamMap& params, const ordered_json& v) {
  if (v.is_number()) {
    set_tamrisk_param(params, kTop, v.get<double>());
  } else if (v.is_string()) {
    const auto value = word_value(kTopWords, trimmed_lower(v.get_ref<const std::string&>()));
    if (!value) return fail(kTopMessage);
    set_tamrisk_param(params, kTop, *value);
  } else {
    set_tamrisk_param(params, kTop, 0);
  }
  return done();
}

Done read_register(ParamMap& params, const ordered_json& v) {
  double value = 0;
  if (v.is_number()) {
    value = v.get<double>();
  } else if (v.is_string()) {
    const std::string text = trimmed_lower(v.get_ref<const std::string&>());
    auto read = word_value(kRegisterWords, text);
    // The words are tried first, then the text as a number, so "60" in quotes works like a plain
    // 60.
    if (!read) read = decimal(text);
    if (!read) return fail(kRegisterMessage);
    value = *read;
  }
  set_tamrisk_param(params, kRegister, value);
  return done();
}

Done read_strum(ParamMap& params, const std::string& text) {
  for (std::size_t i = 0; i < STRUM_NAMES.size(); ++i) {
    if (equals_ascii_nocase(text, STRUM_NAMES[i])) {
      // The position in STRUM_NAMES is the stored value: "down" stores 1. Reordering that array
      // would change what stored values mean.
      set_tamrisk_param(params, kStrumDir, static_cast<double>(i));
      return done();
    }
  }
  return fail(kStrumMessage);
}

Done read_arp(ParamMap& params, const ordered_json& v) {
  double value = 0;
  if (v.is_boolean()) {
    // True stores 1, which is "up" in ARP_NAMES, and false stores 0, which is "off". Types not
    // handled here, such as null, also end as "off".
    value = v.get<bool>() ? 1 : 0;
  } else if (v.is_number()) {
    value = v.get<double>();
  } else if (v.is_string()) {
    const auto mode = match_arp_mode(v.get_ref<const std::string&>());
    if (!mode) return fail(kArpMessage);
    value = static_cast<double>(*mode);
  }
  set_tamrisk_param(params, kArp, value);
  return done();
}

Done read_arp_rate(ParamMap& params, const ordered_json& v) {
  if (v.is_number()) {
    set_tamrisk_param(params, kArpRate, v.get<double>());
    return done();
  }
  // Unlike read_arp, this refuses null and other types, as no rate stands for "off".
  if (!v.is_string()) return fail(kArpRateMessage);
  const std::string text = trimmed_lower(v.get_ref<const std::string&>());
  // Text is first taken as a count of beats; only text that is no decimal number is tried as a
  // note value such as "1/16".
  std::optional<double> beats = decimal(text);
  if (!beats) {
    const OrMessage<double> note = parse_note_value(text);
    if (!note) return fail(kArpRateMessage);
    beats = note.value();
  }
  set_tamrisk_param(params, kArpRate, *beats);
  return done();
}

Done read_arp_pattern(ParamMap& params, const std::string& text) {
  const Rhythm* rhythm = find_rhythm(text);
  if (rhythm == nullptr) {
    std::vector<std::string_view> ids;
    for (const Rhythm& r : RHYTHMS) ids.push_back(r.id);
    return fail("arp_pattern is one of " + joined(ids));
  }
  // The stored value is the position in RHYTHMS, found by pointer subtraction. This holds only
  // while find_rhythm returns a pointer into RHYTHMS itself and not to a copy.
  set_tamrisk_param(params, kArpPattern, static_cast<double>(rhythm - RHYTHMS.data()));
  return done();
}

Done read_outside(ParamMap& params, const std::string& text) {
  std::string word = trimmed_lower(text);
  // "Scale-Lock" is lowered to "scale-lock", becomes "scale_lock" here and gives 2.
  std::replace_if(word.begin(), word.end(), [](char c) { return c == ' ' || c == '\t' || c == '-'; }, '_');
  const auto value = word_value(kOutsideWords, word);
  if (!value) return fail(kOutsideMessage);
  set_tamrisk_param(params, kOutside, *value);
  return done();
}

// Up to twelve chords, stored as numerals in the key the earlier fields left.
Done read_chords(const ParamMap& params, TamriskState& state, const ordered_json& list) {
  // The key is worked out from the parameters and tonic as they stand now, so this must run after
  // set, key and scale.
  const Key key = active_key(params, state.tonic ? std::optional<std::string_view>(*state.tonic) : std::nullopt);
  std::vector<std::optional<std::string>> custom(kCustomSlots);
  for (std::size_t i = 0; i < std::min(list.size(), kCustomSlots); ++i) {
    const ordered_json& item = list[i];
    // Entries that are not strings, and blank ones below, leave their slot empty without moving
    // later chords: a list of chord, null, chord fills slots 0 and 2.
    if (!item.is_string()) continue;
    const std::string_view text = trim_unicode_whitespace(item.get_ref<const std::string&>());
    if (text.empty()) continue;
    const OrMessage<Chord> chord = parse_chord_text(text, key);
    if (!chord) return fail(chord.message());
    custom[i] = chord_numeral(chord.value(), key);
  }
  // The list is built aside and moved in at the end, so a chord that does not parse leaves the
  // former custom chords in place.
  state.custom = std::move(custom);
  return done();
}

// Fields that are plain numbers, in the order they are read.
struct NumberField {
  std::string_view name;
  Row row;
};

}  // namespace tamrisk_command

void set_tamrisk_param(ParamMap& params, std::size_t row, double value) {
  const auto rows = specs::tamrisk_specs().front().params;
  if (row >= rows.size()) return;
  const ParamSpec& spec = rows[row];
  // Clamping here covers the values of all the readers, which therefore pass numbers on without
  // range checks of their own.
  params.insert_or_assign(std::string(spec.id), std::clamp(value, spec.min, spec.max));
}

OrMessage<std::size_t> parse_voicing_name(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  std::string squeezed;
  for (const char c : to_lower_full(trimmed)) {
    // Dropping hyphens, spaces and tabs turns "Drop 2" into "drop2", which matches at index 4.
    if (c != '-' && c != ' ' && c != '\t') squeezed += c;
  }
  // No name holds a "-" of its own.
  for (std::size_t i = 0; i < VOICING_NAMES.size(); ++i) {
    if (equals_ascii_nocase(trimmed, VOICING_NAMES[i]) || squeezed == VOICING_NAMES[i]) {
      return OrMessage<std::size_t>::success(i);
    }
  }
  return OrMessage<std::size_t>::failure("voicing is one of " + tamrisk_command::joined(VOICING_NAMES));
}

// Tries the trimmed text as given and again without hyphens: "Up-Down" becomes "UpDown" and gives
// index 3. Spaces inside the text are kept, unlike in parse_voicing_name.
std::optional<std::size_t> match_arp_mode(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  std::string no_dash;
  for (const char c : trimmed) {
    if (c != '-') no_dash += c;
  }
  for (std::size_t i = 0; i < ARP_NAMES.size(); ++i) {
    if (equals_ascii_nocase(trimmed, ARP_NAMES[i]) || equals_ascii_nocase(no_dash, ARP_NAMES[i])) return i;
  }
  return std::nullopt;
}

OrMessage<std::monostate> tamrisk_set_command(const nlohmann::ordered_json& args, ParamMap& params,
                                              TamriskState& state) {
  using namespace tamrisk_command;
  // A value of the wrong type is skipped without a message, so these fields cannot end the
  // command.
  const auto number = [&](std::string_view name, Row row) {
    if (const ordered_json* v = field(args, name); v != nullptr && v->is_number()) {
      set_tamrisk_param(params, row, v->get<double>());
    }
  };
  const auto flag = [&](std::string_view name, Row row) {
    if (const ordered_json* v = field(args, name); v != nullptr && v->is_boolean()) {
      set_tamrisk_param(params, row, v->get<bool>() ? 1 : 0);
    }
  };

  if (const std::string* text = text_field(args, "set")) {
    if (Done d = choose_set(args, params, state, *text); !d) return d;
  }
  if (const std::string* text = text_field(args, "key")) {
    if (Done d = choose_key(params, state, *text); !d) return d;
  }
  // Read after "key", so a scale named here wins over one given inside the key text.
  if (const std::string* text = text_field(args, "scale")) {
    const auto scale = parse_scale_name(*text);
    if (!scale) return fail("unknown scale '" + *text + "'");
    set_tamrisk_param(params, kScale, static_cast<double>(*scale));
  }
  if (const std::string* text = text_field(args, "voicing")) {
    const OrMessage<std::size_t> voicing = parse_voicing_name(*text);
    if (!voicing) return fail(voicing.message());
    set_tamrisk_param(params, kVoicing, static_cast<double>(voicing.value()));
  }
  number("voices", kVoices);
  number("bass", kBass);
  if (const ordered_json* v = field(args, "top")) {
    if (Done d = read_top(params, *v); !d) return d;
  }
  if (const ordered_json* v = field(args, "register")) {
    if (Done d = read_register(params, *v); !d) return d;
  }
  number("complexity", kComplexity);
  flag("lead", kLead);
  for (const NumberField& f : {NumberField{"strum_ms", kStrumMs}, NumberField{"velocity", kVelocity},
                               NumberField{"accent", kAccent}, NumberField{"humanize_ms", kHumanizeMs},
                               NumberField{"humanize_vel", kHumanizeVel}, NumberField{"arp_octaves", kArpOctaves},
                               NumberField{"arp_gate", kArpGate}, NumberField{"base_note", kBaseNote}}) {
    number(f.name, f.row);
  }
  if (const std::string* text = text_field(args, "strum")) {
    if (Done d = read_strum(params, *text); !d) return d;
  }
  flag("latch", kLatch);
  if (const ordered_json* v = field(args, "arp")) {
    if (Done d = read_arp(params, *v); !d) return d;
  }
  if (const ordered_json* v = field(args, "arp_rate")) {
    if (Done d = read_arp_rate(params, *v); !d) return d;
  }
  if (const std::string* text = text_field(args, "arp_pattern")) {
    if (Done d = read_arp_pattern(params, *text); !d) return d;
  }
  if (const std::string* text = text_field(args, "layout")) {
    // Any text other than "pads" selects 0, the keys layout; no word is refused.
    set_tamrisk_param(params, kLayout, equals_ascii_nocase(*text, "pads") ? 1 : 0);
  }
  if (const std::string* text = text_field(args, "outside")) {
    if (Done d = read_outside(params, *text); !d) return d;
  }
  if (const std::string* text = text_field(args, "mode")) {
    const std::string mode = to_lower_full(*text);
    // Looks for either word anywhere in the text, so "scale_lock" and "Lock" both give 1 and all
    // other text gives 0.
    const bool lock = mode.find("scale") != std::string::npos || mode.find("lock") != std::string::npos;
    set_tamrisk_param(params, kMode, lock ? 1 : 0);
  }
  if (const ordered_json* v = field(args, "chords"); v != nullptr && v->is_array()) {
    if (Done d = read_chords(params, state, *v); !d) return d;
  }
  return done();
}

}  // namespace tamrisk

CommandOutcome run_tamrisk_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot) {
  using namespace tamrisk;
  if (snapshot.plugin_id != "tamrisk" || name != "tamrisk_set") return CommandOutcome::not_mine();
  if (tamrisk_command::asks_song_key(args)) {
    return CommandOutcome::handled(CommandReply::failure(std::string(tamrisk_command::kSongKey)));
  }
  // The fields change this local copy; when one fails, the function returns before the snapshot's
  // state text is replaced.
  TamriskState state = read_tamrisk_state(snapshot.state_text);
  const OrMessage<std::monostate> applied = tamrisk_set_command(args, snapshot.params, state);
  if (!applied) return CommandOutcome::handled(CommandReply::failure(applied.message()));
  // Must come before describe_tamrisk, which reads the state again from the snapshot's text.
  snapshot.state_text = write_tamrisk_state(state);
  return CommandOutcome::handled(CommandReply::success(describe_tamrisk(snapshot)));
}

}  // namespace brovane
