#pragma once
// The registry's wavetable synthesizer: the processor slots around one ZarvSynth. Its
// wavetables arrive as a ZarvTableMessage built on the main thread, which goes back
// carrying the handles the synthesizer let go.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/devices/zarv/zarv_synth.hpp"
#include "engine/processor.hpp"

namespace brovane {

class ZarvProcessor final : public Processor {
 public:
  void prepare(float sample_rate, std::uint32_t max_block) override { zarv::zarv_prepare(synth_, sample_rate, max_block); }
  void set_params(const ParamMap& params) override { zarv::zarv_set_params(synth_, params); }
  void load_state(std::optional<std::string_view> state) override { zarv::zarv_load_state(synth_, state); }
  bool set_param(std::uint64_t index, double value) override { return zarv::zarv_set_param(synth_, index, value); }
  void process(float* left, float* right, std::uint32_t frames, const ProcessContext& context) override {
    zarv::zarv_process(synth_, left, right, frames, context);
  }
  void reset() override { zarv::zarv_reset(synth_); }
  bool message(ProcessorMessage& value) override {
    auto* box = dynamic_cast<zarv::ZarvTableMessage*>(&value);
    if (box == nullptr) return false;
    zarv::zarv_take_tables(synth_, *box);
    return true;
  }
  std::shared_ptr<MeterTap> meter_tap() override { return synth_.meter.tap; }

  const zarv::ZarvSynth& synth() const { return synth_; }

 private:
  zarv::ZarvSynth synth_ = zarv::new_zarv_synth();
};

}  // namespace brovane
