/*
 * Forwards each processor call to a free function working on the one GlornSynth held by value, so
 * the instrument's state lives in synth_ and this class adds none of its own.
 */
#pragma once
// The registry's monophonic synthesizer: the processor slots around one GlornSynth.
#include <memory>

#include "engine/devices/glorn/glorn_synth.hpp"
#include "engine/processor.hpp"

namespace brovane {

class GlornProcessor : public Processor {
 public:
  // Also silences the instrument, since glorn_set_sample_rate ends in glorn_reset.
  void prepare(float sample_rate, std::uint32_t) override { glorn_set_sample_rate(synth_, sample_rate); }
  void set_params(const ParamMap& params) override { glorn_set_params(synth_, params); }
  bool set_param(std::uint64_t index, double value) override { return glorn_set_param(synth_, index, value); }
  void process(float* left, float* right, std::uint32_t frames, const ProcessContext& context) override {
    // Both channels must hold at least `frames` samples.
    glorn_process(synth_, std::span<float>(left, frames), std::span<float>(right, frames), context);
  }
  void reset() override { glorn_reset(synth_); }
  std::uint32_t latency() const override { return glorn_latency(); }
  std::shared_ptr<MeterTap> meter_tap() override { return synth_.meter.tap; }

  const GlornSynth& synth() const { return synth_; }

 private:
  GlornSynth synth_;
};

}  // namespace brovane
