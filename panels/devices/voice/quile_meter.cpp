// The vocoder panel's reading of the vocoder's tap: band count, smoothed band levels,
// carrier echoes, the sung note's hold and the lamps.
#include <algorithm>
#include <cmath>

#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "panels/devices/voice/quile_panel.hpp"

namespace brovane {
namespace {

constexpr std::string_view kStateId = "plugin";
constexpr std::size_t kVoiceLane = 0;
constexpr std::size_t kCarrierLane = 1;
constexpr std::size_t kCarrierFrames = 21;  // the newest and 20 older
constexpr float kSungHoldSeconds = 0.5f;

constexpr std::array<Rgba, 4> kPalette = {Rgba::hex(0x7b61f2), Rgba::hex(0xd96ad8), Rgba::hex(0xf09ab4),
                                          Rgba::hex(0x6fe3cc)};

enum QuileTapSlot : std::size_t { kTapBands = 0, kTapSung = 1, kTapPlayed = 2, kTapSounding = 3, kTapConsonant = 4, kTapGate = 7 };

// Rises at once, falls by k of the way.
void follow(float& level, float target, float k) { level = target > level ? target : level + k * (target - level); }

// The tap's own count wins when it is finite and at least 8; a lower one, such as 0, falls back to
// the rounded parameter, or to 20 if that is not finite. The 32 cap keeps the band loops inside
// the fixed arrays.
int band_count(const MeterTap* tap, double bands_param) {
  if (tap != nullptr) {
    const float slot = tap->level(kTapBands);
    if (std::isfinite(slot) && slot >= 8.0f) return std::min(static_cast<int>(slot), 32);
  }
  const double rounded = std::isfinite(bands_param) ? round_half_away(bands_param) : 20.0;
  return static_cast<int>(std::clamp(rounded, 8.0, 32.0));
}

}  // namespace

float quile_band_level(float value) {
  const float v = std::isfinite(value) ? value : 0.0f;
  // 0.1 is -20 dB and gives 40 / 60 = 0.67. The 0.000001 floor keeps log10 away from 0; it is -120
  // dB, which clamps to 0.
  return std::clamp((60.0f + 20.0f * std::log10(std::max(v, 0.000001f))) / 60.0f, 0.0f, 1.0f);
}

Rgba quile_palette(float position) {
  const float m = 3.0f * (std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f);
  // Three spans join the four colours: position 0.5 is halfway through span 1. Position 1 gives m
  // = 3, so the cap at 2 makes f = 1 and keeps i + 1 inside the palette.
  const int i = std::clamp(static_cast<int>(std::floor(m)), 0, 2);
  const float f = m - static_cast<float>(i);
  const Rgba a = kPalette[static_cast<std::size_t>(i)], b = kPalette[static_cast<std::size_t>(i) + 1];
  const auto channel = [f](std::uint8_t x, std::uint8_t y) {
    const float c = std::round(static_cast<float>(x) + f * (static_cast<float>(y) - static_cast<float>(x)));
    return static_cast<std::uint8_t>(std::clamp(c, 0.0f, 255.0f));
  };
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), 255};
}

void quile_meter_update(QuilePanelState& state, const MeterTap* tap, double bands_param, float dt,
                        QuileMeterFrame& frame) {
  // A default record has an empty id, so this runs on its first frame and not again while the id
  // stays.
  if (state.id != kStateId) {
    state.id = kStateId;
    state.read_buffer.clear();
    state.read_buffer.reserve(kCarrierFrames * kQuileFrameBands + 31);  // the longest read's room
    state.voice_levels.fill(0.0f);
    state.carrier_levels.fill(0.0f);
    state.held_sung_note = 0.0f;
    state.hold_left = 0.0f;
  }
  frame = QuileMeterFrame{};
  frame.bands = band_count(tap, bands_param);
  const auto nb = static_cast<std::size_t>(frame.bands);
  // At 60 frames a second a falling level covers about 0.23 of its gap per frame. Without the cap
  // at 1 a long frame would overshoot the target.
  const float k = std::min(14.0f * dt, 1.0f);
  // Without a tap of two lanes the smoothed levels stay as they were, while the echoes remain zero
  // from the reset above.
  if (tap != nullptr && tap->lane_count() >= 2) {
    std::vector<float>& v = state.read_buffer;
    tap_read_blocks(tap->lane(kVoiceLane), 1, v);
    for (std::size_t i = 0; i < nb; ++i) follow(state.voice_levels[i], quile_band_level(v[i]), k);
    // This reuses the voice read's buffer, so the voice levels must already have been taken from
    // it.
    tap_read_blocks(tap->lane(kCarrierLane), kCarrierFrames, v);
    const std::size_t newest = (kCarrierFrames - 1) * kQuileFrameBands;
    for (std::size_t i = 0; i < nb; ++i) {
      follow(state.carrier_levels[i], quile_band_level(v[newest + i]), k);
      for (std::size_t r = 0; r < kQuileEchoes; ++r) {
        // Blocks run oldest first, so r = 0 to 4 picks blocks 16, 12, 8, 4 and 0, which are 4 to
        // 20 frames older than the newest. Echoes are not smoothed.
        frame.echoes[r][i] = quile_band_level(v[(16 - 4 * r) * kQuileFrameBands + i]);
      }
    }
  }
  const float sung = tap != nullptr ? tap->level(kTapSung) : 0.0f;
  if (sung > 1.0f) {
    state.held_sung_note = sung;
    state.hold_left = kSungHoldSeconds;
    frame.sung = sung;
  } else {
    state.hold_left = std::max(state.hold_left - dt, 0.0f);
    // held_sung_note is never cleared when the hold ends; hold_left alone decides whether it is
    // shown.
    frame.sung = state.hold_left > 0.0f ? state.held_sung_note : 0.0f;
  }
  if (tap != nullptr) {
    frame.played = tap->level(kTapPlayed);
    frame.sounding = saturating_cast<std::uint32_t>(tap->level(kTapSounding));
    frame.gate = tap->level(kTapGate) > 0.5f;
    frame.consonant = frame.gate && tap->level(kTapConsonant) > 0.4f;
  }
}

}  // namespace brovane
