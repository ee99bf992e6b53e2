// "thrumel_pad_set", "thrumel_mic_set" and "thrumel_sample_assign": the user's own pad,
// microphone and sample changes, kept in the State over the kit.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/commands/thrumel_command.hpp"
#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/devices/thrumel/mod/controls.hpp"
#include "engine/devices/thrumel/mod/settings.hpp"
#include "engine/text/ascii.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace thrumel_edit {

using Json = nlohmann::ordered_json;
using thrumel::Manifest;
using thrumel::State;

// Joins the control ids in table order; pad_set puts the list in its refusals so that the caller
// sees what `set` takes.
std::string control_keys() {
  std::string out;
  for (const ParamSpec& row : thrumel::PAD_CONTROLS) out.append(out.empty() ? "" : ", ").append(row.id);
  return out;
}

// The result points into `kit`, so it is good only as long as that kit lives and its pads stay
// unchanged. Null when no pad has the note.
const thrumel::PadDef* pad_of(const Manifest& kit, std::uint8_t note) {
  for (const thrumel::PadDef& p : kit.pads) {
    if (p.note == note) return &p;
  }
  return nullptr;
}

// Stacks the values in effect: the resolved row of the note, or the defaults when it has none,
// then the user's edits from the State over it. It reads the State on each call, so an edit made a
// moment ago is included.
thrumel::PadValues present_pad(const thrumel::ThrumelSettings& settings, const State& s, std::uint8_t note) {
  const auto it = settings.pads.find(note);
  return thrumel::apply_state_pad_edits(it == settings.pads.end() ? thrumel::pad_defaults() : it->second, s, note);
}

// The mic's values before the State's edits, in the order level, pan, mute. A mic without a row
// starts at zero for all three.
thrumel::MicValues base_mic(const thrumel::ThrumelSettings& settings, const std::string& mic) {
  const auto it = settings.mics.find(mic);
  return it == settings.mics.end() ? thrumel::MicValues{0.0, 0.0, 0.0} : it->second;
}

// A pad reference as text: a string as it is, a non-negative integer in decimal.
std::optional<std::string> reference_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  // nlohmann keeps signed and unsigned integers apart, so a 36 stored as signed fails the test
  // above and is taken here. A negative number or a fraction gives nothing.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return std::to_string(v.get<std::int64_t>());
  return std::nullopt;
}

// What one edit works on. `state` is the only part that the edits change; the rest is prepared by
// thrumel_edit_command and read.
struct Work {
  State state;
  // The kit without the user's samples. Not owned: the `read` result in thrumel_edit_command keeps
  // it alive.
  const Manifest* manifest = nullptr;
  // The same kit with the State's samples applied, so pads added by the user can be found by name
  // too.
  Manifest kit;
  // Resolved once before the edit, and so the fixed base that new values are set against.
  thrumel::ThrumelSettings settings;
};

