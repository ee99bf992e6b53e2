#pragma once
// The registry's Snib: the processor slots around one SnibEngine.
#include <memory>

#include "engine/devices/snib/snib_engine.hpp"
#include "engine/processor.hpp"

namespace brovane::snib {

class SnibProcessor : public Processor {
 public:
  explicit SnibProcessor(std::unique_ptr<SnibEngine> engine) : e_(std::move(engine)) {}

  void prepare(float sample_rate, std::uint32_t max_block) override { snib_prepare(*e_, sample_rate, max_block); }
  void set_params(const ParamMap& params) override { snib_set_params(*e_, params); }
  void load_state(std::optional<std::string_view> state) override { snib_load_state(*e_, state); }
  void process(float* left, float* right, std::uint32_t frames, const ProcessContext& context) override {
    snib_process(*e_, left, right, frames, context);
  }
  void reset() override { snib_reset(*e_); }
  void set_offline(bool offline) override { snib_set_offline(*e_, offline); }
  std::shared_ptr<MeterTap> meter_tap() override { return e_->tap; }

  SnibEngine& engine() { return *e_; }
  const SnibEngine& engine() const { return *e_; }

 private:
  std::unique_ptr<SnibEngine> e_;
};

// The slicer's processor, or none when one of its built-in effects is missing.
std::unique_ptr<Processor> new_snib_engine();

}  // namespace brovane::snib
