// One voice's chunk: envelopes, LFOs, sources, its modulation routes, glide and pitch, the
// oscillators, sub and noise into the route buses, the two filters and the amplifier.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/devices/zarv/zarv_mix.hpp"
#include "engine/devices/zarv/zarv_synth.hpp"
#include "engine/devices/zarv/zarv_voice_chunk.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {
namespace {

// Offsets inside one oscillator's 18 rows, to be added to its first row: the second oscillator's
// level is 19 + 18 + 6 = row 43.
constexpr std::size_t kRenderOscOn = 0, kRenderOscPos = 2, kRenderOscOctave = 3, kRenderOscSemi = 4,
                      kRenderOscFine = 5, kRenderOscLevel = 6, kRenderOscPan = 7, kRenderOscUnison = 10,
                      kRenderOscDetune = 11, kRenderOscBlend = 12, kRenderOscWidth = 13, kRenderOscWarp = 14,
                      kRenderOscWarpAmt = 15, kRenderOscWarpSrc = 16, kRenderOscRoute = 17;
// These are whole table rows, not offsets. The sub follows the three oscillators (19 + 3 * 18 =
// 73), and the noise's seven rows run up to the first filter at 86.
constexpr std::size_t kRenderSubRow = 73, kRenderNoiseRow = 79;

struct RenderRows {
  std::size_t pitch = 0, fine = 0, balance = 0, routing = 0, bend_range = 0, mpe_bend_range = 0, velocity_amp = 0;
};
// Rows outside the repeated sections have no fixed constant, so they are looked up by name once
// and then read from here.
inline const RenderRows& render_rows() {
  static const RenderRows rows = [] {
    const auto at = [](std::string_view n) { return param_index(n).value_or(0); };
    return RenderRows{at("pitch"),      at("fine"),           at("filter_balance"), at("routing"),
                      at("bend_range"), at("mpe_bend_range"), at("velocity_amp")};
  }();
  return rows;
}


// Pitch counts semitones with 69 at 440 Hz, so 81 gives 880 Hz.
float render_hz(float pitch) { return 440.0f * std::exp2((pitch - 69.0f) / 12.0f); }

// render_hz kept in slot `at` of the voice while its pitch stands.
float render_voice_hz(ZarvVoice& v, std::size_t at, float pitch) {
  // Written as a negated equality so that a NaN on either side recomputes. Slots 0 to 2 belong to
  // the oscillators, 3 to the sub and 4 to the noise.
  if (!(pitch == v.hz_key[at])) {
    v.hz_memo[at] = render_hz(pitch);
    v.hz_key[at] = pitch;
  }
  return v.hz_memo[at];
}

// Modulation is added to the row's normalised position and then put through its curve, so the same
// offset moves a logarithmic row by a ratio rather than by a fixed amount.
[[gnu::noinline]] float render_curved(const ZarvSynth& s, std::size_t row, float offset) {
  return curve_value(param_curves()[row], s.norm[row] + offset);
}

// modulated_value with the unrouted case in line.
[[gnu::always_inline]] inline float render_mod(const ZarvVoice& v, const ZarvSynth& s, std::size_t row) {
  const float offset = v.mod_offsets[row];
  // An offset of exactly 0 means the row is not being moved, and the value worked out for the
  // whole synth serves without evaluating the curve.
  if (offset == 0.0f) return s.effective[row];
  return render_curved(s, row, offset);
}

// The filter's settings; `keytrack` gives 2^x of the key-tracking exponent x.
template <class Exp2>
[[gnu::always_inline]] inline ZarvFilterSettings render_filter_settings(const ZarvVoice& v, const ZarvSynth& s,
                                                                        std::size_t index, Exp2 keytrack) {
  const std::size_t r = kFilterFirstRow + index * kFilterRowCount;
  ZarvFilterSettings f;
  f.filter_type = zarv_whole(s.plain[r + 1]);
  f.cutoff_hz = render_mod(v, s, r + 2);
  const float kt = s.plain[r + 5];
  // Pitch 60 leaves the cutoff alone. With full tracking (kt = 1), pitch 72 gives exponent 1 and
  // doubles it, and pitch 48 halves it.
  if (kt != 0.0f) f.cutoff_hz *= keytrack(kt * (v.pitch - 60.0f) / 12.0f);
  f.res = render_mod(v, s, r + 3);
  f.drive = render_mod(v, s, r + 4);
  f.morph = render_mod(v, s, r + 6);
  f.mix = render_mod(v, s, r + 7);
  return f;
}

// voice_filter_settings with the key-tracking factor kept while its exponent stands (in
// line: a returned copy would be stored in parts and then loaded whole).
[[gnu::always_inline]] inline ZarvFilterSettings render_voice_filter(ZarvVoice& v, const ZarvSynth& s, std::size_t index) {
  return render_filter_settings(v, s, index, [&](float x) {
    if (!(x == v.keytrack_key[index])) {
      v.keytrack_memo[index] = std::exp2(x);
      v.keytrack_key[index] = x;
    }
    return v.keytrack_memo[index];
  });
}

// The view borrows the samples without sharing ownership, so the synth's handle has to outlive it,
// including the copy a steady voice keeps between chunks. Callers test `samples` before using a
// view.
ZarvTableView render_view(const WavetablePtr& t) {
  return t ? ZarvTableView{t->samples.get(), t->frames} : ZarvTableView{};
}

// Pair p of the chunk's buses (2p, 2p + 1) as a destination: the first source into a pair
// writes it, later ones add.
void render_route_to(ZarvVoiceChunk& b, ZarvSourceOut& out, std::size_t p) {
  const unsigned bit = 1u << p;
  out.left[out.count] = b.bus[2 * p].data();
  out.right[out.count] = b.bus[2 * p + 1].data();
  // Starting a pair with Set is what lets the buses go uncleared at the start of a chunk. The live
  // bit goes up before any samples exist, so a caller that asks for a destination must go on to
  // render into it.
  out.write[out.count] = b.live & bit ? ZarvBusWrite::Add : ZarvBusWrite::Set;
  ++out.count;
  b.live |= bit;
}

[[gnu::always_inline]] inline ZarvSourceOut render_route_out(ZarvVoiceChunk& b, std::uint64_t route) {
  ZarvSourceOut out;
  // Pair 0 feeds filter 1, pair 1 feeds filter 2 and pair 2 goes straight to the amplifier. A
  // route above 3 is treated as direct.
  switch (std::min<std::uint64_t>(route, 3)) {
    case 0:
      render_route_to(b, out, 0);
      break;
    case 1:
      render_route_to(b, out, 1);
      break;
    case 2:
      render_route_to(b, out, 0);
      render_route_to(b, out, 1);
      break;
    default:
      render_route_to(b, out, 2);
      break;
  }
  return out;
}

// Pair p cleared unless a source wrote it.
[[gnu::always_inline]] inline void render_ready_pair(ZarvVoiceChunk& b, std::size_t p) {
  // For stages that read a pair or work on it in place: without this an unwritten pair would still
  // hold whatever was in its memory.
  if (b.live & (1u << p)) return;
  zarv_clear_short(b.bus[2 * p].data(), b.frames);
  zarv_clear_short(b.bus[2 * p + 1].data(), b.frames);
  b.live |= 1u << p;
}

// Pair 3 is scratch space for one source at a time. It has no live bit, and its contents are stale
// once render_own_out has passed them on.
constexpr std::size_t kRenderOwnLeft = 6, kRenderOwnRight = 7;

// A source rendered into the chunk's own pair, then to its destinations.
void render_own_out(ZarvVoiceChunk& b, const ZarvSourceOut& out, bool scalar) {
  if (scalar) {
    zarv_source_out_scalar(out, b.bus[kRenderOwnLeft].data(), b.bus[kRenderOwnRight].data(), b.frames);
  } else {
    zarv_source_out(out, b.bus[kRenderOwnLeft].data(), b.bus[kRenderOwnRight].data(), b.frames);
  }
}

// x / n for n frames (1 to 64). Dividing by a power of two and multiplying by its exact
// reciprocal round the same quotient once, so the common chunk lengths skip the division.
float render_per_frame(float x, std::size_t n) {
  // Builds 1 / n directly as float bits. For n = 32 the exponent field is 127 - 5 = 122, which is
  // 2^-5 = 0.03125.
  if (std::has_single_bit(n)) return x * std::bit_cast<float>(static_cast<std::uint32_t>(127 - std::countr_zero(n)) << 23);
  return x / static_cast<float>(n);
}

// What a pair the amplifier reads holds while nothing wrote it.
constexpr std::array<float, kZarvOscMaxChunk> kRenderSilence{};

}  // namespace

