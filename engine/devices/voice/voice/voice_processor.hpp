#pragma once
// The registry's voice shifter: its dry rings take the maximum block from prepare, its
// latency is the embedded correction's look-ahead and its meter tap the correction's.
#include <cstdint>
#include <memory>

#include "engine/devices/voice/voice/voice.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"

namespace brovane {

class VoiceProcessor final : public Processor {
 public:
  void prepare(float sample_rate, std::uint32_t max_block) override {
    voice_prepare(voice_, sample_rate, max_block);
  }
  void set_params(const ParamMap& params) override { voice_set_params(voice_, params); }
  void process(float* left, float* right, std::uint32_t frames,
               const ProcessContext& context) override {
    voice_process(voice_, std::span<float>(left, frames), std::span<float>(right, frames), context);
  }
  void reset() override { voice_reset(voice_); }
  std::uint32_t latency() const override { return voice_latency(voice_); }
  std::shared_ptr<MeterTap> meter_tap() override { return voice_.tune.meter.tap; }

  const VoiceEffect& voice() const { return voice_; }

 private:
  VoiceEffect voice_;
};

}  // namespace brovane
