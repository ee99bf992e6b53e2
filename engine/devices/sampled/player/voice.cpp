/*
 * Starts, fades, releases and renders the voices of a fixed bank, which share its round-robin
 * counters, start stamps and sample rate. A start settles the layers, samples and pitch step once
 * and keeps them in a slot. voice_release and voice_fade only set rates there; the render applies
 * those frame by frame, writes position and gains back for its next call and frees the slot when
 * the sound ends. The level it leaves is what later starts compare when they steal. Voices hold
 * indices, not pointers, so the render must be given the instrument they were started from.
 */
#include "engine/devices/sampled/player/voice.hpp"

#include <algorithm>
#include <cmath>

#include "engine/assets/pcm/pcm_buffer.hpp"
#include "engine/devices/sampled/player/voice_kernels.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/simd/simd_path.hpp"

namespace brovane::sampled {
namespace {

// The steal order: a releasing voice before one that is not, then the quieter, then the
// lower index (the scan runs upward, so a tie keeps the first).
bool voice_steal_before(const SampledVoice& a, const SampledVoice& b) {
  if (a.releasing != b.releasing) return a.releasing;
  return a.level < b.level;
}

// y[i] = x[i] g, or y[i] += x[i] g, over a run, eight at a time.
void voice_scale_run(const float* x, float g, std::size_t m, float* y, bool add) {
  const simd::f32x8 g8 = simd::splat8(g);
  std::size_t i = 0;
  for (; i + 8 <= m; i += 8) {
    const simd::f32x8 v = simd::load8(x + i) * g8;
    simd::store8(y + i, add ? simd::load8(y + i) + v : v);
  }
  for (; i < m; ++i) y[i] = add ? y[i] + x[i] * g : x[i] * g;
}

// The run's sums, each times `scale` (a lone read's gain; 1 leaves the bits), at their
// frame gains (all `steady` when `gain` is null) into the outputs, the left ones' peak kept.
[[gnu::always_inline]] inline void voice_mix_run_body(const float* sum_l, const float* sum_r, float scale,
                                                     const float* gain, float steady, std::size_t m, float* left,
                                                     float* right, VoicePeak& peak) {
  std::size_t i = 0;
  const simd::f32x8 s8 = simd::splat8(steady), k8 = simd::splat8(scale);
  for (; i + 8 <= m; i += 8) {
    const simd::f32x8 g = gain != nullptr ? simd::load8(gain + i) : s8;
    // Multiplied in the same order as in the tail loop below, so a frame gets the same rounding
    // whichever loop takes it.
    const simd::f32x8 l = (simd::load8(sum_l + i) * k8) * g;
    simd::store8(left + i, simd::load8(left + i) + l);
    simd::store8(right + i, simd::load8(right + i) + (simd::load8(sum_r + i) * k8) * g);
    const simd::f32x8 a = simd::vabs8(l);
    peak.lo = simd::vmax(peak.lo, __builtin_shufflevector(a, a, 0, 1, 2, 3));
    peak.hi = simd::vmax(peak.hi, __builtin_shufflevector(a, a, 4, 5, 6, 7));
  }
  for (; i < m; ++i) {
    const float g = gain != nullptr ? gain[i] : steady;
    const float l = (sum_l[i] * scale) * g;
    left[i] += l;
    right[i] += (sum_r[i] * scale) * g;
    peak.tail = std::max(peak.tail, std::fabs(l));
  }
}

BROVANE_AVX2_DISPATCH(void, voice_mix_run,
                      (const float* sum_l, const float* sum_r, float scale, const float* gain, float steady,
                       std::size_t m, float* left, float* right, VoicePeak& peak),
                      (sum_l, sum_r, scale, gain, steady, m, left, right, peak))

}  // namespace

void voice_fade(SampledVoice& v, float seconds, float sample_rate) {
  if (!v.active) return;
  const float rate = 1.0f / (seconds * sample_rate);
  // The fade goes on from its present value when the rate changes. At 48000 Hz a 5 ms fade takes
  // 1/240 off per frame.
  if (v.fade_rate == 0.0f || rate > v.fade_rate) v.fade_rate = rate;
  v.held = false;
}

void voice_release(SampledVoice& v, float release_ms, float sample_rate) {
  if (!v.active) return;
  if (!v.releasing && !one_shot_like(v)) {
    const float r = std::max(release_ms, 1.0f) * 0.001f;
    v.releasing = true;
    // The constant is ln(0.001), so the envelope falls to a thousandth in r seconds. 120 ms at
    // 48000 Hz is 5760 frames, a factor of about 0.9988 per frame.
    v.release_factor = std::exp(-6.9077554f / (sample_rate * r));
  }
  v.held = false;
}

// Round-robin counters and the stamp counter are kept, so the next notes carry on the sample
// rotation.
void voice_bank_silence(VoiceBank& bank) {
  for (SampledVoice& v : bank.voices) {
    v.active = false;
    v.held = false;
    v.releasing = false;
    v.old = false;
    v.level = 0.0f;
  }
}

std::optional<std::size_t> sampled_voice_start(VoiceBank& bank, const LoadedInstrument& inst, const NoteRequest& r) {
  // The refusals all come before the first write to the bank, so a refused request uses up neither
  // a round-robin turn nor a stamp.
  if (r.articulation >= inst.articulations.size()) return std::nullopt;
  const LoadedArticulation& art = inst.articulations[r.articulation];
  if (r.zone >= art.zones.size()) return std::nullopt;
  const LoadedZone& zone = art.zones[r.zone];
  if (zone.layers.empty()) return std::nullopt;
  const std::size_t layers = zone.layers.size();

  const float v = std::clamp(r.velocity, 1.0f, 127.0f);
  // The rounded value picks the layer; the unrounded one places the note within the crossfade.
  const int vr = static_cast<int>(std::lround(v));
  std::size_t i = 0;
  bool found = false;
  for (std::size_t k = 0; k < layers; ++k) {
    if (zone.layers[k].vel_lo <= vr && vr <= zone.layers[k].vel_hi) {
      i = k;
      found = true;
      break;
    }
  }
  // Without a match, a velocity below the first layer takes the first, and one above the layers or
  // in a gap takes the last. With layers 1-60 and 70-127, velocity 65 takes the upper one.
  if (!found) i = vr >= zone.layers[0].vel_lo ? layers - 1 : 0;

  float gain_a = 1.0f, gain_b = 0.0f;
  std::size_t other = i;
  std::uint8_t count = 1;
  // The crossfade spans 12 velocities, centred on the layer's edge. If this layer ends at 63, the
  // edge is 63.5 and the blend starts at 57.5; velocity 60.5 gives t = 0.25 and gains of about
  // 0.87 and 0.5. The squares add up to 1, and at the edge both gains are equal, so changing the
  // main layer there makes no jump.
  const float up_edge = static_cast<float>(zone.layers[i].vel_hi) + 0.5f - 6.0f;
  const float down_edge = static_cast<float>(zone.layers[i].vel_lo) - 0.5f + 6.0f;
  // In a layer narrower than 12 velocities both conditions can hold; the layer above then wins,
  // since a voice has room for two layers only.
  if (i + 1 < layers && v > up_edge) {
    const float t = std::clamp((v - up_edge) / 12.0f, 0.0f, 1.0f);
    if (t > 0.0f) {
      gain_a = std::sqrt(1.0f - t);
      gain_b = std::sqrt(t);
      other = i + 1;
      count = 2;
    }
  } else if (i > 0 && v < down_edge) {
    const float t = std::clamp((down_edge - v) / 12.0f, 0.0f, 1.0f);
    if (t > 0.0f) {
      gain_a = std::sqrt(1.0f - t);
      gain_b = std::sqrt(t);
      other = i - 1;
      count = 2;
    }
  }

  auto pick_rr = [&](std::size_t layer) -> std::uint16_t {
    const LoadedLayer& l = zone.layers[layer];
    const std::size_t n = l.samples.size();
    if (n < 2) return 0;
    // Layers whose slots are equal modulo the table size share a counter, which may then hold a
    // value from a longer layer; the modulo below brings it into this layer's range.
    std::uint16_t& c = bank.rr_counters[l.rr_slot % kRoundRobinCounters];
    const std::size_t index = c % n;
    c = static_cast<std::uint16_t>(index + 1 == n ? 0 : index + 1);
    return static_cast<std::uint16_t>(index);
  };
  const std::uint16_t rr_a = pick_rr(i);
  // The second layer takes a turn only when it sounds. If both layers share a counter, one note
  // advances it twice.
  const std::uint16_t rr_b = count == 2 ? pick_rr(other) : 0;

  const LoadedSample& first = zone.layers[i].samples[rr_a];
  // A key 12 above the root doubles the step. Only the first layer's sample sets pitch, start,
  // loop and end; the second is read at the same positions, so the two stay in phase.
  const double step = std::exp2((static_cast<double>(r.cents) / 100.0 + static_cast<double>(r.key) -
                                 static_cast<double>(zone.root)) / 12.0) * first.pitch;

  std::size_t chosen = kVoiceCount;
  for (std::size_t k = 0; k < kVoiceCount; ++k) {
    if (!bank.voices[k].active) {
      chosen = k;
      break;
    }
  }
  // Counted before this start takes its slot, so an idle slot chosen above is included.
  std::size_t idle = 0;
  for (const SampledVoice& x : bank.voices) idle += x.active ? 0 : 1;
  if (chosen == kVoiceCount) {
    // No slot is idle: the chosen voice is overwritten at once, without a fade.
    chosen = 0;
    for (std::size_t k = 1; k < kVoiceCount; ++k) {
      if (voice_steal_before(bank.voices[k], bank.voices[chosen])) chosen = k;
    }
  }
  bank.stamp_counter += 1;
  const std::uint64_t stamp = bank.stamp_counter;
  // Fading one more voice while a few slots are still idle makes a hard steal rarer. Voices
  // already fading are passed over, so successive starts pick different ones.
  if (idle < 4) {
    std::size_t fade = kVoiceCount;
    for (std::size_t k = 0; k < kVoiceCount; ++k) {
      const SampledVoice& x = bank.voices[k];
      if (k == chosen || !x.active || x.fade_rate > 0.0f) continue;
      if (fade == kVoiceCount || voice_steal_before(x, bank.voices[fade])) fade = k;
    }
    if (fade != kVoiceCount) voice_fade(bank.voices[fade], kStealFade, bank.sample_rate);
  }

  const double rate = bank.sample_rate;
  SampledVoice& out = bank.voices[chosen];
  // Back to defaults first, so no fade, release or glide of the slot's former voice carries over.
  out = SampledVoice{};
  out.gain_a = gain_a;
  out.gain_b = gain_b;
  const double skip = std::max(static_cast<double>(r.offset_ms), 0.0) * 0.001 * rate;
  // The skip stops at half the sample: 20 ms at 48000 Hz is 960 frames, but a 1000-frame sample
  // starts at 500.
  out.position = first.start_frame + std::min(skip, (first.end_frame - first.start_frame) / 2.0);
  out.step = step;
  out.target_step = step;
  // Exactly 1 means no slide; the render tests for equality.
  out.glide = 1.0;
  out.stamp = stamp;
  out.layer_a = static_cast<std::uint16_t>(i);
  out.layer_b = static_cast<std::uint16_t>(other);
  out.rr_a = rr_a;
  out.rr_b = rr_b;
  out.note_gain = r.gain;
  const float a = std::max(r.attack_ms, 0.0f) * 0.001f * bank.sample_rate;
  // An attack shorter than one frame starts at full level. A zero attack_step marks the attack as
  // over, which the render's steady path requires.
  if (a >= 1.0f) {
    out.envelope = 0.0f;
    out.attack_step = 1.0f / a;
  } else {
    out.envelope = 1.0f;
    out.attack_step = 0.0f;
  }
  out.delay = r.delay;
  out.articulation = static_cast<std::uint16_t>(r.articulation);
  out.zone = static_cast<std::uint16_t>(r.zone);
  out.layer_count = count;
  out.note = r.key;
  out.trigger_key = r.trigger_key;
  out.string = r.string;
  out.kind = art.kind;
  out.active = true;
  out.held = true;
  return chosen;
}

void sampled_voice_render(VoiceBank& bank, std::size_t index, const LoadedInstrument& inst,
                          const std::array<float, 2>& output_gains, float* left, float* right, std::size_t n) {
  SampledVoice& v = bank.voices[index];
  if (!v.active) return;
  const LoadedSample* layer_samples[2] = {nullptr, nullptr};
  // The indices are checked again on each call; if they do not fit the instrument given, the voice
  // ends instead of reading out of range.
  bool valid = v.articulation < inst.articulations.size();
  if (valid) {
    const LoadedArticulation& art = inst.articulations[v.articulation];
    valid = v.zone < art.zones.size();
    if (valid) {
      const LoadedZone& zone = art.zones[v.zone];
      const std::uint16_t layers[2] = {v.layer_a, v.layer_b};
      const std::uint16_t rrs[2] = {v.rr_a, v.rr_b};
      for (std::size_t k = 0; k < v.layer_count && k < 2 && valid; ++k) {
        valid = layers[k] < zone.layers.size() && rrs[k] < zone.layers[layers[k]].samples.size();
        if (valid) layer_samples[k] = &zone.layers[layers[k]].samples[rrs[k]];
      }
    }
  }
  if (!valid || layer_samples[0] == nullptr) {
    v.active = false;
    v.level = 0.0f;
    return;
  }
  const LoadedSample& s0 = *layer_samples[0];

  // The reads of this sub-block: up to two layers by two outputs, gains fixed.
  struct Read {
    const PcmBuffer* buffer;
    float gain;
  };
  Read reads[4];
  std::size_t read_count = 0;
  const float layer_gains[2] = {v.gain_a, v.gain_b};
  for (std::size_t k = 0; k < v.layer_count && k < 2; ++k) {
    for (std::size_t o = 0; o < 2; ++o) {
      const PcmBuffer* b = layer_samples[k]->audio[o].get();
      if (b == nullptr) continue;
      const float g = layer_gains[k] * layer_samples[k]->gain * output_gains[o];
      // A silent read is dropped. With no reads left the voice still moves on and ends on time.
      if (g == 0.0f) continue;
      reads[read_count++] = Read{b, g};
    }
  }

  const bool loop = s0.looped && !one_shot_like(v);
  const double loop_len = s0.loop_end - s0.loop_start;
  // A loop from 1000 to 2000 blends over its last 250 frames, from 1750. Position 1900 has weight
  // 0.6 for position 900 and 0.4 for itself. At the loop end the weight reaches 1 on loop_start,
  // just where the jump lands, so the wrap is seamless.
  const double xfade = std::min(0.25 * loop_len, 512.0);
  const double xfade_start = s0.loop_end - xfade;
  const double last = s0.end_frame - 1.0;
  const bool scalar = simd_path() == SimdPath::Scalar;
  const auto read = scalar ? voice_read_run_scalar : voice_read_run;
  const auto step_read = scalar ? voice_step_read_run_scalar : voice_step_read_run;

  std::size_t j = 0;
  if (v.delay != 0) {
    // A delay of 300 in blocks of 256 silences the first block and 44 frames of the next.
    const std::size_t skip = std::min<std::size_t>(v.delay, n);
    v.delay -= static_cast<std::uint32_t>(skip);
    j = skip;
  }
  VoicePeak peak;
  bool ended = false;
  double pos = v.position;
  double step = v.step;
  float env = v.envelope;
  float fade = v.fade;
  // Runs of frames: positions, crossfade weights and frame gains one frame after another,
  // then the reads of the whole run, then the sums into the output.
  // 128 frames a run: half a block of 256 (6 KiB of stack).
  constexpr std::size_t kRun = 128;
  double at[kRun], wrapped[kRun];
  float xt[kRun], gain[kRun], sum_l[kRun], sum_r[kRun], a_l[kRun], a_r[kRun], b_l[kRun], b_r[kRun];
  while (j < n && !ended) {
    std::size_t m = 0;
    bool crossing = false;
    // Every frame of the run at `steady` (no frame gains kept).
    bool held = false;
    float steady = 0.0f;
    const std::size_t room = std::min(kRun, n - j);
    // Frames read as they are placed (from the first read's buffer, at a steady level).
    std::size_t placed = 0;
    // Frame f's read positions and crossfade weight; false past an unlooped end. Weights
    // and wrapped positions are kept from the run's first crossing frame on.
    auto place = [&](std::size_t f) {
      if (!loop && pos >= last) {
        ended = true;
        return false;
      }
      at[f] = pos;
      if (loop && pos > xfade_start) {
        if (!crossing) {
          // Earlier frames of the run get weight -1, meaning no blend, and their own position, so
          // the second read has a valid position for every frame.
          for (std::size_t i = 0; i < f; ++i) {
            xt[i] = -1.0f;
            wrapped[i] = at[i];
          }
        }
        xt[f] = static_cast<float>((pos - xfade_start) / xfade);
        wrapped[f] = pos - loop_len;
        crossing = true;
      } else if (crossing) {
        xt[f] = -1.0f;
        wrapped[f] = pos;
      }
      return true;
    };
    if (v.attack_step == 0.0f && !v.releasing && v.fade_rate == 0.0f && v.glide == 1.0) {
      // Held at a steady level: only the position moves.
      held = true;
      steady = v.note_gain * env * fade;
      if (read_count > 0) {
        // Octets clear of the crossfade, the wrap and the end: place() would keep them all.
        const double top = loop ? xfade_start : std::nextafter(last, -HUGE_VAL);
        // place() ends an unlooped voice at pos >= last while the kernels accept positions up to
        // top, hence the double just below last. HUGE_VAL leaves an unlooped voice without a wrap.
        const double wrap = loop ? s0.loop_end : HUGE_VAL;
        if (read_count == 1) {
          // A lone read goes straight into the outputs while it can.
          const std::size_t mixed = voice_held_mix_run(*reads[0].buffer, pos, step, top, wrap, n - j, reads[0].gain,
                                                       steady, left + j, right + j, peak);
          // These frames are already in the outputs and pos has moved past them, so the run starts
          // afresh. Once nothing more can be mixed this way, the code below handles the rest, such
          // as a remainder under eight frames.
          if (mixed > 0) {
            j += mixed;
            continue;
          }
        }
        placed = step_read(*reads[0].buffer, pos, step, top, wrap, room, at, a_l, a_r);
        m = placed;
      }
      for (; m < room; ++m) {
        if (!place(m)) break;
        pos += step;
        if (loop && pos >= s0.loop_end) pos -= loop_len;
      }
    }
    // A held run arrives here full or ended, so this loop only works for voices whose gain or step
    // is changing.
    for (; m < room && !ended; ++m) {
      if (!place(m)) break;
      if (v.attack_step > 0.0f) {
        env += v.attack_step;
        if (env >= 1.0f) {
          env = 1.0f;
          v.attack_step = 0.0f;
        }
      }
      if (v.releasing) env *= v.release_factor;
      if (v.fade_rate > 0.0f) {
        fade -= v.fade_rate;
        // Leaves before the gain is stored, so this frame is not heard; the release's end below
        // counts its frame in.
        if (fade <= 0.0f) {
          ended = true;
          break;
        }
      }
      gain[m] = v.note_gain * env * fade;
      pos += step;
      if (loop && pos >= s0.loop_end) pos -= loop_len;
      if (v.glide != 1.0) {
        step *= v.glide;
        // Stops in the direction of the glide and lands exactly on the target. Glide then becomes
        // 1, which lets later runs take the steady path.
        if ((v.glide > 1.0 && step >= v.target_step) || (v.glide < 1.0 && step <= v.target_step)) {
          step = v.target_step;
          v.glide = 1.0;
        }
      }
      // This threshold is 80 dB down, so from full level a 120 ms release lasts about 160 ms.
      if (v.releasing && env < 0.0001f) {
        ended = true;
        ++m;
        break;
      }
    }
    if (read_count == 0) {
      for (std::size_t i = 0; i < m; ++i) sum_l[i] = sum_r[i] = 0.0f;
    }
    for (std::size_t k = 0; k < read_count; ++k) {
      const float g = reads[k].gain;
      // Only the first read can have frames done already; the others still need the whole run.
      const std::size_t done = k == 0 ? placed : 0;
      if (m > done) read(*reads[k].buffer, at + done, m - done, a_l + done, a_r + done);
      if (crossing) {
        read(*reads[k].buffer, wrapped, m, b_l, b_r);
        for (std::size_t i = 0; i < m; ++i) {
          if (xt[i] >= 0.0f) {
            const float t = xt[i];
            a_l[i] = a_l[i] * (1.0f - t) + b_l[i] * t;
            a_r[i] = a_r[i] * (1.0f - t) + b_r[i] * t;
          }
        }
      }
      // A lone read is scaled in the mix.
      if (read_count > 1) {
        // The first read overwrites the sums and later ones add, so the buffers need no clearing.
        voice_scale_run(a_l, g, m, sum_l, k > 0);
        voice_scale_run(a_r, g, m, sum_r, k > 0);
      }
    }
    const bool lone = read_count == 1;
    voice_mix_run(lone ? a_l : sum_l, lone ? a_r : sum_r, lone ? reads[0].gain : 1.0f, held ? nullptr : gain, steady, m,
                  left + j, right + j, peak);
    j += m;
  }
  v.position = pos;
  v.step = step;
  v.envelope = env;
  v.fade = fade;
  if (ended) {
    v.active = false;
    v.held = false;
    v.level = 0.0f;
  } else {
    // Smoothed per call: a new voice with a steady peak of 0.5 shows 0.15, then 0.255. This keeps
    // one quiet block from making a loud voice the first to be stolen.
    v.level = 0.7f * v.level + 0.3f * peak.value();
  }
}

}  // namespace brovane::sampled