// Calling this ahead of rendering moves the name lookups, and the building of the name index they
// may trigger, out of the first voice's chunk.
void render_voice_rows_warm() { (void)render_rows(); }

namespace {
// Mixes one voice into the output under a linear gain ramp. `wa` weighs pair a, `wb` weighs pair
// b, and pair c gets no weight of its own. Whole groups of eight frames are done here and the
// scalar version finishes from i: with n = 20 it takes over at frame 16.
[[gnu::always_inline]] inline void zarv_amp_mix_body(float* const (&out)[2], const ZarvAmpInputs& in, float wa,
                                                     float wb, float start, float step, std::size_t n) {
  using simd::f32x8;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // Frames count from 1, so the first already moves one step off the old gain and the last,
    // frame n, lands on the target.
    const f32x8 frame = simd::to_float8(simd::i32x8{1, 2, 3, 4, 5, 6, 7, 8} + static_cast<std::int32_t>(i));
    const f32x8 g = start + frame * step;
    for (std::size_t ch = 0; ch < 2; ++ch) {
      const f32x8 b = simd::load8(in.b[ch] + i);
      f32x8 x = simd::load8(in.a[ch] + i);
      // In serial routing with filter 2 off, filter 1's pair is added here at the weight of pair
      // a, in place of the separate bus sum render_voice_filters left out.
      if (in.serial) x = x + b;
      x = x * wa + b * wb + simd::load8(in.c[ch] + i);
      // Adds to what the output already holds, since the voices share it; the caller must have
      // cleared or filled it beforehand.
      simd::store8(out[ch] + i, simd::load8(out[ch] + i) + x * g);
    }
  }
  zarv_amp_mix_scalar(out, in, wa, wb, start, step, n, i);
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, zarv_amp_mix,
                      (float* const (&out)[2], const ZarvAmpInputs& in, float wa, float wb, float start, float step,
                       std::size_t n),
                      (out, in, wa, wb, start, step, n))

