/*
 * Passes each processor call straight to one player built with the object, and keeps no other
 * state of its own.
 */
#pragma once
// The registry's Kesh: the processor slots around one SampledPlayer.
#include <memory>

#include "engine/devices/sampled/player/player.hpp"
#include "engine/processor.hpp"

namespace brovane {

class SampledProcessor : public Processor {
 public:
  void prepare(float sample_rate, std::uint32_t) override { sampled::sampled_set_sample_rate(*p_, sample_rate); }
  void set_params(const ParamMap& params) override { sampled::sampled_set_params(*p_, params); }
  void load_state(std::optional<std::string_view> state) override { sampled::sampled_set_state(*p_, state); }
  bool set_param(std::uint64_t index, double value) override { return sampled::sampled_set_param(*p_, index, value); }
  // Both channels are wrapped as spans of the same length, so left and right must each hold at
  // least `frames` floats.
  void process(float* left, float* right, std::uint32_t frames, const ProcessContext& context) override {
    sampled::sampled_process(*p_, std::span<float>(left, frames), std::span<float>(right, frames), context);
  }
  void reset() override { sampled::sampled_reset(*p_); }
  void set_offline(bool offline) override { sampled::sampled_set_offline(*p_, offline); }
  // Returned by value as a shared pointer, so a caller's copy keeps the tap alive after this
  // processor is gone.
  std::shared_ptr<MeterTap> meter_tap() override { return p_->meter.tap; }

  const sampled::SampledPlayer& player() const { return *p_; }
  sampled::SampledPlayer& player() { return *p_; }

 private:
  // Built before any slot can run, which is why the methods dereference it unchecked; being a
  // unique_ptr, it also makes the class non-copyable.
  std::unique_ptr<sampled::SampledPlayer> p_ = sampled::sampled_new();
};

}  // namespace brovane
