/*
 * Renders a fixed performance by running noise bursts through a tuned feedback delay line, one
 * string at a time, and mixing the strings into a single buffer. excitation_dry lays the phrases
 * end to end with 40 ms gaps, and synth_excitation then filters the result and scales it to its
 * target level. One noise state runs through all the strings of a render, so the order of phrases
 * and notes is part of the sound. The scalar and vector helpers do the same arithmetic, and the
 * choice between them is made once per render.
 */
#include "engine/devices/dolvek/excitation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

#include "engine/dsp/biquad.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/simd/simd_path.hpp"

namespace brovane::dolvek {
namespace {

// The phrases hold spans into these arrays, so the arrays need static storage.
constexpr float kExciteGuitarN1[] = {40};
constexpr float kExciteGuitarN3[] = {40, 47};
constexpr float kExciteGuitarN4[] = {43, 50};
constexpr float kExciteGuitarN5[] = {40, 47, 52};
constexpr float kExciteGuitarN6[] = {45, 52, 57};
constexpr float kExciteGuitarN7[] = {43, 50, 55};
constexpr float kExciteGuitarN8[] = {45};
constexpr float kExciteGuitarN9[] = {47, 54};
constexpr float kExciteGuitarN10[] = {40, 47, 52, 56, 59, 64};
constexpr float kExciteGuitarN11[] = {45, 52, 57, 60, 64};
constexpr float kExciteGuitarN12[] = {50, 57, 62, 66};
constexpr float kExciteGuitarN13[] = {52};
constexpr float kExciteGuitarN14[] = {57};
constexpr float kExciteGuitarN15[] = {62};
constexpr float kExciteGuitarN16[] = {59, 64};
constexpr float kExciteGuitarN17[] = {67};
constexpr float kExciteGuitarN18[] = {71};
constexpr float kExciteGuitarN19[] = {76};
constexpr float kExciteGuitarN20[] = {81};

// Each row gives notes, seconds, mute and strum in ms. Muted chugs, open power chords, strummed
// chords and single notes follow one another, so the level is measured over both short and
// sustained playing.
constexpr ExcitationPhrase kExciteGuitar[] = {
    {kExciteGuitarN1, 0.28f, 1.0f, 0.0f},   {kExciteGuitarN1, 0.28f, 1.0f, 0.0f},
    {kExciteGuitarN3, 0.3f, 0.9f, 0.0f},    {kExciteGuitarN4, 0.3f, 0.9f, 0.0f},
    {kExciteGuitarN5, 1.0f, 0.0f, 6.0f},    {kExciteGuitarN6, 1.0f, 0.0f, 6.0f},
    {kExciteGuitarN7, 0.8f, 0.0f, 6.0f},    {kExciteGuitarN8, 0.3f, 0.95f, 0.0f},
    {kExciteGuitarN9, 0.3f, 0.9f, 0.0f},    {kExciteGuitarN10, 1.3f, 0.0f, 14.0f},
    {kExciteGuitarN11, 1.2f, 0.0f, 14.0f},  {kExciteGuitarN12, 1.2f, 0.0f, 14.0f},
    {kExciteGuitarN13, 0.6f, 0.0f, 0.0f},   {kExciteGuitarN14, 0.6f, 0.0f, 0.0f},
    {kExciteGuitarN15, 0.7f, 0.0f, 0.0f},   {kExciteGuitarN16, 0.8f, 0.0f, 4.0f},
    {kExciteGuitarN17, 0.7f, 0.0f, 0.0f},   {kExciteGuitarN18, 0.7f, 0.0f, 0.0f},
    {kExciteGuitarN19, 0.8f, 0.0f, 0.0f},   {kExciteGuitarN20, 0.8f, 0.0f, 0.0f},
};

constexpr float kExciteBassNotes[] = {28, 31, 33, 35, 36, 38, 40, 43, 45, 47, 50, 52, 55};
// Every bass phrase is a single note, so each takes a one-element view of the shared table; i has
// to stay below the table's 13 entries.
constexpr std::span<const float> excite_bass_note(std::size_t i) {
  return std::span<const float>(kExciteBassNotes).subspan(i, 1);
}

// Notes 0, 2 and 6 of the table appear twice in a row, first open and then as a short muted note.
constexpr ExcitationPhrase kExciteBass[] = {
    {excite_bass_note(0), 0.7f, 0.0f, 0.0f},  {excite_bass_note(0), 0.3f, 0.8f, 0.0f},
    {excite_bass_note(1), 0.6f, 0.0f, 0.0f},  {excite_bass_note(2), 0.7f, 0.0f, 0.0f},
    {excite_bass_note(2), 0.3f, 0.8f, 0.0f},  {excite_bass_note(3), 0.5f, 0.0f, 0.0f},
    {excite_bass_note(4), 0.7f, 0.0f, 0.0f},  {excite_bass_note(5), 0.6f, 0.0f, 0.0f},
    {excite_bass_note(6), 0.7f, 0.0f, 0.0f},  {excite_bass_note(6), 0.3f, 0.7f, 0.0f},
    {excite_bass_note(7), 0.6f, 0.0f, 0.0f},  {excite_bass_note(8), 0.6f, 0.0f, 0.0f},
    {excite_bass_note(9), 0.5f, 0.0f, 0.0f},  {excite_bass_note(10), 0.6f, 0.0f, 0.0f},
    {excite_bass_note(11), 0.6f, 0.0f, 0.0f}, {excite_bass_note(12), 0.6f, 0.0f, 0.0f},
};

struct ExciteInstrument {
  // The corner at mute 0; a full mute lowers it to 40 percent, 1200 Hz for the guitar.
  float burst_corner;  // Hz, open string
  // The time an open 110 Hz note takes to fall by 60 dB; lower notes ring longer and higher ones
  // shorter.
  float decay_scale;   // s
  float pickup;        // share of the period
  float lowpass_hz;
  float lowpass_q;
};

constexpr ExciteInstrument kExciteGuitarConsts{3000.0f, 3.5f, 0.21f, 3800.0f, 1.5f};
constexpr ExciteInstrument kExciteBassConsts{1800.0f, 5.0f, 0.17f, 2600.0f, 1.0f};

const ExciteInstrument& excite_consts(RigInstrument instrument) {
  return instrument == RigInstrument::bass ? kExciteBassConsts : kExciteGuitarConsts;
}

constexpr float kExciteTwoPi = 6.28318530717958647692f;
// Spare samples after the last gap. Phrase and gap lengths are rounded down one by one, while the
// total is rounded once.
constexpr std::size_t kExciteTail = 64;

// Converting a negative float to an unsigned integer is undefined, so negative values and NaN give
// 0 here.
std::size_t excite_whole(float x) { return x > 0.0f ? static_cast<std::size_t>(x) : 0; }

// out[i] = line[i] - line[i - e], the samples before e read as 0.
void excite_pickup_scalar(float* out, const float* line, std::size_t n, std::size_t e) {
  const std::size_t head = std::min(e, n);
  for (std::size_t i = 0; i < head; ++i) out[i] = line[i];
  for (std::size_t i = head; i < n; ++i) out[i] = line[i] - line[i - e];
}

void excite_pickup_vector(float* out, const float* line, std::size_t n, std::size_t e) {
  using namespace simd;
  const std::size_t head = std::min(e, n);
  for (std::size_t i = 0; i < head; ++i) out[i] = line[i];
  std::size_t i = head;
  // The loop starts at e, so the delayed load never reaches before the line. It reads only from
  // line and writes only to out, which keeps delays shorter than eight samples correct.
  for (; i + 8 <= n; i += 8) store8(out + i, load8(line + i) - load8(line + i - e));
  for (; i < n; ++i) out[i] = line[i] - line[i - e];
}

// Sum of squares in eight running lanes (lane i mod 8), folded as the vector form folds.
float excite_energy_scalar(const float* x, std::size_t n) {
  std::array<float, 8> lanes{};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (std::size_t k = 0; k < 8; ++k) lanes[k] += x[i + k] * x[i + k];
  }
  float sum = 0.0f;
  for (float l : lanes) sum += l;
  for (; i < n; ++i) sum += x[i] * x[i];
  return sum;
}

// Lane k sums the squares of samples k, k + 8, k + 16 and so on, and the fold adds lanes 0 to 7 in
// order. Float addition depends on order, so a change here without the same change in the scalar
// form can make the rendered level differ between machines.
float excite_energy_vector(const float* x, std::size_t n) {
  using namespace simd;
  f32x8 acc = splat8(0.0f);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const f32x8 v = load8(x + i);
    acc += v * v;
  }
  float sum = 0.0f;
  for (int k = 0; k < 8; ++k) sum += acc[k];
  for (; i < n; ++i) sum += x[i] * x[i];
  return sum;
}

