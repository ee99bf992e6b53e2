#pragma once
// Where the vocoder's carrier notes come from (MIDI, the sung pitch, a held chord,
// harmony) and the per-tick control of the eight voices.
#include "engine/devices/voice/vocoder/vocoder.hpp"

namespace brovane {

// One MIDI event; acted upon in midi mode only, on any channel.
void vocoder_midi_event(Vocoder& v, const MidiEvent& e);

// After an analysis of the pitch detector: the sung note, the snapped note and, by mode,
// the held note (follow, chord, midi) or the harmony root.
void vocoder_follow_pitch(Vocoder& v);

// The control tick's note assignment, glide, unison, voice levels and increments, level
// normaliser and voice activity; writes level slots 2 and 3.
void vocoder_control_voices(Vocoder& v);

}  // namespace brovane
