#pragma once
// Zarv's patch vocabulary: its 495 parameter rows and what the host side reads of them.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "engine/builtin_spec.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/param_map.hpp"

namespace brovane::zarv {

inline constexpr std::size_t kParamCount = 495;

// First rows of the repeated sections.
inline constexpr std::size_t kOscFirstRow = 19;       // 18 rows per oscillator, 3 oscillators
inline constexpr std::size_t kOscRowCount = 18;
inline constexpr std::size_t kFilterFirstRow = 86;    // 8 rows per filter, 2 filters
inline constexpr std::size_t kFilterRowCount = 8;
inline constexpr std::size_t kEnvFirstRow = 102;      // 8 rows per envelope, 4 envelopes
inline constexpr std::size_t kEnvRowCount = 8;
inline constexpr std::size_t kLfoFirstRow = 134;      // 25 rows per LFO, 4 LFOs
inline constexpr std::size_t kLfoRowCount = 25;
inline constexpr std::size_t kModSlotFirstRow = 234;  // 4 rows per slot, 32 slots
inline constexpr std::size_t kModSlotRowCount = 4;
inline constexpr std::size_t kModSlotCount = 32;
inline constexpr std::size_t kFxFirstRow = 362;

// The effect units in unit order; the names are the effect vocabulary of patches and messages.
inline constexpr std::size_t kFxUnitCount = 17;
inline constexpr std::array<std::string_view, kFxUnitCount> FX_UNITS = {
    "dist",    "filter",    "chorus",  "phaser",    "flanger", "eq",   "comp", "delay", "reverb",
    "shimmer", "dimension", "shifter", "resonator", "gate",    "tape", "wah",  "pump"};

// Unit k owns rows kFxFirstRow + kFxUnitBounds[k] up to (not including) kFxFirstRow +
// kFxUnitBounds[k + 1]: its `_on` row, its `_pos` row, then its settings in order.
inline constexpr std::array<std::size_t, kFxUnitCount + 1> kFxUnitBounds = {
    0, 8, 14, 21, 29, 36, 45, 55, 66, 74, 86, 91, 98, 105, 112, 115, 125, 133};

// Rows a modulation slot can drive; a `modN_dst` value k >= 1 names entry k - 1.
inline constexpr std::size_t kModDestinationCount = 142;

// The 495 rows in table order (constant data).
std::span<const ParamSpec> param_rows();

// Row name to row index over the 495 rows (the names are the table's constant text).
using ParamNameIndex = std::unordered_map<std::string_view, std::size_t>;
// Built once on first use from any thread, then only read.
const ParamNameIndex& zarv_param_name_index();

// Row index of a parameter name (exact, case-sensitive); the map behind it is built once, on
// first use from any thread, and then only read.
std::optional<std::size_t> param_index(std::string_view name);

// Value kind of a row by its unit: "bool" 2, "enum" 3, "slot"/"steps"/"voices"/"oct" 1,
// anything else 0. `row` must be below 495; a larger row aborts the process.
std::uint8_t param_kind(std::uint64_t row);

// Ordered choice names of a choice row (index = value); none for every other row and for rows
// past the table. A list may be shorter than the row's range (`modN_dst`).
std::optional<std::span<const std::string_view>> enum_choices(std::uint64_t row);

// The modulation destination rows in order, built once on first use.
std::span<const std::size_t> mod_destinations();

// A value's 0..1 position on its row: logarithmic for "Hz" and "s" rows whose minimum is
// above 0, the cube root of the linear position for "ms" rows, linear otherwise. A NaN value
// gives 0. `row` must be below 495. Inline: the synth and the panels call it per row.
inline float param_to_unit(std::size_t row, float value);

// A row's position curve, worked out from the rows at compile time.
enum class UnitCurve : std::uint8_t { linear, log, cubic };
struct UnitPosition {
  UnitCurve curve = UnitCurve::linear;
  float lo = 0, hi = 1;
  float inv_lo = 0;          // 1 / lo of a logarithmic row
  float inv_log2_ratio = 0;  // 1 / log2(hi / lo) of a logarithmic row
};
extern const std::array<UnitPosition, kParamCount> kUnitPositions;

inline float param_to_unit(std::size_t row, float value) {
  // Clamps to 0..1 with NaN going to 0.
  const auto clamped = [](float t) { return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; };
  const UnitPosition& m = kUnitPositions[row];  // every row has hi > lo
  if (m.curve == UnitCurve::log) [[likely]] {
    // The ends (and a NaN, at the low one) give exactly 0 and 1; the log sees only values
    // inside the range, positive and normal. Settled before the call, so nothing but the
    // row waits across it.
    if (!(value > m.lo)) return 0.0f;
    if (!(value < m.hi)) return 1.0f;
    return clamped(std::log2(value * m.inv_lo) * m.inv_log2_ratio);
  }
  if (m.curve == UnitCurve::cubic) return std::cbrt(clamped((value - m.lo) / (m.hi - m.lo)));
  return clamped((value - m.lo) / (m.hi - m.lo));
}
// The inverse: the value at position t (clamped to 0..1; a NaN position gives the minimum).
float param_from_unit(std::size_t row, float t);

// The patch map's value of a row, or the row's default when the map lacks its name.
double patch_value(const ParamMap& patch, std::size_t row);
// Whether effect unit `unit` (0..16) is on in the patch.
bool fx_unit_enabled(const ParamMap& patch, std::size_t unit);
// The 17 unit indices in chain order: ascending `_pos`, ties (and NaN positions) by unit index.
std::array<std::uint8_t, kFxUnitCount> fx_chain_order(const ParamMap& patch);
// The same order from the units' positions.
std::array<std::uint8_t, kFxUnitCount> fx_order_of_positions(const std::array<double, kFxUnitCount>& positions);

// One working modulation slot of a patch.
struct ActiveModRow {
  std::size_t slot = 0;     // 0..31
  std::uint8_t source = 0;  // 1..22
  std::size_t dst_row = 0;  // the row it drives
  double amount = 0;        // never 0
  std::uint8_t via = 0;     // 0..22, 0 = none
};
// Slot `slot` (0..31) when it has a source, a listed destination and a non-zero amount.
std::optional<ActiveModRow> active_mod_row(const ParamMap& patch, std::size_t slot);

// The values of `patch` that some row of `rows` names and that differ from its default by
// more than 1e-9 (NaN values are dropped).
ParamMap non_default_values(std::span<const ParamSpec> rows, const ParamMap& patch);

}  // namespace brovane::zarv