// dst[i] += src[i] x scale.
void excite_mix_scalar(float* dst, const float* src, std::size_t n, float scale) {
  for (std::size_t i = 0; i < n; ++i) dst[i] += src[i] * scale;
}

void excite_mix_vector(float* dst, const float* src, std::size_t n, float scale) {
  using namespace simd;
  std::size_t i = 0;
  const f32x8 s = splat8(scale);
  for (; i + 8 <= n; i += 8) store8(dst + i, load8(dst + i) + load8(src + i) * s);
  for (; i < n; ++i) dst[i] += src[i] * scale;
}

// Buffers kept from string to string so that their memory is reused. The ring has to be zeroed for
// every string, or the end of the previous one would sound in the next; line and out are
// overwritten in full.
struct ExciteScratch {
  std::vector<float> burst;
  std::vector<float> ring;
  std::vector<float> line;
  std::vector<float> out;
  bool vector = true;
};

// One plucked string of `len` samples, added into dst at level `level` over its first
// 100 ms. The noise state runs on through the call.
void excite_string(ExciteScratch& w, std::uint32_t& noise, float note, std::size_t len, float mute, float level,
                   float rate, const ExciteInstrument& inst, float* dst) {
  if (len == 0) return;
  // Equal temperament around note 69 at 440 Hz: note 45 gives 110 Hz, which at 48000 Hz is a
  // period of 436.36 samples.
  const float f = 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
  const float period = rate / f;
  const std::size_t whole_period = excite_whole(period);

  // Noise feeds the first period only; the second gives the two low-pass filters room to ring out.
  const std::size_t burst_len = 2 * whole_period;
  w.burst.assign(burst_len, 0.0f);
  const float k1 = 1.0f - std::exp(-kExciteTwoPi * 1.6f * f / rate);
  // The more a note is muted, the darker its burst: mute 1 leaves 0.4 of the instrument's corner.
  const float k2 = 1.0f - std::exp(-kExciteTwoPi * (1.0f - 0.6f * mute) * inst.burst_corner / rate);
  const float burst_gain = std::sqrt(period / 40.0f);
  float s1 = 0.0f;
  float s2 = 0.0f;
  for (std::size_t i = 0; i < burst_len; ++i) {
    float c = 0.0f;
    if (i < whole_period) {
      // A 32-bit xorshift step. The factor is 2 to the power -32, so the value below spans about
      // -1 to 1. Since the state carries over, a repeated phrase starts from different noise.
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      c = static_cast<float>(noise) * 2.3283064365386963e-10f * 2.0f - 1.0f;
    }
    s1 += (c - s1) * k1;
    s2 += (s1 - s2) * k2;
    w.burst[i] = burst_gain * s2;
  }
  const std::size_t pick = excite_whole(0.13f * period);
  // Runs downwards so that each sample subtracts one that is still unchanged; upwards, it would
  // feed back on itself. For the 110 Hz note the distance is 56 samples.
  for (std::size_t i = whole_period; i-- > pick;) w.burst[i] -= w.burst[i - pick];

  // The loop's low-pass coefficient: 0.18 for an open string, 0.68 at mute 1. The cap of 0.8
  // matches the floor of 0.2 on 1 - a in the next line, which keeps that division bounded.
  const float a = std::min(0.5f * mute + 0.18f, 0.8f);
  // The filter and the interpolation take part of the loop's time, so the delay is made shorter
  // than the period to hold the pitch. The open 110 Hz note gives 435.75: a whole delay of 435 and
  // a fraction t of 0.75.
  const float z = period - 0.5f - 0.5f * a / std::max(1.0f - a, 0.2f);
  const float d_floor = std::floor(z);
  const float t = z - d_floor;
  const float w_gain = std::clamp(std::pow(110.0f / f, 0.25f), 0.5f, 1.6f);
  const float decay = w_gain * (1.0f - 0.93f * mute) * inst.decay_scale;
  // Gain for one trip round the loop. A note makes decay x rate / period trips in decay seconds,
  // and together they multiply to 0.001, which is -60 dB. At mute 1 decay shrinks to 7 percent,
  // about 0.25 s for a 110 Hz guitar note.
  const float g = std::pow(10.0f, -3.0f * period / (decay * rate));

  const std::size_t ceil_period = static_cast<std::size_t>(std::ceil(period));
  // The slots beyond the period leave room for the second interpolation read, one sample further
  // back than the first.
  const std::size_t ring_len = ceil_period + 4;
  const std::size_t pickup = std::min(excite_whole(period * inst.pickup), ceil_period + 3);
  const std::size_t delay = d_floor > 0.0f ? static_cast<std::size_t>(d_floor) % ring_len : 0;
  w.ring.assign(ring_len, 0.0f);
  w.line.resize(len);
  // Read slots: n - D and n - D - 1 modulo the ring.
  std::size_t read0 = (ring_len - delay) % ring_len;
  std::size_t read1 = (read0 + ring_len - 1) % ring_len;
  std::size_t write = 0;
  float s = 0.0f;
  const float one_a = 1.0f - a;
  const float one_t = 1.0f - t;
  for (std::size_t n = 0; n < len; ++n) {
    // Both reads come before the write of this step. Until the delay has passed they find zeros,
    // so the burst alone starts the string.
    s = a * s + one_a * (one_t * w.ring[read0] + t * w.ring[read1]);
    const float v = g * s + (n < burst_len ? w.burst[n] : 0.0f);
    w.ring[write] = v;
    w.line[n] = v;
    if (++write == ring_len) write = 0;
    if (++read0 == ring_len) read0 = 0;
    if (++read1 == ring_len) read1 = 0;
  }

  w.out.resize(len);
  // At least one sample, because the energy is divided by this count. Measuring the attack alone
  // gives long and short notes the same starting level.
  const std::size_t head = std::max<std::size_t>(1, std::min(len, excite_whole(0.1f * rate)));
  float energy = 0.0f;
  if (w.vector) {
    excite_pickup_vector(w.out.data(), w.line.data(), len, pickup);
    energy = excite_energy_vector(w.out.data(), head);
  } else {
    excite_pickup_scalar(w.out.data(), w.line.data(), len, pickup);
    energy = excite_energy_scalar(w.out.data(), head);
  }
  const float rms = std::sqrt(energy / static_cast<float>(head));
  // The floor keeps a silent string from dividing by zero.
  const float scale = level / std::max(rms, 1e-9f);
  if (w.vector) {
    excite_mix_vector(dst, w.out.data(), len, scale);
  } else {
    excite_mix_scalar(dst, w.out.data(), len, scale);
  }
}

}  // namespace

