#pragma once
// The registry's clipper: the processor slots around one Clipper record, with its
// constant latency.
#include <cstdint>

#include "engine/devices/dynamics/clipper/clipper.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

// The context is not read (the clipper has no key input).
struct ClipperDevice {
  using Record = Clipper;
  static void prepare(Clipper& c, float rate) { clipper_prepare(c, rate); }
  static void set_params(Clipper& c, const ParamMap& params) { clipper_set_params(c, params); }
  static void process(Clipper& c, std::span<float> l, std::span<float> r, const ProcessContext&) {
    clipper_process(c, l, r);
  }
  static void reset(Clipper& c) { clipper_reset(c); }
};

class ClipperProcessor final : public RecordProcessor<ClipperDevice> {
 public:
  std::uint32_t latency() const override { return kClipperLatency; }

  const Clipper& clipper() const { return record(); }
};

}  // namespace brovane
