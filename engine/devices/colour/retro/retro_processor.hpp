#pragma once
// The colour factory's retro effect: the processor slots around one Retro record, with
// its 6 ms latency.
#include <cstdint>

#include "engine/devices/colour/retro/retro.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct RetroDevice {
  using Record = Retro;
  static void prepare(Retro& r, float rate) { retro_prepare(r, rate); }
  static void set_params(Retro& r, const ParamMap& params) { retro_set_params(r, params); }
  static void process(Retro& r, std::span<float> left, std::span<float> right,
                      const ProcessContext& c) {
    retro_process(r, left, right, c);
  }
  static void reset(Retro& r) { retro_reset(r); }
};

class RetroProcessor final : public RecordProcessor<RetroDevice> {
 public:
  std::uint32_t latency() const override { return retro_latency(record()); }

  const Retro& retro() const { return record(); }
};

}  // namespace brovane
