#pragma once
// The voice's wavetable oscillators (unison stack, stereo spread, ten warp modes), the
// warp sources' modulator signals and the sub oscillator, rendered per control chunk.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "engine/devices/zarv/voice/pan_gains.hpp"
#include "engine/devices/zarv/zarv_mix.hpp"

namespace brovane::zarv {

inline constexpr float kZarvUnset = std::numeric_limits<float>::quiet_NaN();

inline constexpr std::size_t kZarvBandLevels = 21;
inline constexpr std::size_t kZarvFrameSamples = 2049;  // 2048 and the first again
inline constexpr std::size_t kZarvOscMaxChunk = 64;
inline constexpr std::size_t kZarvMaxUnison = 16;

// A read-only look at a table's samples: F frames at each of 21 band levels, level L
// frame f at (L F + f) 2049.
struct ZarvTableView {
  const float* samples = nullptr;
  std::size_t frames = 0;
  const float* frame(std::size_t level, std::size_t f) const {
    return samples + (level * frames + f) * kZarvFrameSamples;
  }
};

// Harmonics kept at a band level: max(floor(1023 / 2^(L/2)), 1).
std::size_t zarv_band_harmonics(std::size_t level);

// Band level for an increment in cycles per frame: clamp(ceil(2 log2(inc 2046)), 0, 20).
std::size_t select_band_level(float increment);

// Phase increment of f Hz: min(f / rate, 0.49) of the 32-bit cycle.
std::uint32_t zarv_phase_increment(float hz, float sample_rate);

enum ZarvWarpMode : std::uint64_t {
  kWarpOff = 0,
  kWarpSync = 1,
  kWarpBendPlus = 2,
  kWarpBendMinus = 3,
  kWarpPwm = 4,
  kWarpMirror = 5,
  kWarpFm = 6,
  kWarpRing = 7,
  kWarpPhaseDist = 8,
  kWarpQuantize = 9,
};

inline constexpr std::array<float, 16> UNISON_JITTER = {0.0f,   0.031f,  -0.024f, 0.047f, -0.038f, 0.019f,
                                                        -0.051f, 0.027f, -0.013f, 0.042f, -0.029f, 0.011f,
                                                        -0.044f, 0.035f, -0.017f, 0.023f};

// The stack's layout: per copy the frequency ratio and the left and right gains (before
// level and pan).
struct ZarvUnisonLayout {
  std::array<float, 16> ratio{};
  std::array<float, 16> left{};
  std::array<float, 16> right{};
};

struct ZarvOscSettings {
  std::uint64_t unison = 1;  // 1..16
  float detune = 0.0f;       // 0..1: +-1 semitone at the outer copies
  float blend = 0.0f;        // 0..1: outer copies silent .. equal
  float width = 0.0f;        // 0..2
  std::uint64_t warp = kWarpOff;
  float warp_amt = 0.0f;
  float pos = 0.0f;  // frame position 0..1
  float level = 1.0f;
  float pan = 0.0f;
};

// The last vector chunk's inputs and the frames it read: a chunk whose inputs are the same
// bits (and that is not fm or ring, which copy the modulator) takes them as they stand.
struct ZarvOscHeld {
  bool valid = false;
  ZarvOscSettings s{};
  const float* samples = nullptr;
  std::size_t frames = 0;
  float hz = 0.0f, rate = 0.0f;
  const float* fa = nullptr;
  const float* fb = nullptr;
  float fe = 0.0f;
};

struct ZarvOscState {
  std::array<std::uint32_t, 16> phases{};
  std::array<std::uint32_t, 16> increments{};
  std::uint32_t mod_phase = 0;
  std::array<float, 2> gains{};
  float frame_pos = 0.0f;
  bool fresh = true;
  // Kept while their inputs stand: the stack's layout (unison, detune, blend, width),
  // the copies' increments (layout, frequency, rate), the band level (frequency, rate,
  // detune, warp bandwidth) and the gains (level, pan).
  ZarvUnisonLayout layout{};
  std::array<float, 4> layout_key{-1.0f, 0.0f, 0.0f, 0.0f};
  std::array<std::uint32_t, 16> inc_cache{};
  float inc_hz = kZarvUnset;
  float inc_rate = kZarvUnset;
  std::array<float, 4> level_key{kZarvUnset, kZarvUnset, kZarvUnset, kZarvUnset};
  std::size_t level = 0;
  ZarvGainKey gain_key{};
  ZarvOscHeld held{};
};

// The 16 copies' pan gains as one vector pass (sine and cosine of the vector-math
// kernels); zarv_unison_layout_scalar is its twin with the same bits.
ZarvUnisonLayout zarv_unison_layout(std::uint64_t unison, float detune, float blend, float width);
ZarvUnisonLayout zarv_unison_layout_scalar(std::uint64_t unison, float detune, float blend, float width);

// Position q in [0, 1) of a warp mode at phase p (fm and ring use `mod`, the modulator sample).
float zarv_warp_position(std::uint64_t mode, float a, float p, float mod);
// How many times more harmonics the mode can bring; fm reads the source frequency.
float zarv_warp_bandwidth(std::uint64_t mode, float a, float hz, float source_hz);

// One chunk of left.size() frames (at most 64) of the oscillator at `hz`, panned and
// levelled, written to left and right. `mod` holds the warp source's signal (fm and ring;
// may be empty, read as 0) and `source_hz` its frequency.
// Eight frames of a copy at a time in vector lanes; zarv_osc_render_scalar is its twin,
// frame by frame, with the same bits.
void zarv_osc_render(ZarvOscState& st, const ZarvOscSettings& s, ZarvTableView table, float hz, float sample_rate,
                     std::span<const float> mod, float source_hz, std::span<float> left, std::span<float> right);
void zarv_osc_render_scalar(ZarvOscState& st, const ZarvOscSettings& s, ZarvTableView table, float hz,
                            float sample_rate, std::span<const float> mod, float source_hz, std::span<float> left,
                            std::span<float> right);
// zarv_osc_render's frames (at most 64) written straight to the destinations of `out`,
// with the bits of zarv_osc_render into a chunk and then zarv_source_out.
void zarv_osc_render_to(ZarvOscState& st, const ZarvOscSettings& s, ZarvTableView table, float hz, float sample_rate,
                        std::span<const float> mod, float source_hz, std::size_t frames, const ZarvSourceOut& out);

// A warp source's modulator signal: plain reads of one frame at a constant increment
// from `phase`, which is advanced.
void zarv_modulator_render(ZarvTableView table, std::size_t frame, float hz, float sample_rate, std::uint32_t& phase,
                           std::span<float> out);

struct ZarvSubState {
  std::uint32_t phase = 0;
  std::uint32_t increment = 0;
  std::array<float, 2> gains{};
  // Kept while their inputs stand, as in ZarvOscState.
  std::uint32_t inc_cache = 0;
  float inc_hz = kZarvUnset;
  float inc_rate = kZarvUnset;
  float level_arg = kZarvUnset;
  std::size_t level = 0;
  ZarvGainKey gain_key{};
};

// The sub: plain reads of Basic Shapes frame `shape` (0..3) with the increment gliding
// from the previous chunk's (jumping when `fresh`), panned and levelled into left/right.
void zarv_sub_render(ZarvSubState& st, ZarvTableView basic, std::size_t shape, float hz, float sample_rate, float level,
                     float pan, bool fresh, std::span<float> left, std::span<float> right);
// The same written straight to the destinations of `out`, as zarv_osc_render_to.
void zarv_sub_render_to(ZarvSubState& st, ZarvTableView basic, std::size_t shape, float hz, float sample_rate,
                        float level, float pan, bool fresh, std::size_t frames, const ZarvSourceOut& out);
// A sub that is off but a warp source: the phase runs on at a constant increment.
void zarv_sub_advance(ZarvSubState& st, float hz, float sample_rate, std::size_t frames);

}  // namespace brovane::zarv
