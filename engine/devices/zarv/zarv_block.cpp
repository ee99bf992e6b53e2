// The synthesizer's blocks: events at their frames, control steps between them (smoothing,
// controllers, chaos, shared LFOs, voices, follower, shared routes, effects, mono below,
// output gain and clip) and the idle state.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/devices/zarv/voice/voice_random.hpp"
#include "engine/devices/zarv/zarv_mix.hpp"
#include "engine/devices/zarv/zarv_synth.hpp"
#include "engine/devices/zarv/zarv_voice_chunk.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/denormal_scope.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {
namespace {

// Row numbers the control steps use to index s.plain and s.effective, so no name is searched while
// audio renders. macro1 is the first of four consecutive rows.
struct BlockRows {
  std::size_t level_db = 0, macro1 = 0, chaos_rate = 0, mono_below = 0, soft_clip = 0;
  std::size_t delay_on = 0, reverb_on = 0, shimmer_on = 0, shimmer_freeze = 0, resonator_on = 0;
};
// The names are resolved on the first call and kept from then on; a name that is not found gives
// row 0.
const BlockRows& block_rows() {
  static const BlockRows rows = [] {
    const auto at = [](std::string_view n) { return param_index(n).value_or(0); };
    return BlockRows{at("level_db"),      at("macro1"),        at("chaos_rate"),       at("mono_below"),
                     at("soft_clip"),     at("fx_delay_on"),   at("fx_reverb_on"),     at("fx_shimmer_on"),
                     at("fx_shimmer_freeze"), at("fx_resonator_on")};
  }();
  return rows;
}


// Beats per LFO cycle, indexed by the sync setting. Entry 0 stands for unsynced and must not
// become a divisor. At 120 BPM entry 7 gives 2 / 1 = 2 Hz and entry 13 gives 2 / 0.25 = 8 Hz.
constexpr std::array<float, 16> kBlockSyncBeats = {0.0f,   16.0f, 8.0f,  4.0f,   2.0f,  4.0f / 3.0f,
                                                   1.5f,   1.0f,  2.0f / 3.0f, 0.75f, 0.5f,  1.0f / 3.0f,
                                                   0.375f, 0.25f, 1.0f / 6.0f, 0.125f};


// At the end of a cycle the value that was next becomes the held one and a new next is drawn from
// the LFO's own generator.
void block_random_step(ZarvLfo& l) {
  l.held = l.next;
  l.next = zarv_random(l.rng);
}

// Moves the shared LFOs in use on by one step of k frames, giving one value for the whole step.
// Rate routes read s.global_sources as the previous step left them, because render_block refreshes
// those only after the voices.
void block_shared_lfos(ZarvSynth& s, std::size_t k, const ProcessContext& context, std::uint64_t position) {
  const float step_ms = static_cast<float>(k) * 1000.0f / s.sample_rate;
  for (std::size_t l = 0; l < 4; ++l) {
    const std::size_t base = kLfoFirstRow + l * kLfoRowCount;
    // An unused LFO's settings are read by no voice (a retrigger refreshes them first).
    if (!s.lfo_used[l]) continue;
    const std::uint64_t sync = std::min<std::uint64_t>(zarv_whole(s.plain[base + 2]), 15);
    ZarvLfoSettings& ls = s.shared_lfo_settings[l];
    ls = lfo_settings_of(s, l);
    if (sync != 0) ls.rate_hz = static_cast<float>(s.tempo_bpm / 60.0) / kBlockSyncBeats[sync];
    // With this row on, the settings above are still refreshed but the shared phase stands still;
    // render_block then keeps the newest voice's value for this LFO.
    if (s.plain[base + 4] > 0.5f) continue;
    float r = ls.rate_hz;
    std::uint64_t division = sync;
    float sum = 0.0f;
    for (std::size_t i = 0; i < s.voice_route_count; ++i) {
      const ModRoute& route = s.voice_routes[i];
      if (route.dst_row != base + 1) continue;
      float x = route.amount * s.global_sources[route.source];
      if (route.via != 0) x *= s.global_sources[route.via];
      sum += x;
    }
    if (sum != 0.0f) {
      if (sync == 0) {
        // A free rate is shifted in the normalised domain, from its smoothed position, and only
        // then sent through the row's curve.
        r = curve_value(param_curves()[base + 1], s.norm[base + 1] + sum);
      } else {
        // A synced rate moves by whole table entries, ten for a sum of 1. Sync 7 with a sum of 0.3
        // becomes entry 10, half a beat, so 2 Hz turns into 4 Hz at 120 BPM. The lower limit of 1
        // keeps the zero entry out of the division.
        const long d = std::clamp(std::lround(10.0f * sum) + static_cast<long>(division), 1L, 15L);
        division = static_cast<std::uint64_t>(d);
        r = static_cast<float>(s.tempo_bpm / 60.0) / kBlockSyncBeats[division];
      }
    }
    ZarvLfo& lfo = s.shared_lfos[l];
    if (sync != 0 && !(s.plain[base + 3] > 0.5f) && context.playing) {
      // While the transport plays, the phase is computed from the song position, so it lands in
      // the same place after a jump. One second at 120 BPM is 2 beats; at 1.5 beats per cycle that
      // is 1.333 cycles, phase 0.333 before the offset.
      const double beats = static_cast<double>(position) / s.sample_rate * context.tempo_bpm / 60.0;
      const double cycles = beats / kBlockSyncBeats[division];
      double p = cycles - std::floor(cycles) + ls.phase;
      p -= std::floor(p);
      // A computed phase shows a new cycle only as a drop of more than half a cycle: 0.98 to 0.02
      // draws a new random value, a small move back from 0.40 to 0.38 does not.
      if (lfo.phase - 0.5f > static_cast<float>(p)) block_random_step(lfo);
      lfo.phase = static_cast<float>(p);
    } else {
      lfo.phase += r * static_cast<float>(k) / s.sample_rate;
      if (lfo.phase >= 1.0f) {
        // Takes off every whole cycle, since a fast rate can pass several in one step; the random
        // pair still moves only once.
        lfo.phase -= std::floor(lfo.phase);
        block_random_step(lfo);
      }
      lfo.elapsed_ms += step_ms;
    }
    // A linear fade-in: 100 ms into a fade of 400 ms scales by 0.25. Times up to 0.5 ms count as
    // no fade, which also keeps zero out of the division.
    const float fade = ls.fade_ms > 0.5f && lfo.elapsed_ms / ls.fade_ms < 1.0f ? lfo.elapsed_ms / ls.fade_ms : 1.0f;
    const auto values = lfo_step_values(s, l);
    lfo.out = lfo_shape_value(lfo, ls, lfo.phase, values.data(), values.size()) * fade;
    s.shared_lfo_out[l] = lfo.out;
  }
}

// One-pole factors 1 - exp(-step / time), with times of 12, 8, 4 and 160 ms. They follow the real
// step length, so a step cut short by an event moves proportionately less. 32 frames at 48 kHz are
// 0.667 ms and give a smoothing factor of about 0.054. The exponentials are redone only when the
// length changes.
const ZarvSynth::StepFactors& block_step_factors(ZarvSynth& s, float step_ms) {
  ZarvSynth::StepFactors& f = s.step_factors;
  if (!(step_ms == f.step_ms)) {
    f.smoothing = 1.0f - std::exp(-step_ms / 12.0f);
    f.controllers = 1.0f - std::exp(-step_ms * 0.125f);
    f.follower_rise = 1.0f - std::exp(-step_ms / 4.0f);
    f.follower_fall = 1.0f - std::exp(-step_ms / 160.0f);
    f.step_ms = step_ms;
  }
  return f;
}

// The effect rows, four at a time (a string copy's start-up costs more than the copy).
void block_copy_rows(const float* from, float* to) {
  std::size_t i = 0;
  for (; i + 4 <= kFxRowCount; i += 4) {
    simd::f32x4 v = simd::load4(from + i);
#if defined(__x86_64__)
    asm("" : "+x"(v));  // kept a vector loop, not made a call to memcpy
#endif
    simd::store4(to + i, v);
  }
  for (; i < kFxRowCount; ++i) to[i] = from[i];
}

ZarvPeaks block_peaks(const float* l, const float* r, float* mono, std::size_t n) {
  return zarv_scalar_path() ? zarv_peaks_scalar(l, r, mono, n) : zarv_peaks(l, r, mono, n);
}

}  // namespace

