/*
 * Runs the FET compressor over a block in chunks. For each chunk the six smoothers first write
 * their glided controls into the scratch arrays, and three passes then hand the signal on through
 * those arrays: the first drives the input and follows the reduction envelope, the second applies
 * that reduction together with the colour, the third blocks DC and mixes with the dry input.
 * Envelope, blocker and smoother states carry over from chunk to chunk. Prepare belongs before
 * set, because the coefficients depend on the rate and the first set afterwards skips the glide.
 */
#include "engine/devices/dynamics/fet/fet.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/dynamics/classic_kernels.hpp"
#include "engine/devices/dynamics/fet/fet_kernels.hpp"
#include "engine/devices/dynamics/one_pole.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/stepped_controls.hpp"

namespace brovane {
namespace {

using namespace simd;
using classic_kernels::follow_step4;
using classic_kernels::group_load;
using classic_kernels::group_store;
using classic_kernels::wet_mix4;

constexpr float kGlideSeconds = 0.02f;
constexpr float kEnvelopeFloor = 1e-6f;  // dB; a smaller reduction is 0

// Depends on both the rate and the times, so prepare and set each call it. An attack of 200 us is
// 0.2 ms here and 2.5 * 0.2 + 0.15 = 0.65 ms in all mode; a release of 250 ms becomes 137.5 ms.
void set_envelope_coeffs(FetCompressor& f) {
  const float a = f.attack_us * 0.001f;  // ms
  const float r = f.release_ms;
  f.attack_coeff = one_pole_coeff(a, f.sample_rate);
  f.release_coeff = one_pole_coeff(r, f.sample_rate);
  f.all_attack_coeff = one_pole_coeff(2.5f * a + 0.15f, f.sample_rate);
  f.all_release_coeff = one_pole_coeff(0.55f * r, f.sample_rate);
}

// Lets prepare and set treat the smoothers alike in a loop. kSmoothers has to equal the length of
// this list: a larger count would read past its end, a smaller one would leave a smoother without
// its glide coefficient.
OnePoleSmoother* smoothers(FetCompressor& f, std::size_t k) {
  OnePoleSmoother* all[] = {&f.input_gain, &f.output_gain, &f.mix, &f.slope, &f.knee, &f.all};
  return all[k];
}
constexpr std::size_t kSmoothers = 6;

// An envelope coefficient blended toward its all-mode value by the all-mode amount.
float blend_coeff(float base, float all_mode, float amount) {
  return base + (all_mode - base) * amount;
}

// The envelope coefficients of frame i + k of a chunk: one per frame while the all-mode
// amount glides, else one pair for the whole chunk.
template <bool kAllConstant>
struct EnvelopeCoeffs;

template <>
struct EnvelopeCoeffs<true> {
  f32x4 attack, release;
  // Reads the smoother's value directly, which stands for every frame only because the amount was
  // settled before the chunk.
  EnvelopeCoeffs(const FetCompressor& f, std::size_t)
      : attack(splat(blend_coeff(f.attack_coeff, f.all_attack_coeff, f.all.value))),
        release(splat(blend_coeff(f.release_coeff, f.all_release_coeff, f.all.value))) {}
  f32x4 attack_at(std::size_t, int) const { return attack; }
  f32x4 release_at(std::size_t, int) const { return release; }
};

template <>
struct EnvelopeCoeffs<false> {
  float* attack;
  float* release;
  EnvelopeCoeffs(FetCompressor& f, std::size_t m)
      : attack(f.scratch.attack.data()), release(f.scratch.release.data()) {
    // Takes the per-frame amounts from the scratch array, so the all-mode smoother must already
    // have run for this chunk.
    for (std::size_t i = 0; i < m; ++i) {
      attack[i] = blend_coeff(f.attack_coeff, f.all_attack_coeff, f.scratch.all[i]);
      release[i] = blend_coeff(f.release_coeff, f.all_release_coeff, f.scratch.all[i]);
    }
  }
  f32x4 attack_at(std::size_t i, int k) const { return splat(attack[i + k]); }
  f32x4 release_at(std::size_t i, int k) const { return splat(release[i + k]); }
};

// One chunk of m frames in place, after the smoothers (kWhole: m is a multiple of 4). One
// loop over groups of four frames computes the target and runs the envelope; then the
// colour stage runs over the chunk, and the DC blockers with the output mix.
template <bool kAllConstant, bool kWhole>
void run_groups(FetCompressor& f, float* left, float* right, std::size_t m) {
  FetScratch& w = f.scratch;
  const bool all_constant = kAllConstant;
  // The all-mode curve is left out only when the amount is constant and zero. A chunk that starts
  // gliding from 0 keeps it, as later frames need it.
  const bool all_on = !(kAllConstant && w.all[0] == 0.0f);
  const EnvelopeCoeffs<kAllConstant> coeffs(f, m);

  // Taken from the first frame's amount, so these two values fit the whole chunk only while the
  // amount is constant; all_constant is passed along with them for that reason.
  const f32x4 bias = splat(fet_kernels::colour_bias(w.all[0]));
  const f32x4 tanh_bias = splat(kernels::tanh_scalar(bias[0]));
  StereoDcRun dc(f.dc);
  f32x4 env = splat(f.envelope_db);
  // Rounds up: 10 frames make three groups, the last with two frames.
  const std::size_t groups = (m + 3) / 4;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t i = 4 * g;
    f32x4 dl, dr, level;
    const f32x4 t = fet_kernels::target4(
        group_load<kWhole>(left, i, m), group_load<kWhole>(right, i, m),
        group_load<kWhole>(w.input_gain.data(), i, m), group_load<kWhole>(w.slope.data(), i, m),
        group_load<kWhole>(w.knee.data(), i, m), group_load<kWhole>(w.all.data(), i, m), all_on,
        dl, dr, level);
    group_store<kWhole>(w.drive_l.data(), i, m, dl);
    group_store<kWhole>(w.drive_r.data(), i, m, dr);
    group_store<kWhole>(w.level.data(), i, m, level);
    // Every lane of e carries the same envelope value; k picks the frame within the group for its
    // coefficients.
    auto step = [&](f32x4 e, f32x4 target, int k) {
      return follow_step4(e, target, coeffs.attack_at(i, k), coeffs.release_at(i, k),
                          kEnvelopeFloor);
    };
    f32x4 envs;
    // Each frame's envelope starts from the one before, so the four steps run in sequence and only
    // their results are gathered into one vector.
    if (kWhole || m - i >= 4) {
      const f32x4 e0 = step(env, lane_splat(t, 0), 0);
      const f32x4 e1 = step(e0, lane_splat(t, 1), 1);
      const f32x4 e2 = step(e1, lane_splat(t, 2), 2);
      env = step(e2, lane_splat(t, 3), 3);
      envs = gather_lane0(e0, e1, e2, env);
    } else {
      float out[4] = {};
      // Stops at the last real frame, so padding lanes never move the envelope. With m = 10 the
      // last group steps frames 8 and 9, and env is left at frame 9.
      for (std::size_t k = 0; i + k < m; ++k) {
        env = step(env, splat(t[k]), static_cast<int>(k));
        out[k] = env[0];
      }
      envs = load4(out);
    }
    group_store<kWhole>(w.env.data(), i, m, envs);
  }
  // The colour stage on its own: a wrong guess of the tanh's side no longer throws away
  // the envelope's work in flight.
  for (std::size_t j = 0; j < m; j += 4) {
    const fet_kernels::ColourFactors c = fet_kernels::colour_factors4(
        group_load<kWhole>(w.env.data(), j, m), group_load<kWhole>(w.all.data(), j, m),
        all_constant, bias, tanh_bias);
    group_store<kWhole>(w.drive_l.data(), j, m,
                        fet_kernels::colour4(group_load<kWhole>(w.drive_l.data(), j, m), c));
    group_store<kWhole>(w.drive_r.data(), j, m,
                        fet_kernels::colour4(group_load<kWhole>(w.drive_r.data(), j, m), c));
  }
  // left and right still hold the dry input up to this pass, which the mix needs; they are
  // overwritten only after both mixes are computed.
  for (std::size_t j = 0; j < m; j += 4) {
    f32x4 yl = group_load<kWhole>(w.drive_l.data(), j, m);
    f32x4 yr = group_load<kWhole>(w.drive_r.data(), j, m);
    // The real frame count goes along so that a short last group can be told from a full one.
    dc.step_group(yl, yr, kWhole ? 4 : std::min<std::size_t>(4, m - j));
    const f32x4 go = group_load<kWhole>(w.output_gain.data(), j, m);
    const f32x4 mix = group_load<kWhole>(w.mix.data(), j, m);
    const f32x4 ol = wet_mix4(group_load<kWhole>(left, j, m), yl, go, mix);
    const f32x4 orr = wet_mix4(group_load<kWhole>(right, j, m), yr, go, mix);
    group_store<kWhole>(left, j, m, ol);
    group_store<kWhole>(right, j, m, orr);
    group_store<kWhole>(w.out_level.data(), j, m, vmax(vabs(ol), vabs(orr)));
  }
  dc.save(f.dc);
  f.envelope_db = env[0];
  kernels::offer_run(f.meter, 0, w.level.data(), m);
  kernels::offer_run(f.meter, 1, w.out_level.data(), m);
  kernels::offer_run(f.meter, 2, w.env.data(), m);
}

void process_chunk(FetCompressor& f, float* left, float* right, std::size_t m) {
  FetScratch& w = f.scratch;
  // Has to be read before the smoothers run: a glide that ends inside this chunk would look
  // settled afterwards, although its early frames differ.
  const bool all_constant = f.all.settled();
  f.input_gain.run(w.input_gain.data(), m);
  f.output_gain.run(w.output_gain.data(), m);
  f.mix.run(w.mix.data(), m);
  f.slope.run(w.slope.data(), m);
  f.knee.run(w.knee.data(), m);
  f.all.run(w.all.data(), m);
  // kFetChunk is a multiple of 4, so only the last chunk of a block can take the slower form with
  // partial groups.
  const bool whole = m % 4 == 0;
  if (all_constant) {
    whole ? run_groups<true, true>(f, left, right, m) : run_groups<true, false>(f, left, right, m);
  } else {
    whole ? run_groups<false, true>(f, left, right, m)
          : run_groups<false, false>(f, left, right, m);
  }
}

}  // namespace