float modulated_value(const ZarvVoice& v, const ZarvSynth& s, std::size_t row) { return render_mod(v, s, row); }

// The five times and levels take the voice's modulation offsets. The three curves are read plain,
// in line with the destination list, which leaves them out.
ZarvEnvelopeSettings envelope_settings(const ZarvVoice& v, const ZarvSynth& s, std::size_t index) {
  const std::size_t r = kEnvFirstRow + index * kEnvRowCount;
  ZarvEnvelopeSettings e;
  e.attack_ms = render_mod(v, s, r);
  e.hold_ms = render_mod(v, s, r + 1);
  e.decay_ms = render_mod(v, s, r + 2);
  e.sustain = render_mod(v, s, r + 3);
  e.release_ms = render_mod(v, s, r + 4);
  e.attack_curve = s.plain[r + 5];
  e.decay_curve = s.plain[r + 6];
  e.release_curve = s.plain[r + 7];
  return e;
}

// Gives the settings the filters run with, but computes the key-tracking factor each time, so it
// can take a const voice and leaves the memo alone.
ZarvFilterSettings voice_filter_settings(const ZarvVoice& v, const ZarvSynth& s, std::size_t index) {
  return render_filter_settings(v, s, index, [](float x) { return std::exp2(x); });
}

namespace {

// Stage 3: the sources every chunk writes, steady or not.
[[gnu::always_inline]] inline void render_other_sources(ZarvVoice& v, const ZarvSynth& s, std::size_t ch) {
  v.sources[kSrcVelocity] = v.velocity;
  if (!(v.pitch == v.keytrack_source_key)) {
    // Pitch 60 gives 0, 90 gives 0.5, and 120 and above give 1; below 60 the value goes negative,
    // down to -1 at pitch 0.
    v.keytrack_source = std::clamp((v.pitch - 60.0f) / 60.0f, -1.0f, 1.0f);
    v.keytrack_source_key = v.pitch;
  }
  v.sources[kSrcKeytrack] = v.keytrack_source;
  v.sources[kSrcRandom] = v.note_random;
  zarv_shared_sources(v.sources, s);
  // Channel 0 takes the synth-wide aftertouch, while a voice on another channel takes the pressure
  // of its own.
  v.sources[kSrcNotePressure] = ch == 0 ? s.aftertouch : s.channel_pressure[ch];
  v.sources[kSrcNoteSlide] = s.channel_slide[ch];
}

// Compares bits rather than values, so a NaN matches itself and 0 differs from -0.
bool render_same(float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); }

// Whether the voice's last chunk was steady and its key still stands.
[[gnu::always_inline]] inline bool render_steady_holds(const ZarvVoice& v, const ZarvSynth& s, std::size_t ch) {
  const ZarvVoiceSteady& k = v.steady;
  // The epoch stands for the synth's inputs, and the other tests cover what may move on its own:
  // pitch, a glide still under way, and the bends. Channel bend is ignored on channel 0 because
  // the pitch sum leaves it out there too.
  if (!k.valid || k.epoch != s.input_epoch || !render_same(v.pitch, k.pitch) ||
      !(v.pitch == v.target_pitch) || !render_same(s.bend, k.bend) ||
      (ch != 0 && !render_same(s.channel_bend[ch], k.channel_bend))) {
    return false;
  }
  for (std::size_t e = 0; e < 4; ++e) {
    // Outside Sustain an envelope has to be advanced, which the steady path does not do. Envelopes
    // nothing uses are not asked.
    if (s.env_used[e] && v.envelopes[e].stage != EnvStage::Sustain) return false;
  }
  return true;
}

