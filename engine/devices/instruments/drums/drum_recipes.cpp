/*
 * Holds one table of drum recipes and derives the other kits from it by copying a row and
 * overwriting or scaling a few fields. Lookup is a linear match on the key, and the kit step then
 * tests the same key again, so a row's key and the strings compared in the switch must stay in
 * step. Nothing here keeps state between calls.
 */
#include "engine/devices/instruments/drums/drum_recipes.hpp"

namespace brovane {
namespace {

struct Named {
  std::string_view key;
  DrumSound sound;
};

// start end pitch_decay tone_level tone_decay | noise level decay hz q | metal level decay hz |
// click pan level | mode bursts
constexpr Named kStudio[] = {
    {"kick", {150, 48, 0.045f, 1.0f, 0.26f, 0.1f, 0.018f, 3000, 0.7f, 0, 0.05f, 40, 0.45f, 0, 0.95f, 0, false}},
    {"snare", {265, 185, 0.03f, 0.5f, 0.1f, 0.85f, 0.15f, 4200, 0.6f, 0, 0.05f, 40, 0.2f, 0, 0.75f, 1, false}},
    {"clap", {100, 100, 0.03f, 0, 0.1f, 1.0f, 0.16f, 1300, 1.1f, 0, 0.05f, 40, 0, 0.08f, 0.7f, 1, true}},
    {"rim", {1700, 1650, 0.01f, 0.5f, 0.018f, 0.5f, 0.012f, 2600, 2.0f, 0, 0.05f, 40, 0.6f, -0.1f, 0.6f, 1, false}},
    {"hat", {100, 100, 0.03f, 0, 0.1f, 0.3f, 0.03f, 8000, 0.7f, 0.75f, 0.04f, 40, 0, 0.18f, 0.66f, 2, false}},
    {"open_hat", {100, 100, 0.03f, 0, 0.1f, 0.25f, 0.24f, 8000, 0.7f, 0.75f, 0.3f, 40, 0, 0.18f, 0.6f, 2, false}},
    {"tom_low", {150, 86, 0.07f, 0.9f, 0.3f, 0.08f, 0.03f, 2500, 0.7f, 0, 0.05f, 40, 0.2f, 0.3f, 0.75f, 0, false}},
    {"tom_mid", {215, 126, 0.06f, 0.9f, 0.26f, 0.08f, 0.03f, 3000, 0.7f, 0, 0.05f, 40, 0.2f, 0, 0.72f, 0, false}},
    {"tom_high", {300, 178, 0.05f, 0.9f, 0.22f, 0.08f, 0.03f, 3500, 0.7f, 0, 0.05f, 40, 0.2f, -0.3f, 0.7f, 0, false}},
    {"crash", {100, 100, 0.03f, 0, 0.1f, 0.55f, 0.9f, 5000, 0.7f, 0.5f, 1.1f, 47, 0, -0.25f, 0.38f, 2, false}},
    {"ride", {100, 100, 0.03f, 0, 0.1f, 0.1f, 0.3f, 6500, 0.7f, 0.55f, 0.7f, 62, 0.25f, 0.3f, 0.58f, 2, false}},
    {"perc", {345, 318, 0.02f, 0.85f, 0.13f, 0.12f, 0.01f, 2200, 1.2f, 0, 0.05f, 40, 0.3f, -0.2f, 0.6f, 1, false}},
};

}  // namespace

DrumSound studio_recipe(std::string_view key) {
  for (const Named& n : kStudio) {
    if (n.key == key) return n.sound;
  }
  // The fallback is picked by position: 11 is the perc row, the last of twelve, so adding or
  // reordering rows means updating this index.
  return kStudio[11].sound;
}

DrumSound drum_recipe(std::string_view key, DrumKit kit) {
  // A copy by value, so the edits below never reach the shared table.
  DrumSound s = studio_recipe(key);
  // A prefix test covers all three toms; an unknown key starting with "tom" gets the perc recipe
  // and still takes the tom changes.
  const bool tom = key.starts_with("tom");
  switch (kit) {
    case DrumKit::Deep:
      if (key == "kick") {
        s.start_hz = 120, s.end_hz = 41, s.pitch_decay_s = 0.06f, s.tone_decay_s = 0.38f, s.click_level = 0.2f;
      } else if (key == "snare") {
        s.start_hz = 220, s.end_hz = 160, s.noise_decay_s = 0.2f, s.noise_hz = 3200;
      } else if (key == "clap") {
        s.noise_decay_s = 0.22f;
      } else if (key == "hat") {
        // The match is exact, so open_hat keeps its 0.3 s metal decay.
        s.metal_decay_s = 0.03f;
      }
      // Scales each tom from its own row: tom_low ends at 86 * 0.85 = 73.1 Hz and its tone decays
      // over 0.3 * 1.4 = 0.42 s.
      if (tom) s.end_hz *= 0.85f, s.tone_decay_s *= 1.4f;
      break;
    case DrumKit::Electro:
      if (key == "kick") {
        s.start_hz = 320, s.end_hz = 52, s.pitch_decay_s = 0.022f, s.tone_decay_s = 0.2f, s.click_level = 0.9f;
      } else if (key == "snare") {
        s.start_hz = 330, s.end_hz = 200, s.tone_level = 0.35f, s.noise_mode = 2, s.noise_hz = 2600,
        s.noise_decay_s = 0.12f;
      } else if (key == "clap") {
        s.noise_hz = 1700;
      } else if (key == "perc") {
        s.start_hz = 820, s.end_hz = 800, s.tone_decay_s = 0.09f;
      }
      if (tom) s.start_hz *= 1.9f, s.pitch_decay_s = 0.09f;
      // Drums without metal keep their placeholder 40; the ride goes from 62 to 69.44.
      if (s.metal_level > 0) s.metal_hz *= 1.12f;
      break;
    case DrumKit::Dusty:
      s.tone_decay_s *= 0.8f, s.noise_decay_s *= 0.75f, s.metal_decay_s *= 0.7f, s.noise_hz *= 0.62f,
          s.click_level *= 0.5f;
      // Only the pitches are replaced, so the kick keeps the scaled tone decay, 0.26 * 0.8 = 0.208
      // s.
      if (key == "kick") s.start_hz = 130, s.end_hz = 56;
      if (s.metal_level > 0) s.metal_hz *= 0.86f;
      break;
    case DrumKit::Studio:
      break;
  }
  return s;
}

}  // namespace brovane
