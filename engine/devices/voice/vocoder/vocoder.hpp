#pragma once
// Vocoder: the track's voice (its stereo input summed to mono) shapes a carrier, the
// device's own eight-voice synthesizer or a sidechain, through a bank of 8 to 32
// band-pass bands. The voice's band envelopes are imposed on the same bands of the
// carrier; formant shift, clarity (per-band carrier levelling), consonant noise, freeze,
// gate, tilt, width, mix and output level complete it. No latency.
//
// The record and its free functions serve any device that embeds a vocoder;
// VocoderProcessor is the registry's processor around one record.
//
// Meter lanes (8192 values each; frames of 32 values about 50 times a second): 0 each
// band's voice envelope times the gate level, 1 each band's output peak since the last
// frame (0 for bands not in use). Level slots: 0 bands in use, 1 sung note (MIDI, 0
// without a pitch), 2 lowest sounding carrier pitch, 3 pitch-class mask of the sounding
// notes, 4 consonant measure, 5 input peak and 6 output peak (raised, never lowered), 7 gate
// level, 8 whether a sidechain carrier is in use.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/voice/pitch_detector.hpp"
#include "engine/devices/voice/vocoder/carrier_voices.hpp"
#include "engine/devices/voice/vocoder/vocoder_bands.hpp"
#include "engine/devices/voice/vocoder/vocoder_settings.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

inline constexpr std::uint32_t kVocoderTick = 16;  // samples per control tick
inline constexpr std::size_t kVocoderAllpasses = 5;
inline constexpr std::int32_t kNoSnappedNote = INT32_MIN;

struct Vocoder {
  PitchDetector detector;
  VocoderSettings settings;
  MeterTapWriter meter = meter_tap_new(0, 2);
  std::span<const ParamSpec> rows = vocoder_rows();
  // The bank in use and what it was built from.
  std::uint32_t bands_in_use = 20;
  std::uint32_t built_bands = 20;
  float built_low_hz = 90.0f;
  float built_high_hz = 9000.0f;
  float built_sharpness = 0.5f;
  VocoderBands bank;
  // Sample clock (advanced by 16 at every control tick) and its values at the last
  // snapped-note change and the last held-note or chord change.
  std::uint64_t clock = 0;
  std::uint64_t snapped_change = 0;
  std::uint64_t held_change = 0;
  CarrierVoices voices;
  std::array<BiquadSection, kVocoderAllpasses> allpass_left{};
  std::array<BiquadSection, kVocoderAllpasses> allpass_right{};
  std::uint32_t tick_counter = 0;  // 0..15
  std::uint32_t tap_ticks = 0;
  std::uint32_t tap_period = 60;
  float sample_rate = 48000.0f;
  float formant = 0.0f;        // smoothed
  float built_formant = 0.0f;  // the bands were built for
  float norm = 1.0f;
  float fade = 1.0f;
  float attack_coeff = 1.0f;
  float release_coeff = 1.0f;
  BiquadSection consonant_high;  // 4500 Hz high-pass
  BiquadSection consonant_low;   // 1200 Hz low-pass
  float env_high = 0.0f;
  float env_low = 0.0f;
  float consonant = 0.0f;
  float power = 0.0f;
  float gate = 0.0f;
  float sung_note = 0.0f;
  std::int32_t held_note = 0;  // follow: the held note; harmony: the chord's root
  float follow_offset = 0.0f;
  std::int32_t last_snapped = kNoSnappedNote;
  std::uint32_t note_on_counter = 0;
  float normaliser = 1.0f;
  float activity = 0.0f;
  std::uint32_t noise_state = 0x2545F491u;
  float mix = 1.0f;
  float output_gain = 1.0f;
  float offset = 1e-18f;  // anti-denormal offset, its sign flipping every sample
  bool band_change_pending = false;
  bool has_note = false;
  // The unison of the last control tick and the synthesizer's output for its 16 samples.
  std::uint32_t unison = 1;
  alignas(32) std::array<float, kVocoderTick> synth{};

  Vocoder();
  // One writer per tap: a copy would share it.
  Vocoder(const Vocoder&) = delete;
  Vocoder& operator=(const Vocoder&) = delete;
};

// The prepare operation: the detector, consonant filters, output all-passes and tap
// period for the rate, the bank laid out, then vocoder_reset.
void vocoder_set_sample_rate(Vocoder& v, float sample_rate);

// Reads the map (missing keys take the row defaults). A band count other than the one
// in use waits for the next control tick, which fades the bank out and rebuilds it; any
// other layout change is applied at once.
void vocoder_set_params(Vocoder& v, const ParamMap& params);

// Clears running state (detector, bank, envelopes, gate, notes, all-passes); pitches and
// oscillator phases stay.
void vocoder_reset(Vocoder& v);

// Builds the bank for `bands` at the present range, sharpness, smoothed formant, tilt,
// width and envelope times; filter states stay.
void layout_vocoder_bands(Vocoder& v, std::uint32_t bands);

// Processes one block in place (the shorter of the two lengths). The sidechain is the
// carrier when selected and both of its runs are present and at least as long as the
// block; otherwise the synthesizer plays.
void vocoder_process(Vocoder& v, std::span<float> left, std::span<float> right,
                     const ProcessContext& context);

}  // namespace brovane
