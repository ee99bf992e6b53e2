#pragma once
// The stage section of a chain run at four times the rate: the up-sampler, the stages
// with their couplings and sag, and the down-sampler, for both chains in lanes or for a
// mono chain with its recursions pipelined in one loop.
#include <cstddef>

#include "engine/devices/dolvek/rig/rig_chain.hpp"
#include "engine/dsp/biquad_lanes.hpp"

namespace brovane::dolvek::rig_chain_detail {

// The stage section of a run: sub-sample pairs (left, right) in `u`, 4 m of them; the
// couplings' and the sag's states of both chains in lanes 0 and 1.
struct PairState {
  simd::f32x4 coupling[4];
  simd::f32x4 env;
};

// One channel's (a) or two channels' sections in lanes 0 and 1, and back.
void pack_section(BiquadLanes& lanes, const BiquadSection& a, const BiquadSection& b);
void unpack_section(const BiquadLanes& lanes, BiquadSection& a, BiquadSection* b);

// The stage section of a run of both chains (the left one in both lanes when `right` is
// none), sub-sample pairs in `sub`.
void pair_section(RigChain& left, RigChain* right, float (&front)[2][kChainRun], std::size_t m, float* sub,
                  float* sag, PairState& st, const ChainSettings& s, const RigVoicing& v);
// The stage section of a mono run of an even m frames, every recursion in one loop.
void mono_section(float* frames, std::size_t m, float* u, float* sag_gain, Oversampler& os, PairState& st,
                  const RigChain& c, const ChainSettings& s, const RigVoicing& v);

}  // namespace brovane::dolvek::rig_chain_detail
