#include "engine/devices/modulation/phaser/phaser_chain.hpp"

#include <algorithm>
#include <utility>

#include "engine/dsp/kernels/state_guard.hpp"

namespace brovane {
namespace {

using simd::f32x4;

inline f32x4 load_pair(const float* p) { return simd::load_part(p, 2); }

// One frame through all stages; `tap(k, y)` sees every stage output (k from 0).
template <class Tap>
inline void run_frame(PhaserChains& c, f32x4 u, f32x4 a, Tap&& tap) {
  f32x4 prev_in = c.input;
  c.input = kernels::settle_state4(u);
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (
        [&] {
          const f32x4 prev_out = c.output[K];
          const f32x4 y = a * u + (prev_in - a * prev_out);
          c.output[K] = kernels::settle_state4(y);
          prev_in = prev_out;
          u = y;
          tap(K, y);
        }(),
        ...);
  }(std::make_index_sequence<kPhaserMaxStages>{});
}

template <std::uint32_t S>
void run_fixed(PhaserChains& c, const PhaserChainInput& in, std::size_t m) {
  f32x4 fb = c.feedback;
  for (std::size_t i = 0; i < m; ++i) {
    const f32x4 u = load_pair(in.input2 + 2 * i) + fb * in.feedback[i];
    f32x4 wet{};
    run_frame(c, u, load_pair(in.coeff2 + 2 * i), [&](std::size_t k, f32x4 y) {
      if (k + 1 == S) wet = y;
    });
    simd::store_part(in.wet2 + 2 * i, wet, 2);
    fb = kernels::settle_state4(wet);
  }
  c.feedback = fb;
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
  f32x4 fb = c.feedback;
  for (std::size_t i = 0; i < m; ++i) {
    fade.crossfade = std::max(fade.crossfade - fade.fade_step, 0.0f);
    if (fade.crossfade == 0.0f && fade.pending_stages != fade.stages) {
      fade.previous_stages = fade.stages;
      fade.stages = fade.pending_stages;
      fade.crossfade = 1.0f;
    }
    const f32x4 u = load_pair(in.input2 + 2 * i) + fb * in.feedback[i];
    f32x4 outputs[kPhaserMaxStages];
    run_frame(c, u, load_pair(in.coeff2 + 2 * i), [&](std::size_t k, f32x4 y) { outputs[k] = y; });
    const f32x4 wet = outputs[fade.previous_stages - 1] * fade.crossfade +
                      outputs[fade.stages - 1] * (1.0f - fade.crossfade);
    simd::store_part(in.wet2 + 2 * i, wet, 2);
    fb = kernels::settle_state4(wet);
  }
  c.feedback = fb;
}

}  // namespace brovane
