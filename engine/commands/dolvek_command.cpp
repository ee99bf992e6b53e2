/*
 * Runs the commands of the "dolvek" device: changing its controls, listing its rigs, saving the
 * playing one and loading another. The playing rig travels as text in the snapshot's state_text
 * and is parsed where a command needs it, while control values sit in params. The set and load
 * helpers take a const snapshot and return either the changes or a message; run_dolvek_command
 * then puts those changes through set_device_params on a separate map and assigns it to the
 * snapshot only when that succeeds. A failed lookup or a bad value therefore leaves the playing
 * sound as it was.
 */
#include "engine/commands/dolvek_command.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dolvek/dolvek_settings.hpp"
#include "engine/devices/dolvek/nam/nam_file.hpp"
#include "engine/devices/dolvek/neural/nam_rig.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "engine/presets/user_presets.hpp"
#include "engine/stepped_controls.hpp"
#include "engine/text/decimal_range.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

using Json = nlohmann::ordered_json;
using dolvek::Rig;
using dolvek::RigInstrument;

constexpr std::string_view kDolvekId = "dolvek";
constexpr std::string_view kDolvekNothingToSet =
    "nothing to set: give gain, bass, mid, treble, presence, tight, cab_blend, level_db or input_db";

Json dolvek_starting_row(const Rig& rig) {
  Json row = Json::object();
  row["name"] = rig.name;
  row["instrument"] = std::string(dolvek::instrument_word(rig.instrument));
  row["voicing"] = rig.voicing;
  row["about"] = std::string(dolvek::find_voicing(rig.instrument, rig.voicing).description);
  return row;
}

// The name comes from the preset, not from the rig stored inside it. Fields that do not apply are
// null rather than left out, so the rows share one set of keys.
Json dolvek_user_row(const std::string& preset_name, const Rig& rig) {
  Json row = Json::object();
  row["name"] = preset_name;
  row["instrument"] = std::string(dolvek::instrument_word(rig.instrument));
  row["voicing"] = rig.nam ? std::string("nam") : rig.voicing;
  row["captured"] = rig.report.has_value();
  // JSON has no infinity or NaN, so a score that is not finite is given as null, like a missing
  // one.
  row["score"] = rig.report && rig.report->scored && std::isfinite(rig.report->score) ? Json(rig.report->score) : Json();
  row["source"] = rig.report ? Json(rig.report->source) : Json();
  row["nam"] = rig.nam ? Json(dolvek::describe_nam_model(*rig.nam)) : Json();
  return row;
}

// A typed value with its unit cut: a leading "+" or "-" makes it relative.
struct DolvekTypedNumber {
  // Keeps its minus sign: "-1.5" gives -1.5 with relative set, so adding it to the base lowers the
  // value.
  double value;
  bool relative;
};

// Traced for "+2 dB": the last character that is neither a space nor a letter is the 2, so the
// body is "+2"; the plus is then cut and the result is 2, relative. "3" gives 3, absolute. Since a
// leading minus means relative, an absolute negative value has to come as a JSON number, not as
// text.
std::optional<DolvekTypedNumber> dolvek_read_typed(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  // Letters and spaces at the end go (a unit such as "dB").
  std::size_t keep = 0;
  for (auto it = Utf8CodePoints(trimmed).begin(); it != Utf8CodePoints(trimmed).end(); ++it) {
    const char32_t cp = it->code_point;
    // Moves past each character that is not a space or letter, so letters between digits stay in
    // the body and only the trailing run is cut.
    if (cp != U' ' && !is_unicode_letter(cp)) keep = it.offset() + it->length;
  }
  std::string_view body = trimmed.substr(0, keep);
  while (!body.empty() && body.front() == '+') body.remove_prefix(1);
  const std::optional<double> v = parse_decimal(body);
  if (!v) return std::nullopt;
  // Tested on the trimmed text, because the plus signs are already gone from body.
  const bool relative = !trimmed.empty() && (trimmed.front() == '+' || trimmed.front() == '-');
  return DolvekTypedNumber{*v, relative};
}

