#pragma once
// Naming rebuilt chords ("m7", "maj9", "°7", "7alt", "mno5") and spelling chord tones
// and voicing notes to fit the chord and the key.
#include <span>
#include <string>
#include <vector>

#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"

namespace brovane::tamrisk {

// The suffix for a sorted tone list without duplicates. Never fails.
std::string quality_text(const ToneList& tones);
// The chord with these tones (sorted, duplicates removed), named by quality_text,
// keeping the root and bass of `chord`.
Chord chord_with_tones(ToneList tones, const Chord& chord);
// One name per tone, in tone order.
std::vector<NoteName> spell_chord_tones(const Chord& chord);
// Whether notes outside a chord are written with flats in the key.
bool key_prefers_flats(const Key& key);
// One octave text per note: the chord's own spelling where it has the pitch class,
// else the key's sharps or flats.
std::vector<std::string> voicing_note_names(std::span<const std::uint8_t> notes, const Chord& chord, const Key& key);

}  // namespace brovane::tamrisk
