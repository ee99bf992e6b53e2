#include "engine/devices/modulation/phaser/phaser_chain.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/stereo_biquad.hpp"

namespace brovane {
namespace {

using simd::f32x4;

// The lanes whose magnitude is at least the denormal guard; a NaN is in none of them.
// (An infinity passes, and turns into a NaN, then 0, within two frames.)
inline simd::i32x4 kept(f32x4 z) { return simd::vabs(z) >= simd::splat(kernels::kDenormalGuard); }
inline f32x4 flushed(f32x4 z) { return kept(z) ? z : simd::splat(0.0f); }

// The chains' state in locals for a run (the compiler may keep them in registers: the
// output arrays cannot alias them).
struct ChainRegisters {
  f32x4 input;
  std::array<f32x4, kPhaserMaxStages> output;
  f32x4 feedback;  // the last wet sample, not yet flushed
  explicit ChainRegisters(const PhaserChains& c)
      : input(c.input), output(c.output), feedback(c.feedback) {}
  void store(PhaserChains& c) const {
    c.input = input;
    c.output = output;
    c.feedback = flushed(feedback);
  }
};

// The chain input x + feedback sample x amount, the feedback sample flushed: the flush
// mask is taken beside the product, off the path from the last wet sample.
inline f32x4 chain_input(const ChainRegisters& r, const float* x2, float amount) {
  const f32x4 product = r.feedback * amount;
  return load_pair(x2) + (kept(r.feedback) ? product : simd::splat(0.0f));
}

// One frame through all stages; `tap(k, y)` sees every stage output (k from 0).
template <class Tap>
[[gnu::always_inline]] inline void run_frame(ChainRegisters& r, f32x4 u, f32x4 a, Tap&& tap) {
  f32x4 prev_in = r.input;
  r.input = flushed(u);
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (
        [&] {
          const f32x4 prev_out = r.output[K];
          const f32x4 y = a * u + (prev_in - a * prev_out);
          r.output[K] = flushed(y);
          prev_in = prev_out;
          u = y;
          tap(K, y);
        }(),
        ...);
  }(std::make_index_sequence<kPhaserMaxStages>{});
}

template <std::uint32_t S>
void run_fixed(PhaserChains& c, const PhaserChainInput& in, std::size_t m) {
  ChainRegisters r(c);
  for (std::size_t i = 0; i < m; ++i) {
    const f32x4 u = chain_input(r, in.input2 + 2 * i, in.feedback[i]);
    f32x4 wet{};
    run_frame(r, u, load_pair(in.coeff2 + 2 * i), [&](std::size_t k, f32x4 y) {
      if (k + 1 == S) wet = y;
    });
    store_pair(in.wet2 + 2 * i, wet);
    r.feedback = wet;
  }
  r.store(c);
}

template <std::uint32_t... S>
void dispatch(PhaserChains& c, std::uint32_t stages, const PhaserChainInput& in, std::size_t m,
              std::integer_sequence<std::uint32_t, S...>) {
  ((stages == S + kPhaserMinStages ? run_fixed<S + kPhaserMinStages>(c, in, m) : void()), ...);
}

}  // namespace

void run_phaser_chains(PhaserChains& c, std::uint32_t stages, const PhaserChainInput& in,
                       std::size_t m) {
  dispatch(c, stages, in, m,
           std::make_integer_sequence<std::uint32_t, kPhaserMaxStages - kPhaserMinStages + 1>{});
}

void run_phaser_chains_fading(PhaserChains& c, PhaserFade& fade, const PhaserChainInput& in,
                              std::size_t m) {
  ChainRegisters r(c);
  for (std::size_t i = 0; i < m; ++i) {
    fade.crossfade = std::max(fade.crossfade - fade.fade_step, 0.0f);
    if (fade.crossfade == 0.0f && fade.pending_stages != fade.stages) {
      fade.previous_stages = fade.stages;
      fade.stages = fade.pending_stages;
      fade.crossfade = 1.0f;
    }
    const f32x4 u = chain_input(r, in.input2 + 2 * i, in.feedback[i]);
    f32x4 outputs[kPhaserMaxStages];
    run_frame(r, u, load_pair(in.coeff2 + 2 * i), [&](std::size_t k, f32x4 y) { outputs[k] = y; });
    const f32x4 wet = outputs[fade.previous_stages - 1] * fade.crossfade +
                      outputs[fade.stages - 1] * (1.0f - fade.crossfade);
    store_pair(in.wet2 + 2 * i, wet);
    r.feedback = wet;
  }
  r.store(c);
}

}  // namespace brovane
