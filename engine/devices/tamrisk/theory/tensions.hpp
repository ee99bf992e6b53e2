#pragma once
// "One tension more": a seventh for a triad, then ninth, eleventh and thirteenth from a
// scale that fits the chord in the key.
#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"

namespace brovane::tamrisk {

bool is_diminished_triad(const ToneList& tones);
// The chord with up to `count` added tones; a power chord gains only its third.
Chord add_tensions(const Chord& chord, const Key& key, int count);

}  // namespace brovane::tamrisk