// Walks the device's rows, not the arguments, so keys that match no row are ignored. The values
// are not yet limited to their ranges; set_device_params does that later. One unreadable value
// fails the whole command, and nothing is written by then.
OrMessage<ParamMap> dolvek_tone_changes(const Json& args, const PanelSnapshot& snapshot) {
  const bool reset = arg_is_true(args, "reset");
  ParamMap changes;
  for (const ParamSpec& row : dolvek::dolvek_rows()) {
    // "ab" is set through dolvek_ab_changes, which first checks that there is a target; letting it
    // in here would go round that check, and a reset would write it too.
    if (row.id == "ab") continue;
    // The start for relative values. If a control stands at 4 and its default is 5, "+2" gives 6,
    // but 7 together with reset.
    const double base = reset ? row.default_value : param_or(snapshot.params, row.id, row.default_value);
    const Json* v = arg_member(args, row.id);
    const std::string id(row.id);
    // A JSON null counts as not given: the control keeps its value, or goes to its default under
    // reset.
    if (v == nullptr || v->is_null()) {
      if (reset) changes[id] = row.default_value;
      continue;
    }
    if (v->is_number()) {
      changes[id] = v->get<double>();
    } else if (v->is_string()) {
      const std::string& text = v->get_ref<const std::string&>();
      const std::optional<DolvekTypedNumber> n = dolvek_read_typed(text);
      if (!n) {
        return OrMessage<ParamMap>::failure(id + ": '" + text + "' is not a number (use 3, \"+2\" or \"-1.5\")");
      }
      changes[id] = n->relative ? base + n->value : n->value;
    } else {
      return OrMessage<ParamMap>::failure(id + ": give a number");
    }
  }
  // Reached without reset when none of the keys named a control.
  if (changes.empty()) return OrMessage<ParamMap>::failure(std::string(kDolvekNothingToSet));
  return OrMessage<ParamMap>::success(std::move(changes));
}

OrMessage<ParamMap> dolvek_ab_changes(const Json& args, const PanelSnapshot& snapshot) {
  const Json* target = arg_member(args, "target");
  if (target == nullptr || !target->is_boolean()) return OrMessage<ParamMap>::failure("target: true or false");
  const bool on = target->get<bool>();
  // Only switching on needs a target section; switching off works with any rig.
  if (on && !dolvek::rig_from_state_text(snapshot.state_text).target) {
    return OrMessage<ParamMap>::failure(
        "this rig has no target section to play (it was loaded, not captured in this project)");
  }
  ParamMap changes;
  changes["ab"] = on ? 1.0 : 0.0;
  return OrMessage<ParamMap>::success(std::move(changes));
}

Json dolvek_params_json(const ParamMap& params) {
  Json out = Json::object();
  for (const auto& [id, v] : params) out[id] = v;
  return out;
}

// "~/" followed by the rest opens in the home folder when HOME is set to valid text.
std::filesystem::path dolvek_capture_path(const std::string& file) {
  // "~/a.nam" with HOME set to "/home/u" becomes "/home/u/a.nam". A lone "~" or a "~name/" form is
  // used as typed.
  if (file.size() >= 2 && file[0] == '~' && file[1] == '/') {
    if (const char* home = std::getenv("HOME"); home != nullptr && is_valid_utf8(home)) {
      return std::filesystem::path(std::string(home) + "/" + file.substr(2));
    }
  }
  return std::filesystem::path(file);
}

OrMessage<DolvekLoad> dolvek_load_file(const std::string& file, const Json& args) {
  OrMessage<dolvek::Capture> capture = dolvek::load_nam_file(dolvek_capture_path(file), file);
  if (!capture) return OrMessage<DolvekLoad>::failure(capture.message());
  RigInstrument instrument = RigInstrument::guitar;
  if (std::optional<std::string> word = arg_opt_str(args, "instrument")) {
    // A word that is not recognized means guitar here, not an error.
    instrument = parse_instrument_word(*word).value_or(RigInstrument::guitar);
  }
  // Stays empty unless "cab" is a boolean, so rig_from_nam_capture can tell "not said" from false.
  std::optional<bool> cab;
  if (const Json* c = arg_member(args, "cab"); c != nullptr && c->is_boolean()) cab = c->get<bool>();
  // The empty change map means a freshly loaded file starts with the controls at their defaults.
  return OrMessage<DolvekLoad>::success(
      DolvekLoad{dolvek::rig_from_nam_capture(std::move(capture.value()), instrument, cab), {}});
}

