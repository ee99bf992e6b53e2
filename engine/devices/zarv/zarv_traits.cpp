/*
 * Answers questions about this device's parameter rows: how a row is read, whether changing it
 * needs the whole map, and whether it names a wavetable. Row readings go by index through the
 * parameter tables, while the other tests compare row names.
 */
#include "engine/devices/zarv/zarv_traits.hpp"

#include <algorithm>
#include <iterator>

#include "engine/devices/zarv/zarv_params.hpp"

namespace brovane::zarv {
namespace {

// The effect rows whose change rebuilds more than one value.
constexpr std::string_view kWholeMapIds[] = {
    "fx_comp_threshold_db", "fx_comp_ratio",     "fx_comp_attack_ms",     "fx_comp_release_ms",
    "fx_comp_makeup_db",    "fx_reverb_size",    "fx_reverb_damping",     "fx_reverb_predelay_ms",
    "fx_reverb_low_cut",    "fx_reverb_width"};

constexpr std::string_view kWavetableRows[] = {"osc1_table", "osc2_table", "osc3_table"};

// The numeric kind alone decides; the spec is ignored, and a code outside 1 to 3 reads as
// Continuous.
ParamKind row_kind(std::size_t row, const ParamSpec&) {
  switch (param_kind(row)) {
    case 1:
      return ParamKind::Stepped;
    case 2:
      return ParamKind::Switch;
    case 3:
      return ParamKind::Choice;
    default:
      return ParamKind::Continuous;
  }
}

std::optional<std::span<const std::string_view>> row_choices(std::size_t row) { return enum_choices(row); }

}  // namespace

const OwnRowReading kOwnRows{kParamCount, row_kind, row_choices, true};

// Table rows match by suffix, so osc1_table passes without being listed; effect rows must match a
// listed name exactly.
bool needs_whole_map(std::string_view row_id) {
  return row_id.ends_with("_table") ||
         std::find(std::begin(kWholeMapIds), std::end(kWholeMapIds), row_id) != std::end(kWholeMapIds);
}

// The index found is discarded, as the lookup is made only for its side effect.
void warm_up() { (void)param_index("macro1"); }

std::span<const std::string_view> wavetable_rows() { return kWavetableRows; }

bool is_wavetable_row(std::string_view row_id) {
  return std::find(std::begin(kWavetableRows), std::end(kWavetableRows), row_id) != std::end(kWavetableRows);
}

}  // namespace brovane::zarv
