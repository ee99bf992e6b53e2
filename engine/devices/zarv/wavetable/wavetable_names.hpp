#pragma once
// Names of the oscillator tables, in table-index order: the 52 generated tables, the 108
// recipe tables, then the instance's three custom tables ("User 1" to "User 3").
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace brovane::zarv {

inline constexpr std::size_t kGeneratedTableCount = 52;
inline constexpr std::size_t kRecipeTableCount = 108;
inline constexpr std::size_t kUserTableCount = 3;
inline constexpr std::size_t kWavetableNameCount =
    kGeneratedTableCount + kRecipeTableCount + kUserTableCount;

// The names themselves, for constant tables built beside them (the recipe rows).
inline constexpr std::array<std::string_view, kWavetableNameCount> kWavetableNames = {
    // Generated tables 0-51.
    "Basic Shapes", "Saw", "Square PWM", "Triangle Fold", "Sine to Saw", "Saw to Square",
    "Double Saw", "Saw Sync Sweep", "Square Sync Sweep", "Sine Sync Sweep", "Rounded Analog",
    "Acid Blend", "Harmonic Sweep", "Resonant Sweep", "Odd Build", "Even Build", "Octaves",
    "Fifths Stack", "Spectral Comb", "Harmonic Build", "Bright Tilt", "Vowels", "Formant Sweep",
    "Choir", "Throat", "Talk", "Whisper", "FM 1:1", "FM 2:1", "FM 3:1", "FM 1:2", "FM Bell",
    "FM Feedback", "FM Keys", "FM Growl", "Drawbar Organ", "Pipe Organ", "Bell Partials", "Glass",
    "Tine", "Mallet", "Strings", "Brass", "Soft Pad", "Bit Crush", "Stairs", "Digital Grit",
    "Shaper", "Wavefolder", "Rectified", "Spectral Noise", "Metal Clusters",
    // Recipe tables 52-159.
    "Soft Saw Stack", "Triangle Saw", "Pulse Saw", "Square Tri", "Warm Clip", "Diode Saw",
    "Bright Saw", "Hollow Morph", "Soft Sync Saw", "Triangle Sync", "Deep Sync", "Square Sync Soft",
    "Sine Sync Wide", "Half Sync", "Sync Formant", "Sine Fold", "Triangle Wrap", "Asym Fold",
    "Saw Fold", "Phase Knee", "Resonant PD", "Double Knee", "Crushed Saw", "Downsampled Sine",
    "Lofi Triangle", "Crushed Square", "Partial Shift", "Stretch", "Window Sweep",
    "Rotating Partials", "Prime Partials", "Breathing Partials", "Odd Window", "Thirds Build",
    "Shimmer Partials", "Smear", "Square Smear", "Comb Sweep", "Sharp Comb", "Hollow Comb",
    "Octave Window", "Drift A", "Drift B", "Drift C", "Glass Drift", "Slow Zarv", "Aurora", "Halo",
    "Morning", "Deep Drift", "Cloud Comb", "Bass Vowels", "Alto Vowels", "Ah Oh Oo", "Ee Eh Ah",
    "Yoy", "Wow", "Yeah", "Breath Choir", "Oh Ee Oh Ah", "Vowel Scramble", "Soprano",
    "Whisper Vowels", "FM 1:3 Stack", "FM 4:1", "FM 5:1", "FM 3:2", "FM Brass", "FM Clang",
    "FM Sub Buzz", "FM Inner Sweep", "FM Feedback Saw", "FM Glass", "FM Wood", "FM Roar", "Growl A",
    "Growl B", "Growl C", "Growl D", "Growl E", "Growl F", "Growl G", "Growl H", "Sub Growl",
    "Shred", "Reese Spectrum", "Hard Sub", "Bronze", "Chime", "Gong", "Cymbal Wash", "Anvil", "Tin",
    "Singing Bowl", "Steel Plate", "Flute to Full", "Jazz Organ", "Hollow Organ", "Gospel Organ",
    "Theatre Organ", "Low Band", "High Band", "Wide Hiss", "Rumble", "Duty Steps",
    "Stepped Triangle", "Octave Pulse", "Shift Register",
    // The instance's custom tables 160-162.
    "User 1", "User 2", "User 3"};

// Constant data; the custom slots keep their fixed names whatever the user tables are called.
std::span<const std::string_view> wavetable_names();

}  // namespace brovane::zarv
