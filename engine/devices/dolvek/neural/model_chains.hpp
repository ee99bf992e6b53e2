#pragma once
// A rig's model part at the model's own rate: two rig chains (left, right), each with its
// own copy of the capture or learned network and the cabinet that goes with it, and, when
// the host runs at another rate, one converter pair per channel. Built off the audio
// thread; run, reset and copied on it without allocating.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/devices/dolvek/neural/rate_converter.hpp"
#include "engine/devices/dolvek/rig/rig_chain.hpp"
#include "engine/devices/dolvek/rig/rig_record.hpp"

namespace brovane::dolvek {

struct ModelChains {
  std::array<RigChain, 2> chains;
  std::optional<std::array<RateBridge, 2>> bridges;  // none within 0.5 Hz of the model rate
};

// The learned network's rate.
inline constexpr float kLearnedRate = 48000.0f;

// The model chains of a rig at an engine rate: a capture (its rate, the rig's cabinet
// curve designed there) before a learned network (48 kHz, its own cabinet taps); none
// when the rig has neither, or the one it has cannot be built. Allocates.
std::optional<ModelChains> build_rig_model(const Rig& rig, float engine_rate);

// The converters' delay in host samples; 0 without converters.
std::uint64_t model_latency(const ModelChains& model);

// Both chains as after clear_chain_state, the converters as new.
void clear_model_chains(ModelChains& model);
// Both chains as after reset_chain, the converters as new.
void reset_model_chains(ModelChains& model);
// The left channel's running state, converters included, into the right one.
void copy_model_left_to_right(ModelChains& model);

// m host frames (at most kChainRun) of both channels, or of the left alone when `right`
// is none, through the model chains and their converters: the bits of run_rig_model per
// model sample and bridge_step per host sample, the converters' start-up zeros included.
void run_model_block(ModelChains& model, float* left, float* right, std::size_t m, const ChainSettings& s,
                     const FrameRamps& ramps, const RigVoicing& voicing);

}  // namespace brovane::dolvek