// Called ahead of the first block, this takes the name lookups out of the rendering.
void render_block_rows_warm() { (void)block_rows(); }

float zarv_soft_clip(float y) { return zarv_clip_scalar(y); }

namespace {
// Whole groups of eight run here; the scalar twin finishes from frame i with the peak so far. With
// n = 20 the loop covers frames 0 to 15 and the twin 16 to 19, on the same ramp.
[[gnu::always_inline]] inline float zarv_output_stage_body(float* l, float* r, std::size_t n, float start, float step,
                                                           bool clip) {
  using simd::f32x8;
  f32x8 peak = f32x8{};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // Numbers count from 1, so the first frame already moves one step and the last one lands on
    // start + n x step.
    const f32x8 frame = simd::to_float8(simd::i32x8{1, 2, 3, 4, 5, 6, 7, 8} + static_cast<std::int32_t>(i));
    const f32x8 g = start + frame * step;
    f32x8 x = simd::load8(l + i) * g, y = simd::load8(r + i) * g;
    if (clip) {
      x = zarv_clip8(x);
      y = zarv_clip8(y);
    }
    simd::store8(l + i, x);
    simd::store8(r + i, y);
    // A NaN sample never enters the running peak (its comparisons fail), as in the twin.
    const f32x8 ax = simd::vabs8(x), ay = simd::vabs8(y);
    const f32x8 m = ax < ay ? ay : ax;
    peak = peak < m ? m : peak;
  }
  float p = 0.0f;
  for (int k = 0; k < 8; ++k) p = p < peak[k] ? peak[k] : p;
  return zarv_output_stage_scalar(l, r, n, start, step, clip, i, p);
}
}  // namespace
BROVANE_AVX2_DISPATCH(float, zarv_output_stage,
                      (float* l, float* r, std::size_t n, float start, float step, bool clip),
                      (l, r, n, start, step, clip))