// A steady chunk (vector paths only): the shared LFOs' outputs and stage 3 written, the
// envelopes left at their sustain levels, then each source rendered from the last chunk's
// arguments.
void render_steady_sources(ZarvVoice& v, const ZarvSynth& s, ZarvVoiceChunk& b, std::size_t n, std::size_t ch) {
  const ZarvVoiceSteady& k = v.steady;
  for (std::size_t l = 0; l < 4; ++l) {
    if (s.lfo_used[l]) v.sources[kSrcLfo1 + l] = s.shared_lfo_out[l];
  }
  render_other_sources(v, s, ch);
  const float rate = s.sample_rate;
  for (std::size_t o = 0; o < kOscCount; ++o) {
    if (!k.osc_on[o]) continue;
    // The modulator is empty because a chunk is only kept when no source serves as a warp
    // modulator.
    zarv_osc_render_to(v.oscillators[o], k.osc[o], k.table[o], k.hz[o], rate, {}, k.source_hz[o], n,
                       render_route_out(b, k.osc_route[o]));
  }
  if (k.sub_on) {
    // The false stands where the full path passes v.fresh: a held chunk carries on a voice that
    // has already been rendered.
    zarv_sub_render_to(v.sub, render_view(s.fallback), k.sub_shape, k.sub_hz, rate, k.sub_level, k.sub_pan, false, n,
                       render_route_out(b, k.sub_route));
  }
  if (k.noise_on) {
    zarv_noise_render(v.noise, k.noise, k.noise_hz, rate, false, std::span(b.bus[kRenderOwnLeft].data(), n),
                      std::span(b.bus[kRenderOwnRight].data(), n));
    render_own_out(b, render_route_out(b, k.noise_route), false);
  }
}

}  // namespace

