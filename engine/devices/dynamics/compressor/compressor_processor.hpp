#pragma once
// The registry's compressor: a Processor around one Compressor record.
#include <cstdint>
#include <memory>

#include "engine/devices/dynamics/compressor/compressor.hpp"
#include "engine/processor.hpp"

namespace brovane {

class CompressorProcessor final : public Processor {
 public:
  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) override;
  void process(float* left, float* right, std::uint32_t frames,
               const ProcessContext& context) override;
  void reset() override;
  std::shared_ptr<MeterTap> meter_tap() override;

  const Compressor& compressor() const { return compressor_; }

 private:
  Compressor compressor_;
};

}  // namespace brovane
