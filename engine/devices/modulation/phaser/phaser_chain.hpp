#pragma once
// The all-pass chains with their one-sample feedback, frame by frame: the phaser's only
// sequential work. Each stage is y = a u + (previous input - a previous output), so the
// path from stage to stage is one multiply and one add; all stages run, but nothing
// after the tap in use feeds the next frame.
#include <cstddef>
#include <cstdint>

#include "engine/devices/modulation/phaser/phaser.hpp"

namespace brovane {

// What one run reads, per frame: the inputs and coefficients side by side (left, right)
// and the feedback amount.
struct PhaserChainInput {
  const float* input2;
  const float* coeff2;
  const float* feedback;
  float* wet2;  // the wet output, side by side
};

// The tap of stage `stages` throughout (no fade running or waiting).
void run_phaser_chains(PhaserChains& c, std::uint32_t stages, const PhaserChainInput& in,
                       std::size_t m);

// The fade between the previous and the current count's taps, stepped every frame by
// `fade_step`; a count held while the fade ran starts its own fade when it ends.
struct PhaserFade {
  std::uint32_t stages;
  std::uint32_t previous_stages;
  std::uint32_t pending_stages;
  float crossfade;
  float fade_step;
};
void run_phaser_chains_fading(PhaserChains& c, PhaserFade& fade, const PhaserChainInput& in,
                              std::size_t m);

}  // namespace brovane
