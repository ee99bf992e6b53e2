#pragma once
// The built-in dry instrument performance (plucked notes, chords and chugs on a string
// model) a new rig is rendered over to measure its level, and the gated level measure.
#include <span>
#include <vector>

#include "engine/devices/dolvek/rig/rig_record.hpp"

namespace brovane::dolvek {

struct ExcitationPhrase {
  std::span<const float> notes;  // MIDI notes, lowest string first
  float duration = 0.0f;         // seconds; every note stops at the phrase's end
  float mute = 0.0f;             // 0 rings open, 1 a short dark chug
  float strum = 0.0f;            // ms between the starts of successive notes
};

std::span<const ExcitationPhrase> excitation_phrases(RigInstrument instrument);

// The played notes before the output filter and the level.
std::vector<float> excitation_dry(RigInstrument instrument, float sample_rate);

// The mono performance at a rate in Hz, levelled to -24 dB by gated_level_db; the same
// instrument and rate always give the same samples.
std::vector<float> synth_excitation(RigInstrument instrument, float sample_rate);

// The instrument's output low-pass, then a 25 Hz high-pass, in place.
void excitation_tone_filter(std::span<float> samples, float sample_rate, RigInstrument instrument);

// The mean power of the 1024-sample blocks above a gate 30 dB under the block one
// twentieth of the way down from the loudest, in dB; -120 for an empty buffer.
float gated_level_db(std::span<const float> samples);

}  // namespace brovane::dolvek
