/*
 * Renders a stereo signal through noise, a wobbling delay, distortion, sample holding, a small
 * room, tape and tone filters, then mixes it with a delayed dry copy. The setters mostly move
 * glide targets; the start of a run redesigns filters, and each piece then goes through the passes
 * in a fixed order, handing its data on in the scratch arrays. The wet arrays are rewritten in
 * place from pass to pass. Preparation must come first, since it sizes the memories, and
 * processing returns at once while they are empty. Peaks gather over the whole block, and a
 * non-finite result resets the state.
 */
#include "engine/devices/colour/retro/retro.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/devices/colour/retro/retro_kernels.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/stereo_biquad.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

using simd::f32x4;
using simd::splat;

constexpr float kModuleOn = 1e-4f;       // amounts at or below it skip their module
constexpr float kRedesignMove = 1e-4f;   // tone and tape filters follow moves above it
constexpr float kOffset = 1e-20f;
// Turns the delay's change per frame into cents, for small changes: a delay growing by 0.001 frame
// per frame plays slower, so the pitch falls by about 1.73 cents.
constexpr float kCentsPerSlope = -1731.234f;
constexpr double kRoomSeconds[kRetroRoomLines] = {0.0137, 0.0193, 0.0239, 0.0291};

// The phase less its integer part.
float wrap(float p) {
  return p >= 1.0f ? p - static_cast<float>(saturating_cast<std::int32_t>(p)) : p;
}

std::uint32_t frames_for(float seconds_times_rate) {
  return saturating_cast<std::uint32_t>(seconds_times_rate);
}

// At m = 0 the bump has 0 dB of gain and the low-pass sits at 20 kHz; at m = 1 they reach 4 dB and
// 20000 x 0.45 = 9000 Hz.
void design_magnetic(Retro& r, float m) {
  r.bump.set_all(design_biquad(BiquadKind::Peak, r.sample_rate, 85.0f, 1.1f, 4.0f * m));
  r.top.set_all(
      design_biquad(BiquadKind::LowPass, r.sample_rate, 20000.0f * std::pow(0.45f, m), 0.6f, 0.0f));
}

void settle_all(Retro& r) {
  for (BiquadLanes* b : {&r.crackle, &r.hiss_hp, &r.hiss_shelf, &r.bump, &r.top, &r.tone_lp,
                         &r.tone_hp}) {
    b->settle();
  }
  r.os.up.settle_states();
  r.os.down.settle_states();
  r.room_damping = kernels::settle_state4(r.room_damping);
  r.drift1 = kernels::settle_state_scalar(r.drift1);
  r.drift2 = kernels::settle_state_scalar(r.drift2);
}

// Control-rate work at the start of every run of 32 frames.
void run_start(Retro& r) {
  // The tone glide advances here once per run, not per frame, which is why retro_prepare gives it
  // a coefficient for 32 frames.
  const float tone = smoother_step(r.tone);
  if (moved(tone, r.last_tone, kRedesignMove)) {
    retro_set_tone(r, tone);
    r.last_tone = tone;
  }
  // This is the glide's value where the previous piece left it, so the tape filters move in steps
  // of a run while the amount that gates them moves per frame.
  const float m = r.glides[kRetroMagnetic].value;
  if (moved(m, r.last_magnetic, kRedesignMove)) {
    design_magnetic(r, m);
    r.last_magnetic = m;
  }
  settle_all(r);
}

struct Levels {
  float noise = 0.0f;
  float input = 0.0f;
  float output = 0.0f;
  bool finite = true;
};

