#pragma once
// One voice of the wavetable synthesizer's fixed pool, and the compiled modulation route.
#include <array>
#include <cstdint>

#include "engine/devices/zarv/voice/envelope.hpp"
#include "engine/devices/zarv/voice/filter.hpp"
#include "engine/devices/zarv/voice/lfo.hpp"
#include "engine/devices/zarv/voice/noise.hpp"
#include "engine/devices/zarv/voice/oscillator.hpp"
#include "engine/devices/zarv/zarv_params.hpp"

namespace brovane::zarv {

inline constexpr std::size_t kModSourceCount = 23;
inline constexpr std::size_t kMaxModRoutes = 32;

enum ModSource : std::uint8_t {
  kSrcNone = 0,
  kSrcEnv1 = 1,
  kSrcLfo1 = 5,
  kSrcVelocity = 9,
  kSrcKeytrack = 10,
  kSrcAftertouch = 11,
  kSrcModwheel = 12,
  kSrcPitchbend = 13,
  kSrcRandom = 14,
  kSrcMacro1 = 15,
  kSrcChaos = 19,
  kSrcFollower = 20,
  kSrcNotePressure = 21,
  kSrcNoteSlide = 22,
};

struct ModRoute {
  float amount = 0.0f;  // -1..1
  std::uint16_t dst_row = 0;
  std::uint8_t source = 0;  // 1..22
  std::uint8_t via = 0;     // 0 none, else 1..22
};

enum class VoiceState : std::uint8_t { Free = 0, Held = 1, Released = 2, Stolen = 3 };

// A steady chunk's key and the arguments its sources were rendered with. The key: no
// voice route, poly LFO or warp source, every envelope in use at Sustain, the pitch at
// its target, and the synthesizer's rows, tables and routes (`input_epoch`) and bends as
// they were; while it stands, the next chunk renders its sources from these arguments
// and skips working them out.
struct ZarvVoiceSteady {
  bool valid = false;
  std::uint64_t epoch = 0;
  float pitch = 0.0f, bend = 0.0f, channel_bend = 0.0f;
  std::array<bool, 3> osc_on{};
  std::array<ZarvOscSettings, 3> osc{};
  std::array<ZarvTableView, 3> table{};
  std::array<float, 3> hz{}, source_hz{};
  std::array<std::uint64_t, 3> osc_route{};
  bool sub_on = false;
  std::size_t sub_shape = 0;
  float sub_hz = 0.0f, sub_level = 0.0f, sub_pan = 0.0f;
  std::uint64_t sub_route = 0;
  bool noise_on = false;
  ZarvNoiseSettings noise{};
  float noise_hz = 0.0f;
  std::uint64_t noise_route = 0;
};

struct ZarvVoice {
  VoiceState state = VoiceState::Free;
  std::uint8_t note = 0;
  std::uint8_t channel = 0;
  float velocity = 0.0f;
  std::uint64_t age = 0;
  float pitch = 60.0f;
  float target_pitch = 60.0f;
  float glide_rate = 0.0f;
  float note_random = 0.0f;
  std::uint32_t rng = 1;
  std::array<ZarvEnvelope, 4> envelopes{};
  std::array<ZarvLfo, 4> lfos{};
  std::array<ZarvOscState, 3> oscillators{};
  ZarvSubState sub{};
  ZarvNoiseState noise{};
  std::array<ZarvFilterState, 2> filters{};
  std::array<float, kParamCount> mod_offsets{};
  std::array<std::uint16_t, kMaxModRoutes> touched_rows{};
  std::size_t touched_count = 0;
  std::array<float, kModSourceCount> sources{};
  float amp_gain = 0.0f;
  float steal_fade = 1.0f;
  bool fresh = false;
  // Kept while their arguments stand: the frequencies of the three oscillators, the sub
  // and the noise (keyed by pitch), the filters' key-tracking factors and the key-track
  // source (keyed by pitch).
  std::array<float, 5> hz_key{kZarvUnset, kZarvUnset, kZarvUnset, kZarvUnset, kZarvUnset};
  std::array<float, 5> hz_memo{};
  std::array<float, 2> keytrack_key{kZarvUnset, kZarvUnset};
  std::array<float, 2> keytrack_memo{};
  float keytrack_source_key = kZarvUnset;
  float keytrack_source = 0.0f;
  ZarvVoiceSteady steady{};
};

}  // namespace brovane::zarv
