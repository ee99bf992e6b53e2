/*
 * Computes the coefficients and gains of the vocoder's bands. The shape is worked out first,
 * giving the spacing, Q and level correction shared by the bank; each band is then designed from
 * it, and the results are written into the columns that the filters run on. Running filter states
 * are not touched, so a layout can change while sound passes.
 */
#include "engine/devices/voice/vocoder/vocoder_bands.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace brovane {
namespace {

struct BandPass {
  float b0, a1, a2;
};

// The gain at the centre is 1, and b1 = 0 and b2 = -b0 follow from the form, so three values
// suffice. The frequency limits keep a far-shifted band below half the rate.
BandPass band_pass(float freq, float q, float rate) {
  const float f = std::min(std::max(freq, 10.0f), 0.49f * rate);
  const float w = 2.0f * std::numbers::pi_v<float> * f / rate;
  const float alpha = std::sin(w) / (2.0f * std::max(q, 0.1f));
  const float a0 = 1.0f + alpha;
  return {alpha / a0, -2.0f * std::cos(w) / a0, (1.0f - alpha) / a0};
}

// One section's power response at frequency ratio x to its centre, cubed for three.
double cascade_power(double q, double x) {
  const double d = x - 1.0 / x;
  return std::pow(1.0 / (1.0 + q * q * d * d), 3.0);
}

}  // namespace

VocoderBankShape vocoder_bank_shape(std::uint32_t bands, float low_hz, float high_hz,
                                    float sharpness, float sample_rate) {
  VocoderBankShape s;
  s.bands = std::clamp<std::uint32_t>(bands, 8, 32);
  // The top is at least two octaves above low_hz unless the rate limits it. With 90 to 9000 Hz and
  // 20 bands the span is 100 and the ratio 100^(1/20), about 1.259; a sharpness of 0.5 then gives
  // a Q near 2.2.
  s.top_hz = std::min(std::max(high_hz, 4.0f * low_hz), 0.45f * sample_rate);
  const float span = s.top_hz / low_hz;
  s.ratio = std::pow(span, 1.0f / static_cast<float>(s.bands));
  // sqrt(r) / (r - 1) puts one section's -3 dB points on the band edges; 0.5098246 =
  // sqrt(2^(1/3) - 1) does the same for three in cascade.
  const float q = std::sqrt(s.ratio) / (s.ratio - 1.0f) * 0.5098246f *
                  std::pow(2.0f, (sharpness - 0.5f) * 3.0f);
  s.q = std::clamp(q, 0.5f, 60.0f);
  double sum = 0.0;
  const double r = s.ratio;
  for (int k = -8; k <= 8; ++k) {
    const double x = std::pow(r, k);
    // Sums the power of 17 neighbouring bands at a band centre and halfway between two centres.
    // The norm is the inverse of the mean of both sums.
    sum += cascade_power(s.q, x) + cascade_power(s.q, x * std::sqrt(r));
  }
  s.norm = std::clamp(static_cast<float>(2.0 / sum), 0.25f, 8.0f);
  return s;
}

VocoderBandDesign design_vocoder_band(const VocoderBankShape& shape, std::uint32_t band,
                                      const VocoderLayoutInput& in) {
  const float rate = in.sample_rate;
  const float span = shape.top_hz / in.low_hz;
  const float formant = std::pow(2.0f, in.formant_st / 12.0f);
  const float centre = std::sqrt(shape.top_hz * in.low_hz);
  const float octaves = std::max(std::log2(span), 1.0f);
  VocoderBandDesign d;
  // The half step puts centres inside the range: band 0 of 20 from 90 to 9000 Hz lies at about 101
  // Hz.
  d.centre_hz = in.low_hz * std::pow(span, (static_cast<float>(band) + 0.5f) /
                                               static_cast<float>(shape.bands));
  d.synth_hz = d.centre_hz * formant;
  const BandPass a = band_pass(d.centre_hz, shape.q, rate);
  const BandPass s = band_pass(d.synth_hz, shape.q, rate);
  d.analysis_b0 = a.b0;
  d.analysis_a1 = a.a1;
  d.analysis_a2 = a.a2;
  d.synthesis_b0 = s.b0;
  d.synthesis_a1 = s.a1;
  d.synthesis_a2 = s.a2;
  const float x = d.synth_hz;
  // At the range's edges the logarithm is half the octaves, so a tilt_db of 6 gives a factor of
  // about 2 at the top and 0.5 at the bottom.
  d.tilt = (x > 20.0f && x < 0.45f * rate)
               ? std::pow(10.0f, std::log2(x / centre) * in.tilt_db / octaves / 10.0f)
               : 0.0f;
  // Bands below 150 Hz stay central and the spread is full from 500 Hz: at width 1 an even band
  // gets 1.75 left and 0.25 right.
  float p = in.width * 0.75f * std::clamp((x - 150.0f) / 350.0f, 0.0f, 1.0f);
  if (band % 2 == 0) p = -p;  // even bands lean left, odd bands right
  d.pan_left = 1.0f - p;
  d.pan_right = 1.0f + p;
  return d;
}

void write_vocoder_bands(VocoderBands& bank, const VocoderBankShape& shape,
                         const VocoderLayoutInput& in) {
  for (std::uint32_t i = 0; i < kVocoderMaxBands; ++i) {
    VocoderBandDesign d;
    if (i < shape.bands) {
      d = design_vocoder_band(shape, i, in);
    } else {
      d.pan_left = d.pan_right = 0.0f;
    }
    bank.analysis.b0[i] = d.analysis_b0;
    bank.analysis.a1[i] = d.analysis_a1;
    bank.analysis.a2[i] = d.analysis_a2;
    bank.synthesis.b0[i] = d.synthesis_b0;
    bank.synthesis.a1[i] = d.synthesis_a1;
    bank.synthesis.a2[i] = d.synthesis_a2;
    bank.tilt[i] = d.tilt;
    bank.pan_left[i] = d.pan_left;
    bank.pan_right[i] = d.pan_right;
    // Gains of bands in use are left alone, since the control tick sets them.
    if (i >= shape.bands) bank.gain[i] = 0.0f;
  }
}

float vocoder_band_response(const VocoderBandDesign& d, float freq, float sample_rate) {
  const double w = 2.0 * std::numbers::pi * freq / sample_rate;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  const double b0 = d.analysis_b0;
  // Evaluates one section on the unit circle; the cube below stands for three equal sections in
  // cascade.
  const std::complex<double> h = (b0 - b0 * z2) / (1.0 + static_cast<double>(d.analysis_a1) * z1 + static_cast<double>(d.analysis_a2) * z2);
  return static_cast<float>(std::pow(std::abs(h), 3.0));
}

}  // namespace brovane
