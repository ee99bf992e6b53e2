/*
 * Lets the generic record processor drive the phaser by forwarding its calls to the free
 * functions; the struct holds no state, so whatever changes lives in the Phaser record passed in.
 */
#pragma once
// The registry's phaser: the processor slots around one Phaser record.
#include "engine/devices/modulation/phaser/phaser.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct PhaserDevice {
  using Record = Phaser;
  static void prepare(Phaser& p, float rate) { phaser_prepare(p, rate); }
  static void set_params(Phaser& p, const ParamMap& params) { phaser_set_params(p, params); }
  static void process(Phaser& p, std::span<float> l, std::span<float> r,
                      const ProcessContext& c) {
    phaser_process(p, l, r, c);
  }
  static void reset(Phaser& p) { phaser_reset(p); }
};

using PhaserProcessor = RecordProcessor<PhaserDevice>;

}  // namespace brovane
