/*
 * Handles "eq_band_add" for the "eq" device: it reads the JSON arguments into an EqBand, passes
 * that with the snapshot's parameters to eq_first_free_band, and replies with the values found in
 * the parameters afterwards. Type and placement can be given by name, through the alias tables, or
 * by number, as an index into the name tables. The name tables, the enums and the stored numbers
 * must therefore agree on one order.
 */
#include "engine/commands/eq_command.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "engine/catalog/eq_params.hpp"
#include "engine/devices/eq/eq_param_edit.hpp"
#include "engine/devices/eq/eq_settings.hpp"

namespace brovane {
namespace {

using nlohmann::ordered_json;

// Indexed by the number of the band type, both for numeric input and for the reply. A new type
// needs its name at the matching place and a wider clamp where the reply is made.
constexpr std::string_view kTypeNames[] = {"bell",     "low_shelf", "high_shelf", "low_cut",
                                           "high_cut", "notch",     "band_pass",  "tilt"};
constexpr std::string_view kPlaceNames[] = {"stereo", "left", "right", "mid", "side"};

// Keys must be lowercase letters and digits only, because parse_band_type drops everything else
// before comparing; "low_shelf" is found as "lowshelf", and a key with an underscore could never
// match.
constexpr std::pair<std::string_view, EqBandType> kTypeAliases[] = {
    {"bell", EqBandType::Bell},         {"peak", EqBandType::Bell},
    {"peaking", EqBandType::Bell},      {"ls", EqBandType::LowShelf},
    {"lowshelf", EqBandType::LowShelf}, {"hs", EqBandType::HighShelf},
    {"highshelf", EqBandType::HighShelf}, {"hp", EqBandType::LowCut},
    {"hpf", EqBandType::LowCut},        {"lowcut", EqBandType::LowCut},
    {"highpass", EqBandType::LowCut},   {"lp", EqBandType::HighCut},
    {"lpf", EqBandType::HighCut},       {"highcut", EqBandType::HighCut},
    {"lowpass", EqBandType::HighCut},   {"notch", EqBandType::Notch},
    {"bp", EqBandType::BandPass},       {"bandpass", EqBandType::BandPass},
    {"tilt", EqBandType::Tilt},         {"tiltshelf", EqBandType::Tilt},
};

// Unlike the band types, these are compared with the text merely lowercased, so " left" with a
// space in front is not found.
constexpr std::pair<std::string_view, EqPlace> kPlaceAliases[] = {
    {"stereo", EqPlace::Stereo}, {"st", EqPlace::Stereo},    {"both", EqPlace::Stereo},
    {"left", EqPlace::Left},     {"l", EqPlace::Left},       {"right", EqPlace::Right},
    {"r", EqPlace::Right},       {"mid", EqPlace::Mid},      {"m", EqPlace::Mid},
    {"center", EqPlace::Mid},    {"centre", EqPlace::Mid},   {"side", EqPlace::Side},
    {"sides", EqPlace::Side},    {"s", EqPlace::Side},
};

// Changes ASCII letters only and does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

template <std::size_t N>
std::string joined(const std::string_view (&names)[N]) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

CommandOutcome fail(std::string message) {
  return CommandOutcome::handled(CommandReply::failure(std::move(message)));
}

// Differs from arg_member in that a JSON null counts as absent, which lets a null "type" or
// "place" take the first choice.
const ordered_json* member(const ordered_json& args, const char* key) {
  auto it = args.find(key);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

// A choice given by name (through `parse`) or by number (rounded, clamped to the names);
// absent or null gives the first.
template <class Parse, std::size_t N>
OrMessage<unsigned> read_eq_choice(const ordered_json& args, const char* key, Parse&& parse,
                                const std::string_view (&names)[N], const char* what) {
  const ordered_json* v = member(args, key);
  if (v == nullptr) return OrMessage<unsigned>::success(0);
  // With eight type names the upper limit is 7, so a type of 9 is read as 7, "tilt", and not
  // refused.
  if (v->is_number()) return OrMessage<unsigned>::success(eq_round_clamp(v->get<double>(), 0, N - 1));
  if (!v->is_string()) return OrMessage<unsigned>::failure("'" + std::string(key) + "' must be a name");
  const std::string text = v->get<std::string>();
  const auto parsed = parse(text);
  if (!parsed) {
    return OrMessage<unsigned>::failure("unknown " + std::string(what) + " '" + text +
                                        "'. Use one of: " + joined(names));
  }
  // The enum's own number is returned, so both the name and the number path give the same kind of
  // value for the cast in eq_command.
  return OrMessage<unsigned>::success(static_cast<unsigned>(*parsed));
}

// JSON has no NaN or infinity, so such a value is replied as null.
ordered_json number_or_null(double v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }

}  // namespace

// "High-Shelf" becomes "highshelf" before the lookup, so case, spaces and punctuation do not
// matter. Text with no letters or digits becomes empty and matches nothing.
std::optional<EqBandType> parse_band_type(std::string_view text) {
  std::string norm;
  for (char c : text) {
    const char l = lower(c);
    if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) norm += l;
  }
  for (const auto& [name, type] : kTypeAliases) {
    if (name == norm) return type;
  }
  return std::nullopt;
}

std::optional<EqPlace> parse_band_place(std::string_view text) {
  std::string norm;
  for (char c : text) norm += lower(c);
  for (const auto& [name, place] : kPlaceAliases) {
    if (name == norm) return place;
  }
  return std::nullopt;
}

CommandOutcome eq_command(const ordered_json& args, PanelSnapshot& snapshot) {
  const std::string missing_freq = "missing number 'freq'";
  // Empty arguments are reported as a missing "freq" at once; otherwise a bad type or placement is
  // reported before it.
  if (!args.is_object() || args.empty()) return fail(missing_freq);

  const OrMessage<unsigned> type = read_eq_choice(args, "type", parse_band_type, kTypeNames, "band type");
  if (!type) return fail(type.message());
  const OrMessage<unsigned> place = read_eq_choice(args, "place", parse_band_place, kPlaceNames, "placement");
  if (!place) return fail(place.message());
  EqBand band;
  band.type = static_cast<EqBandType>(type.value());
  band.place = static_cast<EqPlace>(place.value());
  const std::optional<double> freq = arg_f64(args, "freq");
  // The one number without a default. A string such as "100" is not a JSON number and counts as
  // missing.
  if (!freq) return fail(missing_freq);
  band.freq = *freq;
  band.gain = arg_f64(args, "gain").value_or(0.0);
  // The default depends on the type, so band.type must be set before this line. As with the other
  // optional numbers, a value that is not a number gives the default without an error.
  band.q = arg_f64(args, "q").value_or(EQ_DEFAULT_Q[static_cast<std::size_t>(band.type)]);
  band.slope = arg_f64(args, "slope").value_or(12.0);
  band.dyn_thresh = arg_f64(args, "dyn_thresh").value_or(-30.0);
  band.dyn_range = arg_f64(args, "dyn_range").value_or(0.0);
  band.on = true;
  band.bypass = false;

  const OrMessage<std::size_t> used = eq_first_free_band(snapshot.params, band);
  if (!used) return fail(used.message());
  // Counts from 1: the first band has prefix "b1", while its row is looked up with 0, hence the n
  // - 1 below.
  const std::size_t n = used.value();
  // Reads back from the parameters instead of from band, so the reply shows what they hold for
  // this band number; an id that is absent reads as 0.
  auto stored = [&](std::size_t field) {
    return param_or(snapshot.params, EQ_PARAMS[eq_band_row(n - 1, field)].id, 0.0);
  };
  ordered_json reply = ordered_json::object();
  reply["band"] = n;
  reply["prefix"] = "b" + std::to_string(n);
  reply["plugin"] = snapshot.scope;
  // The stored value is a double, so it is rounded and held within 0 to 7 to stay inside the eight
  // names; the five placements use 0 to 4 in the same way.
  reply["type"] = kTypeNames[eq_round_clamp(stored(kEqType), 0, 7)];
  reply["freq"] = number_or_null(stored(kEqFreq));
  reply["gain"] = number_or_null(stored(kEqGain));
  reply["q"] = number_or_null(stored(kEqQ));
  reply["slope"] = number_or_null(stored(kEqSlope));
  reply["place"] = kPlaceNames[eq_round_clamp(stored(kEqPlaceField), 0, 4)];
  reply["dyn_thresh"] = number_or_null(stored(kEqDynThresh));
  reply["dyn_range"] = number_or_null(stored(kEqDynRange));
  return CommandOutcome::handled(CommandReply::success(std::move(reply)));
}

CommandOutcome run_eq_command(std::string_view name, const ordered_json& args, PanelSnapshot& snapshot) {
  // Both the name and the device must match; otherwise the command is left to the next handler.
  if (name != "eq_band_add" || snapshot.plugin_id != "eq") return CommandOutcome::not_mine();
  return eq_command(args, snapshot);
}

}  // namespace brovane
