#pragma once
// Feed-forward, stereo-linked peak compressor: one detector value per frame drives one
// gain for both channels. Soft-knee gain computer in dB, range cap, attack/release
// smoothing of the reduction, make-up gain and dry/wet mix. The detector hears the
// input or a sidechain key, optionally high-passed, and can be monitored (key listen).
//
// The record and its free functions are used directly by devices that embed a
// compressor (the wavetable synthesizer's effect unit, the drum machine's pads and bus);
// CompressorProcessor is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/dsp/biquad.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kCompressorChunk = 128;

// Working arrays for one chunk. They hold no state between calls.
struct CompressorScratch {
  alignas(16) std::array<float, kCompressorChunk> key_l{};
  alignas(16) std::array<float, kCompressorChunk> key_r{};
  alignas(16) std::array<float, kCompressorChunk> det{};
  alignas(16) std::array<float, kCompressorChunk> env{};
  alignas(16) std::array<float, kCompressorChunk> level{};
};

// Meter lanes: 0 input level, 1 output level (the detector in key-listen mode),
// 2 gain reduction in dB, 3 sidechain level (0 unless the block used the key).
// Level slots: 0 the reduction at the end of the block, 1 whether the block used the key.
struct Compressor {
  MeterTapWriter meter = meter_tap_new(4, 0);
  std::array<BiquadSection, 2> key_filter{};  // left, right; pass-through until set_params
  float sample_rate = 48000.0f;
  float threshold_db = -18.0f;
  float ratio = 3.0f;
  float knee_db = 6.0f;
  float attack_coeff = 0.0f;  // 0: the reduction follows its target at once
  float release_coeff = 0.0f;
  float makeup_gain = 1.0f;
  float mix = 1.0f;
  float gain_reduction_db = 0.0f;  // the only envelope state
  float range_db = 60.0f;
  bool key_filter_on = false;
  bool key_listen = false;
  CompressorScratch scratch;

  Compressor() = default;
  // One writer per tap: a copy would share it.
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  Compressor(Compressor&&) noexcept = default;
  Compressor& operator=(Compressor&&) noexcept = default;
};

// Reads every setting from the map (missing keys, and NaN values, take the defaults).
// Coefficients use the sample rate stored at the time of the call.
void compressor_set_params(Compressor& c, const ParamMap& params);

// Stores the rate and sets the meter decimation; filters and time constants wait for the
// next compressor_set_params.
void compressor_set_sample_rate(Compressor& c, float sample_rate);

// Clears the envelope and the key filter states; settings and meters stay.
void compressor_reset(Compressor& c);

// Processes one block in place. The block length is left.size(); right must hold as many
// samples (only the common length is processed otherwise). The context's sidechain runs
// are the key when both are present and at least as long as the block.
void compressor_process(Compressor& c, std::span<float> left, std::span<float> right,
                        const ProcessContext& context);

class CompressorProcessor final : public Processor {
 public:
  void prepare(float sample_rate, std::uint32_t max_block) override;
  void set_params(const ParamMap& params) override;
  void process(float* left, float* right, std::uint32_t frames,
               const ProcessContext& context) override;
  void reset() override;
  std::shared_ptr<MeterTap> meter_tap() override;

  const Compressor& compressor() const { return compressor_; }

 private:
  Compressor compressor_;
};

}  // namespace brovane
