/*
 * Cuts audio into slices, edits them and works out which note auditions one. The slices live in
 * the snapshot's state_text and the selected index in its "slice" parameter, so the commands build
 * or parse a snib::State, change it and write it back whole. Cutting goes from decoding through a
 * mono mix to the slicer, and a new source is then saved as a recording. The snapshot is written
 * after the last step that can fail. Code that shortens the slice list must also call
 * snib_limit_selected, or the selected index may point past the end.
 */
#include "engine/commands/snib_command.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/pcm/pcm_cache.hpp"
#include "engine/devices/snib/recordings/snib_recordings.hpp"
#include "engine/devices/snib/slice/slice_recording.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

using Json = nlohmann::ordered_json;

constexpr double kSnibMaxRangeSeconds = 120.0;
constexpr double kSnibMinTrimSeconds = 0.02;
constexpr const char* kSnibNothingToCut = "found nothing to cut in that audio (silent?)";
constexpr const char* kSnibSliceWord = "slice: a number from 0, or \"all\"";

// A JSON number that is a whole number 0 or above.
std::optional<std::uint64_t> snib_whole(const Json* v) {
  if (v == nullptr) return std::nullopt;
  // Tested before is_number_integer, which is also true for unsigned numbers; a value above the
  // int64 range would not survive the signed read below.
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    const auto i = v->get<std::int64_t>();
    if (i >= 0) return static_cast<std::uint64_t>(i);
    return std::nullopt;
  }
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // The bound is 2^64 and must stay strict, since casting a double outside the target's range is
    // undefined. 3.0 gives 3, while 3.5 and -1.0 give none.
    if (d >= 0.0 && d < 18446744073709551616.0 && std::floor(d) == d) return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

// A missing or unusable "slices" (-3, 2.5, "8") gives 16; a whole number is clamped, so 0 becomes
// 1 and 100 becomes 48.
std::size_t snib_slice_limit(const Json& args) {
  const auto n = snib_whole(arg_member(args, "slices"));
  if (!n) return 16;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(*n, 1, 48));
}

struct SnibMode {
  snib::SliceHow how;
  const char* word = "notes";
};

// Reads "how" into the slicer's settings and the word kept in the state text. Synonyms collapse to
// one word, so "onsets" is stored as "transients". Matching is case-sensitive, and "grid" (beats,
// 0.5 by default) is read only in grid mode.
OrMessage<SnibMode> snib_mode(const Json& args) {
  SnibMode mode;
  mode.how.kind = snib::SliceHow::Kind::notes;
  mode.how.bpm = arg_f64(args, "bpm").value_or(120.0);
  const std::optional<std::string> word = arg_opt_str(args, "how");
  if (!word || *word == "note" || *word == "notes" || *word == "syllables") return OrMessage<SnibMode>::success(mode);
  if (*word == "transient" || *word == "transients" || *word == "onsets") {
    mode.how.kind = snib::SliceHow::Kind::transients;
    mode.word = "transients";
    return OrMessage<SnibMode>::success(mode);
  }
  if (*word == "grid") {
    mode.how.kind = snib::SliceHow::Kind::grid;
    mode.how.beats = arg_f64(args, "grid").value_or(0.5);
    mode.word = "grid";
    return OrMessage<SnibMode>::success(mode);
  }
  return OrMessage<SnibMode>::failure("unknown how '" + *word + "': notes, transients, grid");
}

// The selected cut of a map, 0 when it has none.
double snib_selected(const ParamMap& params) { return param_or(params, "slice", 0.0); }

// Lowers the selected index to the last slice when the list has become shorter: 8 selected with 5
// slices left becomes 4. The zero case is separate because count - 1 would wrap around.
void snib_limit_selected(ParamMap& params, std::size_t count) {
  const double top = count == 0 ? 0.0 : static_cast<double>(count - 1);
  params.insert_or_assign("slice", std::min(snib_selected(params), top));
}