// The order of the stages matters. Envelopes and LFOs run first, so they use the offsets of the
// previous chunk; the routes then read their new outputs, and the glide, pitch and sources use the
// new offsets. Frames beyond kZarvOscMaxChunk are not rendered, so callers split longer blocks.
void render_voice_sources(ZarvVoice& v, const ZarvSynth& s, ZarvVoiceChunk& b, std::size_t frames) {
  const std::size_t n = std::min<std::size_t>(frames, kZarvOscMaxChunk);
  b.frames = n;
  // No bus holds valid samples yet; a pair becomes readable when a source writes it or
  // render_ready_pair clears it.
  b.live = 0;
  b.serial = false;
  // Keeps the channel within 0 to 15 for the per-channel arrays.
  const std::size_t ch = v.channel & 0x0F;
  const bool scalar = zarv_scalar_path();
  if (!scalar && render_steady_holds(v, s, ch)) {
    render_steady_sources(v, s, b, n, ch);
    return;
  }
  ZarvVoiceSteady& steady = v.steady;
  // Whether this chunk's arguments can stand for the next: a vector path (the scalar
  // path neither keeps nor takes them), no routes, poly LFO or warp source (the envelopes
  // and the glide are the key's: an envelope reaching Sustain takes the level the Sustain
  // branch reads, and a new note's envelopes start at Attack).
  bool can_hold = !scalar && s.voice_route_count == 0 &&
                  std::none_of(s.warp_modulator.begin(), s.warp_modulator.end(), [](bool w) { return w; });
  const float rate = s.sample_rate;
  // Envelopes, LFOs and glide move once per chunk by this time: 32 frames at 48000 Hz are about
  // 0.667 ms.
  const float chunk_ms = static_cast<float>(n) * 1000.0f / rate;
  const RenderRows& rows = render_rows();

  // 1, 2. Envelopes and LFOs (their times and rates read last chunk's offsets).
  for (std::size_t e = 0; e < 4; ++e) {
    if (!s.env_used[e]) continue;
    ZarvEnvelope& env = v.envelopes[e];
    if (env.stage == EnvStage::Sustain) {  // what advance_envelope does there, reading only the level
      env.value = render_mod(v, s, kEnvFirstRow + e * kEnvRowCount + 3);
      v.sources[kSrcEnv1 + e] = env.value;
      continue;
    }
    v.sources[kSrcEnv1 + e] = advance_envelope(env, chunk_ms, envelope_settings(v, s, e));
  }
  for (std::size_t l = 0; l < 4; ++l) {
    if (!s.lfo_used[l]) continue;
    const std::size_t base = kLfoFirstRow + l * kLfoRowCount;
    // Above 0.5 the voice runs an LFO of its own; otherwise it copies the shared output. An LFO of
    // its own has to step on every chunk, which rules out holding this one.
    if (s.plain[base + 4] > 0.5f) {
      can_hold = false;
      ZarvLfoSettings ls = lfo_settings_of(s, l);
      const bool synced = zarv_whole(s.plain[base + 2]) != 0;
      // A synced rate comes from the shared settings and ignores the voice's offset on the rate
      // row. Only a free rate can be modulated per voice.
      ls.rate_hz = synced ? s.shared_lfo_settings[l].rate_hz : render_mod(v, s, base + 1);
      v.sources[kSrcLfo1 + l] = lfo_step(v.lfos[l], ls, ls.rate_hz, chunk_ms, lfo_step_values(s, l));
    } else {
      v.sources[kSrcLfo1 + l] = s.shared_lfo_out[l];
    }
  }
  // 3. The other sources.
  render_other_sources(v, s, ch);

  // 4. Routes.
  for (std::size_t i = 0; i < v.touched_count; ++i) v.mod_offsets[v.touched_rows[i]] = 0.0f;
  // The loop above resets just the rows the last chunk moved, not all 495. It has to come after
  // the envelopes and LFOs, which still read those offsets.
  v.touched_count = 0;
  for (std::size_t i = 0; i < s.voice_route_count; ++i) {
    const ModRoute& r = s.voice_routes[i];
    float x = r.amount * v.sources[r.source];
    // The via source scales the route: amount 0.5, source 0.8 and via 0.5 add 0.2 to the row's
    // normalised offset.
    if (r.via != 0) x *= v.sources[r.via];
    // A row is noted while its offset is still 0, so several routes to one row normally list it
    // once. If the sums return to 0 it may be listed again, which merely resets it twice.
    if (v.mod_offsets[r.dst_row] == 0.0f && v.touched_count < kMaxModRoutes) v.touched_rows[v.touched_count++] = r.dst_row;
    v.mod_offsets[r.dst_row] += x;
  }

  // 5. Glide.
  if (v.pitch != v.target_pitch) {
    // A rate of 0 or less means no glide, and the pitch jumps to its target.
    if (v.glide_rate <= 0.0f) {
      v.pitch = v.target_pitch;
    } else {
      const float step = v.glide_rate * chunk_ms;
      const float left = v.target_pitch - v.pitch;
      // The last step lands exactly on the target instead of passing it; render_steady_holds
      // relies on that equality to tell that the glide is over.
      v.pitch = step >= std::fabs(left) ? v.target_pitch : v.pitch + (left > 0.0f ? step : -step);
    }
  }

  // 6. Pitch.
  float base = v.pitch + render_mod(v, s, rows.pitch) + render_mod(v, s, rows.fine) / 100.0f +
               s.bend * s.plain[rows.bend_range];
  // Added on top of the common bend, and only for voices outside channel 0.
  if (ch != 0) base += s.channel_bend[ch] * s.plain[rows.mpe_bend_range];
  // The frequencies of the sources that sound or feed a warp (no other is read).
  const std::array<bool, 4>& heard = s.pitch_heard;
  std::array<float, 4> hz{};
  for (std::size_t o = 0; o < kOscCount; ++o) {
    if (!heard[o]) continue;
    const std::size_t r = kOscFirstRow + o * kOscRowCount;
    hz[o] = render_voice_hz(v, o,
                            base + 12.0f * s.plain[r + kRenderOscOctave] + render_mod(v, s, r + kRenderOscSemi) +
                                render_mod(v, s, r + kRenderOscFine) / 100.0f);
  }
  // The sub follows the voice's pitch and its own octave row, not the tuning of any oscillator.
  if (heard[3]) hz[3] = render_voice_hz(v, 3, base + 12.0f * s.plain[kRenderSubRow + 2]);

  // 7, 8. Sources into the buses, the warp sources' signals first.
  // A modulator that is not rendered reads as silence (an empty signal).
  std::array<std::array<float, kZarvOscMaxChunk>, 4> mod;
  // A count of 0 marks a signal as not rendered. The sample arrays above are left uninitialised,
  // so they must be read only through these lengths.
  std::array<std::size_t, 4> mod_frames{};
  for (std::size_t o = 0; o < kOscCount; ++o) {
    if (!s.warp_modulator[o]) continue;
    const ZarvTableView t = render_view(s.osc_tables[o]);
    if (!t.samples) continue;
    mod_frames[o] = n;
    // A modulator plays one table frame, the one nearest the position. With 5 frames, position 0.6
    // gives 2.4 and picks frame 2.
    const float pos = std::clamp(render_mod(v, s, kOscFirstRow + o * kOscRowCount + kRenderOscPos), 0.0f, 1.0f);
    const std::size_t frame =
        std::min<std::size_t>(static_cast<std::size_t>(std::lround(pos * static_cast<float>(t.frames - 1))), t.frames - 1);
    zarv_modulator_render(t, frame, hz[o], rate, v.oscillators[o].mod_phase, std::span(mod[o].data(), n));
  }
  const ZarvTableView basic = render_view(s.fallback);
  const std::size_t sub_shape = std::min<std::uint64_t>(zarv_whole(s.plain[kRenderSubRow + 1]), 3);
  if (s.warp_modulator[3] && basic.samples) {
    mod_frames[3] = n;
    // Works on a copy of the phase, because the sub itself is rendered from v.sub further down and
    // must start this chunk from the same point.
    std::uint32_t phase = v.sub.phase;
    zarv_modulator_render(basic, sub_shape, hz[3], rate, phase, std::span(mod[3].data(), n));
  }
  // The arguments are kept only for a chunk that can hold.
  steady.osc_on = {};
  // Clearing these first means a source that is switched off or has no table cannot leave
  // arguments of an earlier chunk behind.
  steady.sub_on = steady.noise_on = false;
  for (std::size_t o = 0; o < kOscCount; ++o) {
    const std::size_t r = kOscFirstRow + o * kOscRowCount;
    if (!(s.plain[r + kRenderOscOn] > 0.5f)) continue;
    const ZarvTableView t = render_view(s.osc_tables[o]);
    if (!t.samples) continue;
    ZarvOscSettings os;
    // Brings the voice count into 1 to 16, so a stored 0 still sounds one voice.
    os.unison = std::clamp<std::uint64_t>(zarv_whole(s.plain[r + kRenderOscUnison]), 1, 16);
    os.detune = render_mod(v, s, r + kRenderOscDetune);
    os.blend = render_mod(v, s, r + kRenderOscBlend);
    os.width = render_mod(v, s, r + kRenderOscWidth);
    os.warp = zarv_whole(s.plain[r + kRenderOscWarp]);
    os.warp_amt = render_mod(v, s, r + kRenderOscWarpAmt);
    os.pos = render_mod(v, s, r + kRenderOscPos);
    os.level = render_mod(v, s, r + kRenderOscLevel);
    os.pan = render_mod(v, s, r + kRenderOscPan);
    const std::size_t src = std::min<std::uint64_t>(zarv_whole(s.plain[r + kRenderOscWarpSrc]), 3);
    const std::span<const float> src_mod(mod[src].data(), mod_frames[src]);
    const std::uint64_t route = zarv_whole(s.plain[r + kRenderOscRoute]);
    // Taken only after the on and table checks, since asking for a destination marks its pair as
    // written.
    const ZarvSourceOut out = render_route_out(b, route);
    // The scalar path renders into the scratch pair and then copies or adds to each destination;
    // the vector path writes the destinations directly.
    if (scalar) {
      zarv_osc_render_scalar(v.oscillators[o], os, t, hz[o], rate, src_mod, hz[src],
                             std::span(b.bus[kRenderOwnLeft].data(), n), std::span(b.bus[kRenderOwnRight].data(), n));
      render_own_out(b, out, scalar);
    } else {
      zarv_osc_render_to(v.oscillators[o], os, t, hz[o], rate, src_mod, hz[src], n, out);
    }
    // With no voice routes there are no offsets to change these values, so they can be replayed as
    // they are while the key holds.
    if (can_hold) {
      steady.osc_on[o] = true;
      steady.osc[o] = os;
      steady.table[o] = t;
      steady.hz[o] = hz[o];
      steady.source_hz[o] = hz[src];
      steady.osc_route[o] = route;
    }
  }
  if (s.plain[kRenderSubRow] > 0.5f && basic.samples) {
    const float level = render_mod(v, s, kRenderSubRow + 3), pan = render_mod(v, s, kRenderSubRow + 4);
    const std::uint64_t route = zarv_whole(s.plain[kRenderSubRow + 5]);
    const ZarvSourceOut out = render_route_out(b, route);
    if (scalar) {
      zarv_sub_render(v.sub, basic, sub_shape, hz[3], rate, level, pan, v.fresh,
                      std::span(b.bus[kRenderOwnLeft].data(), n), std::span(b.bus[kRenderOwnRight].data(), n));
      render_own_out(b, out, scalar);
    } else {
      zarv_sub_render_to(v.sub, basic, sub_shape, hz[3], rate, level, pan, v.fresh, n, out);
    }
    if (can_hold) {
      steady.sub_on = true;
      steady.sub_shape = sub_shape;
      steady.sub_hz = hz[3];
      steady.sub_level = level;
      steady.sub_pan = pan;
      steady.sub_route = route;
    }
  } else if (s.warp_modulator[3]) {
    // The sub is silent but feeds a warp. Its modulator ran on a copy of the phase, so the real
    // phase is moved on here; otherwise the modulator would restart from the same point every
    // chunk.
    zarv_sub_advance(v.sub, hz[3], rate, n);
  }
  if (s.plain[kRenderNoiseRow] > 0.5f) {
    ZarvNoiseSettings ns;
    ns.type = zarv_whole(s.plain[kRenderNoiseRow + 1]);
    ns.level = render_mod(v, s, kRenderNoiseRow + 2);
    ns.pan = render_mod(v, s, kRenderNoiseRow + 3);
    ns.width = s.plain[kRenderNoiseRow + 4];
    ns.color = render_mod(v, s, kRenderNoiseRow + 5);
    // The noise takes the voice's base pitch with no octave or tuning of its own.
    const float noise_hz = render_voice_hz(v, 4, base);
    zarv_noise_render(v.noise, ns, noise_hz, rate, v.fresh, std::span(b.bus[kRenderOwnLeft].data(), n),
                      std::span(b.bus[kRenderOwnRight].data(), n));
    const std::uint64_t route = zarv_whole(s.plain[kRenderNoiseRow + 6]);
    render_own_out(b, render_route_out(b, route), scalar);
    if (can_hold) {
      steady.noise_on = true;
      steady.noise = ns;
      steady.noise_hz = noise_hz;
      steady.noise_route = route;
    }
  }
  // The key is stored even when the chunk cannot be held; `valid` alone decides whether the next
  // chunk may look at it.
  steady.valid = can_hold;
  steady.epoch = s.input_epoch;
  steady.pitch = v.pitch;
  steady.bend = s.bend;
  steady.channel_bend = s.channel_bend[ch];
}

