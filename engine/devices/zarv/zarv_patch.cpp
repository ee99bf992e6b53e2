#include <array>
#include <cmath>

#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {
namespace {

enum class UnitCurve : std::uint8_t { linear, log, cubic };

// A row's position curve, worked out once per row.
struct UnitMapping {
  UnitCurve curve = UnitCurve::linear;
  float lo = 0, hi = 1;
  float log_ratio = 0;       // ln(hi / lo) of a logarithmic row
  float inv_lo = 0;          // 1 / lo of a logarithmic row
  float inv_log2_ratio = 0;  // 1 / log2(hi / lo)
};

[[gnu::always_inline]] inline const std::array<UnitMapping, kParamCount>& unit_mappings() {
  static const std::array<UnitMapping, kParamCount>& table = *[] {
    auto* t = new std::array<UnitMapping, kParamCount>;
    const auto rows = param_rows();
    for (std::size_t r = 0; r < kParamCount; ++r) {
      const ParamSpec& p = rows[r];
      UnitMapping& m = (*t)[r];
      m.lo = static_cast<float>(p.min);
      m.hi = static_cast<float>(p.max);
      if ((p.unit == "Hz" || p.unit == "s") && p.min > 0) {
        m.curve = UnitCurve::log;
        m.log_ratio = std::log(m.hi / m.lo);
        m.inv_lo = 1.0f / m.lo;
        m.inv_log2_ratio = 1.0f / kernels::log2_scalar(m.hi * m.inv_lo);
      } else if (p.unit == "ms") {
        m.curve = UnitCurve::cubic;
      }
    }
    return t;
  }();
  return table;
}

// Clamps to 0..1 with NaN going to 0.
float unit_clamped(float t) { return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; }

std::uint64_t rounded_whole(double v) { return saturating_cast<std::uint64_t>(round_half_away(v)); }

}  // namespace

float param_to_unit(std::size_t row, float value) {
  const UnitMapping& m = unit_mappings()[row];
  if (!(m.hi > m.lo)) return 0.0f;
  switch (m.curve) {
    case UnitCurve::log: {
      if (value != value) return 0.0f;
      // Clamped into the range first, so the polynomial log sees a positive normal value;
      // the ends then give exactly 0 and 1.
      const float v = value > m.lo ? (value < m.hi ? value : m.hi) : m.lo;
      return unit_clamped(kernels::log2_scalar(v * m.inv_lo) * m.inv_log2_ratio);
    }
    case UnitCurve::cubic:
      return std::cbrt(unit_clamped((value - m.lo) / (m.hi - m.lo)));
    case UnitCurve::linear:
      break;
  }
  return unit_clamped((value - m.lo) / (m.hi - m.lo));
}

float param_from_unit(std::size_t row, float t) {
  const UnitMapping& m = unit_mappings()[row];
  const float u = unit_clamped(t);
  switch (m.curve) {
    case UnitCurve::log:
      return m.lo * std::exp(m.log_ratio * u);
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
  const std::size_t base = kModSlotFirstRow + slot * kModSlotRowCount;
  const std::uint64_t src = rounded_whole(patch_value(patch, base));
  const std::uint64_t dst = rounded_whole(patch_value(patch, base + 1));
  const double amount = patch_value(patch, base + 2);
  const std::uint64_t via = rounded_whole(patch_value(patch, base + 3));
  if (src < 1 || src > 22 || dst < 1 || dst > kModDestinationCount) return std::nullopt;
  if (amount == 0 || amount != amount) return std::nullopt;
  ActiveModRow r;
  r.slot = slot;
  r.source = static_cast<std::uint8_t>(src);
  r.dst_row = mod_destinations()[dst - 1];
  r.amount = amount;
  r.via = static_cast<std::uint8_t>(via <= 22 ? via : 0);
  return r;
}

ParamMap non_default_values(std::span<const ParamSpec> rows, const ParamMap& patch) {
  ParamMap kept;
  for (const ParamSpec& p : rows) {
    const auto it = patch.find(p.id);
    if (it != patch.end() && std::fabs(it->second - p.default_value) > 1e-9) kept.emplace(it->first, it->second);
  }
  return kept;
}

}  // namespace brovane::zarv