// The per-frame glides of the piece into the scratch arrays (settled ones as constants).
void glide_pass(Retro& r, std::size_t m) {
  RetroScratch& w = r.scratch;
  Glide4 g[3];
  for (std::size_t k = 0; k < 3; ++k) g[k].load(r.glides.data() + 4 * k);
  // Constants are right only if no glide is moving; one unsettled group sends all three through
  // the frame loop. Nothing needs saving on the early return because no value changed.
  if (g[0].settled() && g[1].settled() && g[2].settled()) {
    for (std::size_t k = 0; k < kRetroGlides; ++k) {
      std::fill(w.glide[k].begin(), w.glide[k].begin() + m, r.glides[k].value);
    }
    return;
  }
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t k = 0; k < 3; ++k) {
      const f32x4 v = g[k].step();
      // The glides are handled as three groups of four, so the bound on 4 * k + j keeps a spare
      // lane of the last group from writing past the final array.
      for (std::size_t j = 0; j < 4 && 4 * k + j < kRetroGlides; ++j) w.glide[4 * k + j][i] = v[j];
    }
  }
  for (std::size_t k = 0; k < 3; ++k) g[k].save(r.glides.data() + 4 * k);
}

// One frame of noise (both channels, before the amount) for `noise_type`; draws from the
// generator in its fixed order.
struct NoisePair {
  float l, r;
};

NoisePair crackle(Retro& r, float amount) {
  XorShift32& rng = r.random;
  // The chance is per frame, so dividing by the rate makes it a density in time: an amount of 1
  // gives on average 15.5 clicks a second, an amount of 0 would give 1.5.
  if (unipolar(rng.next()) < (amount * 14.0f + 1.5f) / r.sample_rate) {
    const float a = unipolar(rng.next());
    // Cubing a uniform draw makes small clicks far more common than large ones; sizes run from
    // 0.08 to about 0.58.
    const float size = 0.5f * (a * a * a) + 0.08f;
    r.click = bipolar(rng.next()) > 0.0f ? size : -size;
    r.click_gain_l = 0.6f + 0.4f * unipolar(rng.next());
    r.click_gain_r = 0.6f + 0.4f * unipolar(rng.next());
  }
  // A frame takes six draws, or ten when a click starts. Moving, adding or dropping a draw changes
  // all the noise, drift and dropouts that follow, as they share this generator.
  const std::uint32_t r1 = rng.next();
  const std::uint32_t r2 = rng.next();
  const float click = r.click;
  // The click shrinks by 0.86 per frame, so about 22 % is left after ten frames. The output below
  // uses the value from before the decay.
  r.click = kernels::settle_state_scalar(click * 0.86f);
  const std::uint32_t r3 = rng.next();
  const std::uint32_t r4 = rng.next();
  const std::uint32_t r5 = rng.next();
  const float shaped = click * (0.7f + 0.3f * bipolar(r1));
  // Lanes 0 and 1 are the band-passed hiss of left and right, lanes 2 and 3 the low-passed rumble
  // of left and right, matching the filters set per lane in retro_prepare.
  const f32x4 y = r.crackle.process(f32x4{0.03f * bipolar(r2) + kOffset, 0.03f * bipolar(r4) + kOffset,
                                          0.25f * bipolar(r3) + kOffset, 0.25f * bipolar(r5) + kOffset});
  return {y[0] + r.click_gain_l * shaped + y[2], y[3] + y[1] + r.click_gain_r * shaped};
}

NoisePair hiss(Retro& r) {
  const float dl = bipolar(r.random.next());
  const float dr = bipolar(r.random.next());
  const f32x4 y = r.hiss_shelf.process(r.hiss_hp.process(stereo_pair(dl + kOffset, dr + kOffset)));
  return {y[0], y[1]};
}

float hum(Retro& r, float freq) {
  // The partials are whole multiples of this phase, so taking off a full cycle causes no jump in
  // any of them. Their weights add up to 1.2, which bounds the sum.
  r.hum_phase = wrap(r.hum_phase + freq / r.sample_rate);
  const float p = r.hum_phase;
  const f32x4 s = kernels::sin_2pi4(f32x4{p, 2.0f * p, 3.0f * p, 5.0f * p});
  return 0.6f * s[0] + 0.3f * s[1] + 0.18f * s[2] + 0.08f * s[3] +
         0.04f * kernels::sin_2pi_scalar(7.0f * p);
}