CommandReply snib_cut_command(const Json& args, PanelSnapshot& snapshot) {
  // Arguments that are no object, or an empty one, mean a new cut of the present recording with
  // the default settings.
  const bool has_keys = args.is_object() && !args.empty();
  const Json none = Json::object();
  const Json& a = has_keys ? args : none;
  const std::size_t limit = snib_slice_limit(a);
  auto mode = snib_mode(a);
  if (!mode.ok()) return CommandReply::failure(mode.message());

  snib::State next;
  if (const std::optional<std::string> source = arg_opt_str(a, "source")) {
    auto range = load_audio_range(*source, a);
    if (!range.ok()) return CommandReply::failure(range.message());
    const std::vector<float> mono = mix_to_mono(range.value().channels);
    // The slicer and the saved recording get the same range, so slice times count from the start
    // of that range and not from the start of the source file.
    std::vector<snib::Slice> slices = snib::slice_recording(
        mono, static_cast<float>(range.value().sample_rate), mode.value().how, limit);
    if (slices.empty()) return CommandReply::failure(kSnibNothingToCut);
    // Saved only once slices were found, so audio with nothing to cut leaves no recording behind.
    auto saved = snib::save_snib_recording(range.value().channels, range.value().sample_rate, range.value().name);
    if (!saved.ok()) return CommandReply::failure(saved.message());
    next.source = std::move(saved).value();
    next.from = range.value().name;
    next.slices = std::move(slices);
  } else {
    snib::State old = snib::parse_snib_state(snapshot.state_text);
    if (!old.source) return CommandReply::failure("this Snib has no recording yet: open or drop an audio file");
    // A state text may come from anywhere; only the slicer's own copies are read again.
    if (!snib::inside_snib_recordings(*old.source)) {
      return CommandReply::failure("this Snib's recording is not in the recordings folder: open or drop the audio file again");
    }
    auto decoded = decode_audio_file(*old.source);
    if (!decoded.ok()) return CommandReply::failure(decoded.message());
    const std::vector<float> mono = mix_to_mono(decoded.value().channels);
    std::vector<snib::Slice> slices = snib::slice_recording(
        mono, static_cast<float>(decoded.value().sample_rate), mode.value().how, limit);
    if (slices.empty()) return CommandReply::failure(kSnibNothingToCut);
    // The recording and its display name carry over, but the slices are replaced whole: gains,
    // tunings, names and trims set through "snib_slice" are dropped by a new cut.
    next.source = std::move(old.source);
    next.from = std::move(old.from);
    next.slices = std::move(slices);
  }
  next.how = mode.value().word;
  snapshot.state_text = snib::write_snib_state(next);
  snib_limit_selected(snapshot.params, next.slices.size());
  Json reply = snib_cuts_reply(next);
  reply["from"] = json_string(next.from);
  return CommandReply::success(std::move(reply));
}

// Indices from "slice", or the message.
OrMessage<std::vector<std::size_t>> snib_listed(const Json& v, std::size_t n) {
  using Result = OrMessage<std::vector<std::size_t>>;
  std::optional<std::uint64_t> index;
  if (v.is_string()) {
    const std::string& text = v.get_ref<const std::string&>();
    // Setting bit 0x20 lower-cases an ASCII letter ('A' 0x41 becomes 'a' 0x61), so "ALL" and "All"
    // match too. With no slices the list is empty and still a success.
    if (text.size() == 3 && (text[0] | 0x20) == 'a' && (text[1] | 0x20) == 'l' && (text[2] | 0x20) == 'l') {
      std::vector<std::size_t> all(n);
      for (std::size_t i = 0; i < n; ++i) all[i] = i;
      return Result::success(std::move(all));
    }
    std::string_view digits = text;
    // One plus sign is allowed: "+7" reads as 7, while "+" and "++7" are refused.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return Result::failure(kSnibSliceWord);
    std::uint64_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return Result::failure(kSnibSliceWord);
      const auto d = static_cast<std::uint64_t>(c - '0');
      // Tested before the multiplication, so value never wraps. After 1844674407370955161 a digit
      // 5 still fits, as it gives the largest 64-bit number, and a 6 is refused.
      if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return Result::failure(kSnibSliceWord);
      value = value * 10 + d;
    }
    index = value;
  } else {
    index = snib_whole(&v);
    if (!index) return Result::failure(kSnibSliceWord);
  }
  // With no slices every index ends here; the message's upper bound then falls back to 0 instead
  // of wrapping.
  if (*index >= n) {
    return Result::failure("no cut " + std::to_string(*index) + ": this Snib has " + std::to_string(n) + " (0 to " +
                           std::to_string(n == 0 ? 0 : n - 1) + ")");
  }
  return Result::success(std::vector<std::size_t>{static_cast<std::size_t>(*index)});
}

}  // namespace

