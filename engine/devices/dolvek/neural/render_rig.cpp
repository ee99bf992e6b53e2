/*
 * Plays a buffer through a freshly built rig by one of two paths. Without a model, stages and tone
 * run at the given rate, then the cabinet is convolved over the whole buffer and blended in. With
 * one, the left model chain does all the work in runs of at most kChainRun frames, and the
 * converter delay is cut from the front.
 */
#include "engine/devices/dolvek/neural/render_rig.hpp"

#include <algorithm>
#include <array>

#include "engine/devices/dolvek/cab/cab_ir.hpp"
#include "engine/devices/dolvek/neural/model_chains.hpp"
#include "engine/devices/dolvek/rig/rig_chain.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"

namespace brovane::dolvek {

std::vector<float> render_rig(const Rig& rig, const DolvekControls& controls, std::span<const float> input,
                              float sample_rate) {
  const RigVoicing& voicing = find_voicing(rig.instrument, rig.voicing);
  const ChainSettings s = chain_settings_for(controls, rig);
  std::optional<ModelChains> model = build_rig_model(rig, sample_rate);
  std::vector<float> out;
  if (!model) {
    RigChain chain = new_rig_chain(sample_rate);
    update_chain_filters(chain, s, voicing, rig.instrument);
    out.reserve(input.size());
    run_chain_front_block(chain, s, voicing, input, out);
    if (s.cab_blend > 0.0005f) {
      const std::vector<float> taps = design_cab_ir(rig.cab_db, sample_rate, cab_taps_for(rig.instrument, sample_rate));
      const std::vector<float> wet = cab_convolve(out, taps);
      const std::size_t n = std::min(out.size(), wet.size());
      for (std::size_t i = 0; i < n; ++i) out[i] = out[i] * (1.0f - s.cab_blend) + wet[i] * s.cab_blend;
    }
    for (float& y : out) y *= s.output_level;
    return out;
  }
  // The left chain alone, the delay's extra steps on silence.
  RigChain& chain = model->chains[0];
  // Designs at the chain's own sample_rate, the model's, which can differ from the argument.
  update_chain_filters(chain, s, voicing, rig.instrument);
  const std::size_t delay = static_cast<std::size_t>(model_latency(*model));
  const std::size_t total = input.size() + delay;
  out.assign(total, 0.0f);
  std::copy(input.begin(), input.end(), out.begin());
  // The three values are constant for the call, so one run's worth of ramps serves every block.
  std::array<float, kChainRun> gain, blend, level;
  gain.fill(s.input_gain);
  blend.fill(s.cab_blend);
  level.fill(s.output_level);
  const FrameRamps ramps{gain.data(), blend.data(), level.data()};
  for (std::size_t start = 0; start < total; start += kChainRun) {
    run_model_block(*model, out.data() + start, nullptr, std::min(kChainRun, total - start), s, ramps, voicing);
  }
  // With 1000 inputs and a delay of 66, 1066 frames run and the first 66 go, leaving 1000 in line
  // with the input.
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(delay));
  return out;
}

}  // namespace brovane::dolvek
