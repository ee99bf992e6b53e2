/*
 * Adapts the SpaceReverb record to RecordProcessor through stateless static hooks: each takes the
 * record by reference and forwards to one space_ function, so settings and audio state stay in the
 * record and none is kept here.
 */
#pragma once
// The registry's reverb ("reverb"): the processor slots around one SpaceReverb record.
#include "engine/devices/record_processor.hpp"
#include "engine/devices/space/reverb/space_reverb.hpp"

namespace brovane {

struct SpaceReverbDevice {
  using Record = SpaceReverb;
  static void prepare(SpaceReverb& r, float rate) { space_set_sample_rate(r, rate); }
  static void set_params(SpaceReverb& r, const ParamMap& params) { space_set_params(r, params); }
  static void process(SpaceReverb& r, std::span<float> l, std::span<float> rt,
                      const ProcessContext& c) {
    space_process(r, l, rt, c);
  }
  static void reset(SpaceReverb& r) { space_reset(r); }
};

using SpaceReverbProcessor = RecordProcessor<SpaceReverbDevice>;

}  // namespace brovane
