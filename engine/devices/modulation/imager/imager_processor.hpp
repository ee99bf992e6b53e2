/*
 * Forwards the calls that RecordProcessor makes on a device to the imager's free functions. The
 * adapter is stateless: settings, filter state and averages live in the StereoImager that is
 * passed to each call.
 */
#pragma once
// The registry's stereo imager: the processor slots around one StereoImager record.
#include "engine/devices/modulation/imager/imager.hpp"
#include "engine/devices/record_processor.hpp"

namespace brovane {

struct ImagerDevice {
  using Record = StereoImager;
  static void prepare(StereoImager& im, float rate) { imager_prepare(im, rate); }
  static void set_params(StereoImager& im, const ParamMap& p) { imager_set_params(im, p); }
  static void process(StereoImager& im, std::span<float> l, std::span<float> r,
                      const ProcessContext& c) {
    imager_process(im, l, r, c);
  }
  static void reset(StereoImager& im) { imager_reset(im); }
};

using ImagerProcessor = RecordProcessor<ImagerDevice>;

}  // namespace brovane
