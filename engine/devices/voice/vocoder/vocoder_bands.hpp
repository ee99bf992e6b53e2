#pragma once
// The vocoder's filter bank: band-pass bands spaced evenly in log frequency between
// low_hz and a top frequency, analysing the voice at their own centres and shaping the
// carrier at the formant-shifted ones. The bands are kept as columns of 32 lanes, so that
// neighbouring bands share one vector.
#include <array>
#include <cstddef>
#include <cstdint>

namespace brovane {

inline constexpr std::size_t kVocoderMaxBands = 32;
inline constexpr std::size_t kVocoderSections = 3;  // per band, analysis and synthesis each

using BandColumn = std::array<float, kVocoderMaxBands>;

// Band-pass sections with b1 = 0 and b2 = -b0: y = b0 x + s1; s1 = s2 - a1 y;
// s2 = -b0 x - a2 y.
struct BandFilters {
  alignas(32) BandColumn b0{};
  alignas(32) BandColumn a1{};
  alignas(32) BandColumn a2{};
  alignas(32) std::array<BandColumn, kVocoderSections> s1{};
  alignas(32) std::array<BandColumn, kVocoderSections> s2{};

  void clear_states() {
    for (auto& c : s1) c.fill(0.0f);
    for (auto& c : s2) c.fill(0.0f);
  }
};

struct VocoderBands {
  BandFilters analysis;   // on the voice, at the band centres
  BandFilters synthesis;  // on the carrier, at the shifted centres
  alignas(32) BandColumn voice_env{};
  alignas(32) BandColumn carrier_env{};
  alignas(32) BandColumn gain{};  // tilt x clarity levelling, set every control tick
  alignas(32) BandColumn tilt{};
  alignas(32) BandColumn pan_left{};
  alignas(32) BandColumn pan_right{};
  alignas(32) BandColumn peak{};  // largest |band output| since the last tap frame

  // Filter states, both envelopes and the peaks; coefficients stay.
  void clear_running() {
    analysis.clear_states();
    synthesis.clear_states();
    voice_env.fill(0.0f);
    carrier_env.fill(0.0f);
    peak.fill(0.0f);
  }
};

// The bank's spacing for a band count and range.
struct VocoderBankShape {
  std::uint32_t bands = 20;  // in use, 8..32
  float top_hz = 0.0f;       // min(max(high, 4 low), 0.45 rate)
  float ratio = 1.0f;        // between neighbouring centres
  float q = 1.0f;            // of every section
  float norm = 1.0f;         // inverse of the bank's summed power response
};

VocoderBankShape vocoder_bank_shape(std::uint32_t bands, float low_hz, float high_hz,
                                    float sharpness, float sample_rate);

// Everything one band's layout sets.
struct VocoderBandDesign {
  float centre_hz = 0.0f;  // analysis centre
  float synth_hz = 0.0f;   // synthesis centre (formant shifted)
  float analysis_b0 = 0.0f, analysis_a1 = 0.0f, analysis_a2 = 0.0f;
  float synthesis_b0 = 0.0f, synthesis_a1 = 0.0f, synthesis_a2 = 0.0f;
  float tilt = 0.0f;  // 0 for a band shifted out of 20 Hz .. 0.45 rate
  float pan_left = 1.0f;
  float pan_right = 1.0f;
};

struct VocoderLayoutInput {
  float low_hz = 90.0f;
  float formant_st = 0.0f;
  float tilt_db = 0.0f;
  float width = 0.0f;
  float sample_rate = 48000.0f;
};

VocoderBandDesign design_vocoder_band(const VocoderBankShape& shape, std::uint32_t band,
                                      const VocoderLayoutInput& in);

// Coefficients, tilt and pan of the bands in use; the lanes above them get zero
// coefficients and gains. Filter states and envelopes stay.
void write_vocoder_bands(VocoderBands& bank, const VocoderBankShape& shape,
                         const VocoderLayoutInput& in);

// The magnitude of a band's three analysis sections at `freq` (what the panel draws).
float vocoder_band_response(const VocoderBandDesign& d, float freq, float sample_rate);

}  // namespace brovane
