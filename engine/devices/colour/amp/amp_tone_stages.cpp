/*
 * Lists the tone-stack and cabinet filters as data and turns one entry into coefficients for a
 * given sample rate.
 */
#include "engine/devices/colour/amp/amp_tone_stages.hpp"

namespace brovane {
namespace {

constexpr ToneStage kCabinet[kCabinetStages] = {
    {BiquadKind::HighPass, 85.0f, 0.9f, 0.0f},  {BiquadKind::Peak, 115.0f, 1.2f, 3.0f},
    {BiquadKind::Peak, 420.0f, 1.0f, -3.5f},    {BiquadKind::Peak, 2700.0f, 1.3f, 4.0f},
    {BiquadKind::LowPass, 5200.0f, 0.8f, 0.0f}, {BiquadKind::LowPass, 6000.0f, 0.6f, 0.0f},
};

}  // namespace

// The order is a contract with amp_set, which designs entry k into section kAmpToneStack + k;
// swapping entries here would put gains in the wrong sections. The count is 4 without the cabinet
// and 10 with it.
ToneStages amp_tone_stages(float bass, float mid, float treble, float presence, bool cab) {
  ToneStages s;
  s.items[0] = {BiquadKind::LowShelf, 130.0f, 0.707f, bass};
  s.items[1] = {BiquadKind::Peak, 650.0f, 0.7f, mid};
  s.items[2] = {BiquadKind::HighShelf, 3200.0f, 0.707f, treble};
  s.items[3] = {BiquadKind::Peak, 4200.0f, 0.9f, presence};
  s.count = kToneStackStages;
  if (cab) {
    for (const ToneStage& stage : kCabinet) s.items[s.count++] = stage;
  }
  return s;
}

BiquadCoeffs design_tone_stage(const ToneStage& stage, float sample_rate) {
  return design_biquad(stage.kind, sample_rate, stage.freq_hz, stage.q, stage.gain_db);
}

}  // namespace brovane
