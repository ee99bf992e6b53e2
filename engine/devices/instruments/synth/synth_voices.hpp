#pragma once
// The synthesizer's sixteen voices, stored lane by lane so that four voices run side by
// side in one vector: envelope, oscillator and low-pass of each voice stay sequential in
// time, the voices of a group advance together.
#include <array>
#include <cstddef>
#include <cstdint>

namespace brovane {

inline constexpr std::size_t kSynthVoices = 16;
inline constexpr std::size_t kSynthGroups = kSynthVoices / 4;

enum SynthStage : std::int32_t { kIdle = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4 };

struct SynthVoices {
  alignas(16) std::array<float, kSynthVoices> phase{};      // cycles, 0..1
  alignas(16) std::array<float, kSynthVoices> increment{};  // cycles per sample
  alignas(16) std::array<float, kSynthVoices> inverse{};    // 1 / increment (the step's width)
  alignas(16) std::array<float, kSynthVoices> level{};      // envelope
  alignas(16) std::array<float, kSynthVoices> velocity{};   // 0..1
  alignas(16) std::array<std::int32_t, kSynthVoices> stage{};
  // Each voice's low-pass, transposed direct form II.
  alignas(16) std::array<float, kSynthVoices> b0{};
  alignas(16) std::array<float, kSynthVoices> b1{};
  alignas(16) std::array<float, kSynthVoices> b2{};
  alignas(16) std::array<float, kSynthVoices> a1{};
  alignas(16) std::array<float, kSynthVoices> a2{};
  alignas(16) std::array<float, kSynthVoices> z1{};
  alignas(16) std::array<float, kSynthVoices> z2{};
  std::array<std::uint64_t, kSynthVoices> start_order{};
  std::array<std::uint8_t, kSynthVoices> note{};

  SynthVoices() { b0.fill(1.0f); }
};

// What every voice shares while rendering.
struct SynthShape {
  float attack_step = 0.0f;
  float decay_coeff = 0.0f;
  float sustain = 0.7f;
  float release_coeff = 0.0f;
  float gain = 0.25f;
  std::uint8_t wave = 0;
};

// Adds the voices of group g (voices 4g .. 4g + 3) over out[0..n) and advances them; a
// voice whose release ends goes idle and adds nothing from that sample on.
void synth_render_group(SynthVoices& v, std::size_t g, const SynthShape& shape, float* out, std::size_t n);
void synth_render_group_scalar(SynthVoices& v, std::size_t g, const SynthShape& shape, float* out,
                               std::size_t n);

}  // namespace brovane