// Rebuilds the rig from the capture already held in the state text, so the .nam file is not read
// again.
OrMessage<DolvekLoad> dolvek_load_cab(bool cab, const PanelSnapshot& snapshot) {
  const Rig playing = dolvek::rig_from_state_text(snapshot.state_text);
  if (!playing.nam) {
    return OrMessage<DolvekLoad>::failure(
        "cab alone switches the cabinet after a NAM capture; this Dolvek plays no NAM capture");
  }
  Rig rig = dolvek::rig_from_nam_capture(*playing.nam, playing.instrument, cab);
  // The rebuild is given just the capture, the instrument and the cabinet choice, so the playing
  // name has to be carried over by hand.
  rig.name = playing.name;
  // The caller applies these values over the defaults; passing the present ones keeps the user's
  // settings through the cabinet switch.
  return OrMessage<DolvekLoad>::success(DolvekLoad{std::move(rig), snapshot.params});
}

// User rigs are tried first, so one can take the place of a starting rig of the same name. A user
// preset with no state, or whose rig does not parse or is not usable, is passed over and the
// search goes on among the starting rigs.
OrMessage<DolvekLoad> dolvek_load_named(const Json& args) {
  std::optional<std::string> asked = arg_opt_str(args, "rig");
  if (!asked) return OrMessage<DolvekLoad>::failure("give rig (a rig name) or file (a .nam capture)");
  if (std::optional<UserPreset> user = find_user_preset(kDolvekId, *asked); user && user->state) {
    json::Result<Rig> rig = dolvek::parse_rig(*user->state);
    if (rig.ok() && dolvek::rig_usable(rig.value())) {
      return OrMessage<DolvekLoad>::success(DolvekLoad{std::move(rig.value()), user->params});
    }
  }
  const std::string q = to_lower_full(trim_unicode_whitespace(*asked));
  // Voicing ids use underscores, so "High Gain" is compared with them as "high_gain".
  std::string q_id = q;
  for (char& c : q_id) {
    if (c == ' ') c = '_';
  }
  const std::vector<Rig> rigs = all_starting_rigs();
  const Rig* found = nullptr;
  // Two passes, so an exact name anywhere in the list beats a partial match that comes earlier.
  // Within a pass the first hit stays, which puts guitar rigs ahead of bass ones.
  for (const Rig& r : rigs) {
    if (found == nullptr && to_lower_full(r.name) == q) found = &r;
  }
  for (const Rig& r : rigs) {
    // An empty search text is contained in any name, so it would pick the first starting rig.
    if (found == nullptr && (to_lower_full(r.name).find(q) != std::string::npos || r.voicing == q_id)) found = &r;
  }
  if (found != nullptr) return OrMessage<DolvekLoad>::success(DolvekLoad{*found, {}});
  std::string starting;
  for (const Rig& r : rigs) starting += (starting.empty() ? "" : ", ") + r.name;
  std::string user_names;
  for (const UserPreset& p : list_user_presets(kDolvekId)) user_names += (user_names.empty() ? "" : ", ") + p.name;
  return OrMessage<DolvekLoad>::failure("no rig '" + *asked + "'. Starting rigs: " + starting + ". User rigs: " +
                                        user_names);
}

std::string dolvek_about(const Rig& rig) {
  if (rig.nam) return "NAM capture (" + dolvek::describe_nam_model(*rig.nam) + ")";
  std::string about = std::string(dolvek::find_voicing(rig.instrument, rig.voicing).display_name) + " voicing";
  if (rig.report) about += ", captured from " + rig.report->source;
  return about;
}

}  // namespace