// Resolves all the references before the first change, then edits pad by pad. A refusal halfway
// may leave `w.state` partly edited, which does no harm because the caller writes it to the
// snapshot only on success.
OrMessage<Json> pad_set(Work& w, const Json& args) {
  std::vector<std::string> refs;
  if (const Json* pads = arg_member(args, "pads"); pads != nullptr && pads->is_array()) {
    for (const Json& v : *pads) {
      if (std::optional<std::string> r = reference_text(v)) refs.push_back(std::move(*r));
    }
  }
  // Unlike the entries of `pads`, where other kinds are dropped, a single `pad` that is not a
  // string is written out as JSON: 36 becomes "36" and 1.5 becomes "1.5", to be resolved or
  // refused by name below.
  if (const Json* pad = arg_member(args, "pad")) refs.push_back(pad->is_string() ? pad->get<std::string>() : pad->dump());
  if (refs.empty()) return OrMessage<Json>::failure("say which pad (pad) or pads");

  std::vector<std::uint8_t> targets;
  bool all = false;
  // One "all" anywhere in the list selects the whole kit, and the other references are then not
  // looked up.
  for (const std::string& r : refs) all = all || (r.size() == 3 && equals_ascii_nocase(r, "all"));
  if (all) {
    for (const thrumel::PadDef& p : w.kit.pads) targets.push_back(p.note);
  } else {
    // Built once here and handed to each lookup, so the loop does not build the name keys again
    // for each reference.
    const std::vector<std::string> keys = thrumel::pad_name_keys(w.kit);
    for (const std::string& r : refs) {
      std::optional<std::uint8_t> note = thrumel::resolve_pad_ref(w.kit, r, keys);
      if (!note) {
        std::string list;
        for (const thrumel::PadDef& p : w.kit.pads) {
          list.append(list.empty() ? "" : ", ").append(p.name + " (" + std::to_string(p.note) + ")");
        }
        return OrMessage<Json>::failure("no pad '" + r + "' in " + w.kit.name + ". Pads: " + list);
      }
      targets.push_back(*note);
    }
  }

  const bool reset = arg_is_true(args, "reset");
  std::vector<std::pair<std::string, const Json*>> changes;
  if (const Json* set = arg_member(args, "set"); set != nullptr && set->is_object()) {
    // The pointers lead into `args`, which must outlive `changes`.
    for (auto it = set->begin(); it != set->end(); ++it) changes.emplace_back(it.key(), &it.value());
    // The JSON object keeps the caller's order; sorting makes the order of application, and which
    // of several bad keys is reported, independent of it.
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  // A reset alone is a complete request; an absent or empty `set` is refused only without one.
  if (changes.empty() && !reset) return OrMessage<Json>::failure("nothing to set: set takes " + control_keys());

  Json rows = Json::array();
  for (const std::uint8_t note : targets) {
    // Must come before the changes, so that a relative one starts from the kit's value. With 3 in
    // the kit and 5 set by the user, "+1" gives 4 with a reset and 6 without.
    if (reset) w.state.pads.erase(note);
    const auto found = w.settings.pads.find(note);
    const thrumel::PadValues& base = found == w.settings.pads.end() ? thrumel::pad_defaults() : found->second;
    for (const auto& [key, value] : changes) {
      const std::optional<std::size_t> index = thrumel::pad_setting_index(key);
      if (!index) return OrMessage<Json>::failure("pads have no control '" + key + "'. Controls: " + control_keys());
      const double present = present_pad(w.settings, w.state, note)[*index];
      double next = 0.0;
      // The saturation type may be given by word, stored as its position in the list: "tube"
      // becomes 2.0. A value that is not a string goes through parse_control_value like the other
      // controls.
      if (thrumel::PAD_CONTROLS[*index].id == "sat_type" && value->is_string()) {
        const std::string& name = value->get_ref<const std::string&>();
        constexpr std::string_view kinds[] = {"soft", "tape", "tube", "hard"};
        std::optional<double> kind;
        for (std::size_t k = 0; k < 4; ++k) {
          if (name.size() == 4 && equals_ascii_nocase(name, kinds[k])) kind = static_cast<double>(k);
        }
        if (!kind) return OrMessage<Json>::failure("sat_type is one of soft, tape, tube, hard");
        next = *kind;
      } else {
        OrMessage<double> parsed = parse_control_value(*value, present, key);
        if (!parsed) return OrMessage<Json>::failure(parsed.message());
        next = parsed.value();
      }
      thrumel::set_pad_value(w.state, note, *index, next, base[*index]);
    }
    const thrumel::PadDef* p = pad_of(w.kit, note);
    Json row = Json::object();
    row["note"] = note;
    row["pad"] = p != nullptr ? p->name : std::string();
    // Read again after the changes. The row compares with the control defaults, not with the kit,
    // so values shaped by the kit itself appear as well.
    row["shaped"] = shaped_controls(present_pad(w.settings, w.state, note));
    rows.push_back(std::move(row));
  }
  Json reply = Json::object();
  reply["pads"] = std::move(rows);
  return OrMessage<Json>::success(std::move(reply));
}

// Changes the chosen mics, then lists every mic of the kit with its values in effect. Level, pan
// and mute are each optional, so a call with only `mic` reports without changing a value.
OrMessage<Json> mic_set(Work& w, const Json& args) {
  OrMessage<std::string> mic = arg_str(args, "mic");
  if (!mic) return OrMessage<Json>::failure(mic.message());
  std::vector<std::string> targets;
  if (mic.value().size() == 3 && equals_ascii_nocase(mic.value(), "all")) {
    // A kit without mics gives no targets and an empty list here, whereas a mic name is refused
    // for such a kit.
    targets = w.kit.mics;
  } else {
    const std::string wanted = thrumel::lower_text(mic.value());
    for (const std::string& m : w.kit.mics) {
      // The start of a name is enough and case does not count: "ov" finds "Overhead". When several
      // names fit, the first in the kit's order is taken.
      if (thrumel::lower_text(m).starts_with(wanted)) {
        targets.push_back(m);
        break;
      }
    }
    if (targets.empty()) {
      std::string list;
      for (const std::string& m : w.kit.mics) list.append(list.empty() ? "" : ", ").append(m);
      return OrMessage<Json>::failure(w.kit.name + " has no mic '" + mic.value() + "'. Mics: " + list);
    }
  }
  const std::optional<double> level = arg_f64(args, "level_db");
  const std::optional<double> pan = arg_f64(args, "pan");
  const Json* mute = arg_member(args, "mute");
  for (const std::string& m : targets) {
    const thrumel::MicValues base = base_mic(w.settings, m);
    if (level) thrumel::set_mic_value(w.state, m, 0, *level, base[0]);
    if (pan) thrumel::set_mic_value(w.state, m, 1, *pan, base[1]);
    // Mute is kept as a number, 1.0 for on and 0.0 for off, and read back below as on above 0.5. A
    // `mute` that is not a boolean is ignored.
    if (mute != nullptr && mute->is_boolean()) thrumel::set_mic_value(w.state, m, 2, mute->get<bool>() ? 1.0 : 0.0, base[2]);
  }
  Json rows = Json::array();
  for (const std::string& m : w.kit.mics) {
    const thrumel::MicValues now = thrumel::apply_state_mic_edits(base_mic(w.settings, m), w.state, m);
    Json row = Json::object();
    row["level_db"] = rounded_control_json(now[0]);
    row["mic"] = m;
    row["mute"] = now[2] > 0.5;
    row["pan"] = rounded_control_json(now[1]);
    rows.push_back(std::move(row));
  }
  Json reply = Json::object();
  reply["mics"] = std::move(rows);
  return OrMessage<Json>::success(std::move(reply));
}

// A velocity bound: a non-negative integer limited to 127, else the fallback.
std::uint8_t velocity_bound(const Json& v, std::uint8_t fallback) {
  // Limited before the cast: a plain cast to eight bits would turn 300 into 44 instead of 127.
  if (v.is_number_unsigned()) return static_cast<std::uint8_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), 127));
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    return static_cast<std::uint8_t>(std::min<std::int64_t>(v.get<std::int64_t>(), 127));
  }
  return fallback;
}