std::span<const ExcitationPhrase> excitation_phrases(RigInstrument instrument) {
  if (instrument == RigInstrument::bass) return kExciteBass;
  return kExciteGuitar;
}

std::vector<float> excitation_dry(RigInstrument instrument, float sample_rate) {
  const float rate = sample_rate;
  const auto phrases = excitation_phrases(instrument);
  const ExciteInstrument& inst = excite_consts(instrument);
  float seconds = 0.0f;
  // Durations and gaps add up to about 14.8 s for guitar and 9.5 s for bass.
  for (const ExcitationPhrase& p : phrases) seconds += p.duration + 0.04f;
  const std::size_t total = excite_whole(rate * seconds) + kExciteTail;
  std::vector<float> buffer(total, 0.0f);

  ExciteScratch scratch;
  scratch.vector = simd_path() != SimdPath::Scalar;
  // Starting from the same seed in each call makes the render repeatable. The seed must not be 0,
  // because xorshift never leaves 0.
  std::uint32_t noise = 0x9e3779b9u;
  constexpr float kVelocities[] = {1.0f, 0.8f, 0.9f, 0.7f};
  const std::size_t fade = excite_whole(0.02f * rate);
  const std::size_t gap = excite_whole(0.04f * rate);
  std::size_t start = 0;
  std::size_t k = 0;
  for (const ExcitationPhrase& p : phrases) {
    // Strings with unrelated phases add in power, so dividing by the root of the note count keeps
    // a chord near the level of a single note. The six-note chord is phrase 9, takes velocity 0.8
    // and gets about 0.033 per string.
    const float level = 0.1f * kVelocities[k % 4] / std::sqrt(static_cast<float>(p.notes.size()));
    ++k;
    const std::size_t phrase_len = excite_whole(p.duration * rate);
    for (std::size_t j = 0; j < p.notes.size(); ++j) {
      // With a 14 ms strum the sixth string starts 70 ms late and is 70 ms shorter, so all strings
      // stop together.
      const float offset = static_cast<float>(j) * p.strum / 1000.0f;
      const std::size_t note_start = start + excite_whole(rate * offset);
      // Skipping here keeps total - note_start from wrapping round and the destination pointer
      // inside the buffer.
      if (note_start >= total) continue;
      const std::size_t len = std::min(excite_whole((p.duration - offset) * rate), total - note_start);
      excite_string(scratch, noise, p.notes[j], len, p.mute, level, rate, inst, buffer.data() + note_start);
    }
    const std::size_t n = std::min(fade, phrase_len);
    for (std::size_t m = 0; m < n; ++m) {
      const std::size_t at = start + phrase_len - 1 - m;
      // The last sample is multiplied by 0 and earlier ones by steadily more, over 20 ms. Fading
      // the mix covers every string of the phrase at once, and the gap keeps the next phrase out
      // of it.
      if (at < total) buffer[at] *= static_cast<float>(m) / static_cast<float>(fade);
    }
    start += phrase_len + gap;
  }
  return buffer;
}

