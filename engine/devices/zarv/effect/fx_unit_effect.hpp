#pragma once
// One effect unit of Zarv's rack offered as a device of its own: the unit, its parameter
// rows and one value per row, run in chunks the unit accepts, with the input and output
// mono sums and the unit's readout published on a meter tap.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/builtin_spec.hpp"
#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"

namespace brovane::zarv {

// The most rows any of the wrapped units has.
inline constexpr std::size_t kFxEffectMaxRows = 10;

struct FxUnitEffect {
  std::unique_ptr<FxUnit> unit;
  std::span<const ParamSpec> params;
  std::array<float, kFxEffectMaxRows> values{};  // table order; the first params.size() count
  MeterTapWriter meter;  // long lane 0 the input, 1 the output; levels 0..7 the readout
  float sample_rate = 48000.0f;
  alignas(16) std::array<float, kFxMaxFrames> mono{};
};

// The unit around its rows (at most kFxEffectMaxRows), the values at the rows' defaults
// and handed to the unit's configure.
FxUnitEffect new_fx_unit_effect(std::unique_ptr<FxUnit> unit, std::span<const ParamSpec> params);

void fx_effect_prepare(FxUnitEffect& e, float sample_rate, std::uint32_t max_block);
// Each row's map value clamped into its range; a missing or non-finite one takes the
// default. Then the unit's configure.
void fx_effect_set_params(FxUnitEffect& e, const ParamMap& params);
// In 64-frame chunks with flush-to-zero set; a chunk whose output is not finite comes out
// silent and resets the unit.
void fx_effect_process(FxUnitEffect& e, std::span<float> left, std::span<float> right,
                       const ProcessContext& context);
// The unit as it was fresh: a reset, and its running phases back at their start.
void fx_effect_reset(FxUnitEffect& e);

class FxUnitProcessor final : public Processor {
 public:
  explicit FxUnitProcessor(FxUnitEffect effect) : effect_(std::move(effect)) {}
  void prepare(float sample_rate, std::uint32_t max_block) override {
    fx_effect_prepare(effect_, sample_rate, max_block);
  }
  void set_params(const ParamMap& params) override { fx_effect_set_params(effect_, params); }
  void process(float* left, float* right, std::uint32_t frames, const ProcessContext& context) override {
    fx_effect_process(effect_, {left, frames}, {right, frames}, context);
  }
  void reset() override { fx_effect_reset(effect_); }
  std::shared_ptr<MeterTap> meter_tap() override { return effect_.meter.tap; }

  const FxUnitEffect& effect() const { return effect_; }

 private:
  FxUnitEffect effect_;
};

// The processor of "ott", "pump", "gater", "shimmer", "shifter", "autowah" or
// "distortion"; none for any other id.
std::unique_ptr<Processor> create_fx_unit_processor(std::string_view id);

}  // namespace brovane::zarv