void fet_prepare(FetCompressor& f, float sample_rate) {
  f.sample_rate = sample_rate;
  const float glide = smoothing_coeff(kGlideSeconds, sample_rate);
  for (std::size_t k = 0; k < kSmoothers; ++k) smoothers(f, k)->coeff = glide;
  f.dc.coeff = dc_blocker_coeff(sample_rate);
  f.dc.clear();
  set_envelope_coeffs(f);
  tap_set_sample_rate(f.meter, sample_rate);
  // Makes the next fet_set place the smoothers on their targets instead of gliding there from
  // stale values.
  f.primed = false;
}

void fet_set(FetCompressor& f, const FetSettings& s) {
  f.input_gain.target = std::pow(10.0f, s.input_db / 20.0f);
  f.output_gain.target = std::pow(10.0f, s.output_db / 20.0f);
  f.mix.target = std::clamp(s.mix, 0.0f, 1.0f);
  const float ratio = nearest_step(s.ratio, FET_RATIO_STEPS);
  // The search compares for equality, so it relies on nearest_step returning an exact table entry.
  // The index then selects the knee, which ties the order of FET_KNEE_DB to that of the ratio
  // steps; a ratio of 4 gives a slope of 0.75.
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
  // The envelope and the all-mode value are read after the last chunk, so the levels describe the
  // end of the block.
  tap.set_level(0, f.envelope_db);
  tap.set_level(1, n > 0 ? fet_kernels::colour_amount(f.envelope_db, f.all.value) : 0.0f);
  tap.set_level(2, f.all.value);
}

}  // namespace brovane
