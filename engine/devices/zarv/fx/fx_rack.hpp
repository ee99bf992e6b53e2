#pragma once
// Zarv's effect rack: the 17 units in a patch-chosen order, each switched on and off with
// an 8 ms crossfade (a unit coming on starts from a reset state), and an order change
// made in silence: the whole output fades out over 4 ms, the order swaps, it fades back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/processor.hpp"

namespace brovane::zarv {

using FxOrder = std::array<std::uint8_t, kFxUnitCount>;
using FxUnits = std::array<std::unique_ptr<FxUnit>, kFxUnitCount>;

// Rows 362..494 as the rack reads them: each unit's `_on`, `_pos` and settings.
inline constexpr std::size_t kFxRowCount = kParamCount - kFxFirstRow;

struct FxRack {
  FxUnits units;  // unit index order, for life; an empty slot is a unit this build lacks
  FxOrder order{};
  std::optional<FxOrder> pending;
  std::array<float, kFxUnitCount> level{};  // 0 off .. 1 on
  float order_fade = 1.0f;
  float sample_rate = 48000.0f;
  alignas(16) std::array<float, kFxMaxFrames> dry_left{};
  alignas(16) std::array<float, kFxMaxFrames> dry_right{};
};

// The unit of an index (0..16) as the rack builds it; none for a unit this build lacks.
std::unique_ptr<FxUnit> make_fx_unit(std::size_t unit);

// One unit of each kind, the order 0..16, nothing pending, levels 0, order fade 1.
FxRack new_fx_rack();
// The same around given units (tests build racks of their own units).
FxRack new_fx_rack(FxUnits units);

// 0..16 insertion-sorted by each unit's `_pos` value in `plain` (all 495 rows); equal
// values keep the lower unit index first, and a NaN position sorts as a tie.
FxOrder fx_order_insert(std::span<const float> plain);

// Unit `unit`'s settings within rows 362..494: the rows after its `_on` and `_pos`.
std::span<const float> fx_unit_settings(std::span<const float> fx_values, std::size_t unit);

// Every unit's set_sample_rate then reset (off the audio thread), as rack_reset.
void rack_set_sample_rate(FxRack& rack, float sample_rate, std::size_t max_block);
// Every unit's reset; levels 0, order fade 1, a pending order becomes the order.
void rack_reset(FxRack& rack);

// A new order is pending when `defer` is set and the order otherwise; the order in use
// drops a pending one. Then every unit's configure with its settings from `plain` (all
// 495 rows).
void rack_configure(FxRack& rack, std::span<const float> plain, const FxOrder& order, bool defer);

// Runs the chain in place over left.size() frames (right as long), from the effective
// values of rows 362..494, in steps of at most kFxMaxFrames.
void rack_process(FxRack& rack, std::span<const float> fx_values, std::span<float> left, std::span<float> right,
                  const ProcessContext& context, float note_hz);

}  // namespace brovane::zarv