// The order of the tests sets the precedence: a non-empty "file" first, then "cab" without "rig",
// then "rig". When "cab" and "rig" come together, the rig is loaded by name and "cab" is not read.
// A "rig" key holding null still counts as present and ends in the "give rig" message.
OrMessage<DolvekLoad> dolvek_load_command(const Json& args, const PanelSnapshot& snapshot) {
  if (std::optional<std::string> file = arg_opt_str(args, "file"); file && !file->empty()) {
    return dolvek_load_file(*file, args);
  }
  const Json* cab = arg_member(args, "cab");
  if (cab != nullptr && cab->is_boolean() && arg_member(args, "rig") == nullptr) {
    return dolvek_load_cab(cab->get<bool>(), snapshot);
  }
  return dolvek_load_named(args);
}

CommandReply dolvek_save_command(const Json& args, const PanelSnapshot& snapshot) {
  OrMessage<std::string> typed = arg_str(args, "name");
  if (!typed) return CommandReply::failure(typed.message());
  const std::string name(trim_unicode_whitespace(typed.value()));
  Rig rig = dolvek::rig_from_state_text(snapshot.state_text);
  rig.name = name;
  // The target section is not stored, so a rig loaded from this preset cannot switch to the
  // target. That is also why "ab" is erased from the controls below: a saved 1 would ask for a
  // section that is not there.
  rig.target.reset();
  rig.target_rms = 0.0;
  UserPreset preset;
  preset.name = name;
  preset.type = std::string(kDolvekId);
  const std::string instrument(dolvek::instrument_word(rig.instrument));
  preset.category = instrument;
  preset.about = dolvek_about(rig);
  preset.tags = {instrument, rig.nam ? std::string("nam") : rig.voicing};
  preset.params = snapshot.params;
  preset.params.erase("ab");
  preset.state = dolvek::serialize_rig(rig);
  OrMessage<std::filesystem::path> saved = save_user_preset(preset);
  if (!saved) return CommandReply::failure(saved.message());
  Json reply = Json::object();
  reply["saved"] = name;
  // File names need not be valid UTF-8, and the JSON library throws by default when it writes out
  // a string that is not.
  reply["file"] = utf8_lossy(saved.value().string());
  return CommandReply::success(std::move(reply));
}

std::optional<RigInstrument> parse_instrument_word(std::string_view text) {
  const std::string word = to_lower_full(trim_unicode_whitespace(text));
  if (word == "guitar" || word == "gtr" || word == "electric guitar") return RigInstrument::guitar;
  if (word == "bass" || word == "bass guitar") return RigInstrument::bass;
  return std::nullopt;
}

// The order matters to dolvek_load_named, where the first match wins.
std::vector<Rig> all_starting_rigs() {
  std::vector<Rig> rigs;
  for (std::string_view id : {"clean", "edge", "crunch", "high_gain", "fuzz"}) {
    rigs.push_back(dolvek::starting_rig(RigInstrument::guitar, id));
  }
  for (std::string_view id : {"clean", "grit", "driven"}) rigs.push_back(dolvek::starting_rig(RigInstrument::bass, id));
  return rigs;
}

Json dolvek_rigs_command(const Json& args) {
  std::optional<RigInstrument> filter;
  // An unrecognized word leaves the filter empty, so rigs of both instruments are listed.
  if (std::optional<std::string> word = arg_opt_str(args, "instrument")) filter = parse_instrument_word(*word);
  Json starting = Json::array();
  for (const Rig& rig : all_starting_rigs()) {
    if (!filter || rig.instrument == *filter) starting.push_back(dolvek_starting_row(rig));
  }
  Json user = Json::array();
  for (const UserPreset& preset : list_user_presets(kDolvekId)) {
    if (!preset.state) continue;
    json::Result<Rig> rig = dolvek::parse_rig(*preset.state);
    // The same test as in dolvek_load_named, so a preset that could not be loaded as a user rig is
    // not offered; it is skipped without failing the list.
    if (!rig.ok() || !dolvek::rig_usable(rig.value())) continue;
    if (filter && rig.value().instrument != *filter) continue;
    user.push_back(dolvek_user_row(preset.name, rig.value()));
  }
  Json reply = Json::object();
  reply["starting_rigs"] = std::move(starting);
  reply["user_rigs"] = std::move(user);
  reply["folder"] = utf8_lossy(preset_dir(kDolvekId).string());
  return reply;
}

