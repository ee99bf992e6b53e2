/*
 * Runs a rig's captured or learned amp model, one chain per channel, at the model's own sample
 * rate. build_rig_model makes the two chains and, when the host rate differs, a RateBridge for
 * each. run_model_block then pushes host samples into to_model and gathers the model samples in a
 * ModelRun, and flush_run takes them through the chains and back through from_model. The host
 * frame noted with each model sample ties the rates together: it selects the ramp values and times
 * the return conversion. Without bridges the block goes straight to run_rig_block.
 */
#include "engine/devices/dolvek/neural/model_chains.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "engine/devices/dolvek/cab/cab_ir.hpp"
#include "engine/devices/dolvek/nam/nam_model.hpp"
#include "engine/devices/dolvek/neural/learned_net.hpp"

namespace brovane::dolvek {
namespace model_chains_detail {

// Model samples one flush of the converter path holds.
constexpr std::size_t kModelRun = 4 * kChainRun;

RigChain model_chain(float rate, std::span<const float> taps) {
  RigChain chain = new_rig_chain(rate);
  reserve_cabinet(chain, taps.size());
  set_chain_cabinet(chain, taps);
  return chain;
}

// Rates within 0.5 Hz count as equal and get no bridge; 44100 against 48000 gets one per channel,
// each with its own converter state. The negated comparison also returns none for a NaN rate.
std::optional<std::array<RateBridge, 2>> bridges_for(float engine_rate, float model_rate) {
  if (!(std::fabs(engine_rate - model_rate) > 0.5f)) return std::nullopt;
  return std::array<RateBridge, 2>{new_rate_bridge(engine_rate, model_rate), new_rate_bridge(engine_rate, model_rate)};
}

// The model samples of a run, the host frame each belongs to, and the chain's output.
struct ModelRun {
  float in[2][kModelRun];
  float out[2][kModelRun];
  // Frame indices within the current host block, never decreasing along a channel.
  std::uint32_t frame[2][kModelRun];
  std::size_t count[2] = {0, 0};
};

// Cuts the run into pieces of at most kChainRun, the size of the local ramp arrays. The ramps hold
// one value per host frame, so model samples from frames 0, 0, 1, 1 use entries 0, 0, 1, 1.
void run_chain_over(RigChain& left, RigChain* right, float* l, float* r, std::size_t n, const std::uint32_t* frame,
                    const ChainSettings& s, const FrameRamps& ramps, const RigVoicing& v) {
  float ig[kChainRun], blend[kChainRun], level[kChainRun];
  for (std::size_t start = 0; start < n; start += kChainRun) {
    const std::size_t m = std::min(kChainRun, n - start);
    for (std::size_t k = 0; k < m; ++k) {
      const std::uint32_t j = frame[start + k];
      ig[k] = ramps.input_gain[j];
      blend[k] = ramps.cab_blend[j];
      level[k] = ramps.output_level[j];
    }
    run_rig_block(left, right, l + start, r != nullptr ? r + start : nullptr, m, s, FrameRamps{ig, blend, level}, v);
  }
}

// Host frames [a, b) of the run: their model samples through the chains, then back
// through the converters frame by frame.
void flush_run(ModelChains& mc, ModelRun& run, float* const io[2], std::size_t channels, std::size_t a, std::size_t b,
               const ChainSettings& s, const FrameRamps& ramps, const RigVoicing& v) {
  for (std::size_t ch = 0; ch < channels; ++ch) std::copy_n(run.in[ch], run.count[ch], run.out[ch]);
  // A joint stereo run reads its ramps through one frame list, so both channels must have the same
  // one; otherwise each chain runs alone.
  if (channels == 2 && run.count[0] == run.count[1] &&
      std::equal(run.frame[0], run.frame[0] + run.count[0], run.frame[1])) {
    run_chain_over(mc.chains[0], &mc.chains[1], run.out[0], run.out[1], run.count[0], run.frame[0], s, ramps, v);
  } else {
    for (std::size_t ch = 0; ch < channels; ++ch) {
      run_chain_over(mc.chains[ch], nullptr, run.out[ch], nullptr, run.count[ch], run.frame[ch], s, ramps, v);
    }
  }
  for (std::size_t ch = 0; ch < channels; ++ch) {
    RateConverter& back = (*mc.bridges)[ch].from_model;
    std::size_t k = 0;
    for (std::size_t j = a; j < b; ++j) {
      // Pushes the samples of host frame j just before the one pull for j, so the converter sees
      // the order it would see without batching. A frame that yielded no model sample still pulls.
      for (; k < run.count[ch] && run.frame[ch][k] == j; ++k) converter_push(back, run.out[ch][k]);
      io[ch][j] = converter_pull(back);
    }
    run.count[ch] = 0;
  }
}

}  // namespace model_chains_detail

using namespace model_chains_detail;

// A capture takes precedence over a learned network, and if it fails to build the result is none,
// with no fallback.
std::optional<ModelChains> build_rig_model(const Rig& rig, float engine_rate) {
  if (rig.nam) {
    OrMessage<NamModel> built = build_nam_model(*rig.nam);
    if (!built) return std::nullopt;
    const NamModel& model = built.value();
    const float f = model.sample_rate;
    const std::vector<float> taps = design_cab_ir(rig.cab_db, f, cab_taps_for(rig.instrument, f));
    ModelChains mc{{model_chain(f, taps), model_chain(f, taps)}, bridges_for(engine_rate, f)};
    for (RigChain& chain : mc.chains) {
      // Each channel gets its own clone, because running a network changes its state.
      NamModel copy{clone_nam_net(model.net), std::nullopt, f};
      if (model.settled) copy.settled = clone_nam_net(*model.settled);
      chain.nam = std::move(copy);
    }
    return mc;
  }
  if (rig.learned) {
    const std::optional<DecodedLearned> decoded = check_learned_arch(*rig.learned);
    if (!decoded) return std::nullopt;
    const std::size_t n = learned_weight_count(decoded->arch);
    // The cabinet taps are the values after the network part. The span points into decoded, which
    // outlives its use here.
    const std::span<const float> taps = std::span<const float>(decoded->weights).subspan(n);
    ModelChains mc{{model_chain(kLearnedRate, taps), model_chain(kLearnedRate, taps)},
                   bridges_for(engine_rate, kLearnedRate)};
    for (RigChain& chain : mc.chains) chain.learned = build_learned_net(*decoded);
    return mc;
  }
  return std::nullopt;
}

// Both bridges are built from the same pair of rates, so the first speaks for both.
std::uint64_t model_latency(const ModelChains& model) { return model.bridges ? (*model.bridges)[0].latency : 0; }

void clear_model_chains(ModelChains& model) {
  for (RigChain& chain : model.chains) clear_chain_state(chain);
  if (model.bridges) {
    for (RateBridge& b : *model.bridges) reset_bridge(b);
  }
}

void reset_model_chains(ModelChains& model) {
  for (RigChain& chain : model.chains) reset_chain(chain);
  if (model.bridges) {
    for (RateBridge& b : *model.bridges) reset_bridge(b);
  }
}

// With right null, run_model_block advances only chain 0 and bridge 0; this brings the second
// channel level with them.
void copy_model_left_to_right(ModelChains& model) {
  copy_chain_state(model.chains[1], model.chains[0]);
  if (model.bridges) copy_bridge_state((*model.bridges)[1], (*model.bridges)[0]);
}

void run_model_block(ModelChains& mc, float* left, float* right, std::size_t m, const ChainSettings& s,
                     const FrameRamps& ramps, const RigVoicing& v) {
  if (!mc.bridges) {
    run_rig_block(mc.chains[0], right != nullptr ? &mc.chains[1] : nullptr, left, right, m, s, ramps, v);
    return;
  }
  float* const io[2] = {left, right};
  const std::size_t channels = right != nullptr ? 2 : 1;
  // The most model samples one host sample can yield.
  const double per_frame = 1.0 / (*mc.bridges)[0].to_model.ratio;
  // The extra 1 covers a fractional phase: a ratio of 0.5 gives 2 per frame and most = 3. The cap
  // keeps most within kModelRun, so an empty run never triggers a flush, and bounds the value
  // before the cast.
  const std::size_t most = static_cast<std::size_t>(std::min(std::ceil(per_frame), double{kModelRun - 1})) + 1;
  ModelRun run;
  std::size_t first = 0;
  for (std::size_t j = 0; j < m; ++j) {
    // Flushes before frame j is pushed, so a host frame's model samples are not split between two
    // runs.
    if (std::max(run.count[0], run.count[1]) + most > kModelRun) {
      flush_run(mc, run, io, channels, first, j, s, ramps, v);
      first = j;
    }
    for (std::size_t ch = 0; ch < channels; ++ch) {
      RateConverter& to = (*mc.bridges)[ch].to_model;
      converter_push(to, io[ch][j]);
      while (converter_ready(to) && run.count[ch] < kModelRun) {
        run.in[ch][run.count[ch]] = converter_pull(to);
        run.frame[ch][run.count[ch]++] = static_cast<std::uint32_t>(j);
      }
    }
  }
  // Needed even when no model samples are waiting, since the remaining host frames still have to
  // be pulled.
  flush_run(mc, run, io, channels, first, m, s, ramps, v);
}

}  // namespace brovane::dolvek
