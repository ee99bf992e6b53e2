#include "engine/devices/dynamics/fet/fet.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/dynamics/classic_kernels.hpp"
#include "engine/devices/dynamics/fet/fet_kernels.hpp"
#include "engine/devices/dynamics/one_pole.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/stepped_controls.hpp"

namespace brovane {
namespace {

constexpr float kGlideSeconds = 0.02f;
constexpr float kEnvelopeFloor = 1e-6f;  // dB; a smaller reduction is 0

void set_envelope_coeffs(FetCompressor& f) {
  const float a = f.attack_us * 0.001f;  // ms
  const float r = f.release_ms;
  f.attack_coeff = one_pole_coeff(a, f.sample_rate);
  f.release_coeff = one_pole_coeff(r, f.sample_rate);
  f.all_attack_coeff = one_pole_coeff(2.5f * a + 0.15f, f.sample_rate);
  f.all_release_coeff = one_pole_coeff(0.55f * r, f.sample_rate);
}

OnePoleSmoother* smoothers(FetCompressor& f, std::size_t k) {
  OnePoleSmoother* all[] = {&f.input_gain, &f.output_gain, &f.mix, &f.slope, &f.knee, &f.all};
  return all[k];
}
constexpr std::size_t kSmoothers = 6;

// Per-frame envelope coefficients: base + (all-mode - base) x the all-mode amount.
void blend_coeffs(float base, float all_mode, const float* amount, float* out, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) out[i] = base + (all_mode - base) * amount[i];
}

void process_chunk(FetCompressor& f, float* left, float* right, std::size_t m) {
  FetScratch& w = f.scratch;
  const bool all_constant = f.all.settled();
  f.input_gain.run(w.input_gain.data(), m);
  f.output_gain.run(w.output_gain.data(), m);
  f.mix.run(w.mix.data(), m);
  f.slope.run(w.slope.data(), m);
  f.knee.run(w.knee.data(), m);
  f.all.run(w.all.data(), m);
  const bool all_on = !(all_constant && w.all[0] == 0.0f);
  blend_coeffs(f.attack_coeff, f.all_attack_coeff, w.all.data(), w.attack.data(), m);
  blend_coeffs(f.release_coeff, f.all_release_coeff, w.all.data(), w.release.data(), m);

  const fet_kernels::Glides glides{w.input_gain.data(), w.slope.data(), w.knee.data(),
                                   w.all.data()};
  fet_kernels::target_block(left, right, glides, all_on, w.drive_l.data(), w.drive_r.data(),
                            w.level.data(), w.target.data(), m);
  kernels::offer_run(f.meter, 0, w.level.data(), m);
  // The reduction envelope: the only sequential pass besides the DC blockers.
  f.envelope_db = classic_kernels::follow_run(
      f.envelope_db, w.target.data(), classic_kernels::PerFrame{w.attack.data()},
      classic_kernels::PerFrame{w.release.data()}, kEnvelopeFloor, w.env.data(), m);
  fet_kernels::colour_block(w.drive_l.data(), w.drive_r.data(), w.env.data(), w.all.data(),
                            all_constant, m);
  dc_block_run(f.dc, w.drive_l.data(), w.drive_r.data(), m);
  classic_kernels::wet_mix_block(left, right, w.drive_l.data(), w.drive_r.data(),
                                 w.output_gain.data(), w.mix.data(), w.level.data(), m);
  kernels::offer_run(f.meter, 1, w.level.data(), m);
  kernels::offer_run(f.meter, 2, w.env.data(), m);
}

}  // namespace

void fet_prepare(FetCompressor& f, float sample_rate) {
  f.sample_rate = sample_rate;
  const float glide = glide_coeff(kGlideSeconds, sample_rate);
  for (std::size_t k = 0; k < kSmoothers; ++k) smoothers(f, k)->coeff = glide;
  f.dc.coeff = dc_blocker_coeff(sample_rate);
  f.dc.clear();
  set_envelope_coeffs(f);
  tap_set_sample_rate(f.meter, sample_rate);
  f.primed = false;
}

void fet_set(FetCompressor& f, const FetSettings& s) {
  f.input_gain.target = std::pow(10.0f, s.input_db / 20.0f);
  f.output_gain.target = std::pow(10.0f, s.output_db / 20.0f);
  f.mix.target = std::clamp(s.mix, 0.0f, 1.0f);
  const float ratio = nearest_step(s.ratio, FET_RATIO_STEPS);
  const auto step = std::find(std::begin(FET_RATIO_STEPS), std::end(FET_RATIO_STEPS), ratio);
  f.slope.target = 1.0f - 1.0f / ratio;
  f.knee.target = FET_KNEE_DB[step - std::begin(FET_RATIO_STEPS)];
  f.all.target = s.all ? 1.0f : 0.0f;
  f.attack_us = std::clamp(s.attack_us, 20.0f, 800.0f);
  f.release_ms = std::clamp(s.release_ms, 50.0f, 1100.0f);
  set_envelope_coeffs(f);
  if (!f.primed) {
    for (std::size_t k = 0; k < kSmoothers; ++k) smoothers(f, k)->value = smoothers(f, k)->target;
    f.primed = true;
  }
}

void fet_set_params(FetCompressor& f, const ParamMap& params) {
  fet_set(f, read_fet_settings(params, f.rows));
}

void fet_reset(FetCompressor& f) {
  f.envelope_db = 0.0f;
  f.dc.clear();
}

void fet_process(FetCompressor& f, std::span<float> left, std::span<float> right,
                 const ProcessContext&) {
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t start = 0; start < n; start += kFetChunk) {
    process_chunk(f, left.data() + start, right.data() + start, std::min(kFetChunk, n - start));
  }
  MeterTap& tap = *f.meter.tap;
  tap.set_level(0, f.envelope_db);
  tap.set_level(1, n > 0 ? fet_kernels::colour_amount(f.envelope_db, f.all.value) : 0.0f);
  tap.set_level(2, f.all.value);
}

}  // namespace brovane
