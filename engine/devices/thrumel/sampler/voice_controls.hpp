#pragma once
// A drum voice's control values frame by frame: its read times, amplitudes and pan gains
// through the envelope, the fade and the pan glide. One voice at a time, or up to four
// voices side by side in lanes; both give the same bits.
#include <cstddef>
#include <array>
#include <cstdint>

#include "engine/devices/thrumel/sampler/sampler.hpp"

namespace brovane::thrumel {

// What a pad's strip makes of its voices at the sample rate.
struct VoiceRates {
  float target_l = 0.0f, target_r = 0.0f;  // pan gains, the pad's gain in them
  float glide = 0.0f;                      // of the pan gains, per frame
  float lp_target = 0.0f, hp_target = 0.0f, lp_open = 0.0f, hp_open = 0.0f, damping = 1.414f;
  std::uint32_t attack_n = 0, hold_n = 0;
  double decay_f = 1.0, release_f = 1.0;
  bool reverse = false;
};

VoiceRates voice_rates(const PadStrip& s, bool any_solo, double sample_rate);

// Where a voice's control values go, frame by frame.
struct VoiceControls {
  double* when;  // the position, negated in reverse
  float* amp;
  float* gl;
  float* gr;
};

// Frames [i, n) of a voice from its state: returns one past the last frame it sounds (i
// when none), raises `loudest` to its amplitudes, and marks the voice inactive when it
// ends.
std::size_t control_frames(DrumVoice& v, const VoiceRates& q, const VoiceControls& c, std::size_t i, std::size_t n,
                           float& loudest);

// True when a voice may start its stretch in lanes: no delay left, and an envelope stage
// it keeps (a hold without a decay after it, the decay or the release).
bool steady_voice(const DrumVoice& v, const VoiceRates& q);

inline constexpr std::size_t kControlLanes = 16;

// Up to sixteen steady voices' frames [0, n), side by side four frames at a time in groups
// of four lanes; a voice that ends, fades out or decays away in the next four leaves the
// lanes for control_frames, as do all of them for the frames after the last four. Each
// voice's `last` is control_frames' return value, `loudest` raised; `held_pans` when its
// pan gains held at their glide's fixed point all through, then never written (the
// voice's pan_gains stand for them). Idle lanes write into `spare`.
void control_lanes(DrumVoice* const* voices, const VoiceRates* const* rates, const VoiceControls* c,
                   std::size_t count, std::size_t n, const VoiceControls& spare, float* loudest, std::size_t* last,
                   bool* held_pans);

// The hits a voice reads and their weights.
struct VoiceReads {
  std::array<const LoadedHit*, 2> hit{};
  std::array<float, 2> weight{};
  std::size_t layers = 0, mics = 0;
};

// The voices of one stretch in the order their pads render, with their pads' rates, and
// where each one's control values stand once worked out.
struct VoicePlan {
  std::array<DrumVoice*, kThrumelVoices> voice{};
  std::array<const VoiceRates*, kThrumelVoices> rates{};
  std::array<VoiceReads, kThrumelVoices> reads{};
  std::array<std::uint8_t, kThrumelVoices> slot{};  // kNoSlot until worked out
  std::array<bool, kThrumelVoices> held_pans{};      // pan gains not written: the voice's own throughout
  std::array<std::uint32_t, kThrumelVoices> first{}, last{};
  std::array<float, kThrumelVoices> loudest{};
  // Each note's rates, worked out again when the strips' generation moves past theirs.
  std::array<VoiceRates, 128> note_rates{};
  std::array<std::uint64_t, 128> note_generation{};
  std::size_t count = 0;
  // The control slots' spacing this stretch, and how many voices go side by side (the
  // slot after theirs is a voice's worked out alone).
  std::size_t stride = 0, lanes = 0;
};

}  // namespace brovane::thrumel