// The sequential work of a piece: noise, wobble phases and drift, dropouts, and their
// meter lanes.
void control_pass(Retro& r, std::size_t m, Levels& levels) {
  RetroScratch& w = r.scratch;
  const float rate = r.sample_rate;
  const float wow_step = r.wobble_rate / rate;
  const float flutter_step = 6.3f / rate;
  // The floor of 0.2 limits the time between drift targets to about 1.2 / 0.2 = 6 seconds, however
  // slow the wobble is.
  const float drift_span = std::max(r.wobble_rate, 0.2f);
  float noise_peak = levels.noise;
  for (std::size_t i = 0; i < m; ++i) {
    const float amount = w.glide[kRetroNoise][i];
    const float gate = w.glide[kRetroGate][i];
    float nl = 0.0f, nr = 0.0f;
    // The gate glides towards 1 while the host plays and 0 when it stops, so noise fades rather
    // than cuts. Once either value is at the threshold, the generator, noise filters and hum phase
    // stand still.
    if (amount > kModuleOn && gate > kModuleOn) {
      // The gate scales the level only; crackle receives the ungated amount, so its click density
      // does not thin out during a fade.
      const float a = amount * gate;
      switch (r.noise_type) {
        case 0: {
          const NoisePair c = crackle(r, amount);
          nl = c.l * a;
          nr = c.r * a;
          break;
        }
        case 1: {
          const NoisePair h = hiss(r);
          nl = h.l * (0.035f * a);
          nr = h.r * (0.035f * a);
          break;
        }
        default: {
          nl = nr = 0.04f * a * hum(r, r.noise_type == 2 ? 50.0f : 60.0f);
          break;
        }
      }
    }
    w.noise_l[i] = nl;
    w.noise_r[i] = nr;
    const float level = simd::sabs(nl);
    w.meter[i] = level;
    noise_peak = simd::smax(level, noise_peak);

    r.wow_phase = wrap(r.wow_phase + wow_step);
    r.flutter_phase = wrap(r.flutter_phase + flutter_step);
    if (r.drift_countdown == 0) {
      r.drift_target = bipolar(r.random.next());
      // With a wobble rate of 0.5 Hz at 48 kHz a target lasts from 38400 to 115200 frames. The
      // guard on the decrement below keeps a count of zero from wrapping round.
      r.drift_countdown = frames_for((unipolar(r.random.next()) * 0.8f + 0.4f) / drift_span * rate);
    }
    if (r.drift_countdown > 0) --r.drift_countdown;
    // Two one-pole stages in series round off each jump of the target, so the delay does not
    // change slope abruptly when a new target is drawn.
    r.drift1 += (r.drift_target - r.drift1) * r.drift_coeff;
    r.drift2 += (r.drift1 - r.drift2) * r.drift_coeff;
    w.wow[i] = r.wow_phase;
    w.flutter[i] = r.flutter_phase;
    w.drift[i] = r.drift2;

    const float tape = w.glide[kRetroMagnetic][i];
    if (tape > kModuleOn) {
      // A running dropout only counts down and holds its target. After it the target returns to 1,
      // and each frame may start another, about 0.7 a second at full tape amount.
      if (r.dropout_countdown > 0) {
        --r.dropout_countdown;
      } else {
        r.dropout_target = 1.0f;
        if (unipolar(r.random.next()) < tape * 0.7f / rate) {
          r.dropout_countdown = frames_for((unipolar(r.random.next()) * 0.12f + 0.03f) * rate);
          // At a tape amount of 1 the gain target lies between 0.7 and 0.1; smaller amounts make
          // dropouts shallower as well as rarer. They last from 0.03 to 0.15 seconds.
          r.dropout_target = 1.0f - (unipolar(r.random.next()) * 0.6f + 0.3f) * tape;
        }
      }
    } else {
      r.dropout_target = 1.0f;
    }
    r.dropout_gain = glide_step(r.dropout_gain, r.dropout_target, r.dropout_coeff);
    w.dropout[i] = r.dropout_gain;
  }
  levels.noise = noise_peak;
  kernels::offer_run(r.meter, 1, w.meter.data(), m);
  // The meter array is reused for the dropout depth, so the noise levels must have been offered
  // before this loop overwrites them.
  for (std::size_t i = 0; i < m; ++i) w.meter[i] = 1.0f - w.dropout[i];
  kernels::offer_run(r.meter, 2, w.meter.data(), m);
}