// Runs the filters in place on the chunks' buses for a group of voices. Voices and chunks pair up
// by index and the shorter list sets the count. The frame count comes from the first chunk, so all
// chunks of a group must have the same length.
void render_voice_filters(std::span<ZarvVoice* const> voices, const ZarvSynth& s, std::span<ZarvVoiceChunk> chunks) {
  const std::size_t count = std::min(voices.size(), chunks.size());
  if (count == 0) return;
  const std::size_t n = chunks[0].frames;
  const bool scalar = zarv_scalar_path();
  const auto run = [&](std::size_t index) {
    const std::size_t l = 2 * index, r = l + 1;
    for (std::size_t i = 0; i < count; ++i) render_ready_pair(chunks[i], index);
    if (scalar || count == 1) {
      for (std::size_t i = 0; i < count; ++i) {
        ZarvVoice& v = *voices[i];
        zarv_filter(v.filters[index], render_voice_filter(v, s, index), std::span(chunks[i].bus[l].data(), n),
                    std::span(chunks[i].bus[r].data(), n));
      }
      return;
    }
    std::array<ZarvFilterVoice, kZarvFilterLanes> lanes;
    for (std::size_t at = 0; at < count; at += kZarvFilterLanes) {
      // The last group may fill only some of the lanes, and the span passed on covers just those.
      const std::size_t m = std::min(kZarvFilterLanes, count - at);
      for (std::size_t i = 0; i < m; ++i) {
        ZarvVoice& v = *voices[at + i];
        lanes[i] = {&v.filters[index], render_voice_filter(v, s, index), chunks[at + i].bus[l].data(),
                    chunks[at + i].bus[r].data()};
      }
      zarv_filter_lanes(std::span(lanes.data(), m), n);
    }
  };
  if (s.plain[kFilterFirstRow] > 0.5f) run(0);
  const bool f2_on = s.plain[kFilterFirstRow + kFilterRowCount] > 0.5f;
  // Serial routing: filter 1's output joins filter 2's input. This has to sit between the two
  // runs, as filter 1 works in place and filter 2 must see the sum.
  if (zarv_whole(s.plain[render_rows().routing]) == 0) {
    for (std::size_t i = 0; i < count; ++i) {
      ZarvVoiceChunk& b = chunks[i];
      if (!(b.live & 3u)) continue;  // both pairs silent: the sum is the cleared pair
      if (!f2_on) {  // nothing reads filter 2's pair before the amplifier, which sums it
        b.serial = true;
        continue;
      }
      // Pair 1 alone may have been written with filter 1 off, and pair 0 would then still be unset
      // when it is read here.
      render_ready_pair(b, 0);
      ZarvSourceOut out;
      render_route_to(b, out, 1);
      if (scalar) {
        zarv_source_out_scalar(out, b.bus[0].data(), b.bus[1].data(), n);
      } else {
        zarv_source_out(out, b.bus[0].data(), b.bus[1].data(), n);
      }
    }
  }
  if (f2_on) run(1);
}