// Any name but "dolvek_ab" is handled as a tone change, so the caller must pass just the two
// names.
OrMessage<ParamMap> dolvek_set_command(std::string_view name, const Json& args, const PanelSnapshot& snapshot) {
  if (name == "dolvek_ab") return dolvek_ab_changes(args, snapshot);
  return dolvek_tone_changes(args, snapshot);
}

// Returns nothing on success and a message on failure. Since earlier values stay written when a
// later id is unknown, callers that need all or nothing must pass a copy.
std::optional<std::string> set_device_params(std::string_view plugin_id, ParamMap& params, const ParamMap& changes) {
  const BuiltinSpec* spec = find_builtin_spec(plugin_id);
  if (spec == nullptr) return "'" + std::string(plugin_id) + "' has no parameters";
  for (const auto& [id, value] : changes) {
    const ParamSpec* row = nullptr;
    for (const ParamSpec& r : spec->params) {
      if (r.id == id) row = &r;
    }
    if (row == nullptr) {
      std::string valid;
      for (const ParamSpec& r : spec->params) {
        if (!valid.empty()) valid += ", ";
        valid += r.id;
      }
      return "'" + std::string(plugin_id) + "' has no parameter '" + id + "'. Valid: " + valid;
    }
    // Limits before snapping: on a row from 0 to 10, a value of 12 becomes 10 and that is what
    // gets snapped.
    const double clamped = value < row->min ? row->min : (value > row->max ? row->max : value);
    auto it = params.find(id);
    const double snapped = snap_stepped_param(plugin_id, id, clamped);
    // An id the device has but the map lacks is added, so a map that is not complete is accepted.
    if (it == params.end()) {
      params.emplace(id, snapped);
    } else {
      it->second = snapped;
    }
  }
  return std::nullopt;
}

CommandOutcome run_dolvek_command(std::string_view name, const Json& args, PanelSnapshot& snapshot) {
  if (snapshot.plugin_id != kDolvekId) return CommandOutcome::not_mine();
  if (name == "dolvek_set" || name == "dolvek_ab") {
    OrMessage<ParamMap> changes = dolvek_set_command(name, args, snapshot);
    if (!changes) return CommandOutcome::handled(CommandReply::failure(changes.message()));
    // A copy, because set_device_params can stop halfway; the snapshot is replaced only after all
    // changes went in.
    ParamMap params = snapshot.params;
    if (std::optional<std::string> message = set_device_params(kDolvekId, params, changes.value())) {
      return CommandOutcome::handled(CommandReply::failure(std::move(*message)));
    }
    snapshot.params = std::move(params);
    Json reply = Json::object();
    // Holds the whole resulting map, not just the controls that changed.
    reply["edits"] = dolvek_params_json(snapshot.params);
    return CommandOutcome::handled(CommandReply::success(std::move(reply)));
  }
  if (name == "dolvek_rigs") return CommandOutcome::handled(CommandReply::success(dolvek_rigs_command(args)));
  if (name == "dolvek_save") return CommandOutcome::handled(dolvek_save_command(args, snapshot));
  if (name == "dolvek_load") {
    OrMessage<DolvekLoad> load = dolvek_load_command(args, snapshot);
    if (!load) return CommandOutcome::handled(CommandReply::failure(load.message()));
    // Starts from the defaults so that settings of the previous rig do not carry over unless the
    // load lists them. The dereference relies on "dolvek" having a built-in spec.
    ParamMap params = default_param_map(*find_builtin_spec(kDolvekId));
    if (std::optional<std::string> message = set_device_params(kDolvekId, params, load.value().changes)) {
      return CommandOutcome::handled(CommandReply::failure(std::move(*message)));
    }
    snapshot.params = std::move(params);
    snapshot.state_text = dolvek::serialize_rig(load.value().rig);
    Json reply = Json::object();
    reply["rig"] = load.value().rig.name;
    return CommandOutcome::handled(CommandReply::success(std::move(reply)));
  }
  return CommandOutcome::not_mine();
}

}  // namespace brovane
