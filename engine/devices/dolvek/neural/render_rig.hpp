#pragma once
// A whole mono buffer played through a rig offline, at a given rate and with the ten
// control values: what the processor does for one channel, without glide, A/B, metering
// or fades. Everything it runs is built for the call.
#include <span>
#include <vector>

#include "engine/devices/dolvek/dolvek_settings.hpp"
#include "engine/devices/dolvek/rig/rig_record.hpp"

namespace brovane::dolvek {

// The output is as long as the input: a model's converter delay is run out on silence and
// dropped. ab is not read. Allocates; never on the audio thread.
std::vector<float> render_rig(const Rig& rig, const DolvekControls& controls, std::span<const float> input,
                              float sample_rate);

}  // namespace brovane::dolvek
