#pragma once
// The slicer's state text: the recording it plays, where that audio came from, how it was
// last cut, and its slices with their own settings.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/error.hpp"

namespace brovane::snib {

struct Slice {
  double s = 0.0;  // start, seconds from the beginning of the source file
  double e = 0.0;  // end (exclusive), seconds
  std::optional<float> pitch;  // sung pitch as a fractional MIDI note number
  float gain_db = 0.0f;
  float tune = 0.0f;  // semitones
  bool rev = false;
  std::string name;

  bool operator==(const Slice&) const = default;
};

struct State {
  std::optional<std::string> source;  // the recording file the slice times refer to
  std::string from;                   // display name of the audio's origin
  std::string how;                    // "notes", "transients" or "grid"
  std::vector<Slice> slices;          // in time order

  bool operator==(const State&) const = default;
};

// Compact JSON; optional slice keys only where they differ from their defaults.
std::string write_snib_state(const State& state);

// The strict reader: one refusal (wrong type, duplicate key, a slice without "s" or "e",
// trailing text) refuses the whole text with the JSON reader's message.
json::Result<State> read_snib_state(std::string_view text);

// No text, or one the strict reader refuses, gives the empty state.
State parse_snib_state(std::optional<std::string_view> text);

}  // namespace brovane::snib