// The input (with its noise) into the delay memories; the wobble and dry reads out.
void delay_pass(Retro& r, const float* left, const float* right, std::size_t m, Levels& levels) {
  RetroScratch& w = r.scratch;
  kernels::retro_delay_block(w.glide[kRetroWobble].data(), w.wow.data(), w.flutter.data(),
                             w.drift.data(), static_cast<float>(r.latency), r.sample_rate,
                             w.delay.data(), m);
  // The last delay of the previous piece is carried over so that the first slope of this one is
  // measured against its true neighbour.
  float previous = r.previous_delay;
  for (std::size_t i = 0; i < m; ++i) {
    w.meter[i] = (w.delay[i] - previous) * kCentsPerSlope;
    previous = w.delay[i];
  }
  r.previous_delay = previous;
  if (m > 0) r.pitch = w.meter[m - 1];
  kernels::offer_run(r.meter, 0, w.meter.data(), m);

  float* wob_l = r.memory[0].data();
  float* wob_r = r.memory[1].data();
  float* dry_l = r.memory[2].data();
  float* dry_r = r.memory[3].data();
  const std::uint32_t size = r.mask + 1;
  f32x4 peak = splat(levels.input);
  for (std::size_t i = 0; i < m; ++i) {
    const std::uint32_t at = (r.position + static_cast<std::uint32_t>(i)) & r.mask;
    const float l = left[i], rr = right[i];
    // Noise enters only the wobble memories, so it goes through the later wet passes while the dry
    // copy keeps the bare input.
    wob_l[at] = l + w.noise_l[i];
    wob_r[at] = rr + w.noise_r[i];
    dry_l[at] = l;
    dry_r[at] = rr;
    // The dry path is read exactly the reported latency behind. Adding the size first avoids a
    // negative index: at 10, with size 1024 and latency 288, it reads 746.
    const std::uint32_t back = (at + size - r.latency) & r.mask;
    w.dry_l[i] = dry_l[back];
    w.dry_r[i] = dry_r[back];
    peak = simd::vmax(simd::vabs(stereo_pair(l, rr)), peak);
  }
  levels.input = simd::smax(peak[0], peak[1]);
  kernels::retro_delay_read_block(wob_l, wob_r, size, r.position, w.delay.data(), w.wet_l.data(),
                                  w.wet_r.data(), m);
  // The position moves only after the block read, which takes the start of the piece, not its end.
  r.position = (r.position + static_cast<std::uint32_t>(m)) & r.mask;
}

// Calls body(start, length) for each stretch of frames whose amount is above the module
// threshold.
template <class Body>
void for_each_active(const float* amount, std::size_t m, Body&& body) {
  std::size_t i = 0;
  while (i < m) {
    // Written as a negation so that a NaN amount counts as inactive. Amounts of 0, 0.2, 0.3 and 0
    // lead to one call, body(1, 2).
    if (!(amount[i] > kModuleOn)) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < m && amount[j] > kModuleOn) ++j;
    body(i, j - i);
    i = j;
  }
}

void distort_pass(Retro& r, std::size_t m) {
  RetroScratch& w = r.scratch;
  for_each_active(w.glide[kRetroDistort].data(), m, [&](std::size_t s, std::size_t len) {
    // The wet arrays are offset by the start of the stretch, but the oversampled pairs are
    // temporary and begin at zero for each stretch.
    stereo_upsample_run(r.os, w.wet_l.data() + s, w.wet_r.data() + s, len, w.pairs.data());
    kernels::retro_distort_block(w.glide[kRetroDistort].data() + s, w.pairs.data(), len);
    stereo_downsample_run(r.os, w.pairs.data(), len, w.wet_l.data() + s, w.wet_r.data() + s);
  });
}