namespace {
[[gnu::always_inline]] inline void render_voice_mix_body(ZarvVoice& v, const ZarvSynth& s, const ZarvVoiceChunk& b,
                                                         float* out_left, float* out_right, bool scalar) {
  const std::size_t n = b.frames;
  const RenderRows& rows = render_rows();
  // 9. Routing weights.
  const float balance = render_mod(v, s, rows.balance);
  const bool f2_on = s.plain[kFilterFirstRow + kFilterRowCount] > 0.5f;
  // The case for serial routing with filter 2 off: pair 1, joined by pair 0 when `serial` is set,
  // passes at full level and the balance has no effect.
  float w1 = 0.0f, w2 = 1.0f;
  if (zarv_whole(s.plain[rows.routing]) == 0) {
    if (f2_on) {
      // In serial routing the balance fades from filter 1's output to filter 2's: 0.25 gives 0.5
      // of each, and from 0.5 upward only filter 2 is heard.
      w2 = std::min(2.0f * balance, 1.0f);
      w1 = std::max(1.0f - 2.0f * balance, 0.0f);
    }
  } else {
    // In parallel routing both filters are at full level at 0.5, and moving away lowers one side
    // only: 0.75 gives w1 = 0.5 and w2 = 1.
    w1 = std::min(2.0f * (1.0f - balance), 1.0f);
    w2 = std::min(2.0f * balance, 1.0f);
  }

  // 10. Amplifier.
  const float vamp = s.plain[rows.velocity_amp];
  // Squares the velocity and blends it in by `vamp`: velocity 0.5 gives 0.25 at vamp = 1, 0.625 at
  // vamp = 0.5 and 1 at vamp = 0.
  const float vel_gain = vamp * v.velocity * v.velocity + (1.0f - vamp);
  if (v.state == VoiceState::Stolen) {
    const float chunk_ms = static_cast<float>(n) * 1000.0f / s.sample_rate;
    // Falls by 0.25 per millisecond, so a stolen voice fades from 1 to 0 in 4 ms whatever the
    // chunk length.
    v.steal_fade = std::max(v.steal_fade - 0.25f * chunk_ms, 0.0f);
  }
  const float target = vel_gain * v.envelopes[0].value * v.steal_fade * 0.4f;
  // The ramp starts where the last chunk's ended, which keeps the gain free of steps; a fresh
  // voice starts from 0 and not from a gain left by an earlier note.
  const float start = v.fresh ? 0.0f : v.amp_gain;
  const float step = render_per_frame(target - start, n);
  // Pairs nothing wrote read as silence.
  const auto pair = [&](std::size_t p, std::size_t ch) {
    return b.live & (1u << p) ? b.bus[2 * p + ch].data() : kRenderSilence.data();
  };
  ZarvAmpInputs in;
  for (std::size_t ch = 0; ch < 2; ++ch) {
    // Pair a is filter 2's bus and pair b filter 1's, which is why w2 is passed before w1 below.
    in.a[ch] = pair(1, ch);
    in.b[ch] = pair(0, ch);
    in.c[ch] = pair(2, ch);
  }
  in.serial = b.serial;
  float* const out[2] = {out_left, out_right};
  if (scalar) {
    zarv_amp_mix_scalar(out, in, w2, w1, start, step, n);
  } else {
    zarv_amp_mix_body(out, in, w2, w1, start, step, n);
  }
  v.amp_gain = target;
  v.fresh = false;

  // 11. The voice's end.
  const std::size_t sustain_row = kEnvFirstRow + 3;
  // A voice ends when its first envelope is idle, when its steal fade has run out, or when it
  // sustains at a level of 0. The last case also requires no offset on the sustain row, since a
  // modulated level could rise again.
  const bool ended = v.envelopes[0].stage == EnvStage::Idle ||
                     (target == 0.0f && v.envelopes[0].stage == EnvStage::Sustain &&
                      s.effective[sustain_row] == 0.0f && v.mod_offsets[sustain_row] == 0.0f) ||
                     (v.state == VoiceState::Stolen && v.steal_fade <= 0.0f);
  // This chunk has already been mixed, so the ramp down to the final gain is heard before the
  // voice becomes free.
  if (ended) {
    v.state = VoiceState::Free;
    v.envelopes = {};
    v.amp_gain = 0.0f;
  }
}

// The group's voices one after another, the amplifier in the same build.
[[gnu::always_inline]] inline void render_voice_mixes_body(std::span<ZarvVoice* const> voices, const ZarvSynth& s,
                                                           std::span<const ZarvVoiceChunk> chunks, float* out_left,
                                                           float* out_right) {
  // The path is chosen once for the group. Voices are mixed in order, each adding to the same
  // output.
  const bool scalar = zarv_scalar_path();
  const std::size_t count = std::min(voices.size(), chunks.size());
  for (std::size_t i = 0; i < count; ++i) render_voice_mix_body(*voices[i], s, chunks[i], out_left, out_right, scalar);
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_voice_mixes,
                      (std::span<ZarvVoice* const> voices, const ZarvSynth& s, std::span<const ZarvVoiceChunk> chunks,
                       float* out_left, float* out_right),
                      (voices, s, chunks, out_left, out_right))

void render_voice_mix(ZarvVoice& v, const ZarvSynth& s, const ZarvVoiceChunk& b, float* out_left, float* out_right) {
  ZarvVoice* const one[] = {&v};
  render_voice_mixes(one, s, std::span(&b, 1), out_left, out_right);
}

// Runs the three steps for a single voice; each reads what the one before left in the chunk, so
// they cannot be swapped. The early return skips free voices and empty chunks, for which the gain
// ramp would divide by 0.
void render_voice(ZarvVoice& v, const ZarvSynth& s, float* out_left, float* out_right, std::size_t frames) {
  if (frames == 0 || v.state == VoiceState::Free) return;
  ZarvVoiceChunk chunk;
  render_voice_sources(v, s, chunk, frames);
  ZarvVoice* const one[] = {&v};
  render_voice_filters(one, s, std::span(&chunk, 1));
  render_voice_mix(v, s, chunk, out_left, out_right);
}

}  // namespace brovane::zarv