nlohmann::ordered_json snib_cuts_reply(const snib::State& state) {
  Json reply = Json::object();
  reply["cuts"] = static_cast<std::uint64_t>(state.slices.size());
  return reply;
}

std::string recording_display_name(std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  const std::string name = p.filename().string();
  if (name.empty()) return "Audio";
  const std::size_t dot = name.rfind('.');
  // "kick.loop.wav" gives "kick.loop", and ".wav" stays whole because its only dot comes first.
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  if (!is_valid_utf8(stem)) return "Audio";
  return stem;
}

std::vector<float> mix_to_mono(const std::vector<std::vector<float>>& channels) {
  if (channels.empty()) return {};
  if (channels.size() == 1) return channels[0];
  const std::size_t n = std::min(channels[0].size(), channels[1].size());
  std::vector<float> mono(n);
  // Halving the sum keeps two full-scale channels within full scale.
  for (std::size_t i = 0; i < n; ++i) mono[i] = (channels[0][i] + channels[1][i]) * 0.5f;
  return mono;
}

OrMessage<LoadedRange> load_audio_range(const std::string& path, const nlohmann::ordered_json& args) {
  using Result = OrMessage<LoadedRange>;
  auto decoded = decode_audio_file(path);
  if (!decoded.ok()) return Result::failure(decoded.message());
  DecodedAudio audio = std::move(decoded).value();
  if (audio.channels.empty() || audio.channels[0].empty() || !(audio.sample_rate > 0.0)) {
    return Result::failure("that file has no audio");
  }
  const double rate = audio.sample_rate;
  const double length = static_cast<double>(audio.channels[0].size()) / rate;
  const double start = std::max(0.0, arg_f64(args, "start").value_or(0.0));
  const double end = std::min(arg_f64(args, "end").value_or(length), length);
  // The cap counts from start: with start 10 and no "end", a 300 s file is read from 10 to 130.
  const double stop = std::min(start + kSnibMaxRangeSeconds, end);
  // A range must be longer than 0.1 s. A start beyond the end of the file also stops here, because
  // end was limited to the file's length.
  if (!(stop > start + 0.1)) return Result::failure("that range of the file is empty");
  const auto first = static_cast<std::size_t>(start * rate);
  const auto last = static_cast<std::size_t>(stop * rate);
  LoadedRange range;
  range.sample_rate = rate;
  range.name = recording_display_name(path);
  for (auto& ch : audio.channels) {
    // Channels may differ in length, so both ends are limited for each one; limiting from by to
    // keeps the iterators in order, and a channel that is too short comes out empty.
    const std::size_t to = std::min(last, ch.size());
    const std::size_t from = std::min(first, to);
    range.channels.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(from), ch.begin() + static_cast<std::ptrdiff_t>(to));
  }
  return Result::success(std::move(range));
}

