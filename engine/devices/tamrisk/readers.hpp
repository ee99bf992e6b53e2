#pragma once
// Small readers of the chord tool: its key from the parameters and the saved tonic
// spelling, the rhythm table and its lookup, step lengths ("1/16", "1/8T") and the id
// form of names.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/devices/tamrisk/theory/keys.hpp"
#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane::tamrisk {

// The `key` and `scale` parameters; the saved tonic text keeps its spelling while it
// names the same pitch class.
Key active_key(const ParamMap& params, std::optional<std::string_view> tonic);

struct RhythmHit {
  float beat = 0;  // in a 4-beat bar
  float length = 0;
  float velocity = 1;
};

struct Rhythm {
  std::string_view id;
  std::string_view label;
  std::string_view description;
  std::span<const RhythmHit> hits;
};

extern const std::array<Rhythm, 20> RHYTHMS;

// The first row whose id, or the slug of its label, equals the slug of the text.
const Rhythm* find_rhythm(std::string_view text);

// Beats of a step length: a plain number above 0, or "n/d" with an optional "T"
// (triplet) or "." / "d" (dotted).
OrMessage<double> parse_note_value(std::string_view text);

// Lower case, letters and digits kept, every other run one "-": "Deep House" is
// "deep-house", "Café 2" is "café-2".
std::string name_slug(std::string_view text);

}  // namespace brovane::tamrisk
