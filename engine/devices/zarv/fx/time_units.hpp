#pragma once
// The rack's time units: the delay (tempo sync, ping-pong, repeats filtered and smeared a
// little more each pass, ducked while the input plays), the hall reverb (the suite's
// basic reverb run fully wet) and the tape stop (a read head slowing down to a halt).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/devices/space/basic_reverb/basic_reverb.hpp"
#include "engine/devices/zarv/fx/fx_delay.hpp"
#include "engine/devices/zarv/fx/fx_dispatch.hpp"
#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/stereo_biquad.hpp"
#include "engine/param_map.hpp"

namespace brovane::zarv {

// One all-pass of the repeats' diffusion: at least one sample long.
struct FxDiffuser {
  std::vector<float> samples;
  std::uint32_t at = 0;
  std::uint32_t last = 0;  // samples.size() - 1

  void assign(std::size_t length) {
    samples.assign(std::max<std::size_t>(length, 1), 0.0f);
    at = 0;
    last = static_cast<std::uint32_t>(samples.size() - 1);
  }
  void clear() { std::fill(samples.begin(), samples.end(), 0.0f); }
  // s = b[at]; a = s - 0.6 v; b[at] = 0.6 a + v; returns a and moves on.
  [[gnu::always_inline]] float pass(float v) {
    float& b = samples[at];
    const float a = b - 0.6f * v;
    b = 0.6f * a + v;
    at = at == last ? 0 : at + 1;
    return a;
  }
};

// The delay in samples of a setting pair at a tempo: a synced division (index above 0) at
// max(tempo, 20), else time_ms; limited to 1 .. cap.
float delay_target_samples(float time_ms, float sync, double tempo_bpm, float sample_rate, float cap);

// Settings: time_ms, sync, feedback, ping_pong, low_cut, high_cut, mix, diffusion, duck.
class DelayUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;

 private:
  ZARV_FX_PROCESS_BUILDS
  FxDelayMemory left_, right_;
  std::uint32_t write_ = 0;
  std::array<FxDiffuser, 4> diffusers_;  // left 347 and 113, right 389 and 131 at 48 kHz
  StereoCascade<2> repeat_filters_;  // the high-pass, then the low-pass; left and right in lanes
  float low_cut_ = 0.0f, high_cut_ = 0.0f;  // as designed
  float delay_samples_ = 0.0f;              // 0: not yet set
  float duck_level_ = 0.0f;
  float glide_ = 0.0f, duck_rise_ = 0.0f, duck_fall_ = 0.0f;  // per frame, from the rate
  float sample_rate_ = 48000.0f;
};

// Settings: size, damping, predelay_ms, low_cut, width, mix. configure hands the reverb
// the first five (with mix 1) when one of them changes.
class ReverbUnit final : public FxUnit {
 public:
  ReverbUnit();
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void configure(std::span<const float> settings) override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;

 private:
  BasicReverb reverb_;
  ParamMap params_;  // built once, refilled in place
  std::array<float, 5> handed_{};
  alignas(16) std::array<float, kFxMaxFrames> wet_left_{};
  alignas(16) std::array<float, kFxMaxFrames> wet_right_{};
};

// Settings: stop (0 running .. 1 stopped).
class TapeUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;

 private:
  ZARV_FX_PROCESS_BUILDS
  FxDelayMemory left_, right_;
  std::uint32_t write_ = 0;
  float lag_ = 0.0f;     // samples the read head trails the write head
  float engage_ = 0.0f;  // 0 live .. 1 tape
  float sample_rate_ = 48000.0f;
};

}  // namespace brovane::zarv
