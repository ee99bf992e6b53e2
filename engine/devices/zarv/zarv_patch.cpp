/*
 * Reads patches through the parameter table: positions back to values, single values with their
 * defaults, effect units and their chain order, and modulation slots. A patch is a sparse map from
 * names to numbers, so a missing name stands for the row's default and the lookups here go through
 * patch_value to get it. Numbers in a patch may be out of range or NaN, and the slot and ordering
 * functions settle those cases themselves.
 */
#include <array>
#include <cmath>

#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {
namespace {

// ln(hi / lo) of each logarithmic row, for the way back from a position.
[[gnu::always_inline]] inline const std::array<float, kParamCount>& log_ratios() {
  static const std::array<float, kParamCount>& table = *[] {
    auto* t = new std::array<float, kParamCount>{};
    for (std::size_t r = 0; r < kParamCount; ++r) {
      const UnitPosition& m = kUnitPositions[r];
      // Other rows keep 0 and never read it; their minimum may be 0, which this division could not
      // take.
      if (m.curve == UnitCurve::log) (*t)[r] = std::log(m.hi / m.lo);
    }
    return t;
  }();
  return table;
}

// Clamps to 0..1 with NaN going to 0.
float unit_clamped(float t) { return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; }

std::uint64_t rounded_whole(double v) { return saturating_cast<std::uint64_t>(round_half_away(v)); }

}  // namespace

// With a range of 20 to 20000, t = 0.5 on a logarithmic row gives 20 * sqrt(1000), about 632. With
// 0 to 1000, the same t gives 125 on a cubic row and 500 on a linear one.
float param_from_unit(std::size_t row, float t) {
  const UnitPosition& m = kUnitPositions[row];
  const float u = unit_clamped(t);
  switch (m.curve) {
    case UnitCurve::log:
      return m.lo * std::exp(log_ratios()[row] * u);
    case UnitCurve::cubic:
      return m.lo + (m.hi - m.lo) * (u * u * u);
    case UnitCurve::linear:
      break;
  }
  return m.lo + (m.hi - m.lo) * u;
}

double patch_value(const ParamMap& patch, std::size_t row) {
  const ParamSpec& p = param_rows()[row];
  return param_or(patch, p.id, p.default_value);
}

bool fx_unit_enabled(const ParamMap& patch, std::size_t unit) {
  return patch_value(patch, kFxFirstRow + kFxUnitBounds[unit]) > 0.5;
}

std::array<std::uint8_t, kFxUnitCount> fx_order_of_positions(const std::array<double, kFxUnitCount>& pos) {
  // a before b: lower position, or the same position (or a NaN one) and the lower index.
  const auto before = [&](std::uint8_t a, std::uint8_t b) {
    if (pos[a] != pos[a] || pos[b] != pos[b]) return a < b;
    return pos[a] < pos[b] || (pos[a] == pos[b] && a < b);
  };
  std::array<std::uint8_t, kFxUnitCount> order{};
  for (std::size_t u = 0; u < kFxUnitCount; ++u) order[u] = static_cast<std::uint8_t>(u);
  // Stable insertion sort: a library sort needs a strict weak order, which NaN breaks.
  for (std::size_t i = 1; i < kFxUnitCount; ++i) {
    const std::uint8_t key = order[i];
    std::size_t j = i;
    // Stops at the first unit that key does not precede, so ties keep index order: positions 2, 1,
    // 1 give the order 1, 2, 0.
    while (j > 0 && before(key, order[j - 1])) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = key;
  }
  return order;
}

std::array<std::uint8_t, kFxUnitCount> fx_chain_order(const ParamMap& patch) {
  std::array<double, kFxUnitCount> pos{};
  for (std::size_t u = 0; u < kFxUnitCount; ++u) pos[u] = patch_value(patch, kFxFirstRow + kFxUnitBounds[u] + 1);
  return fx_order_of_positions(pos);
}

std::optional<ActiveModRow> active_mod_row(const ParamMap& patch, std::size_t slot) {
  if (slot >= kModSlotCount) return std::nullopt;
  // A slot's four rows are source, destination, amount and via, in that order; slot 2 starts at
  // row 242.
  const std::size_t base = kModSlotFirstRow + slot * kModSlotRowCount;
  const std::uint64_t src = rounded_whole(patch_value(patch, base));
  const std::uint64_t dst = rounded_whole(patch_value(patch, base + 1));
  const double amount = patch_value(patch, base + 2);
  const std::uint64_t via = rounded_whole(patch_value(patch, base + 3));
  // The destination check also protects the lookup below, which subtracts 1 and indexes the list.
  if (src < 1 || src > 22 || dst < 1 || dst > kModDestinationCount) return std::nullopt;
  if (amount == 0 || amount != amount) return std::nullopt;
  ActiveModRow r;
  r.slot = slot;
  r.source = static_cast<std::uint8_t>(src);
  r.dst_row = mod_destinations()[dst - 1];
  r.amount = amount;
  // An out-of-range via is read as none, so the slot still works, whereas a bad source or
  // destination disables it.
  r.via = static_cast<std::uint8_t>(via <= 22 ? via : 0);
  return r;
}

ParamMap non_default_values(std::span<const ParamSpec> rows, const ParamMap& patch) {
  ParamMap kept;
  for (const ParamSpec& p : rows) {
    const auto it = patch.find(p.id);
    // A NaN difference compares false, which is how NaN values get dropped.
    if (it != patch.end() && std::fabs(it->second - p.default_value) > 1e-9) kept.emplace(it->first, it->second);
  }
  return kept;
}

}  // namespace brovane::zarv