void digital_pass(Retro& r, std::size_t m) {
  RetroScratch& w = r.scratch;
  for (std::size_t i = 0; i < m; ++i) {
    const float g = w.glide[kRetroDigital][i];
    if (!(g > kModuleOn)) continue;
    // A hold rate of 12 kHz at 48 kHz adds 0.25 per frame, so a new value is taken every fourth
    // frame. At rates above the sample rate the floor below drops the whole cycles and every frame
    // is taken.
    r.hold_phase += w.glide[kRetroRate][i] / r.sample_rate;
    if (r.hold_phase >= 1.0f) {
      // With 4 bits q is 8 and the step 0.125, so 0.3 becomes round(2.4) / 8 = 0.25. The power
      // also accepts the fractional bit counts met during a glide.
      const float q = std::exp2(w.glide[kRetroBits][i] - 1.0f);
      r.hold_phase -= std::floor(r.hold_phase);
      r.held_l = std::round(q * w.wet_l[i]) / q;
      r.held_r = std::round(q * w.wet_r[i]) / q;
    }
    w.wet_l[i] += (r.held_l - w.wet_l[i]) * g;
    w.wet_r[i] += (r.held_r - w.wet_r[i]) * g;
  }
}

// The room, frame by frame: its four lines' damping states side by side in one vector.
void space_pass(Retro& r, std::size_t m) {
  RetroScratch& w = r.scratch;
  const f32x4 h = splat(r.room_h);
  // The factor 0.5 makes the four-way sign mix below preserve energy, and 1 - h gives the damping
  // filter unit gain at DC. With the 0.62 feedback the loop therefore stays below 1 and the tail
  // dies away.
  const f32x4 blend = splat(0.5f) * (splat(1.0f) - h);
  f32x4 f = r.room_damping;
  float* lines[kRetroRoomLines] = {r.room[0].data(), r.room[1].data(), r.room[2].data(),
                                   r.room[3].data()};
  std::array<std::uint32_t, kRetroRoomLines> pos = r.room_position;
  std::array<std::uint32_t, kRetroRoomLines> len{};
  for (std::size_t k = 0; k < kRetroRoomLines; ++k) len[k] = static_cast<std::uint32_t>(r.room[k].size());
  for (std::size_t i = 0; i < m; ++i) {
    const float s = w.glide[kRetroSpace][i];
    if (!(s > kModuleOn)) continue;
    // Each line is read at its position before that slot is overwritten, so its delay is its full
    // length. Frames with the space amount off skip this and leave the tail frozen.
    const float a = lines[0][pos[0]], b = lines[1][pos[1]], c = lines[2][pos[2]], e = lines[3][pos[3]];
    const float in = (w.wet_l[i] + w.wet_r[i]) * 0.25f;
    // (a + b + c + e), (a - b + c - e), (a + b - c - e), (a - b - c + e).
    const f32x4 sums = ((splat(a) + f32x4{b, -b, b, -b}) + f32x4{c, c, -c, -c}) + f32x4{e, -e, -e, e};
    f = (f * h + sums * blend) + splat(kOffset);
    const f32x4 back = f * splat(0.62f) + splat(in);
    for (std::size_t k = 0; k < kRetroRoomLines; ++k) {
      lines[k][pos[k]] = back[static_cast<int>(k)];
      pos[k] = pos[k] + 1 == len[k] ? 0 : pos[k] + 1;
    }
    const float keep = 1.0f - 0.3f * s;
    w.wet_l[i] = (a + 0.7f * c) * s + w.wet_l[i] * keep;
    w.wet_r[i] = (b + 0.7f * e) * s + w.wet_r[i] * keep;
  }
  r.room_damping = f;
  r.room_position = pos;
}

