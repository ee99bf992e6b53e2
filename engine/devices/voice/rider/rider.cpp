#include "engine/devices/voice/rider/rider.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/devices/voice/rider/rider_kernels.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/kernels/blend_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {
namespace {

// Only the detector filter, the two mean squares and the ride and trim recursions go
// frame by frame; the logarithms, the power, the gain and the meter values run four
// frames at a time. Every element-wise step is the same wherever blocks and chunks begin,
// so the result does not depend on them.

constexpr float kOnsetDb = 6.0f;     // fast and slow levels this far apart: hold the ride
constexpr float kTrimStep = 0.002f;  // per sample, whatever the rate
constexpr std::uint32_t kRideFloorBits = std::bit_cast<std::uint32_t>(1e-6f);  // a smaller ride is 0

float one_pole(double seconds, float rate) {
  return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * static_cast<double>(rate))));
}

void derive_coefficients(VocalRider& r) {
  r.speed_coeff = one_pole(std::max(r.speed_ms, 1.0f) * 0.001, r.sample_rate);
  r.slow_coeff = one_pole(0.03, r.sample_rate);
  r.fast_coeff = one_pole(0.008, r.sample_rate);
  r.release_coeff = one_pole(0.04, r.sample_rate);
  const BiquadCoeffs c = design_biquad(BiquadKind::HighPass, r.sample_rate, 80.0f, 0.707f, 0.0f);
  r.b0 = c.b0;
  r.b1 = c.b1;
  r.b2 = c.b2;
  r.a1 = c.a1;
  r.a2 = c.a2;
}

// frame(k) for the frames k of the group of four at i in a run of m, a whole group
// unrolled.
template <class Frame>
[[gnu::always_inline]] inline void each_of_group(std::size_t i, std::size_t m, Frame& frame) {
  if (m - i >= 4) {
    frame(i);
    frame(i + 1);
    frame(i + 2);
    frame(i + 3);
  } else {
    for (std::size_t k = i; k < m; ++k) frame(k);
  }
}

// What the ride does at a frame: nothing (an onset or a sudden drop), fall back (under
// the gate) or follow toward its wanted value.
enum RideStep : std::int32_t { kHold = 0, kFallBack = 1, kFollow = 2 };

// The detector (mid signal, high-pass, slow and fast mean squares after each frame) and
// the ride over one chunk. One loop runs the detector over group g of four frames, the
// levels in dB with the gate decision and the wanted ride over group g - 1, and the ride
// over group g - 2: the two recursions are independent there, so each fills the other's
// latency. Recursive states that are not finite or fall below the guard restart from 0.
// Locals throughout: the scratch writes could otherwise alias every field of the record.
template <bool kVoiceOnly>
void run_detector_and_ride(VocalRider& r, const float* mid, std::size_t m) {
  using namespace simd;
  RiderScratch& s = r.scratch;
  float z1 = r.z1, z2 = r.z2, slow = r.ms_slow, fast = r.ms_fast;
  const float cs = r.slow_coeff, cf = r.fast_coeff;
  const float b0 = r.b0, b1 = r.b1, b2 = r.b2, a1 = r.a1, a2 = r.a2;
  float ride = r.ride_db;
  const f32x4 range = splat(r.range_db), low = splat(-r.range_db);
  const f32x4 target = splat(r.target_db), gate = splat(r.gate_db);
  const float release = r.release_coeff, speed = r.speed_coeff;
  float* slow_out = s.slow.data();
  float* fast_out = s.fast.data();
  float* wanted = s.wanted.data();
  std::int32_t* how = s.how.data();
  float* ride_out = s.ride.data();
  const std::size_t groups = (m + 3) / 4;
  for (std::size_t g = 0; g < groups + 2; ++g) {
    if (g < groups) {
      const std::size_t i = 4 * g;
      auto frame = [&](std::size_t k) {
        float x = mid[k];
        if constexpr (kVoiceOnly) {
          x += 1e-18f;
          const float y = z1 + b0 * x;
          z1 = z2 + b1 * x - a1 * y;
          z2 = b2 * x - a2 * y;
          z1 = kernels::settle_state_rare_scalar(z1);
          z2 = kernels::settle_state_rare_scalar(z2);
          x = y;
        }
        const float p = x * x;
        slow = kernels::settle_state_rare_scalar(slow + (p - slow) * cs);
        fast = kernels::settle_state_rare_scalar(fast + (p - fast) * cf);
        slow_out[k] = slow;
        fast_out[k] = fast;
      };
      each_of_group(i, m, frame);
    }
    // A group behind: a vector load of four scalar stores just made would wait for them
    // to leave the store buffer.
    if (g >= 1 && g <= groups) {
      const std::size_t i = 4 * (g - 1);
      const f32x4 ls = kernels::power_db4(load_at(slow_out, i, m));
      const f32x4 lf = kernels::power_db4(load_at(fast_out, i, m));
      const i32x4 gated = gate > lf;
      const i32x4 steady = vabs(lf - ls) < splat(kOnsetDb);
      const i32x4 step = (gated & splat_i(kFallBack)) | (~gated & steady & splat_i(kFollow));
      store_at(reinterpret_cast<float*>(how), i, m, (f32x4)step);
      const f32x4 v = target - ls;
      const f32x4 above = v < low ? low : v;  // std::clamp(v, -range, range)
      store_at(wanted, i, m, range < above ? range : above);
    }
    if (g >= 2) {
      auto frame = [&](std::size_t k) {
        const std::int32_t step = how[k];
        if (step == kFallBack) {
          if (ride > 0.0f) ride -= release * ride;
        } else if (step == kFollow) {
          ride += (wanted[k] - ride) * speed;
        }
        // |ride| < 1e-6 as a test of the bits, taken as a branch off the ride's chain.
        if ((std::bit_cast<std::uint32_t>(ride) & 0x7fffffffu) < kRideFloorBits) [[unlikely]]
          ride = 0.0f;
        ride_out[k] = ride;
      };
      each_of_group(4 * (g - 2), m, frame);
    }
  }
  r.z1 = z1;
  r.z2 = z2;
  r.ms_slow = slow;
  r.ms_fast = fast;
  r.ride_db = ride;
  if (m > 0) r.gated = how[m - 1] == kFallBack;
}