// Finds the note, changes the State's sample list, then rebuilds the kit from the list to report
// the pad's layers as they now are.
OrMessage<Json> sample_assign(Work& w, const Json& args) {
  const Json* pad = arg_member(args, "pad");
  const std::string reference = pad != nullptr ? reference_text(*pad).value_or("") : "";
  // An empty reference would match every name by its part.
  std::optional<std::uint8_t> note;
  if (!trim_unicode_whitespace(reference).empty()) note = thrumel::resolve_pad_ref(w.kit, reference);
  if (!note) {
    const std::string_view trimmed = trim_unicode_whitespace(reference);
    // Reached when no pad of the kit fits, so a plain number can name a note without a pad: "60"
    // gives note 60, while "200" fits a byte but is above the MIDI range and is refused.
    const std::optional<std::uint8_t> number = thrumel::byte_number(trimmed);
    if (number && *number <= 127) note = number;
  }
  if (!note) {
    return OrMessage<Json>::failure("no pad '" + reference + "' in " + w.kit.name +
                                    ": give a pad name, or a MIDI note number to add a new pad");
  }
  const auto of_note = [n = *note](const thrumel::Assign& a) { return a.note == n; };
  if (arg_is_true(args, "remove")) {
    if (std::erase_if(w.state.samples, of_note) == 0) return OrMessage<Json>::failure("that pad has no user samples");
  } else {
    OrMessage<std::string> file = arg_str(args, "file");
    if (!file) return OrMessage<Json>::failure(file.message());
    const std::string expanded = thrumel::expand_home_path(file.value());
    std::error_code ec;
    // The error_code form reports a path that cannot be resolved instead of throwing; the expanded
    // text is then stored as it is.
    const std::filesystem::path canonical = std::filesystem::canonical(expanded, ec);
    const std::string mode = arg_opt_str(args, "mode").value_or("replace");
    if (mode != "replace" && mode != "layer" && mode != "rr" && mode != "add_layer") {
      return OrMessage<Json>::failure("mode is replace, layer, rr or add_layer");
    }
    thrumel::Assign a;
    a.note = *note;
    a.file = ec ? expanded : utf8_lossy(canonical.string());
    a.mode = mode;
    if (const Json* vel = arg_member(args, "vel"); vel != nullptr && vel->is_array() && vel->size() == 2) {
      // Each bound has its own fallback, so ["x", 300] becomes 1 to 127. An array of another
      // length leaves `vel` unset.
      a.vel = std::array<std::uint8_t, 2>{velocity_bound((*vel)[0], 1), velocity_bound((*vel)[1], 127)};
    }
    // Only "replace" drops the note's earlier entries; the other three modes keep them and add
    // this one at the end.
    if (mode == "replace") std::erase_if(w.state.samples, of_note);
    if (std::optional<double> layer = arg_f64(args, "layer")) {
      // Callers count layers from 1, the State from 0: 2.7 becomes 1, and 0 or -3 become 0. The
      // lower limit keeps the subtraction from wrapping, the upper one keeps the cast in range.
      a.layer = static_cast<std::uint64_t>(std::trunc(std::min(std::max(*layer, 1.0), 1e15))) - 1;
    }
    a.mic = arg_opt_str(args, "mic");
    a.name = arg_opt_str(args, "name");
    w.state.samples.push_back(std::move(a));
  }
  // Starts from the plain manifest, because `w.kit` already has the old sample list applied.
  const Manifest edited = thrumel::edit_kit_pads(*w.manifest, w.state.samples);
  // Null when the rebuilt kit has no pad on the note; `layers` and `pad` are then null in the
  // reply.
  const thrumel::PadDef* p = pad_of(edited, *note);
  Json reply = Json::object();
  Json layers = nullptr;
  if (p != nullptr) {
    layers = Json::array();
    for (const thrumel::LayerDef& l : p->layers) {
      Json row = Json::object();
      row["round_robins"] = static_cast<std::uint64_t>(l.rr.size());
      row["vel"] = Json::array({l.vel[0], l.vel[1]});
      layers.push_back(std::move(row));
    }
  }
  reply["layers"] = std::move(layers);
  reply["note"] = *note;
  reply["pad"] = p != nullptr ? Json(p->name) : Json(nullptr);
  return OrMessage<Json>::success(std::move(reply));
}

}  // namespace thrumel_edit

