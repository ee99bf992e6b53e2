/*
 * Turns one JSON request into audition commands pushed to a running TamriskInstanceEntry. The
 * request's keys are tried in a fixed order ("stop", "slot", "chord", "progression", "chords") and
 * the first usable one decides. Stop, slot and chord push a single command, while the other two
 * push a whole sequence of steps. The musical key is worked out only after stop and slot, so those
 * two work even when "key" can't be read.
 */
#include "engine/commands/tamrisk_audition.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/devices/tamrisk/readers.hpp"
#include "engine/devices/tamrisk/theory/numerals.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::tamrisk {
namespace {

// Only a JSON true or false counts; 1 or "true" reads as missing, and the caller's default
// applies.
std::optional<bool> arg_bool(const nlohmann::ordered_json& args, std::string_view key) {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

OrMessage<Key> audition_key(const PanelSnapshot& snapshot, const nlohmann::ordered_json& args) {
  // A blank "key" counts as absent and falls back to the key of the snapshot; other text that
  // can't be parsed is a failure.
  if (const auto text = arg_opt_str(args, "key"); text && !trim_unicode_whitespace(*text).empty()) {
    return parse_key(*text);
  }
  const TamriskState state = read_tamrisk_state(snapshot.state_text);
  return OrMessage<Key>::success(active_key(snapshot.params, state.tonic));
}

nlohmann::ordered_json started(std::string_view what, std::size_t count) {
  nlohmann::ordered_json reply;
  reply["playing"] = what;
  reply["chords"] = count;
  return reply;
}

}  // namespace

const Progression* find_progression(std::string_view text) {
  const std::string slug = name_slug(text);
  const auto& all = progressions();
  // Equal names get a full pass of their own, so a short name is still found when an earlier,
  // longer name contains it.
  for (const Progression& p : all) {
    if (name_slug(p.name) == slug) return &p;
  }
  for (const Progression& p : all) {
    if (name_slug(p.name).find(slug) != std::string::npos) return &p;
  }
  return nullptr;
}

CommandReply tamrisk_audition_command(TamriskInstanceEntry& entry, const PanelSnapshot& snapshot,
                                      const nlohmann::ordered_json& args) {
  // Clamped before the cast, since 300 would not fit in 8 bits. The minimum is 1 because a MIDI
  // note-on with velocity 0 means note off.
  const auto velocity =
      static_cast<std::uint8_t>(std::clamp(arg_f64(args, "velocity").value_or(100.0), 1.0, 127.0));
  AuditionCommand command;
  command.velocity = velocity;
  if (arg_bool(args, "stop").value_or(false)) {
    command.kind = AuditionKind::StopAll;
    push_audition(entry, command);
    return CommandReply::success(started("stop", 0));
  }
  // Carried by the slot and chord commands only; the steps of a progression are built separately
  // and ignore "on".
  command.on = arg_bool(args, "on").value_or(true);
  if (const auto slot = arg_f64(args, "slot")) {
    command.kind = AuditionKind::PlaySlot;
    // Rounded, then clamped: 2.6 plays slot 3, and 40 plays slot 23.
    command.slot = static_cast<std::uint8_t>(std::clamp(std::round(*slot), 0.0, 23.0));
    push_audition(entry, command);
    return CommandReply::success(started("slot", 1));
  }
  const OrMessage<Key> key = audition_key(snapshot, args);
  if (!key) return CommandReply::failure(key.message());

  std::vector<std::pair<Chord, double>> chords;
  std::string_view what;
  if (const auto text = arg_opt_str(args, "chord")) {
    OrMessage<Chord> chord = parse_chord_text(*text, key.value());
    if (!chord) return CommandReply::failure(chord.message());
    command.kind = AuditionKind::PlayChord;
    command.tones = chord_tones(chord.value());
    push_audition(entry, command);
    return CommandReply::success(started("chord", 1));
  }
  if (const auto name = arg_opt_str(args, "progression")) {
    const Progression* progression = find_progression(*name);
    if (progression == nullptr) return CommandReply::failure("no progression '" + *name + "'");
    chords = resolve_progression(*progression, relative_key(progression->key, key.value()));
    what = "progression";
  } else if (const auto it = args.find("chords"); it != args.end() && it->is_array()) {
    OrMessage<std::vector<TimedChord>> list = read_chord_list(nlohmann::json(*it), key.value());
    if (!list) return CommandReply::failure(list.message());
    for (TimedChord& c : list.value()) chords.emplace_back(std::move(c.chord), c.beats);
    what = "chords";
  } else {
    return CommandReply::failure("give slot, chord, progression or chords");
  }

  push_audition(entry, {AuditionKind::StopAll});
  // Chords past the 32nd are dropped, and the reply gives the number pushed, not the number asked
  // for.
  const std::size_t n = std::min<std::size_t>(chords.size(), 32);
  float start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto length = static_cast<float>(chords[i].second);
    AuditionCommand step;
    step.kind = AuditionKind::AddStep;
    step.velocity = velocity;
    step.start = start;
    // Each chord sounds 0.05 shorter than its slot but at least 0.1, while start advances by the
    // full length. Two chords of 4 beats start at 0 and 4 and last 3.95 each.
    step.length = std::max(length - 0.05f, 0.1f);
    step.tones = chord_tones(chords[i].first);
    push_audition(entry, step);
    start += length;
  }
  // Comes last, once every step has been pushed.
  push_audition(entry, {AuditionKind::StartProgression});
  return CommandReply::success(started(what, n));
}

}  // namespace brovane::tamrisk