// Head bump and top loss where the tape stage is on, the dropout gain, the tone filter.
template <bool kLowPass, bool kHighPass>
void filter_pass(Retro& r, std::size_t m) {
  RetroScratch& w = r.scratch;
  // The filters run on local copies, and those used must be written back after the loop or their
  // states would be lost between pieces.
  BiquadLanes bump = r.bump, top = r.top, lp = r.tone_lp, hp = r.tone_hp;
  const f32x4 offset = splat(kOffset);
  for (std::size_t i = 0; i < m; ++i) {
    f32x4 x = stereo_pair(w.wet_l[i], w.wet_r[i]);
    if (w.glide[kRetroMagnetic][i] > kModuleOn) x = top.process(bump.process(x));
    x = x * splat(w.dropout[i]);
    if constexpr (kLowPass) x = lp.process(x + offset);
    if constexpr (kHighPass) x = hp.process(x + offset);
    w.wet_l[i] = x[0];
    w.wet_r[i] = x[1];
  }
  r.bump = bump;
  r.top = top;
  if constexpr (kLowPass) r.tone_lp = lp;
  if constexpr (kHighPass) r.tone_hp = hp;
}

void run_piece(Retro& r, float* left, float* right, std::size_t m, Levels& levels) {
  RetroScratch& w = r.scratch;
  // The glides come first because every later pass reads them, and the control pass next because
  // the delay and filter passes need its noise, phases and dropout gains. The input is stored in
  // the delay memories before the output block overwrites it, which allows work in place.
  glide_pass(r, m);
  control_pass(r, m, levels);
  delay_pass(r, left, right, m, levels);
  distort_pass(r, m);
  digital_pass(r, m);
  space_pass(r, m);
  kernels::retro_magnetic_block(w.glide[kRetroMagnetic].data(), w.wet_l.data(), w.wet_r.data(), m);
  // The tone thresholds lie on opposite sides of zero, so both flags are never set together and no
  // variant with both filters is needed.
  if (r.lp_active) {
    filter_pass<true, false>(r, m);
  } else if (r.hp_active) {
    filter_pass<false, true>(r, m);
  } else {
    filter_pass<false, false>(r, m);
  }
  const float peak = kernels::retro_output_block(
      w.wet_l.data(), w.wet_r.data(), w.dry_l.data(), w.dry_r.data(), w.glide[kRetroMix].data(),
      w.glide[kRetroOutput].data(), left, right, w.mid.data(), m, levels.finite);
  levels.output = simd::smax(peak, levels.output);
  r.meter.tap->lane(3).push_run(w.mid.data(), m);
}

}  // namespace

Retro::Retro() {
  tap_hold_latest(meter, 0);
  os.up.set(BiquadCoeffs{});
  os.down.set(BiquadCoeffs{});
}

std::uint32_t retro_latency(const Retro& r) { return r.latency; }

void retro_set_tone(Retro& r, float t) {
  // A tone of -1 brings the low-pass down to 20000 x 0.08 = 1600 Hz, and +1 brings the high-pass
  // up to 10 x 60 = 600 Hz. Within 0.01 of zero neither filter runs.
  const float low = t < 0.0f ? 20000.0f * std::pow(0.08f, -t) : 20000.0f;
  const float high = t < 0.0f ? 10.0f : 10.0f * std::pow(60.0f, t);
  r.lp_active = t < -0.01f;
  r.hp_active = t > 0.01f;
  r.tone_lp.set_all(design_biquad(BiquadKind::LowPass, r.sample_rate, low, 0.707f, 0.0f));
  r.tone_hp.set_all(design_biquad(BiquadKind::HighPass, r.sample_rate, high, 0.707f, 0.0f));
}