nlohmann::ordered_json shaped_controls(const thrumel::PadValues& values) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Written as a negated "within" test so that a NaN counts as shaped; rounded_control_json then
    // shows it as null.
    if (!(std::abs(values[i] - thrumel::PAD_CONTROLS[i].default_value) <= 1e-9)) order.push_back(i);
  }
  std::sort(order.begin(), order.end(),
            [](std::size_t a, std::size_t b) { return thrumel::PAD_CONTROLS[a].id < thrumel::PAD_CONTROLS[b].id; });
  for (std::size_t i : order) out[std::string(thrumel::PAD_CONTROLS[i].id)] = rounded_control_json(values[i]);
  return out;
}

// Loads the State and kit, prepares a Work, runs one edit on it and stores the new State text. A
// failed edit returns before the snapshot is touched.
CommandReply thrumel_edit_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot,
                                  std::string_view track) {
  OrMessage<ThrumelStateKit> read = read_thrumel_state_kit(snapshot);
  if (!read) return CommandReply::failure(read.message());
  thrumel_edit::Work w;
  w.state = std::move(read.value().state);
  w.manifest = read.value().manifest.get();
  // The order matters: the samples shape the kit, and the settings are resolved against that
  // shaped kit.
  w.kit = thrumel::edit_kit_pads(*w.manifest, w.state.samples);
  w.settings = thrumel::resolve_thrumel_settings(w.state, w.kit);
  OrMessage<nlohmann::ordered_json> done = name == "thrumel_pad_set"   ? thrumel_edit::pad_set(w, args)
                                           : name == "thrumel_mic_set" ? thrumel_edit::mic_set(w, args)
                                                                       : thrumel_edit::sample_assign(w, args);
  if (!done) return CommandReply::failure(done.message());
  snapshot.state_text = thrumel::thrumel_state_to_json(w.state);
  nlohmann::ordered_json reply = std::move(done.value());
  reply["track"] = std::string(track);
  return CommandReply::success(std::move(reply));
}

}  // namespace brovane
