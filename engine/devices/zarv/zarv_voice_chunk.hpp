#pragma once
// A voice's chunk in three stages, so that the block renderer can run the filters of up
// to eight voices side by side: the sources into the route buses, the two filters with
// the serial sum, then the routing weights, the amplifier and the voice's end.
#include <array>
#include <cstddef>
#include <span>

#include "engine/devices/zarv/zarv_synth.hpp"

namespace brovane::zarv {

struct ZarvVoiceChunk {
  // filter1 l/r, filter2 l/r, direct l/r, then one source's own left and right
  std::array<std::array<float, kZarvOscMaxChunk>, 8> bus;
  std::size_t frames = 0;
  // Bit p: the pair of buses 2p, 2p + 1 holds this chunk's frames (the first source into
  // a pair writes it, so pairs nothing reaches are cleared only before they are read).
  unsigned live = 0;
  // The serial sum into filter 2's pair is left to the amplifier (filter 2 is off).
  bool serial = false;
};

// The sources the synthesizer gives every voice alike: aftertouch, mod wheel, bend,
// macros, chaos and follower.
inline void zarv_shared_sources(std::array<float, kModSourceCount>& to, const ZarvSynth& s) {
  to[kSrcAftertouch] = s.aftertouch;
  to[kSrcModwheel] = s.modwheel;
  to[kSrcPitchbend] = s.bend;
  for (std::size_t m = 0; m < 4; ++m) to[kSrcMacro1 + m] = s.macros[m];
  to[kSrcChaos] = s.chaos_out;
  to[kSrcFollower] = s.follower;
}

// Stages 1 to 8 of min(frames, 64) frames.
void render_voice_sources(ZarvVoice& v, const ZarvSynth& s, ZarvVoiceChunk& c, std::size_t frames);
// The filters of the voices' chunks (all of one length), eight at a time in vector
// lanes, or one at a time on the scalar path.
void render_voice_filters(std::span<ZarvVoice* const> voices, const ZarvSynth& s, std::span<ZarvVoiceChunk> chunks);
// Stages 9 (the weights) to 11, added into the outputs.
void render_voice_mix(ZarvVoice& v, const ZarvSynth& s, const ZarvVoiceChunk& c, float* out_left, float* out_right);
// render_voice_mix of each voice with its chunk, in order.
void render_voice_mixes(std::span<ZarvVoice* const> voices, const ZarvSynth& s, std::span<const ZarvVoiceChunk> chunks,
                        float* out_left, float* out_right);

}  // namespace brovane::zarv