void render_block(ZarvSynth& s, float* left, float* right, std::size_t frames, const ProcessContext& context,
                  std::uint64_t position) {
  const BlockRows& rows = block_rows();
  if (s.idle) return;  // only a note ends it, and none starts within the call
  // The voices that sound, in pool order: the pool is walked once and the list shrinks as
  // voices end.
  std::array<ZarvVoice*, kVoicePool> live;
  std::size_t live_count = 0;
  for (ZarvVoice& v : s.voices) {
    if (v.state != VoiceState::Free) live[live_count++] = &v;
  }
  for (std::size_t n = 0; n < frames;) {
    // The last step of a call may be shorter: with a control block of 32, 100 frames become 32,
    // 32, 32 and 4. What follows must use k, not the control block.
    const std::size_t k = std::min<std::size_t>(s.control_block, frames - n);
    // Step 13 can set idle within this call; the remaining frames then stay as zarv_process
    // cleared them.
    if (s.idle) {
      n += k;
      continue;
    }
    const float step_ms = static_cast<float>(k) * 1000.0f / s.sample_rate;
    const ZarvSynth::StepFactors& factors = block_step_factors(s, step_ms);
    // 1. Smoothing.
    if (s.mod_dirty) {
      ++s.input_epoch;
      const float a = factors.smoothing;
      bool moving = false;
      for (std::size_t r : mod_destinations()) {
        const float d = s.norm_target[r] - s.norm[r];
        if (d == 0.0f) continue;
        // An exponential approach does not arrive by itself. Close to the target the row snaps to
        // it and takes the exact plain value, and once no row is moving mod_dirty drops and later
        // steps skip this loop.
        if (std::fabs(d) < 0.00001f) {
          s.norm[r] = s.norm_target[r];
          s.effective[r] = s.plain[r];
        } else {
          s.norm[r] += d * a;
          s.effective[r] = curve_value(param_curves()[r], s.norm[r]);
          moving = true;
        }
      }
      s.mod_dirty = moving;
    }
    // 2. Controllers.
    const float b = factors.controllers;
    for (std::size_t m = 0; m < 4; ++m) s.macros[m] += (s.plain[rows.macro1 + m] - s.macros[m]) * b;
    // The targets are set by zarv_midi_event; gliding to them spreads a controller's jump over
    // several steps.
    s.bend += (s.bend_target - s.bend) * b;
    s.modwheel += (s.modwheel_target - s.modwheel) * b;
    s.aftertouch += (s.aftertouch_target - s.aftertouch) * b;
    // 3. Chaos.
    for (float u = s.plain[rows.chaos_rate] * (static_cast<float>(k) / s.sample_rate) * 0.9f; u > 0.0f;) {
      // The Lorenz equations by Euler steps of at most 0.01, so a high rate takes more steps, not
      // coarser ones: 0.025 runs as 0.01, 0.01 and 0.005.
      const float h = std::min(u, 0.01f);
      u -= h;
      // All three updates must read the old state, hence the copies.
      const float x = s.chaos[0], y = s.chaos[1], z = s.chaos[2];
      s.chaos[0] = x + 10.0f * (y - x) * h;
      s.chaos[2] = z + (x * y - (8.0f / 3.0f) * z) * h;
      s.chaos[1] = y + (x * (28.0f - z) - y) * h;
    }
    s.chaos_out = std::clamp(s.chaos[0] / 18.0f, -1.0f, 1.0f);
    // 4, 5. Shared LFOs.
    block_shared_lfos(s, k, context, position + n);
    // 6. Voices, their filters eight at a time, added in pool order.
    std::array<ZarvVoiceChunk, kZarvFilterLanes> chunks;
    std::array<ZarvVoice*, kZarvFilterLanes> group{};
    std::size_t grouped = 0;
    // The filters must run before the mixes that read their chunks. chunks[i] belongs to group[i],
    // and n is captured by reference, so the output lands at the current step.
    const auto finish_group = [&] {
      render_voice_filters(std::span(group.data(), grouped), s, std::span(chunks.data(), grouped));
      render_voice_mixes(std::span(group.data(), grouped), s, std::span(chunks.data(), grouped), left + n, right + n);
      grouped = 0;
    };
    // The list is compacted in place: kept never passes i, so no unread entry is overwritten. A
    // voice that ends in this step stays listed until the next one.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < live_count; ++i) {
      ZarvVoice& v = *live[i];
      if (v.state == VoiceState::Free) continue;
      live[kept++] = &v;
      render_voice_sources(v, s, chunks[grouped], k);
      group[grouped++] = &v;
      // A full group is flushed at once, because the next voice would index past both arrays.
      if (grouped == kZarvFilterLanes) finish_group();
    }
    if (grouped > 0) finish_group();
    live_count = kept;
    // 7. Follower.
    const float peak = block_peaks(left + n, right + n, nullptr, k).both();
    // The peak is taken before effects and output gain. Three times the peak means 0.2 reads as
    // 0.6 and anything from a third upwards as full.
    const float input = std::min(3.0f * peak, 1.0f);
    s.follower += (input > s.follower ? factors.follower_rise : factors.follower_fall) * (input - s.follower);
    // 8. Global sources (from the newest voice still sounding: every other voice was free
    // before this step).
    const bool rendered = live_count > 0;
    // The newest age in a register: read back through the pointer, each voice would wait
    // for the last one's load.
    const ZarvVoice* newest = nullptr;
    std::uint64_t newest_age = 0;
    for (std::size_t i = 0; i < live_count; ++i) {
      const ZarvVoice& v = *live[i];
      // A voice that ended in this step is passed over here although it still counts as rendered.
      // On equal ages the later one in the pool wins.
      if (v.state != VoiceState::Free && (!newest || v.age >= newest_age)) {
        newest = &v;
        newest_age = v.age;
      }
    }
    if (newest) {
      s.global_sources = newest->sources;
      // The exponential is redone only when the pitch changes. Pitch 69 gives 440 Hz and 81 gives
      // 880 Hz; the effects receive this frequency.
      if (!(newest->pitch == s.newest_note_pitch)) {
        s.newest_note_hz = 440.0f * std::exp2((newest->pitch - 69.0f) / 12.0f);
        s.newest_note_pitch = newest->pitch;
      }
    } else {
      // With no voice sounding the envelope sources are set to 0, so routes from them add nothing.
      for (std::size_t e = 0; e < 4; ++e) s.global_sources[kSrcEnv1 + e] = 0.0f;
      zarv_shared_sources(s.global_sources, s);
    }
    for (std::size_t l = 0; l < 4; ++l) {
      if (s.lfo_used[l] && !(s.plain[kLfoFirstRow + l * kLfoRowCount + 4] > 0.5f)) {
        s.global_sources[kSrcLfo1 + l] = s.shared_lfo_out[l];
      }
    }
    // 9. Shared routes.
    std::array<float, kFxRowCount> fx_offsets;  // read only where a route leads
    // Only the entries that routes lead to are cleared, as the array starts uninitialised.
    // Destination row 0 stands for the output level and has no entry here, so it must be skipped
    // before the subtraction.
    for (std::size_t i = 0; i < s.global_route_count; ++i) {
      const std::size_t d = s.global_routes[i].dst_row;
      if (d != 0) fx_offsets[d - kFxFirstRow] = 0.0f;
    }
    float level_offset = 0.0f;
    // All offsets are summed first, so several routes to one row add up in the normalised domain
    // and pass its curve together.
    for (std::size_t i = 0; i < s.global_route_count; ++i) {
      const ModRoute& r = s.global_routes[i];
      float x = r.amount * s.global_sources[r.source];
      if (r.via != 0) x *= s.global_sources[r.via];
      if (r.dst_row == 0) {
        level_offset += x;
      } else {
        fx_offsets[r.dst_row - kFxFirstRow] += x;
      }
    }
    // The unrouted rows as they stand, then the routed ones with their offsets.
    block_copy_rows(s.effective.data() + kFxFirstRow, s.fx_effective.data());
    for (std::size_t i = 0; i < s.global_route_count; ++i) {
      const std::size_t d = s.global_routes[i].dst_row;
      if (d == 0) continue;
      const std::size_t at = d - kFxFirstRow;
      if (fx_offsets[at] != 0.0f) s.fx_effective[at] = curve_value(param_curves()[d], s.norm[d] + fx_offsets[at]);
    }
    const float db = level_offset != 0.0f
                         ? curve_value(param_curves()[rows.level_db], s.norm[rows.level_db] + level_offset)
                         : s.effective[rows.level_db];
    if (!(db == s.gain_db)) {
      s.gain_of_db = std::pow(10.0f, db / 20.0f);
      s.gain_db = db;
    }
    const float gain = s.gain_of_db;
    // 10. Effects.
    rack_process(s.rack, s.fx_effective, std::span(left + n, k), std::span(right + n, k), context,
                 s.newest_note_hz);
    // 11. Mono below.
    const float mono_hz = s.plain[rows.mono_below];
    if (mono_hz > 1.0f) {
      // The filter is designed anew only when the frequency changes.
      if (mono_hz != s.mono_below_hz) {
        s.mono_below_coeffs = design_biquad(BiquadKind::HighPass, s.sample_rate, mono_hz, 0.70710677f, 0.0f);
        s.mono_below_hz = mono_hz;
      }
      const BiquadCoeffs& c = s.mono_below_coeffs;
      // Only the difference between the channels is high-passed. Well below the frequency it fades
      // out and both channels carry the same middle signal.
      for (std::size_t i = n; i < n + k; ++i) {
        const float mid = (left[i] + right[i]) * 0.5f;
        float side = (left[i] - right[i]) * 0.5f;
        // Each section feeds the next through side. st[0] must be updated before st[1], because it
        // needs the old st[1].
        for (auto& st : s.mono_below_state) {
          const float y = c.b0 * side + st[0];
          st[0] = c.b1 * side - c.a1 * y + st[1];
          st[1] = c.b2 * side - c.a2 * y;
          side = y;
        }
        left[i] = mid + side;
        right[i] = mid - side;
      }
    }
    // 12. Output gain and clip.
    const float g0 = s.output_gain;
    // The gain runs in a straight line from where the last step ended to the new value at frame k,
    // so it does not jump between steps.
    const float gstep = (gain - g0) / static_cast<float>(k);
    const bool clip = s.plain[rows.soft_clip] > 0.5f;
    const float out_peak = zarv_scalar_path() ? zarv_output_stage_scalar(left + n, right + n, k, g0, gstep, clip)
                                              : zarv_output_stage(left + n, right + n, k, g0, gstep, clip);
    s.output_gain = gain;
    // 13. Idle.
    if (out_peak > 0.000001f || rendered) {
      s.silent_frames = 0;
    } else {
      s.silent_frames += k;
      const auto on = [&](std::size_t r) { return s.plain[r] > 0.5f; };
      // Effects that can ring on get 6 seconds of silence before idling, otherwise 0.25: 288000 or
      // 12000 frames at 48 kHz. A frozen shimmer prevents idling altogether.
      const float hold = on(rows.delay_on) || on(rows.reverb_on) || on(rows.shimmer_on) || on(rows.resonator_on)
                             ? 6.0f
                             : 0.25f;
      if (static_cast<float>(s.silent_frames) > s.sample_rate * hold &&
          !(on(rows.shimmer_on) && on(rows.shimmer_freeze))) {
        s.idle = true;
      }
    }
    n += k;
  }
}

