/*
 * Runs the phaser on a stereo block in place, in chunks of at most 64 frames. phaser_set turns
 * settings into smoothing targets and may start a stage-count fade; each chunk then smooths those
 * values frame by frame, derives coefficients from them, runs the all-pass chains and blends the
 * result with the dry signal. The passes share the record's scratch arrays, some of them used
 * twice in a chunk, so their order matters. phaser_prepare derives the smoothing coefficients from
 * the sample rate and comes before processing.
 */
#include "engine/devices/modulation/phaser/phaser.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/modulation/lfo_kernels.hpp"
#include "engine/devices/modulation/modulation_block.hpp"
#include "engine/devices/modulation/phaser/phaser_chain.hpp"
#include "engine/devices/modulation/phaser/phaser_kernels.hpp"

namespace brovane {
namespace {

// Block passes: the phase ramp, the smoothed values, the break frequencies and
// coefficients of both channels, and the dry/wet mix run over whole chunks; only the
// all-pass chains with their feedback go frame by frame.

constexpr float kPhaserSmoothingSeconds = 0.02f;
constexpr float kFadeSeconds = 0.01f;

bool fading(const Phaser& p) { return p.crossfade > 0.0f || p.pending_stages != p.stages; }

void process_chunk(Phaser& p, const LfoBlock& block, std::uint64_t first, float* left,
                   float* right, std::size_t m) {
  PhaserScratch& s = p.scratch;
  offer_stereo_peaks(p.meter, kModulationInputLane, left, right, s.level.data(), m);
  kernels::lfo_phase_run(block, first, s.phase.data(), m);
  // Depth and centre go through the mix array and the level array on their way to the
  // side-by-side arrays.
  float* depth = s.mix.data();
  float* center = s.level.data();
  smoothed_run(p.depth, depth, m);
  smoothed_run(p.feedback, s.feedback.data(), m);
  smoothed_run(p.center_hz, center, m);
  smoothed_run(p.spread, s.spread.data(), m);
  kernels::phaser_interleave(s.phase.data(), s.spread.data(), depth, center, left, right,
                             {s.phase2.data(), s.depth2.data(), s.center2.data(), s.input2.data()},
                             m);
  // The mix array is free only now: the interleave has copied the depths out of it, and smoothing
  // the mix any earlier would overwrite them.
  smoothed_run(p.mix, s.mix.data(), m);
  // The pairs are treated as one flat list of 2m values, so both channels go through a single
  // pass.
  kernels::phaser_coefficients(s.phase2.data(), s.depth2.data(), s.center2.data(), p.sample_rate,
                               s.freq2.data(), s.coeff2.data(), 2 * m);
  const PhaserChainInput in{s.input2.data(), s.coeff2.data(), s.feedback.data(), s.wet2.data()};
  if (fading(p)) {
    // The step spreads the fade over 10 ms: at 48000 Hz it is 1/480 per frame. The run works on
    // this copy, so the counts and the weight are written back afterwards; pending_stages is only
    // read.
    PhaserFade fade{p.stages, p.previous_stages, p.pending_stages, p.crossfade,
                    1.0f / (kFadeSeconds * p.sample_rate)};
    run_phaser_chains_fading(p.chains, fade, in, m);
    p.stages = fade.stages;
    p.previous_stages = fade.previous_stages;
    p.crossfade = fade.crossfade;
  } else {
    run_phaser_chains(p.chains, p.stages, in, m);
  }
  // left and right still hold the dry input here, because the chains read input2 and write wet2.
  kernels::phaser_mix(s.wet2.data(), s.mix.data(), left, right, m);
  offer_stereo_peaks(p.meter, kModulationOutputLane, left, right, s.level.data(), m);
}

}  // namespace

std::uint32_t phaser_stage_count(float value) {
  const float r = std::round(value);
  // The negated test also sends NaN to the minimum, so it can't reach the integer cast. 6.5 rounds
  // to 7, and 40 gives 12.
  if (!(r > static_cast<float>(kPhaserMinStages))) return kPhaserMinStages;
  return r >= static_cast<float>(kPhaserMaxStages) ? kPhaserMaxStages
                                                   : static_cast<std::uint32_t>(r);
}

void phaser_prepare(Phaser& p, float sample_rate) {
  p.sample_rate = sample_rate;
  const float c = smoothing_coeff(kPhaserSmoothingSeconds, sample_rate);
  for (SmoothedParam* s : {&p.depth, &p.feedback, &p.center_hz, &p.spread, &p.mix}) s->coeff = c;
  tap_set_sample_rate(p.meter, sample_rate);
  phaser_reset(p);
}

void phaser_set(Phaser& p, const PhaserSettings& s) {
  const std::uint32_t n = phaser_stage_count(s.stages);
  p.pending_stages = n;
  // While a fade runs, only pending_stages changes, and the fading run picks it up when the weight
  // reaches 0. A new fade starts with full weight on the old tap, so the output doesn't jump.
  if (p.crossfade == 0.0f && n != p.stages) {
    p.previous_stages = p.stages;
    p.stages = n;
    p.crossfade = 1.0f;
  }
  p.rate_hz = s.rate_hz;
  p.sync = s.sync;
  p.depth.set_target(s.depth);
  p.feedback.set_target(s.feedback);
  p.center_hz.set_target(s.center_hz);
  p.spread.set_target(s.spread / 360.0f);
  p.mix.set_target(s.mix);
}

void phaser_set_params(Phaser& p, const ParamMap& params) {
  phaser_set(p, read_phaser_settings(params, p.rows));
}

void phaser_reset(Phaser& p) {
  p.crossfade = 0.0f;
  p.stages = p.pending_stages;
  p.previous_stages = p.pending_stages;
  p.lfo = LfoState{};
  p.chains = PhaserChains{};
  for (SmoothedParam* s : {&p.depth, &p.feedback, &p.center_hz, &p.spread, &p.mix}) s->snap();
}

void phaser_process(Phaser& p, std::span<float> left, std::span<float> right,
                    const ProcessContext& context) {
  const std::size_t n = run_modulation_block<kPhaserChunk>(
      p, left, right, context,
      [&p](const LfoBlock& b, std::size_t first, float* l, float* r, std::size_t m) {
        process_chunk(p, b, first, l, r, m);
      });
  // Finds the last frame within the final chunk, whose frequencies are still in the scratch: 100
  // frames leave a chunk of 36, so 99 % 64 = 35 and the left value is at index 70.
  p.meter.tap->set_level(2, n > 0 ? p.scratch.freq2[2 * ((n - 1) % kPhaserChunk)] : 0.0f);
}

}  // namespace brovane
