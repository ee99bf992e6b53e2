/*
 * Builds the slicer's engine, takes in its settings and renders its audio in chunks of at most
 * kChunk frames. Within a chunk the voices are written into the two mix buffers, which then pass
 * in place through filter, drive, crush and the built-in effects before the output stage applies
 * the level. Events split the voice rendering only; the later stages run over the whole chunk.
 * Filter, wobble, crush and level state lives in SnibEngine and carries on from chunk to chunk.
 * Preparing sets the sample rate and sends the current settings to the effects.
 */
#include "engine/devices/snib/snib_engine.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "engine/catalog/spec_families.hpp"
#include "engine/devices/snib/filter/snib_filter_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/simd_path.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "engine/tempo/tempo_map.hpp"

namespace brovane::snib {
namespace {

// The order is shared by index with the maps in apply_snib_fx_settings and with kAmounts in
// snib_effects; changing one means changing all three.
constexpr std::string_view kSnibEffectIds[4] = {"ott", "compressor", "delay", "reverb"};

float snib_start_level() { return static_cast<float>(std::pow(10.0, -3.0 / 20.0)); }

// Beats per wobble cycle: 1/1, 1/2, 1/4, 1/8, 1/16, 1/4 triplet.
double snib_wobble_cycle(std::size_t rate) {
  constexpr double kCycles[6] = {4.0, 2.0, 1.0, 0.5, 0.25, 2.0 / 3.0};
  // An index past the table takes the last entry, as snib_choice sets no upper limit of its own.
  return kCycles[std::min<std::size_t>(rate, 5)];
}

void snib_clear_mix(SnibEngine& e, std::size_t from, std::size_t to) {
  std::fill(e.mix_left.get() + from, e.mix_left.get() + to, 0.0f);
  std::fill(e.mix_right.get() + from, e.mix_right.get() + to, 0.0f);
}

void snib_render_segment(SnibEngine& e, std::size_t from, std::size_t to, double tempo) {
  if (to <= from) return;
  // The mix still holds the previous chunk's processed audio, so it is cleared even when there is
  // no recording and the segment is to be silent.
  snib_clear_mix(e, from, to);
  if (e.recording) snib_render_voices(e, from, to, tempo);
}

// The state-variable filter with the wobble on its cutoff, over one chunk.
void snib_filter(SnibEngine& e, std::size_t n, const ProcessContext& c) {
  const std::size_t mode = snib_choice(e.params[kFilter]);
  if (mode == 0) return;
  // Falls from 2.0 at resonance 0 to 0.1 at resonance 1; it is the damping, so a smaller value
  // rings more.
  const float k = static_cast<float>(2.0 - 1.9 * e.params[kResonance]);
  const double cycle = snib_wobble_cycle(snib_choice(e.params[kWobbleRate]));
  const double rate = e.sample_rate;
  // While the transport plays, the phase comes from the song position, so the wobble lands the
  // same on each pass: 36000 frames at 48000 Hz and 120 BPM are 1.5 beats, or phase 0.5 with a
  // one-beat cycle. When stopped it runs on from the stored phase.
  if (c.playing) {
    const double seconds = static_cast<double>(c.position) / rate;
    const double beats = c.tempo_map ? seconds_to_beat(*c.tempo_map, seconds) : seconds * c.tempo_bpm / 60.0;
    const double b = beats / cycle;
    e.wobble_phase = b - std::trunc(b);
  }
  // Cycles per frame: at 120 BPM, 48000 Hz and a one-beat cycle, one turn takes 24000 frames.
  const double increment = (c.tempo_bpm / 60.0) / rate / cycle;
  const double wobble = e.params[kWobble];
  SnibCutoffShape shape;
  shape.depth = static_cast<float>(5.0 * wobble);
  shape.centre = static_cast<float>(2.5 * wobble);
  shape.cutoff = static_cast<float>(e.params[kCutoff]);
  // At 48000 Hz this is 21600 Hz, below the half rate of 24000.
  shape.highest = 0.45f * e.sample_rate;
  shape.pi_over_rate = std::numbers::pi_v<float> / e.sample_rate;
  shape.wobble = wobble > 0.0;
  // The phases run on in 64 bits; the coefficients come from them in one vector pass.
  float* gains = e.filter_scratch.get();
  double phase = e.wobble_phase;
  for (std::size_t i = 0; i < n; ++i) {
    gains[i] = static_cast<float>(phase);
    phase += increment;
    // Within [0, 1) the floor is 0.
    if (!(phase >= 0.0 && phase < 1.0)) phase -= std::floor(phase);
  }
  e.wobble_phase = phase;
  snib_cutoff_gains(gains, n, shape, gains);
  // The scratch holds three runs of kChunk floats. The first is reused in place: phases, then
  // gains, then the third coefficient, which is why c3 points to the same place as gains.
  float* c1 = gains + kChunk;
  float* c2 = gains + 2 * kChunk;
  snib_filter_coefficients(gains, n, k, c1, c2, gains);
  const float* c3 = gains;
  float* l = e.mix_left.get();
  float* r = e.mix_right.get();
  // The filter states are worked on in locals and must be written back after the loop, or the next
  // chunk would start with a click.
  float s1l = e.filter_s1[0], s2l = e.filter_s2[0], s1r = e.filter_s1[1], s2r = e.filter_s2[1];
  for (std::size_t i = 0; i < n; ++i) {
    const float a1 = c1[i], a2 = c2[i], a3 = c3[i];
    auto tick = [&](float x, float& s1, float& s2) {
      const float t = x - s2;
      const float band = a1 * s1 + a2 * t;
      const float low = s2 + a2 * s1 + a3 * t;
      s1 = 2.0f * band - s1;
      s2 = 2.0f * low - s2;
      // Mode 1 gives the low output, 2 the high and any other the band. The low, the high and k
      // times the band add up to the input.
      if (mode == 1) return low;
      if (mode == 2) return x - k * band - low;
      return k * band;
    };
    l[i] = tick(l[i], s1l, s2l);
    r[i] = tick(r[i], s1r, s2r);
  }
  e.filter_s1 = {s1l, s1r};
  e.filter_s2 = {s2l, s2r};
}

void snib_drive(SnibEngine& e, std::size_t n) {
  const double drive = e.params[kDrive];
  // The negated test also skips the stage for NaN; at 0.001 or less the signal passes through
  // untouched.
  if (!(drive > 0.001)) return;
  const float pre = static_cast<float>(1.0 + 14.0 * drive);
  // Computed along with the settings in apply_snib_fx_settings. As tanh stays within 1, full drive
  // comes out at no more than 0.3125.
  const float makeup = e.drive_makeup;
  const bool scalar = simd_path() == SimdPath::Scalar;
  for (float* ch : {e.mix_left.get(), e.mix_right.get()}) {
    for (std::size_t i = 0; i < n; ++i) ch[i] *= pre;
    if (scalar) {
      kernels::tanh_block_scalar(ch, ch, n);
    } else {
      kernels::tanh_block(ch, ch, n);
    }
    for (std::size_t i = 0; i < n; ++i) ch[i] *= makeup;
  }
}

void snib_crush(SnibEngine& e, std::size_t n) {
  const double crush = e.params[kCrush];
  if (!(crush > 0.001)) return;
  // Crush 0.5 holds a value for 7 frames and rounds to steps of 1/512; crush 1 holds for 25 frames
  // with steps of 1/8.
  const float hold = static_cast<float>(1.0 + 24.0 * crush * crush);
  const float levels = static_cast<float>(std::exp2(15.0 - 12.0 * crush));
  float* l = e.mix_left.get();
  float* r = e.mix_right.get();
  for (std::size_t i = 0; i < n; ++i) {
    e.crush_counter += 1.0f;
    if (e.crush_counter >= hold) {
      // Subtracting the hold instead of zeroing the counter keeps the fraction, so uneven lengths
      // average out: at crush 0.2 the hold is 1.96, and a counter of 2 leaves 0.04 for the next
      // round.
      e.crush_counter -= hold;
      e.crush_hold[0] = std::round(l[i] * levels) / levels;
      e.crush_hold[1] = std::round(r[i] * levels) / levels;
    }
    l[i] = e.crush_hold[0];
    r[i] = e.crush_hold[1];
  }
}

void snib_effects(SnibEngine& e, std::size_t n, std::uint64_t position, const ProcessContext& c) {
  constexpr Param kAmounts[4] = {kSquash, kComp, kDelay, kReverb};
  // A fresh context without the events, which snib_process applies to the voices itself, and with
  // the position of this chunk instead of the block's.
  ProcessContext fx;
  fx.tempo_bpm = c.tempo_bpm;
  fx.time_sig_num = c.time_sig_num;
  fx.time_sig_den = c.time_sig_den;
  fx.position = position;
  fx.tempo_map = c.tempo_map;
  fx.sample_rate = e.sample_rate;
  fx.playing = c.playing;
  for (std::size_t i = 0; i < 4; ++i) {
    // An effect at 0.001 or less is not run at all, so the signal passes it dry and a delay or
    // reverb tail stops at once.
    if (e.params[kAmounts[i]] > 0.001) {
      e.effects[i]->process(e.mix_left.get(), e.mix_right.get(), static_cast<std::uint32_t>(n), fx);
    }
  }
}

// Up to 0.8 the sample is unchanged; above, tanh bends it towards 1.0, which it cannot pass. An
// input of 1.0 gives 0.8 + 0.2 * tanh(1) = 0.952. The slope is 1 on both sides of the joint, so
// there is no kink.
float snib_soft_clip(float x) {
  const float a = std::fabs(x);
  if (!(a > 0.8f)) return x;
  return std::copysign(0.8f + 0.2f * std::tanh((a - 0.8f) / 0.2f), x);
}

void snib_output(SnibEngine& e, float* left, float* right, std::size_t n) {
  const float* ml = e.mix_left.get();
  const float* mr = e.mix_right.get();
  float level = e.smoothed_level;
  float peak = e.block_peak;
  for (std::size_t i = 0; i < n; ++i) {
    // Closes 0.2 percent of the gap per frame, so a level change is about 63 percent done after
    // 500 frames and makes no click.
    level += (e.target_level - level) * 0.002f;
    const float l = snib_soft_clip(ml[i] * level);
    const float r = snib_soft_clip(mr[i] * level);
    left[i] = l;
    right[i] = r;
    peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
  }
  e.smoothed_level = level;
  e.block_peak = peak;
}

// Runs once per block, after all its chunks, and clears the peak they gathered so the next block
// measures its own.
void snib_block_meter(SnibEngine& e) {
  MeterTap& tap = *e.tap;
  std::size_t busy = 0;
  const SnibVoice* newest = nullptr;
  for (const SnibVoice& v : e.voices) {
    if (v.state == VoiceState::idle) continue;
    ++busy;
    // The busy voice with the highest age supplies the position shown; with none busy the meter
    // gets -1.
    if (newest == nullptr || v.age > newest->age) newest = &v;
  }
  tap.set_level(kTapVoices, static_cast<float>(busy));
  tap.raise_level(kTapPeak, e.block_peak);
  e.block_peak = 0.0f;
  // A voice's position counts samples of the recording, so its own rate turns it into seconds, not
  // the engine's.
  const double rate = e.recording ? e.recording->buffer.sample_rate : e.sample_rate;
  tap.set_level(kTapPosition, newest ? static_cast<float>(newest->position / rate) : -1.0f);
}

}  // namespace

// The rows are looked up once and kept. They are used by index next to SnibValues, so their order
// must match the Param constants.
std::span<const ParamSpec> snib_params() {
  static const std::span<const ParamSpec> rows = specs::snib_specs().front().params;
  return rows;
}

// Zero, negatives and NaN give 0, and halves round up, so 0.5 becomes 1 and 2.4 becomes 2.
std::size_t snib_choice(double v) {
  if (!(v > 0.0)) return 0;
  return saturating_cast<std::size_t>(std::round(v));
}

// The buffers are allocated here so that rendering can reuse them; running out of memory comes
// back as a message instead of an exception.
OrMessage<std::unique_ptr<SnibEngine>> snib_engine_new() {
  using Result = OrMessage<std::unique_ptr<SnibEngine>>;
  try {
    auto e = std::make_unique<SnibEngine>();
    for (std::size_t i = 0; i < 4; ++i) {
      e->effects[i] = create_builtin_processor(kSnibEffectIds[i]);
      if (!e->effects[i]) return Result::failure("built-in effect");
    }
    e->mix_left = std::make_unique<float[]>(kChunk);
    e->mix_right = std::make_unique<float[]>(kChunk);
    e->filter_scratch = std::make_unique<float[]>(3 * kChunk);
    e->inbox = std::make_shared<RecordingInbox>();
    e->tap = std::make_shared<MeterTap>(0, 0);
    e->tap->sample_rate.store(48000.0f, std::memory_order_relaxed);
    const auto rows = snib_params();
    for (std::size_t i = 0; i < kParamCount; ++i) e->params[i] = rows[i].default_value;
    // Both levels start equal, at about 0.708 for -3 dB, so the smoothing has nothing to glide
    // from.
    e->smoothed_level = e->target_level = snib_start_level();
    return Result::success(std::move(e));
  } catch (const std::bad_alloc&) {
    return Result::failure("not enough memory for the slicer");
  }
}

void snib_prepare(SnibEngine& e, float sample_rate, std::uint32_t max_block) {
  e.sample_rate = sample_rate > 0.0f ? sample_rate : 48000.0f;
  // snib_process never hands the effects more than kChunk frames at a time, so a larger host block
  // need not be prepared for.
  const auto block = std::min<std::uint32_t>(max_block, static_cast<std::uint32_t>(kChunk));
  for (auto& fx : e.effects) fx->prepare(e.sample_rate, block);
  // Forces all four maps to be sent by the call below, though no value has changed.
  e.effects_dirty = true;
  const SnibValues values = e.params;
  apply_snib_fx_settings(e, values);
}

// The map is taken as the full set: an id that is missing or NaN goes back to its default instead
// of keeping its present value. The rest is clamped to the row's range.
void snib_set_params(SnibEngine& e, const ParamMap& params) {
  const auto rows = snib_params();
  SnibValues values;
  for (std::size_t i = 0; i < kParamCount; ++i) {
    const ParamSpec& row = rows[i];
    const auto it = params.find(row.id);
    const double v = it == params.end() || std::isnan(it->second) ? row.default_value : it->second;
    values[i] = std::clamp(v, row.min, row.max);
  }
  apply_snib_fx_settings(e, values);
}

// Silences voices and clears filter memory and effect tails; the settings, the slices and the
// recording stay.
void snib_reset(SnibEngine& e) {
  for (SnibVoice& v : e.voices) v.state = VoiceState::idle;
  e.held_count = 0;
  e.filter_s1 = {};
  e.filter_s2 = {};
  for (auto& fx : e.effects) fx->reset();
}

void snib_process(SnibEngine& e, float* left, float* right, std::uint32_t frames, const ProcessContext& c) {
  // Adoption comes before the events, so a note in this block already finds the recording and
  // slice bounds converted to samples.
  snib_adopt_recording(e);
  e.tap->set_level(kTapAttached, e.recording ? 1.0f : 0.0f);
  e.tap->set_level(kTapSelected, static_cast<float>(e.selected_slice));
  const double tempo = std::max(c.tempo_bpm, 20.0);
  const auto events = c.events;
  std::size_t next = 0;
  for (std::size_t c0 = 0; c0 < frames; c0 += kChunk) {
    const std::size_t n = std::min<std::size_t>(kChunk, frames - c0);
    const bool last = c0 + n >= frames;
    std::size_t cursor = 0;
    for (; next < events.size(); ++next) {
      // Voices are rendered up to each event before it is applied: with events at 10 and 40 in 64
      // frames, the segments are 0 to 10, 10 to 40 and 40 to 64. An event behind the cursor takes
      // effect at the cursor.
      const std::size_t at = events[next].time;
      const std::size_t rel = at > c0 ? at - c0 : 0;
      // Events at or past the block's end are applied at the end of the last chunk.
      if (rel >= n && !last) break;
      const std::size_t to = std::min(rel, n);
      if (to > cursor) {
        snib_render_segment(e, cursor, to, tempo);
        cursor = to;
      }
      snib_handle_event(e, events[next], tempo);
    }
    snib_render_segment(e, cursor, n, tempo);
    ProcessContext chunk = c;
    // Moves the position on by the frames already done, so the wobble and the effects follow the
    // song through a long block.
    chunk.position = c.position + c0;
    snib_filter(e, n, chunk);
    snib_drive(e, n);
    snib_crush(e, n);
    snib_effects(e, n, chunk.position, c);
    snib_output(e, left + c0, right + c0, n);
  }
  // A block of no frames still applies its events, so no note-off is lost.
  for (; next < events.size(); ++next) snib_handle_event(e, events[next], tempo);
  snib_block_meter(e);
}

}  // namespace brovane::snib

#include "engine/devices/snib/snib_processor.hpp"

namespace brovane::snib {

std::unique_ptr<Processor> new_snib_engine() {
  auto engine = snib_engine_new();
  // The failure message is dropped here; the caller only sees a null pointer.
  if (!engine) return nullptr;
  return std::make_unique<SnibProcessor>(std::move(engine).value());
}

}  // namespace brovane::snib
