/*
 * Finds click positions on the musical grid and mixes the clicks into a stereo block. For each
 * block next_click looks up the first click from the transport position, start_click loads one of
 * two alternating voices, and play_click_run renders the voices in runs that end where the next
 * click begins. Preparing renders the twelve unscaled shapes for the sample rate; a voice that
 * matches one reads it, and otherwise the samples are computed as they play. Both routes move the
 * same voice counters, so a click can continue on either.
 */
#include "engine/devices/instruments/click/metronome.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"
#include "engine/tempo/tempo_map.hpp"

namespace brovane {
namespace {

// Pitch (Hz) by sound for an accented bar, a beat (or unaccented bar), a subdivision;
// and the click's length in seconds.
struct SoundShape {
  float bar, beat, sub, length_s;
};
// Indexed by the sound setting, in the same order as the cases in shape_sample and
// render_click_run; the three must change together.
constexpr SoundShape kSounds[4] = {
    {1600.0f, 1000.0f, 1250.0f, 0.03f},  // Beep
    {2350.0f, 1800.0f, 1500.0f, 0.06f},  // Wood
    {4200.0f, 3200.0f, 2600.0f, 0.02f},  // Tick
    {760.0f, 560.0f, 480.0f, 0.25f},     // Bell
};

std::uint64_t position_of(double seconds, double rate) {
  // The 1e-6 of a sample absorbs rounding: a product of 24000.0000001 stays at sample 24000
  // instead of being pushed to 24001 by the ceiling. Times before zero become sample 0.
  return saturating_cast<std::uint64_t>(std::max(std::ceil(seconds * rate - 1e-6), 0.0));
}

// sin(2 pi frac(r f t)), the product and its fraction in double.
float partial(double r, float frequency, float t) {
  // The whole cycles are removed in double, before narrowing, so the phase does not lose precision
  // as the click goes on.
  const double x = r * static_cast<double>(frequency) * static_cast<double>(t);
  return kernels::sin_2pi_scalar(static_cast<float>(x - std::floor(x)));
}

std::uint32_t click_length(std::uint8_t sound, float sample_rate) {
  // The sound must be 0 to 3, as it indexes the table directly. Bell at 48000 Hz gives 0.25 *
  // 48000 = 12000 samples.
  return saturating_cast<std::uint32_t>(std::trunc(kSounds[sound].length_s * sample_rate));
}

void start_click(Metronome& m, ClickKind kind) {
  const SoundShape& shape = kSounds[m.sound];
  float frequency = shape.beat;
  float factor = 1.0f;
  // A bar with the accent off matches neither branch and keeps the beat's pitch and unit gain.
  if (kind == ClickKind::Bar && m.accent) {
    frequency = shape.bar;
    factor = std::pow(10.0f, m.accent_db / 20.0f);
  } else if (kind == ClickKind::Subdivision) {
    frequency = shape.sub;
    // This is -8 dB: 10^(-8 / 20) = 0.398.
    factor = 0.39810717f;
  }
  ClickVoice& v = m.voices[m.next_voice];
  v.length = click_length(m.sound, m.sample_rate);
  v.remaining = v.length;
  v.elapsed = 0;
  v.amplitude = m.level * factor;
  v.frequency = frequency;
  // The same seed as in render_shapes, so a click computed live has the same noise as the stored
  // one.
  v.noise = 0x2545F491u;
  v.sound = m.sound;
  // The voices take turns, so a click may ring on under its successor; a third click replaces the
  // older of the two even if it still sounds.
  m.next_voice ^= 1u;
  m.meter.tap->set_level(0, static_cast<float>(kind));
  m.meter.tap->set_level(1, v.amplitude);
}

}  // namespace

// Returns the first click at or after sample b, or nothing if four tries fail to reach it. A tempo
// map decides the grid when there is one; otherwise the grid is counted from sample 0 at the
// context's tempo and time signature.
std::optional<ClickPoint> next_click(float sample_rate, std::uint32_t subdivision, const ProcessContext& context,
                                     std::uint64_t b) {
  const double sr = sample_rate;
  const std::uint32_t n = std::max<std::uint32_t>(subdivision, 1);
  if (context.tempo_map != nullptr) {
    double from = static_cast<double>(b) / sr;
    for (int tries = 0; tries < 4; ++tries) {
      const GridPoint g = next_grid_point(*context.tempo_map, from, n);
      const std::uint64_t pos = position_of(g.seconds, sr);
      if (pos >= b) return ClickPoint{pos, static_cast<ClickKind>(g.kind)};
      // The grid point rounded to a sample before b, so the search resumes just past it.
      from = g.seconds + 1e-6;
    }
    return std::nullopt;
  }
  // A non-finite tempo plays as 120 BPM, as a missing one.
  const double tempo = std::isfinite(context.tempo_bpm) ? context.tempo_bpm : 120.0;
  const double den = context.time_sig_den == 0 ? 1.0 : static_cast<double>(context.time_sig_den);
  const double num = context.time_sig_num == 0 ? 1.0 : static_cast<double>(context.time_sig_num);
  // Seconds per tick. At 120 BPM in 4/4 with n = 2 this is 60 / 120 * 4 / 4 / 2 = 0.25 s, and a
  // bar has 8 ticks. At 48000 Hz, b = 12001 then gives k = 2 and sample 24000, which is a beat
  // because 2 % 8 is not 0 but 2 % 2 is.
  const double g = 60.0 / std::max(tempo, 1.0) * 4.0 / den / static_cast<double>(n);
  const auto ticks_per_bar = static_cast<std::uint64_t>(static_cast<double>(n) * num);
  auto tick_at = [](double x) { return saturating_cast<std::uint64_t>(std::max(std::ceil(x - 1e-7), 0.0)); };
  std::uint64_t k = tick_at(static_cast<double>(b) / sr / g);
  for (int tries = 0; tries < 4; ++tries) {
    const std::uint64_t pos = position_of(static_cast<double>(k) * g, sr);
    if (pos >= b) {
      // The bar test comes first because a bar's tick is also a multiple of n and would otherwise
      // count as a beat.
      const ClickKind kind = k % ticks_per_bar == 0 ? ClickKind::Bar
                             : k % n == 0           ? ClickKind::Beat
                                                    : ClickKind::Subdivision;
      return ClickPoint{pos, kind};
    }
    k = tick_at((static_cast<double>(k) * g + 1e-6) / g);
  }
  return std::nullopt;
}

namespace {

// The click's shape at its current sample, before amplitude and end fade (advances the
// tick's noise).
float shape_sample(ClickVoice& v, float sr) {
  const auto r = static_cast<float>(v.remaining);
  const float t = static_cast<float>(v.elapsed) / sr;
  switch (v.sound) {
    case 0: {
      // Falls linearly from 1 to 1 / length and is squared below, so this sound's decay scales
      // with its length instead of using a fixed time constant.
      const float left = r / static_cast<float>(v.length);
      return partial(1.0, v.frequency, t) * left * left;
    }
    case 1:
      return (partial(1.0, v.frequency, t) + 0.55f * partial(1.58, v.frequency, t)) * kernels::exp_scalar(-t / 0.009f) *
             0.8f;
    case 2: {
      // The generator advances on every sample, even after the 1.5 ms burst is over, which keeps
      // its state a function of the samples played alone.
      v.noise = v.noise * 1664525u + 1013904223u;
      // The upper 23 bits fit a float's precision and map to -1 up to just under 1.
      const float noise = t < 0.0015f ? (1.0f - t / 0.0015f) *
                                            ((static_cast<float>(v.noise >> 9) * 0x1p-23f) * 2.0f - 1.0f) * 0.6f
                                      : 0.0f;
      return kernels::exp_scalar(-t / 0.0025f) * partial(1.0, v.frequency, t) + noise;
    }
    default:
      return kernels::tanh_scalar(1.6f * (partial(1.0, v.frequency, t) + 0.8f * partial(1.504, v.frequency, t))) *
             kernels::exp_scalar(-t / 0.055f) * 0.75f;
  }
}

}  // namespace

float render_click_voice(ClickVoice& v, float sr) {
  if (v.remaining == 0) return 0.0f;
  // Read before the counters move: the first sample sees the full length and the last sees 1, so
  // the 0.5 ms end fade finishes near zero. At 44100 Hz the last gain is about 1 / 22.05 = 0.045.
  const auto r = static_cast<float>(v.remaining);
  const float s = shape_sample(v, sr);
  v.elapsed += 1;
  v.remaining -= 1;
  return s * v.amplitude * std::min(r / (0.0005f * sr), 1.0f);
}

namespace {

using simd::f32x4;
using simd::splat;
using f64x2 = double __attribute__((vector_size(16)));

// sin(2 pi frac(r f t)) on four lanes: the product and its fraction in double, as
// partial() computes it (x >= 0, so the fraction is x less its truncation).
f32x4 partial4(double r, float frequency, f32x4 t) {
  const double rf = r * static_cast<double>(frequency);
  const f64x2 lo = f64x2{rf, rf} * f64x2{static_cast<double>(t[0]), static_cast<double>(t[1])};
  const f64x2 hi = f64x2{rf, rf} * f64x2{static_cast<double>(t[2]), static_cast<double>(t[3])};
  using i64x2 = std::int64_t __attribute__((vector_size(16)));
  const f64x2 flo = lo - __builtin_convertvector(__builtin_convertvector(lo, i64x2), f64x2);
  const f64x2 fhi = hi - __builtin_convertvector(__builtin_convertvector(hi, i64x2), f64x2);
  return kernels::sin_2pi4(f32x4{static_cast<float>(flo[0]), static_cast<float>(flo[1]), static_cast<float>(fhi[0]),
                                 static_cast<float>(fhi[1])});
}

}  // namespace

void render_click_run(ClickVoice& v, float sr, float* out, std::size_t n) {
  std::size_t i = 0;
  const float fade = 0.0005f * sr;
  // Four lanes need four samples left in both the output and the voice. The scalar loop at the end
  // finishes the rest and writes zeros once the voice has run out.
  for (; i + 4 <= n && v.remaining >= 4; i += 4) {
    f32x4 r, t, noise = splat(0.0f);
    for (int k = 0; k < 4; ++k) {
      r[k] = static_cast<float>(v.remaining - static_cast<std::uint32_t>(k));
      t[k] = static_cast<float>(v.elapsed + static_cast<std::uint32_t>(k)) / sr;
    }
    f32x4 s;
    switch (v.sound) {
      case 0: {
        const f32x4 left = r / splat(static_cast<float>(v.length));
        s = partial4(1.0, v.frequency, t) * left * left;
        break;
      }
      case 1:
        s = (partial4(1.0, v.frequency, t) + splat(0.55f) * partial4(1.58, v.frequency, t)) *
            kernels::exp4(-t / splat(0.009f)) * splat(0.8f);
        break;
      case 2: {
        // Each noise value depends on the one before, so the lanes are filled in sample order,
        // giving the same sequence as shape_sample.
        for (int k = 0; k < 4; ++k) {
          v.noise = v.noise * 1664525u + 1013904223u;
          noise[k] = (static_cast<float>(v.noise >> 9) * 0x1p-23f) * 2.0f - 1.0f;
        }
        // Computed for all lanes, then dropped by the select below where t has passed 1.5 ms and
        // the ramp would turn negative.
        const f32x4 burst = (splat(1.0f) - t / splat(0.0015f)) * noise * splat(0.6f);
        s = kernels::exp4(-t / splat(0.0025f)) * partial4(1.0, v.frequency, t) +
            (t < splat(0.0015f) ? burst : splat(0.0f));
        break;
      }
      default:
        s = kernels::tanh4(splat(1.6f) * (partial4(1.0, v.frequency, t) + splat(0.8f) * partial4(1.504, v.frequency, t))) *
            kernels::exp4(-t / splat(0.055f)) * splat(0.75f);
        break;
    }
    simd::store4(out + i, s * splat(v.amplitude) * simd::vmin(r / splat(fade), splat(1.0f)));
    v.elapsed += 4;
    v.remaining -= 4;
  }
  for (; i < n; ++i) out[i] = render_click_voice(v, sr);
}

void render_click_run_scalar(ClickVoice& v, float sr, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = render_click_voice(v, sr);
}

namespace {

// Above this rate the shapes would take megabytes: clicks are rendered as they play.
constexpr float kMaxShapeRate = 768000.0f;

void render_shapes(ClickShapes& shapes, float sr) {
  // Rate 0 marks the table as unusable until every shape is written. Leaving early, for a high
  // rate or failed allocation, therefore makes shape_of answer null and clicks render live.
  shapes.rate = 0.0f;
  if (sr > kMaxShapeRate) return;
  std::size_t total = 0;
  // Three pitches per sound: at 48000 Hz that is 3 * (1440 + 2880 + 960 + 12000) = 51840 samples.
  for (std::uint8_t sound = 0; sound < 4; ++sound) total += 3u * click_length(sound, sr);
  try {
    shapes.samples.assign(total, 0.0f);
  } catch (const std::bad_alloc&) {
    shapes.samples = {};
    return;
  }
  std::uint32_t at = 0;
  for (std::uint8_t sound = 0; sound < 4; ++sound) {
    const SoundShape& shape = kSounds[sound];
    const float pitches[3] = {shape.bar, shape.beat, shape.sub};
    for (int p = 0; p < 3; ++p) {
      ClickVoice v{};
      v.length = v.remaining = click_length(sound, sr);
      v.frequency = pitches[p];
      v.noise = 0x2545F491u;
      v.sound = sound;
      shapes.slots[sound * 3u + static_cast<unsigned>(p)] = {at, v.length, v.frequency};
      // shape_sample advances only the noise, so the counters are moved here. Amplitude and end
      // fade are left out, which lets one stored shape serve every level.
      for (std::uint32_t e = 0; e < v.length; ++e, ++v.elapsed, --v.remaining) {
        shapes.samples[at + e] = shape_sample(v, sr);
      }
      at += v.length;
    }
  }
  shapes.rate = sr;
}

const float* shape_of(const ClickShapes& shapes, const ClickVoice& v, float sr) {
  if (shapes.rate != sr || v.sound > 3) return nullptr;
  for (unsigned p = 0; p < 3; ++p) {
    const ClickShapes::Slot& slot = shapes.slots[v.sound * 3u + p];
    // The exact float match works because both sides copy their pitch from kSounds. The length
    // must match too, so that elapsed stays within the slot, for instance for a voice begun at
    // another sample rate.
    if (slot.frequency == v.frequency && slot.length == v.length) return shapes.samples.data() + slot.offset;
  }
  return nullptr;
}

}  // namespace

// Writes exactly n samples, overwriting out, and leaves the voice as if the live renderer had
// produced them.
void play_click_run(const ClickShapes& shapes, ClickVoice& v, float sr, float* out, std::size_t n) {
  const float* shape = shape_of(shapes, v, sr);
  if (shape == nullptr) {
    render_click_run(v, sr, out, n);
    return;
  }
  const std::size_t live = std::min<std::size_t>(n, v.remaining);
  const float* s = shape + v.elapsed;
  const float fade = 0.0005f * sr;
  // A sample whose remaining count r is at least the fade length has r / fade >= 1: no fade.
  const auto fade_from = static_cast<std::uint32_t>(std::ceil(fade));
  // Number of samples before the fade begins. At 44100 Hz fade_from is 23, so a voice with 100
  // remaining has 100 - 23 + 1 = 78 plain samples, at counts 100 down to 23.
  const std::size_t plain =
      v.remaining >= fade_from ? std::min<std::size_t>(live, v.remaining - fade_from + 1u) : 0u;
  const simd::f32x4 amplitude = simd::splat(v.amplitude);
  std::size_t k = 0;
  for (; k + 4 <= plain; k += 4) simd::store4(out + k, simd::load4(s + k) * amplitude);
  for (; k < plain; ++k) out[k] = s[k] * v.amplitude;
  for (; k < live; ++k) {
    const auto r = static_cast<float>(v.remaining - static_cast<std::uint32_t>(k));
    out[k] = s[k] * v.amplitude * std::min(r / fade, 1.0f);
  }
  // The caller sums whole runs of both voices, so the part after the click's end has to be silent
  // and not left over from an earlier run.
  std::fill(out + live, out + n, 0.0f);
  // The stored shape already contains the noise; the state is stepped along so that a later live
  // run picks up the sequence at the right place.
  if (v.sound == 2) {
    for (std::size_t i = 0; i < live; ++i) v.noise = v.noise * 1664525u + 1013904223u;
  }
  v.elapsed += static_cast<std::uint32_t>(live);
  v.remaining -= static_cast<std::uint32_t>(live);
}

void metronome_prepare(Metronome& m, float sample_rate) {
  m.sample_rate = std::max(sample_rate, 1.0f);
  tap_set_sample_rate(m.meter, m.sample_rate);
  // Rendering allocates, so it is skipped when the rate is unchanged. After a failed attempt the
  // stored rate is 0 and the next prepare tries again.
  if (m.shapes.rate != m.sample_rate) render_shapes(m.shapes, m.sample_rate);
}

void metronome_set(Metronome& m, const ClickSettings& s) {
  // The clamp also guards the kSounds lookups, which do not check the index. Changes apply from
  // the next click, as a voice copies its sound, pitch and amplitude when it starts.
  m.sound = static_cast<std::uint8_t>(std::clamp(std::round(s.sound), 0.0f, 3.0f));
  m.accent = s.accent >= 0.5f;
  m.accent_db = std::clamp(s.accent_db, 0.0f, 12.0f);
  m.subdivision = static_cast<std::uint32_t>(std::clamp(std::round(s.subdivision), 1.0f, 4.0f));
  m.level = std::pow(10.0f, std::clamp(s.level_db, -36.0f, 6.0f) / 20.0f);
}

void metronome_set_params(Metronome& m, const ParamMap& params) { metronome_set(m, read_click_settings(params, m.rows)); }

// Cuts off ringing clicks at once; settings and rendered shapes are kept.
void metronome_reset(Metronome& m) { m.voices = {}; }

void metronome_process(Metronome& m, std::span<float> left, std::span<float> right, const ProcessContext& context) {
  const std::size_t n = std::min(left.size(), right.size());
  std::optional<ClickPoint> next;
  // Looked up afresh from the transport position for each block, so no grid state is carried over
  // a jump. When stopped no new click starts, but voices already ringing play to their end.
  if (context.playing) next = next_click(m.sample_rate, m.subdivision, context, context.position);
  constexpr std::size_t kRun = 64;
  alignas(16) float a[kRun];
  alignas(16) float b[kRun];
  std::size_t i = 0;
  while (i < n) {
    if (next && context.position + i == next->position) {
      start_click(m, next->kind);
      // Searching from one sample later keeps the same grid point from being found again.
      next = next_click(m.sample_rate, m.subdivision, context, next->position + 1);
    }
    // Up to the next click start (or a run's length), both voices side by side.
    std::size_t stop = std::min(n, i + kRun);
    if (next && next->position > context.position + i && next->position < context.position + stop) {
      // Ends the run on the click itself: with the block at 1000 and a click at 1040 the run
      // covers offsets 0 to 39, and the next pass starts the click at i = 40.
      stop = static_cast<std::size_t>(next->position - context.position);
    }
    if (m.voices[0].remaining == 0 && m.voices[1].remaining == 0) {
      i = stop;
      continue;
    }
    const std::size_t len = stop - i;
    play_click_run(m.shapes, m.voices[0], m.sample_rate, a, len);
    play_click_run(m.shapes, m.voices[1], m.sample_rate, b, len);
    for (std::size_t k = 0; k < len; ++k) {
      const float out = a[k] + b[k];
      // Added to the block, so audio already in the buffers is kept.
      left[i + k] += out;
      right[i + k] += out;
    }
    i = stop;
  }
}

}  // namespace brovane
