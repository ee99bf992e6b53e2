/*
 * Turns parameter names into rows, and rows into value kinds, choice lists and modulation targets.
 * Kinds and lists are worked out from the unit and name text of a row in kRows, so renaming a row
 * or changing its unit can change the answers given here. The name index and the destination list
 * are built on first use and kept for the life of the process; building the destination list looks
 * names up in the index, so it pulls the index in first. A destination name with no row, or a
 * destination list of the wrong length, aborts the process.
 */
#include "engine/devices/zarv/zarv_params.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/devices/zarv/wavetable/wavetable_names.hpp"
#include "engine/devices/zarv/zarv_param_rows.hpp"

namespace brovane::zarv {
namespace {

// Choice lists; a value is an index into its row's list.
using Names = std::span<const std::string_view>;

// A patch holds the number, not the word: 1 in the "mode" row means "mono". Reordering a list or
// inserting in its middle would therefore change what existing patches select.
constexpr std::array<std::string_view, 3> kModes = {"poly", "mono", "legato"};
constexpr std::array<std::string_view, 2> kRoutings = {"serial", "parallel"};
constexpr std::array<std::string_view, 4> kWarpSources = {"osc1", "osc2", "osc3", "sub"};
constexpr std::array<std::string_view, 10> kWarps = {
    "off",    "sync", "bend_plus", "bend_minus", "pwm",
    "mirror", "fm",   "ring",      "phase_dist", "quantize"};
constexpr std::array<std::string_view, 4> kRoutes = {"filter1", "filter2", "both", "direct"};
constexpr std::array<std::string_view, 4> kSubShapes = {"sine", "triangle", "saw", "square"};
constexpr std::array<std::string_view, 4> kNoiseTypes = {"white", "pink", "brown", "digital"};
constexpr std::array<std::string_view, 2> kWahTypes = {"bp", "lp"};
constexpr std::array<std::string_view, 4> kFxFilterTypes = {"lp", "hp", "bp", "notch"};
constexpr std::array<std::string_view, 10> kDistTypes = {
    "soft", "tube", "hard", "fuzz", "fold", "bitcrush", "diode", "sinefold", "downsample", "asym"};
constexpr std::array<std::string_view, 2> kCompModes = {"compressor", "multiband"};
constexpr std::array<std::string_view, 7> kPumpShapes = {"sidechain", "hard", "swell",  "reverse",
                                                         "offbeat",   "chop", "tremolo"};
constexpr std::array<std::string_view, 2> kShifterModes = {"shift", "ring"};
constexpr std::array<std::string_view, 8> kGatePatterns = {
    "eighths", "sixteenths", "offbeat", "gallop", "tresillo", "syncopated", "broken", "rolling"};
constexpr std::array<std::string_view, 2> kPumpTriggers = {"tempo", "sidechain"};
constexpr std::array<std::string_view, 4> kShimmerPitches = {"octave", "fifth", "two_octaves",
                                                             "octave_down"};
constexpr std::array<std::string_view, 2> kWahDirections = {"up", "down"};
constexpr std::array<std::string_view, 6> kResonatorChords = {"unison", "octaves", "fifths",
                                                              "major",  "minor",   "sus"};
constexpr std::array<std::string_view, 16> kSyncDivisions = {
    "off",  "4/1",  "2/1", "1/1",  "1/2",   "1/2t", "1/4d",  "1/4",
    "1/4t", "1/8d", "1/8", "1/8t", "1/16d", "1/16", "1/16t", "1/32"};
constexpr std::array<std::string_view, 10> kFilterTypes = {
    "lp12", "lp24", "hp12", "hp24", "bp", "notch", "peak", "ladder", "comb", "formant"};
constexpr std::array<std::string_view, 8> kLfoShapes = {
    "sine", "triangle", "saw_up", "saw_down", "square", "sample_hold", "smooth_random", "steps"};
// Indices 1 to 22 are real sources. active_mod_row has the same 22 written into its range checks,
// so a longer list needs those checks changed with it.
constexpr std::array<std::string_view, 23> kModSources = {
    "none",     "env1",      "env2",     "env3",          "env4",      "lfo1",
    "lfo2",     "lfo3",      "lfo4",     "velocity",      "keytrack",  "aftertouch",
    "modwheel", "pitchbend", "random",   "macro1",        "macro2",    "macro3",
    "macro4",   "chaos",     "follower", "note_pressure", "note_slide"};

// Rows after `_on` and `_pos` of a unit that a modulation slot may drive.
bool fx_row_modulatable(std::string_view unit, std::size_t row) {
  const ParamSpec& p = kRows[row];
  // Only rows of kind 0 pass, so switches, choices and stepped rows of a unit are dropped before
  // the rules for single units apply.
  if (param_kind(row) != 0) return false;
  if (unit == "comp") return p.id == "fx_comp_amount" || p.id == "fx_comp_mix";
  if (unit == "reverb") return p.id == "fx_reverb_mix";
  if (unit == "shimmer") return p.id != "fx_shimmer_low_cut";
  return true;
}

// The two lists run in step but one apart: choices[k] names rows[k - 1], because value 0 is
// "none". The names are views into the row table's own text.
struct Destinations {
  std::vector<std::size_t> rows;
  std::vector<std::string_view> choices;  // "none", then the names of `rows`
};

// Looks a destination up by name and stops the process when it is missing, since a substitute row
// would make patches modulate the wrong parameter without any sign of it.
std::size_t row_of(std::string_view name) {
  const std::optional<std::size_t> row = param_index(name);
  if (!row) {
    std::fputs("zarv: modulation destination names an unknown row\n", stderr);
    std::abort();
  }
  return *row;
}

// The order of the pushes below is what a destination value means, so a new entry anywhere but the
// end shifts the values after it. Value 1 is row 19 + 2 = 21; each oscillator adds nine entries,
// so value 10 is the second oscillator's first, row 37 + 2 = 39.
const Destinations& destinations() {
  static const Destinations& built = *[] {
    auto* d = new Destinations;
    std::vector<std::size_t>& rows = d->rows;
    rows.reserve(kModDestinationCount);
    for (std::size_t osc = 0; osc < 3; ++osc) {
      const std::size_t base = kOscFirstRow + osc * kOscRowCount;
      // The voice renderer reads offsets such as 3 (octave) and 10 (unison) without a modulation
      // offset, so listing them here alone would have no effect.
      for (std::size_t field : {2, 4, 5, 6, 7, 11, 12, 13, 15}) {
        // pos, semi, fine, level, pan, detune, blend, width, warp_amt
        rows.push_back(base + field);
      }
    }
    for (std::string_view name :
         {"sub_level", "sub_pan", "noise_level", "noise_pan", "noise_color"}) {
      rows.push_back(row_of(name));
    }
    for (std::size_t filter = 0; filter < 2; ++filter) {
      const std::size_t base = kFilterFirstRow + filter * kFilterRowCount;
      for (std::size_t field : {2, 3, 4, 6, 7}) rows.push_back(base + field);  // not keytrack
    }
    for (std::string_view name : {"filter_balance", "pitch", "fine", "level_db", "glide_ms"}) {
      rows.push_back(row_of(name));
    }
    for (std::size_t env = 0; env < 4; ++env) {
      const std::size_t base = kEnvFirstRow + env * kEnvRowCount;
      for (std::size_t field = 0; field < 5; ++field) rows.push_back(base + field);  // no curves
    }
    // One entry per LFO, its rate at offset 1: rows 135, 160, 185 and 210.
    for (std::size_t lfo = 0; lfo < 4; ++lfo) rows.push_back(kLfoFirstRow + lfo * kLfoRowCount + 1);
    for (std::size_t unit = 0; unit < kFxUnitCount; ++unit) {
      // The + 2 steps over the unit's `_on` and `_pos` rows. For "dist", with bounds 0 and 8, the
      // candidates are rows 364 to 369.
      const std::size_t first = kFxFirstRow + kFxUnitBounds[unit] + 2;
      const std::size_t end = kFxFirstRow + kFxUnitBounds[unit + 1];
      for (std::size_t row = first; row < end; ++row) {
        if (fx_row_modulatable(FX_UNITS[unit], row)) rows.push_back(row);
      }
    }
    // active_mod_row checks a destination against kModDestinationCount and then indexes this list,
    // so a shorter list would be read past its end and a longer one would have entries no slot can
    // reach.
    if (rows.size() != kModDestinationCount) {
      std::fputs("zarv: modulation destination list has the wrong length\n", stderr);
      std::abort();
    }
    d->choices.reserve(rows.size() + 1);
    d->choices.push_back("none");
    for (std::size_t row : rows) d->choices.push_back(kRows[row].id);
    return d;
  }();
  return built;
}

// The list of a choice row, chosen by its name; the first rule that matches wins.
Names choices_by_name(std::string_view n) {
  if (n.ends_with("_table")) return wavetable_names();
  if (n == "mode") return kModes;
  if (n == "routing") return kRoutings;
  if (n.ends_with("_warp_src")) return kWarpSources;
  if (n.ends_with("_warp")) return kWarps;
  if (n.ends_with("_route")) return kRoutes;
  if (n == "sub_shape") return kSubShapes;
  if (n == "noise_type") return kNoiseTypes;
  if (n == "fx_wah_type") return kWahTypes;
  if (n == "fx_filter_type") return kFxFilterTypes;
  if (n == "fx_dist_type") return kDistTypes;
  if (n == "fx_comp_mode") return kCompModes;
  if (n == "fx_pump_shape") return kPumpShapes;
  if (n == "fx_shifter_mode") return kShifterModes;
  if (n == "fx_gate_pattern") return kGatePatterns;
  if (n == "fx_pump_trigger") return kPumpTriggers;
  if (n == "fx_shimmer_pitch") return kShimmerPitches;
  if (n == "fx_wah_direction") return kWahDirections;
  if (n == "fx_resonator_chord") return kResonatorChords;
  if (n.ends_with("_sync") || n == "fx_gate_rate" || n == "fx_pump_rate") return kSyncDivisions;
  // The prefix keeps "fx_filter_type" out of this rule; that row has a shorter list of its own
  // above.
  if (n.starts_with("filter") && n.ends_with("_type")) return kFilterTypes;
  if (n.starts_with("lfo") && n.ends_with("_shape")) return kLfoShapes;
  // Source and via rows share one list, so a number names the same source in both.
  if (n.starts_with("mod") && (n.ends_with("_src") || n.ends_with("_via"))) return kModSources;
  if (n.starts_with("mod") && n.ends_with("_dst")) return destinations().choices;
  // No rule matched. enum_choices reports this empty list as having no choices.
  return {};
}

}  // namespace

const ParamNameIndex& zarv_param_name_index() {
  // Built once; never destroyed (the audio thread may still look names up at exit).
  static const ParamNameIndex& index = *[] {
    auto* made = new ParamNameIndex;
    made->reserve(kRows.size());
    // The keys are views of the table's text, so nothing is copied. Were a name to occur twice,
    // the later row would replace the earlier one.
    for (std::size_t row = 0; row < kRows.size(); ++row) (*made)[kRows[row].id] = row;
    return made;
  }();
  return index;
}

std::optional<std::size_t> param_index(std::string_view name) {
  const ParamNameIndex& index = zarv_param_name_index();
  const auto it = index.find(name);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

std::uint8_t param_kind(std::uint64_t row) {
  // Reading kRows past its end would be undefined, and 0 is a real kind, so a bad row stops the
  // process instead of getting an answer.
  if (row >= kParamCount) {
    std::fputs("zarv: param_kind called with a row past the table\n", stderr);
    std::abort();
  }
  const std::string_view unit = kRows[row].unit;
  if (unit == "bool") return 2;
  if (unit == "enum") return 3;
  if (unit == "slot" || unit == "steps" || unit == "voices" || unit == "oct") return 1;
  return 0;
}

std::optional<std::span<const std::string_view>> enum_choices(std::uint64_t row) {
  // The bound is tested first because param_kind aborts on a row past the table, while this
  // function promises an empty result for it.
  if (row >= kParamCount || param_kind(row) != 3) return std::nullopt;
  const Names names = choices_by_name(kRows[row].id);
  if (names.empty()) return std::nullopt;
  return names;
}

// The span stays valid until the process ends, as the list behind it is never destroyed. The entry
// for destination value k is at k - 1.
std::span<const std::size_t> mod_destinations() { return destinations().rows; }

}  // namespace brovane::zarv