std::vector<float> synth_excitation(RigInstrument instrument, float sample_rate) {
  std::vector<float> buffer = excitation_dry(instrument, sample_rate);
  excitation_tone_filter(buffer, sample_rate, instrument);
  // Measured after the filters, since they change the level. A reading of -30 dB gives +6 dB, a
  // factor of about 2.
  const float gain = std::pow(10.0f, (-24.0f - gated_level_db(buffer)) / 20.0f);
  for (float& x : buffer) x *= gain;
  return buffer;
}

void excitation_tone_filter(std::span<float> samples, float sample_rate, RigInstrument instrument) {
  const ExciteInstrument& inst = excite_consts(instrument);
  // The filter state lives for this call only, so a signal has to be passed whole; in pieces, each
  // piece would start from rest.
  BiquadSection low{design_biquad(BiquadKind::LowPass, sample_rate, inst.lowpass_hz, inst.lowpass_q, 0.0f)};
  BiquadSection high{design_biquad(BiquadKind::HighPass, sample_rate, 25.0f, 0.7071f, 0.0f)};
  for (float& x : samples) x = high.process(low.process(x));
}

float gated_level_db(std::span<const float> samples) {
  if (samples.empty()) return -120.0f;
  constexpr std::size_t kBlock = 1024;
  std::vector<double> powers;
  powers.reserve((samples.size() + kBlock - 1) / kBlock);
  for (std::size_t i = 0; i < samples.size(); i += kBlock) {
    const std::size_t n = std::min(kBlock, samples.size() - i);
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) sum += static_cast<double>(samples[i + k]) * samples[i + k];
    // Dividing by the block's own length keeps a short last block comparable with the others.
    powers.push_back(sum / static_cast<double>(n));
  }
  std::vector<double> sorted = powers;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  // The reference is not the very loudest block, so a few peaks can't lift the gate: of 692 blocks
  // it is the 35th loudest. With fewer than 20 blocks the index is 0 and the loudest is used.
  const double gate = 0.001 * sorted[sorted.size() / 20];
  double sum = 0.0;
  std::size_t count = 0;
  for (double p : powers) {
    // Strictly above, so an all-zero signal, whose gate is 0, counts no block and ends at the -200
    // dB floor below.
    if (p > gate) {
      sum += p;
      ++count;
    }
  }
  const double mean = count > 0 ? sum / static_cast<double>(count) : 0.0;
  return static_cast<float>(10.0 * std::log10(std::max(mean, 1e-20)));
}

}  // namespace brovane::dolvek