// The output trim after each frame of the chunk; a trim the step no longer moves stays.
void run_trim(VocalRider& r, std::size_t m) {
  float* out = r.scratch.trim.data();
  const float goal = r.output_gain;
  float trim = r.trim;
  if (trim + (goal - trim) * kTrimStep == trim) {
    const simd::f32x4 v = simd::splat(trim);
    for (std::size_t i = 0; i < m; i += 4) simd::store_at(out, i, m, v);
    return;
  }
  for (std::size_t i = 0; i < m; ++i) {
    trim += (goal - trim) * kTrimStep;
    out[i] = trim;
  }
  r.trim = trim;
}

void process_chunk(VocalRider& r, float* left, float* right, std::size_t m) {
  using namespace simd;
  RiderScratch& s = r.scratch;
  kernels::mid_block(left, right, s.mid.data(), m);
  if (r.voice_only) {
    run_detector_and_ride<true>(r, s.mid.data(), m);
  } else {
    run_detector_and_ride<false>(r, s.mid.data(), m);
  }
  run_trim(r, m);
  // The gain applied, the input RMS (over the slow mean square) and the output RMS.
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 gain = kernels::ride_gain4(load_at(s.ride.data(), i, m), load_at(s.trim.data(), i, m));
    store_at(left, i, m, load_at(left, i, m) * gain);
    store_at(right, i, m, load_at(right, i, m) * gain);
    const f32x4 rms = kernels::rms4(load_at(s.slow.data(), i, m));
    store_at(s.slow.data(), i, m, rms);
    store_at(s.fast.data(), i, m, rms * gain);
  }
  kernels::offer_run(r.meter, 0, s.slow.data(), m);
  kernels::offer_run(r.meter, 1, s.fast.data(), m);
  kernels::offer_run(r.meter, 2, s.ride.data(), m);
}

}  // namespace

VocalRider::VocalRider() {
  tap_hold_latest(meter, 2);
  rider_prepare(*this, 48000.0f);
}

void rider_prepare(VocalRider& r, float sample_rate) {
  r.sample_rate = sample_rate;
  tap_set_sample_rate(r.meter, sample_rate);
  derive_coefficients(r);
  rider_reset(r);
}

void rider_set_params(VocalRider& r, const ParamMap& params) {
  const RiderSettings s = read_rider_settings(params, r.rows);
  r.target_db = s.target_db;
  r.range_db = std::max(s.range_db, 0.0f);
  r.gate_db = s.gate_db;
  r.output_gain = static_cast<float>(std::pow(10.0, static_cast<double>(s.output_db) / 20.0));
  r.voice_only = s.voice_only > 0.5f;
  const float speed = std::max(s.speed_ms, 1.0f);
  if (std::fabs(speed - r.speed_ms) > 1e-6f) {
    r.speed_ms = speed;
    derive_coefficients(r);
  }
}

void rider_reset(VocalRider& r) {
  r.ride_db = 0.0f;
  r.z1 = r.z2 = 0.0f;
  r.ms_slow = r.ms_fast = 0.0f;
  r.gated = true;
  r.trim = r.output_gain;
}

void rider_process(VocalRider& r, std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t start = 0; start < n; start += kRiderChunk) {
    const std::size_t m = std::min(kRiderChunk, n - start);
    process_chunk(r, left.data() + start, right.data() + start, m);
  }
  MeterTap& tap = *r.meter.tap;
  tap.set_level(kRiderGainSlot, r.ride_db);
  tap.set_level(kRiderGatedSlot, r.gated ? 1.0f : 0.0f);
  const float rms = std::sqrt(std::max(r.ms_slow, kernels::kRiderPowerFloor));
  tap.set_level(kRiderLevelSlot, 20.0f * std::log10(std::max(rms, 1e-9f)));
}

}  // namespace brovane