// All the edits go to a parsed copy, and each failure returns before the loop that applies them.
// One set of values is applied to every listed slice.
OrMessage<snib::State> edit_snib_slices(const nlohmann::ordered_json& args, PanelSnapshot& snapshot) {
  using Result = OrMessage<snib::State>;
  snib::State state = snib::parse_snib_state(snapshot.state_text);
  const std::size_t n = state.slices.size();
  const Json* which = arg_member(args, "slice");
  if (which == nullptr) return Result::failure("missing 'slice'");
  auto listed = snib_listed(*which, n);
  if (!listed.ok()) return Result::failure(listed.message());
  const std::vector<std::size_t>& list = listed.value();

  // Stays infinite when the recording can't be read, so trims and other edits still work but the
  // end has no upper limit.
  double length = std::numeric_limits<double>::infinity();
  if (state.source && snib::inside_snib_recordings(*state.source)) {
    const auto loaded = load_pcm_file(*state.source);
    if (loaded.ok() && loaded.value()->buffer.sample_rate > 0.0f) {
      length = static_cast<double>(loaded.value()->buffer.frames) / loaded.value()->buffer.sample_rate;
    }
  }

  const std::optional<double> gain = arg_f64(args, "gain_db");
  const std::optional<double> tune = arg_f64(args, "tune");
  const Json* reverse = arg_member(args, "reverse");
  const std::optional<double> start_ms = arg_f64(args, "start_ms");
  const std::optional<double> end_ms = arg_f64(args, "end_ms");
  const std::optional<std::string> name = arg_opt_str(args, "name");
  for (const std::size_t i : list) {
    snib::Slice& s = state.slices[i];
    // Gain and tune replace the old value within their limits (a gain_db of 20 is stored as 12),
    // whereas start_ms and end_ms are offsets that add up over repeated calls.
    if (gain) s.gain_db = static_cast<float>(std::min(12.0, std::max(-24.0, *gain)));
    if (tune) s.tune = static_cast<float>(std::min(24.0, std::max(-24.0, *tune)));
    if (reverse && reverse->is_boolean()) s.rev = reverse->get<bool>();
    // Without room for the shortest slice the bounds meet the nearer limit, never crossing.
    if (start_ms) s.s = std::max(0.0, std::min(s.s + *start_ms / 1000.0, s.e - kSnibMinTrimSeconds));
    // Runs after the start has moved, and measures from the new start. For a slice from 1.0 to 1.5
    // s, a start_ms of 600 stops at 1.48, held back by the old end; an end_ms of 600 then gives
    // 2.1.
    if (end_ms) s.e = std::min(length, std::max(s.e + *end_ms / 1000.0, s.s + kSnibMinTrimSeconds));
    if (name) s.name = *name;
  }
  // Done before "remove", so that an index selected here is still limited to the shortened list.
  if (arg_is_true(args, "select") && !list.empty()) {
    snapshot.params.insert_or_assign("slice", static_cast<double>(list.front()));
  }
  if (arg_is_true(args, "remove")) {
    // Erased from the back so that the indices still to come stay valid. This relies on
    // snib_listed returning them in ascending order.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      state.slices.erase(state.slices.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    snib_limit_selected(snapshot.params, state.slices.size());
  }
  snapshot.state_text = snib::write_snib_state(state);
  return Result::success(std::move(state));
}

// Picks the note to play and how long to hold it. "note" wins over "slice" when both are usable.
std::optional<SnibAudition> snib_audition_note(const PanelSnapshot& snapshot, const nlohmann::ordered_json& args) {
  if (!args.is_object()) return std::nullopt;
  const snib::State state = snib::parse_snib_state(snapshot.state_text);
  const double picked = snib_selected(snapshot.params);
  // A negative or non-finite selection counts as 0, and the cap at 1e9 keeps the cast within
  // range.
  const std::size_t selected = picked > 0.0 && std::isfinite(picked) ? static_cast<std::size_t>(std::min(picked, 1e9)) : 0;
  SnibAudition out;
  std::size_t used = 0;
  if (const auto note = snib_whole(arg_member(args, "note"))) {
    out.note = static_cast<int>(std::min<std::uint64_t>(*note, 127));
    used = selected;
  } else if (const auto slice = snib_whole(arg_member(args, "slice"))) {
    // Slice 0 plays note 36 and slice 4 note 40; the limit of 91 keeps the sum at 127, the highest
    // MIDI note.
    out.note = 36 + static_cast<int>(std::min<std::uint64_t>(*slice, 91));
    used = static_cast<std::size_t>(std::min<std::uint64_t>(*slice, std::numeric_limits<std::size_t>::max()));
  } else {
    return std::nullopt;
  }
  if (state.slices.empty()) return std::nullopt;
  // An index past the end borrows the last slice's length; the note itself is unchanged.
  const snib::Slice& s = state.slices[std::min(used, state.slices.size() - 1)];
  // Held between 0.1 and 4 seconds, whatever the slice's length.
  out.seconds = std::min(4.0, std::max(0.1, s.e - s.s));
  return out;
}

CommandOutcome run_snib_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot) {
  if (snapshot.plugin_id != "snib") return CommandOutcome::not_mine();
  if (name == "snib") return CommandOutcome::handled(snib_cut_command(args, snapshot));
  if (name == "snib_slice") {
    auto state = edit_snib_slices(args, snapshot);
    // A failed edit still counts as handled; not_mine is only for another plug-in id or command
    // name.
    if (!state.ok()) return CommandOutcome::handled(CommandReply::failure(state.message()));
    return CommandOutcome::handled(CommandReply::success(snib_cuts_reply(state.value())));
  }
  return CommandOutcome::not_mine();
}

}  // namespace brovane
