#pragma once
// The registry's resonance suppressor: the processor slots around one
// ResonanceSuppressor record, with its latency of one frame.
#include <cstdint>

#include "engine/devices/record_processor.hpp"
#include "engine/devices/voice/resonance/resonance.hpp"

namespace brovane {

// The context is not read.
struct ResonanceDevice {
  using Record = ResonanceSuppressor;
  static void prepare(ResonanceSuppressor& r, float rate) { resonance_prepare(r, rate); }
  static void set_params(ResonanceSuppressor& r, const ParamMap& params) {
    resonance_set_params(r, params);
  }
  static void process(ResonanceSuppressor& r, std::span<float> l, std::span<float> rt,
                      const ProcessContext&) {
    resonance_process(r, l, rt);
  }
  static void reset(ResonanceSuppressor& r) { resonance_reset(r); }
};

class ResonanceProcessor final : public RecordProcessor<ResonanceDevice> {
 public:
  // The FFT size: 1024 from construction on, 2048 once prepared above 60 kHz.
  std::uint32_t latency() const override { return resonance_latency(record()); }

  const ResonanceSuppressor& suppressor() const { return record(); }
};

}  // namespace brovane
