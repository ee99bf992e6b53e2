#pragma once
// The phrase a factory preset is levelled on and checked with: per category a few notes
// at velocity 100, rendered through Glorn at 48 kHz and 120 BPM with the host stopped.
// Bass, perc and the rest: a note (36, 48, 60) at 0 s and a fifth above at 0.75 s, both
// let go at 1.5 s, 3 s in all; arp 60, 63, 67 and sequence 48 held from 0 to 4 s, 4.5 s.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/param_map.hpp"

namespace brovane {

inline constexpr float kGlornPhraseRate = 48000.0f;
inline constexpr double kGlornPhraseTempo = 120.0;
// The loudness the factory presets are levelled to, and the level's range and step.
inline constexpr double kGlornPhraseLufs = -16.0;

struct GlornPhraseNote {
  std::size_t at;  // frame
  std::uint8_t note;
  bool on;
};

struct GlornPhrase {
  std::vector<GlornPhraseNote> notes;  // in time order
  std::size_t frames = 0;
  std::size_t last_off = 0;  // frame of the last note-off
};

GlornPhrase glorn_phrase(std::string_view category);

struct GlornPhraseRender {
  std::vector<float> left, right;  // the phrase's frames
  // Per 64-frame block of the phrase: the step shown (-1 with no pattern running) and
  // osc 1's pitch after glide.
  std::vector<float> steps, pitches;
  // Frames after the last note-off until the synthesizer reports itself asleep (slot 14);
  // fell_asleep false when not within `tail`.
  std::size_t asleep_after = 0;
  bool fell_asleep = false;
};

// Renders the phrase of `category` with `params`; with tail > 0 it then renders on in
// silence until asleep, at most `tail` frames after the last note-off.
GlornPhraseRender render_glorn_phrase(const ParamMap& params, std::string_view category, std::size_t tail = 0);

}  // namespace brovane

namespace brovane {

struct GlornLevelFit {
  double level_db = 0.0;  // a multiple of 0.1 within -36..12
  double lufs = 0.0;      // the phrase's integrated loudness at that level
  bool within = false;    // within 0.1 LU of kGlornPhraseLufs
};

// Integrated loudness of a rendered phrase, both channels.
double glorn_phrase_lufs(const GlornPhraseRender& render);

// The level that brings the phrase of `category` to kGlornPhraseLufs, searched from
// `start_db`: a start already within 0.1 LU is kept, so levelling twice changes nothing.
GlornLevelFit fit_glorn_level(const ParamMap& params, std::string_view category, double start_db);

}  // namespace brovane