void retro_prepare(Retro& r, float sample_rate) {
  r.sample_rate = sample_rate;
  const double rate = static_cast<double>(sample_rate);
  std::uint32_t size = 1;
  // The size is rounded up to a power of two because positions wrap with a bit mask: 960 frames at
  // 48 kHz become 1024.
  const std::uint32_t span = saturating_cast<std::uint32_t>(0.02 * rate);
  while (size < span) size <<= 1;
  for (std::vector<float>& m : r.memory) m.assign(size, 0.0f);
  r.mask = size - 1;
  r.position = 0;
  r.latency = saturating_cast<std::uint32_t>(round_half_away(0.006 * rate));
  r.previous_delay = static_cast<float>(r.latency);
  for (std::size_t k = 0; k < kRetroRoomLines; ++k) {
    // A line has at least one frame, since the room reads and writes its current slot without
    // checking for an empty line.
    r.room[k].assign(std::max<std::uint32_t>(saturating_cast<std::uint32_t>(kRoomSeconds[k] * rate), 1), 0.0f);
    r.room_position[k] = 0;
  }
  r.crackle.set_lane(0, design_biquad(BiquadKind::BandPass, sample_rate, 2500.0f, 0.5f, 0.0f));
  r.crackle.set_lane(1, design_biquad(BiquadKind::BandPass, sample_rate, 2500.0f, 0.5f, 0.0f));
  r.crackle.set_lane(2, design_biquad(BiquadKind::LowPass, sample_rate, 28.0f, 0.707f, 0.0f));
  r.crackle.set_lane(3, design_biquad(BiquadKind::LowPass, sample_rate, 28.0f, 0.707f, 0.0f));
  r.hiss_hp.set_all(design_biquad(BiquadKind::HighPass, sample_rate, 1800.0f, 0.6f, 0.0f));
  r.hiss_shelf.set_all(design_biquad(BiquadKind::HighShelf, sample_rate, 7000.0f, 0.6f, 4.0f));
  stereo_oversampler_set_rate(r.os, sample_rate, 2);

  const float glide = 1.0f - std::exp(-1.0f / (0.025f * sample_rate));
  for (std::size_t k = 0; k < kRetroGlides; ++k) r.glides[k].coefficient = glide;
  // This must follow the loop above, which gives every glide the common 25 ms coefficient; the
  // gate is slower, at 60 ms.
  r.glides[kRetroGate].coefficient = 1.0f - std::exp(-1.0f / (0.06f * sample_rate));
  r.tone.coefficient = 1.0f - std::exp(-32.0f / (0.025f * sample_rate));
  r.room_h = std::exp(-16336.282f / sample_rate);
  r.drift_coeff = 1.0f - std::exp(-1.0f / (0.35f * sample_rate));
  r.dropout_coeff = 1.0f - std::exp(-1.0f / (0.015f * sample_rate));

  r.last_tone = r.last_magnetic = std::numeric_limits<float>::quiet_NaN();
  retro_set_tone(r, r.tone.value);
  design_magnetic(r, r.glides[kRetroMagnetic].value);
  // The block passes write a piece into the delay memory before reading it back: every
  // read must stay behind its own frame's write (the shortest wobble delay above 1 frame).
  const bool block_reads = static_cast<float>(r.latency) - 0.0037f * sample_rate > 1.0f;
  // At 48 kHz the shortest delay is 288 - 177.6 = 110.4 frames, so whole runs are used. The
  // fallback is single frames, and the value must not be zero, as retro_process steps by it.
  r.chunk = block_reads ? kControlRun : 1;
  tap_set_sample_rate(r.meter, sample_rate);
}