// Splits the buffer at the events: audio up to an event's frame is rendered first, then the event
// is applied. Events at 0, 100 and 100 in 256 frames give the first event, frames 0 to 99, both
// others, then frames 100 to 255.
void zarv_process(ZarvSynth& s, float* left, float* right, std::uint32_t frames, const ProcessContext& context) {
  const auto started = std::chrono::steady_clock::now();
  const DenormalScope denormals;
  // The voices add to the buffers and an idle synthesizer writes nothing, so both must start at
  // zero.
  std::fill(left, left + frames, 0.0f);
  std::fill(right, right + frames, 0.0f);
  s.tempo_bpm = static_cast<float>(context.tempo_bpm);
  if (s.plain_dirty) {
    rebuild_mod_routes(s);
    rack_configure(s.rack, s.plain, fx_order_insert(s.plain), !s.idle);
  }
  std::size_t h = 0;
  for (const MidiEvent& e : context.events) {
    // An event past the end is applied after the last frame. One whose time is not beyond h is
    // applied at h without rendering.
    const std::size_t t = std::min<std::size_t>(e.time, frames);
    if (t > h) {
      render_block(s, left + h, right + h, t - h, context, context.position + h);
      h = t;
    }
    zarv_midi_event(s, e);
  }
  if (h < frames) render_block(s, left + h, right + h, frames - h, context, context.position + h);

  ZarvLiveValues& live = s.live;
  MeterTap& tap = *s.meter.tap;
  if (!s.idle) {
    float peak_left = 0.0f, peak_right = 0.0f;
    std::array<float, 256> mono;
    // The mono scratch holds 256 samples, so 600 frames go out as 256, 256 and 88.
    for (std::uint32_t at = 0; at < frames; at += mono.size()) {
      const std::size_t m = std::min<std::size_t>(mono.size(), frames - at);
      const ZarvPeaks p = block_peaks(left + at, right + at, mono.data(), m);
      peak_left = std::max(peak_left, p.left);
      peak_right = std::max(peak_right, p.right);
      tap.lane(0).push_run(mono.data(), m);
    }
    // The peaks gather over calls until they are reset by whoever reads them.
    live.peak_left = std::max(live.peak_left, peak_left);
    live.peak_right = std::max(live.peak_right, peak_right);
    // The panel takes the peaks back to 0: raise what it left.
    tap.raise_level(2, peak_left);
    tap.raise_level(3, peak_right);
  }
  live.voices = static_cast<float>(std::count_if(s.voices.begin(), s.voices.end(), [](const ZarvVoice& v) {
    return v.state == VoiceState::Held || v.state == VoiceState::Released;
  }));
  live.sources = s.global_sources;
  live.idle = s.idle ? 1.0f : 0.0f;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Time spent over the time the frames last: 0.8 ms for 256 frames at 48 kHz (5.33 ms) is 0.15.
  // At least one frame is assumed, so an empty call does not divide by zero.
  const double load = elapsed / (std::max<double>(frames, 1) / s.sample_rate);
  s.cpu_load += static_cast<float>((load - s.cpu_load) * 0.05);
  live.cpu_load = s.cpu_load;
  tap.set_level(0, live.voices);
  tap.set_level(1, live.cpu_load);
  // The sources start at level 4 and must end before 30, which holds the idle flag.
  for (std::size_t i = 0; i < kModSourceCount; ++i) tap.set_level(4 + i, live.sources[i]);
  tap.set_level(30, live.idle);
}

}  // namespace brovane::zarv
