/*
 * Hands each processor call to the matching free function on one Compressor record, which holds
 * all the state between blocks.
 */
#include "engine/devices/dynamics/compressor/compressor_processor.hpp"

namespace brovane {

void CompressorProcessor::prepare(float sample_rate, std::uint32_t) {
  compressor_prepare(compressor_, sample_rate);
}

void CompressorProcessor::set_params(const ParamMap& params) {
  compressor_set_params(compressor_, params);
}

void CompressorProcessor::process(float* left, float* right, std::uint32_t frames,
                                  const ProcessContext& context) {
  // Both spans get the same length, so the common-length cut in compressor_process never shortens
  // a block.
  compressor_process(compressor_, {left, frames}, {right, frames}, context);
}

void CompressorProcessor::reset() { compressor_reset(compressor_); }

std::shared_ptr<MeterTap> CompressorProcessor::meter_tap() { return compressor_.meter.tap; }

}  // namespace brovane
