#pragma once
// What each drum of the kit is made of, and the four kit characters.
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/devices/instruments/drums/pad_roles.hpp"

namespace brovane {

struct DrumSound {
  float start_hz, end_hz, pitch_decay_s, tone_level, tone_decay_s;
  float noise_level, noise_decay_s, noise_hz, noise_q;
  float metal_level, metal_decay_s, metal_hz;
  float click_level, pan, level;
  std::uint8_t noise_mode;  // 0 low-pass, 1 band-pass, 2 high-pass
  bool clap_bursts;         // the noise starts as three short bursts
};

enum class DrumKit : std::uint8_t { Studio = 0, Deep = 1, Electro = 2, Dusty = 3 };

// The Studio recipe of a role key (an unknown key gets the perc recipe).
DrumSound studio_recipe(std::string_view key);

// The Studio recipe of the key with the kit's changes applied.
DrumSound drum_recipe(std::string_view key, DrumKit kit);

}  // namespace brovane