void retro_set(Retro& r, const RetroSettings& s) {
  const float magnitude = std::clamp(s.magnitude, 0.0f, 1.0f);
  const std::pair<RetroGlide, float> modules[] = {
      {kRetroNoise, s.noise},     {kRetroWobble, s.wobble}, {kRetroDistort, s.distort},
      {kRetroDigital, s.digital}, {kRetroSpace, s.space},   {kRetroMagnetic, s.magnetic}};
  // Magnitude scales the six module amounts together: noise 0.8 at magnitude 0.5 glides to 0.4. At
  // zero they all fade below the module threshold, while mix, tone and output keep their settings.
  for (const auto& [k, v] : modules) smoother_set(r.glides[k], std::clamp(v, 0.0f, 1.0f) * magnitude);
  r.noise_type = static_cast<std::uint8_t>(std::clamp(std::round(s.noise_type), 0.0f, 3.0f));
  // The rate takes effect without a glide, but it only changes the step of a running phase, so the
  // wobble itself does not jump.
  r.wobble_rate = std::clamp(s.wobble_rate_hz, 0.05f, 8.0f);
  smoother_set(r.glides[kRetroBits], std::clamp(s.bits, 2.0f, 24.0f));
  // The comparison sends a NaN to 100, which std::clamp would let through. There is no upper limit
  // here.
  smoother_set(r.glides[kRetroRate], s.rate_hz >= 100.0f ? s.rate_hz : 100.0f);
  smoother_set(r.glides[kRetroMix], std::clamp(s.mix, 0.0f, 1.0f));
  smoother_set(r.glides[kRetroOutput], std::pow(10.0f, s.output_db / 20.0f));
  smoother_set(r.tone, std::clamp(s.tone, -1.0f, 1.0f));
}

void retro_set_params(Retro& r, const ParamMap& params) {
  retro_set(r, read_retro_settings(params, r.rows));
}

void retro_reset(Retro& r) {
  for (std::vector<float>& m : r.memory) std::fill(m.begin(), m.end(), 0.0f);
  for (std::vector<float>& line : r.room) std::fill(line.begin(), line.end(), 0.0f);
  r.room_damping = splat(0.0f);
  for (BiquadLanes* b : {&r.crackle, &r.hiss_hp, &r.hiss_shelf, &r.bump, &r.top, &r.tone_lp,
                         &r.tone_hp}) {
    b->clear();
  }
  r.os.up.clear();
  r.os.down.clear();
  r.held_l = r.held_r = 0.0f;
  r.click = 0.0f;
  r.dropout_gain = r.dropout_target = 1.0f;
  r.dropout_countdown = 0;
  // A reset also restarts the generator, the phases, the drift and the positions, so
  // that what follows a reset is what follows a fresh start (a host renders the same
  // passage twice alike).
  r.random = XorShift32{};
  r.wow_phase = r.flutter_phase = r.hum_phase = r.hold_phase = 0.0f;
  r.drift_target = r.drift1 = r.drift2 = 0.0f;
  r.drift_countdown = 0;
  // Starting from the nominal delay keeps the first pitch reading after a reset from showing a
  // huge slope up from zero.
  r.previous_delay = static_cast<float>(r.latency);
  r.pitch = 0.0f;
  r.click_gain_l = r.click_gain_r = 1.0f;
  r.position = 0;
  r.room_position = {};
  // Restarting the run count makes the next block begin with run_start, whatever point in a run
  // had been reached. Glide values and targets are left as they are.
  r.runs = ControlRuns{};
}

void retro_process(Retro& r, std::span<float> left, std::span<float> right,
                   const ProcessContext& context) {
  if (r.memory[0].empty()) return;
  const std::size_t n = std::min(left.size(), right.size());
  // The transport state is taken once per block, and the gate's glide spreads the change over the
  // frames.
  smoother_set(r.glides[kRetroGate], context.playing ? 1.0f : 0.0f);
  Levels levels;
  for_each_run(
      r.runs, n, [&r] { run_start(r); },
      [&](std::size_t start, std::size_t len) {
        for (std::size_t done = 0; done < len; done += r.chunk) {
          const std::size_t m = std::min<std::size_t>(r.chunk, len - done);
          run_piece(r, left.data() + start + done, right.data() + start + done, m, levels);
        }
      });
  // A non-finite value must not stay in the memories or the recursions.
  if (!levels.finite) retro_reset(r);
  MeterTap& tap = *r.meter.tap;
  // After a reset for a non-finite value the first two levels show the fresh state, 0 cents and a
  // gain of 1, while the other three still hold this block's peaks.
  tap.set_level(0, r.pitch);
  tap.set_level(1, r.dropout_gain);
  tap.set_level(2, levels.noise);
  tap.set_level(3, levels.input);
  tap.set_level(4, levels.output);
}

}  // namespace brovane
