// The pad strips, the drum voices' rendering and each sounding pad's chain.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/devices/sampled/player/voice_kernels.hpp"
#include "engine/devices/sampled/player/voice_read8.hpp"
#include "engine/devices/thrumel/sampler/sampler.hpp"
#include "engine/devices/thrumel/sampler/voice_controls.hpp"
#include "engine/devices/thrumel/sampler/voice_mic_reads.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/numeric.hpp"

namespace brovane::thrumel {
namespace voices_detail {

// NaN and both infinities give the row's default, not the nearer bound; finite values are clamped
// to the row's range.
double limited(double v, const ParamSpec& row) { return std::isfinite(v) ? std::clamp(v, row.min, row.max) : row.default_value; }

// The state-variable filter of one channel: its output and new states.
struct SvfOut {
  float band, low;
};
// One step of a trapezoidal state-variable filter. The factor h solves the feedback loop in closed
// form, so no iteration is needed. Both states are updated in place, so each channel needs its own
// pair. The high-pass output is not returned: callers form it as x - k * band - low. The 1e-20
// keeps decaying states from lingering in the slow subnormal range.
inline SvfOut svf_step(float x, float g, float k, float& s1, float& s2) {
  const float h = 1.0f / (1.0f + g * (g + k));
  const float band = h * s1 + g * h * (x - s2);
  const float low = s2 + g * band;
  s1 = 2.0f * band - s1 + 1e-20f;
  s2 = 2.0f * low - s2 + 1e-20f;
  return {band, low};
}

// Type 1 subtracts tanh(0.25) so that zero in still gives zero out. Type 2 bends the two halves
// differently: 1 gives 0.5, while -1 gives -1 / 1.6 = -0.625. pad_drive sends types 0 and 1
// through tanh_run instead, so from there only types 2 and 3 arrive here.
float drive_curve(float y, std::uint8_t type) {
  switch (type) {
    case 1: return std::tanh(y + 0.25f) - 0.24491866f;
    case 2: return y >= 0.0f ? y / (1.0f + y) : y / (1.0f - 0.6f * y);
    case 3: return std::clamp(y, -1.0f, 1.0f);
    default: return std::tanh(y);
  }
}

// Clears the pair only when both are tiny: one state of a ringing filter can pass through zero
// while the other still holds the signal.
void flush_pair(float& a, float& b, float limit) {
  if (std::fabs(a) < limit && std::fabs(b) < limit) a = b = 0.0f;
}

// Starting from rest takes the strip's values at once and clears the filters; while running, the
// values glide. A switched-off equaliser keeps running until its gains have glided to nearly flat,
// so it doesn't drop out abruptly.
void pad_equaliser(ThrumelSampler& t, PadDsp& d, const PadStrip& s, std::span<float> l, std::span<float> r) {
  if (!s.eq_on && !d.eq_running) return;
  bool redesign = false;
  if (!d.eq_running) {
    d.eq_smoothed = s.eq;
    for (BiquadSection& b : d.eq) b.clear();
    redesign = true;
  } else {
    for (std::size_t i = 0; i < kPadEqValues; ++i) {
      const float target = s.eq[i];
      float& v = d.eq_smoothed[i];
      // One step per call, not per frame, so the glide's speed in time depends on the stretch
      // length. A gain going from 0 to 6 dB passes 2.1 and then 3.465, and lands exactly on 6 once
      // within 0.006. The landing matters: after it nothing is redesigned until the strip changes.
      if (std::fabs(target - v) > 0.001f * std::max(std::fabs(target), 1.0f)) {
        v += (target - v) * 0.35f;
        redesign = true;
      } else if (v != target) {
        v = target;
        redesign = true;
      }
    }
  }
  const auto& e = d.eq_smoothed;
  if (redesign) {
    struct Band {
      BiquadKind kind;
      float hz, q, db;
    };
    const Band bands[4] = {{BiquadKind::LowShelf, e[0], 0.7f, e[1]},
                           {BiquadKind::Peak, e[2], e[4], e[3]},
                           {BiquadKind::Peak, e[5], e[7], e[6]},
                           {BiquadKind::HighShelf, e[8], 0.7f, e[9]}};
    for (std::size_t b = 0; b < 4; ++b) {
      // A band within 0.005 dB of flat skips the design. Section b serves the left channel and b +
      // 4 the right, the layout run_four_bands expects.
      const BiquadCoeffs c = std::fabs(bands[b].db) < 0.005f
                                 ? BiquadCoeffs{}
                                 : design_biquad(bands[b].kind, t.sample_rate, bands[b].hz, bands[b].q, bands[b].db);
      d.eq[b].c = c;
      d.eq[b + 4].c = c;
    }
  }
  run_four_bands(d.eq, l, r);
  // Entries 1, 3, 6 and 9 are the four band gains; frequencies and widths alone don't keep the
  // equaliser running.
  d.eq_running = s.eq_on || std::fabs(e[1]) > 0.005f || std::fabs(e[3]) > 0.005f || std::fabs(e[6]) > 0.005f ||
                 std::fabs(e[9]) > 0.005f;
}

// The length comes from the left channel, so the right must be at least as long. Empty input gives
// 0.
float peak_of(std::span<const float> l, std::span<const float> r) {
  float p = 0.0f;
  for (std::size_t i = 0; i < l.size(); ++i) p = std::max({p, std::fabs(l[i]), std::fabs(r[i])});
  return p;
}

void pad_drive(ThrumelSampler& t, PadDsp& d, const PadStrip& s, std::span<float> l, std::span<float> r) {
  // Dropping the ready flag makes the next use of the drive start with cleared oversampling
  // filters and DC blocker, not with states left from earlier sound.
  if (s.drive <= 0.0005f) {
    d.drive_ready = false;
    return;
  }
  if (!d.drive_ready) {
    for (Oversampler& o : d.drive) {
      oversampler_set_rate(o, t.sample_rate, 2);
      for (BiquadSection& b : o.up) b.clear();
      for (BiquadSection& b : o.down) b.clear();
    }
    d.dc = {};
    d.drive_ready = true;
  }
  // The gain into the curve runs from 1 to 8, and the wet share is divided by its square root to
  // hold back the added loudness. A drive of 0.5 gives p = 4.5, wet about 0.236 and dry 0.5; a
  // full drive leaves no dry signal.
  const float p = 1.0f + 7.0f * s.drive;
  const float wet = s.drive / std::sqrt(p), dry = 1.0f - s.drive;
  // The blocker's pole, which puts its corner near 8 Hz: at 48000 Hz it is about 0.99895.
  const float rdc = 1.0f - 16.0f * std::numbers::pi_v<float> / t.sample_rate;
  const bool blocked = s.sat_type == 1 || s.sat_type == 2;
  // In runs of 128 frames: the upsampled run, its curve in one pass (tanh in lanes), then
  // the downsampling; each filter sees the same values in the same order as frame by frame.
  // The two channels go side by side, their filter chains independent.
  constexpr std::size_t kRun = 128;
  float u[2][2 * kRun], y[2][2 * kRun];
  for (std::size_t start = 0; start < l.size(); start += kRun) {
    const std::size_t n = std::min(kRun, l.size() - start);
    float* xl = l.data() + start;
    float* xr = r.data() + start;
    const std::size_t m = 2 * n;
    oversampler_up_pair(d.drive[0], d.drive[1], xl, xr, n, 1.0f, u[0], u[1]);
    for (std::size_t c = 0; c < 2; ++c) {
      // Types 0 and 1 share the bulk tanh pass, differing only in the bias added before it and the
      // offset taken off after.
      if (s.sat_type <= 1) {
        const float bias = s.sat_type == 1 ? 0.25f : 0.0f;
        for (std::size_t j = 0; j < m; ++j) y[c][j] = p * u[c][j] + bias;
        tanh_run(y[c], m, t.lane_reads);
        if (s.sat_type == 1) {
          for (std::size_t j = 0; j < m; ++j) y[c][j] -= 0.24491866f;
        }
      } else {
        for (std::size_t j = 0; j < m; ++j) y[c][j] = drive_curve(p * u[c][j], s.sat_type);
      }
    }
    // The blend into y, then the downsampling keeps each frame's second phase.
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::size_t j = 0; j < m; ++j) y[c][j] = y[c][j] * wet + u[c][j] * dry + 1e-20f;
    }
    oversampler_down_pair(d.drive[0], d.drive[1], y[0], y[1], n, 1, xl, xr);
    // The DC blocker after the biased and the asymmetric curves.
    for (std::size_t i = 0; blocked && i < n; ++i) {
      float* out[2] = {xl + i, xr + i};
      for (std::size_t c = 0; c < 2; ++c) {
        float& in_prev = d.dc[2 * c];
        float& out_prev = d.dc[2 * c + 1];
        const float v = *out[c] - in_prev + rdc * out_prev;
        in_prev = *out[c];
        out_prev = v;
        *out[c] = v;
      }
    }
  }
}

// Equaliser, compressor, transient shaper and drive on one pad's stretch; the reduction
// the compressor made, in dB.
float run_pad_chain(ThrumelSampler& t, std::uint8_t note, std::span<float> l, std::span<float> r,
                    const ProcessContext& context) {
  PadDsp& d = t.pad_dsp[note];
  const PadStrip& s = t.strips[note];
  pad_equaliser(t, d, s, l, r);
  float reduction = 0.0f;
  if (s.comp_on) {
    const float before = peak_of(l, r);
    compressor_process(d.compressor, l, r, context);
    const float after = peak_of(l, r);
    if (before > 1e-5f) {
      // The makeup gain is divided out of the later peak, or it would hide the reduction. A peak
      // of 0.5 both before and after, with 6 dB of makeup, still reports about 6 dB. Near-silent
      // input reports 0.
      const float makeup = std::pow(10.0f, s.comp_makeup_db / 20.0f);
      reduction = std::max(0.0f, 20.0f * std::log10(std::max(before, 1e-9f)) -
                                     20.0f * std::log10(std::max(after / makeup, 1e-9f)));
    }
  }
  if (s.trans_attack_db != 0.0f || s.trans_sustain_db != 0.0f) transient_process(d.transient, l, r);
  pad_drive(t, d, s, l, r);
  return reduction;
}


// False, the voice stopped, when its kit, pad, layers or hits are gone.
bool voice_reads(const ThrumelSampler& t, DrumVoice& v, VoiceReads& r) {
  // Voices started on the outgoing kit go on reading it while the others read the current one. The
  // stored indices are checked against that kit before use, because a bad one would read past its
  // pads, layers or hits.
  const LoadedKit* kit = v.previous_kit ? t.previous.get() : t.playing.get();
  if (!kit || v.pad >= kit->pads.size()) {
    v.active = false;
    return false;
  }
  const LoadedPad& pad = kit->pads[v.pad];
  r.layers = std::min<std::size_t>(v.layers_in_play, 2);
  for (std::size_t i = 0; i < r.layers; ++i) {
    const std::uint16_t li = i == 0 ? v.layer1 : v.layer2, hi = i == 0 ? v.hit1 : v.hit2;
    if (li >= pad.layers.size() || hi >= pad.layers[li].hits.size()) {
      v.active = false;
      return false;
    }
    const LoadedHit& h = pad.layers[li].hits[hi];
    r.hit[i] = &h;
    // The hit's own gain is folded into the layer weight here, so the microphone runs carry one
    // weight each.
    r.weight[i] = (i == 0 ? v.weight1 : v.weight2) * h.gain;
  }
  r.mics = std::min(kit->mic_ids.size(), kMaxKitMics);
  return true;
}

// States 0 and 1 belong to the left channel, 2 and 3 to the right, as voice_output passes them to
// svf_step.
void flush_voice_filters(DrumVoice& v) {
  for (std::size_t ch = 0; ch < 4; ch += 2) {
    flush_pair(v.lowpass_state[ch], v.lowpass_state[ch + 1], 1e-18f);
    flush_pair(v.highpass_state[ch], v.highpass_state[ch + 1], 1e-18f);
  }
}

// One voice's frames [first, last) into the pad's scratch from its control values: the
// microphones' sum of each layer, filtered, times the amplitude and pan gains.
void voice_output(ThrumelSampler& t, DrumVoice& v, const VoiceRates& q, const VoiceReads& reads,
                  const VoiceControls& given, bool held_pans, std::size_t first, std::size_t last, float* out_l,
                  float* out_r) {
  VoiceControls c = given;
  // Held pan gains were never written to the slot, so its pan arrays hold old data. Null pointers
  // make the code below use the voice's own pan_gains.
  if (held_pans) c.gl = c.gr = nullptr;
  const PadStrip& s = t.strips[v.note];
  float* sum_l = t.voice_l.data();
  float* sum_r = t.voice_r.data();
  // The microphone runs of each layer, in the order they add up (only the first `count`
  // are set).
  std::array<MicRun, 2 * kMaxKitMics> runs;
  std::size_t count = 0;
  for (std::size_t li = 0; li < reads.layers; ++li) {
    const LoadedHit& h = *reads.hit[li];
    const float weight = reads.weight[li];
    // In reverse each layer starts from its own end. With a 2 s hit at 48000 Hz, read time 0 gives
    // 48000 * 2 - 1 = frame 95999, the last one.
    const double flip = q.reverse ? h.duration_s : 0.0;
    // At most two layers of at most kMaxKitMics microphones each, so the runs array cannot
    // overflow.
    const std::size_t hit_mics = std::min(h.buffers.size(), reads.mics);
    for (std::size_t m = 0; m < hit_mics; ++m) {
      const PcmBuffer* b = h.buffers[m].get();
      const auto& g = t.kit_mic_gains[m];
      if (!b || (g[0] == 0.0f && g[1] == 0.0f)) continue;
      runs[count++] = MicRun{b, c.when, flip, q.reverse ? 1.0 : 0.0, g[0], g[1], weight};
    }
  }
  // The strip's frequency alone doesn't decide: a filter just opened stays in use until the
  // voice's gliding coefficient reaches the open value, which avoids a jump.
  const bool filtered = s.lowpass_hz < 19990.0f || v.lowpass_g < q.lp_open || s.highpass_hz > 20.5f ||
                        v.highpass_g > q.hp_open;
  const PanRun pan{sum_l, sum_r, c.amp, c.gl, c.gr, out_l, out_r, v.pan_gains[0], v.pan_gains[1]};
  if (t.lane_reads && count > 0) {
    // The sums set by the first run (no clearing), or one run panned straight out.
    const bool direct = count == 1 && !filtered;
    for (std::size_t k = 0; k < count; ++k) {
      add_mic_run_vector(runs[k], sum_l, sum_r, first, last, k == 0, direct ? &pan : nullptr);
    }
    // The filters' states are flushed after every filtered stretch and left alone in an
    // unfiltered one, so flushing them again would change nothing.
    if (direct) return;
  } else {
    // The lane path also comes here when no microphone is audible: with no first run to set them,
    // the sums would still hold another voice's samples.
    std::fill(sum_l + first, sum_l + last, 0.0f);
    std::fill(sum_r + first, sum_r + last, 0.0f);
    for (std::size_t k = 0; k < count; ++k) add_mic_run(runs[k], sum_l, sum_r, first, last);
  }
  if (!filtered) {
    if (t.lane_reads) {
      add_panned_lanes(pan, first, last);
    } else {
      add_panned(pan, first, last);
    }
  }
  const float k = q.damping;
  for (std::size_t i = first; filtered && i < last; ++i) {
    float x = sum_l[i], y = sum_r[i];
    // Tested again each frame, since the glide can reach the open value partway through a stretch
    // and end the filtering there.
    const bool lp_on = s.lowpass_hz < 19990.0f || v.lowpass_g < q.lp_open;
    const bool hp_on = s.highpass_hz > 20.5f || v.highpass_g > q.hp_open;
    if (lp_on || hp_on) {
      // Each frame covers 0.2 percent of the remaining distance, so about 37 percent is left after
      // 500 frames. Both coefficients move while either filter is on.
      v.lowpass_g += (q.lp_target - v.lowpass_g) * 0.002f;
      v.highpass_g += (q.hp_target - v.highpass_g) * 0.002f;
      if (hp_on) {
        const SvfOut a = svf_step(x, v.highpass_g, k, v.highpass_state[0], v.highpass_state[1]);
        x = x - k * a.band - a.low;
        const SvfOut b = svf_step(y, v.highpass_g, k, v.highpass_state[2], v.highpass_state[3]);
        y = y - k * b.band - b.low;
      }
      if (lp_on) {
        x = svf_step(x, v.lowpass_g, k, v.lowpass_state[0], v.lowpass_state[1]).low;
        y = svf_step(y, v.lowpass_g, k, v.lowpass_state[2], v.lowpass_state[3]).low;
      }
    }
    out_l[i] += x * c.amp[i] * (c.gl ? c.gl[i] : v.pan_gains[0]);
    out_r[i] += y * c.amp[i] * (c.gl ? c.gr[i] : v.pan_gains[1]);
  }
  if (filtered) flush_voice_filters(v);
}

// Real slot numbers go no higher than kControlLanes, so neither marker can be mistaken for one.
inline constexpr std::uint8_t kNoSlot = 0xFF;
inline constexpr std::uint8_t kSilent = 0xFE;  // stopped before its controls: its kit or hits are gone

// A slot is the same range of four parallel arrays. Its contents last only until the slot is given
// to another voice.
VoiceControls control_slot(ThrumelSampler& t, const VoicePlan& p, std::size_t slot) {
  const std::size_t at = slot * p.stride;
  return {t.voice_time.data() + at, t.voice_amp.data() + at, t.voice_pan_l.data() + at, t.voice_pan_r.data() + at};
}

// The control values of voice j of the plan: in lanes with the next steady voices not yet
// worked out, or alone.
void work_out_controls(ThrumelSampler& t, VoicePlan& p, std::size_t j, std::size_t n) {
  DrumVoice& v = *p.voice[j];
  // The slot after the lanes is shared by voices worked out alone and by idle lanes' spare writes.
  // That holds because the caller renders a lone voice before working out the next.
  const std::size_t alone = p.lanes;
  if (!t.lane_reads || !steady_voice(v, *p.rates[j])) {
    const VoiceControls c = control_slot(t, p, alone);
    // A delay may outlast the stretch: 300 frames of delay in a stretch of 128 leaves 172, and
    // first and last both become 128, so nothing sounds.
    const std::size_t first = std::min<std::size_t>(v.delay, n);
    v.delay -= static_cast<std::uint32_t>(first);
    p.slot[j] = static_cast<std::uint8_t>(alone);
    p.held_pans[j] = false;
    p.first[j] = static_cast<std::uint32_t>(first);
    p.last[j] = static_cast<std::uint32_t>(control_frames(v, *p.rates[j], c, first, n, p.loudest[j]));
    return;
  }
  std::array<std::size_t, kControlLanes> member{};
  std::array<DrumVoice*, kControlLanes> voices{};
  std::array<const VoiceRates*, kControlLanes> rates{};
  std::array<VoiceControls, kControlLanes> c{};
  std::array<float, kControlLanes> loudest{};
  std::array<std::size_t, kControlLanes> last{};
  std::array<bool, kControlLanes> held{};
  std::size_t count = 0;
  // Voice j itself passes the test and takes lane 0. The scan follows plan order, so by the time
  // another group is needed every member of this one has been rendered and its slot is free.
  for (std::size_t m = j; m < p.count && count < p.lanes; ++m) {
    if (p.slot[m] != kNoSlot || !steady_voice(*p.voice[m], *p.rates[m])) continue;
    member[count] = m;
    voices[count] = p.voice[m];
    rates[count] = p.rates[m];
    c[count] = control_slot(t, p, count);
    ++count;
  }
  control_lanes(voices.data(), rates.data(), c.data(), count, n, control_slot(t, p, alone), loudest.data(),
                last.data(), held.data());
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t m = member[k];
    p.slot[m] = static_cast<std::uint8_t>(k);
    p.held_pans[m] = held[k];
    p.first[m] = 0;
    p.last[m] = static_cast<std::uint32_t>(last[k]);
    p.loudest[m] = loudest[k];
  }
}

// A pad's stretch into the output and, with `sends`, times its send into the room.
struct PadMix {
  const float *l, *r;
  float *out_l, *out_r, *room_l, *room_r;
  float send;
};

// Adds to what the outputs already hold. Starting at `first` lets the lane version hand over its
// leftover frames: of 20, two groups of eight cover 16 and this does the last 4.
void mix_pad(const PadMix& m, std::size_t first, std::size_t n, bool sends) {
  for (std::size_t i = first; i < n; ++i) {
    m.out_l[i] += m.l[i];
    m.out_r[i] += m.r[i];
  }
  for (std::size_t i = first; sends && i < n; ++i) {
    m.room_l[i] += m.l[i] * m.send;
    m.room_r[i] += m.r[i] * m.send;
  }
}

// The same eight frames at a time.
[[gnu::always_inline]] inline void mix_pad_lanes_body(const PadMix& m, std::size_t n, bool sends) {
  using simd::load8;
  using simd::store8;
  const simd::f32x8 send = simd::splat8(m.send);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const simd::f32x8 l = load8(m.l + i), r = load8(m.r + i);
    store8(m.out_l + i, load8(m.out_l + i) + l);
    store8(m.out_r + i, load8(m.out_r + i) + r);
    if (sends) {
      store8(m.room_l + i, load8(m.room_l + i) + l * send);
      store8(m.room_r + i, load8(m.room_r + i) + r * send);
    }
  }
  mix_pad(m, i, n, sends);
}

void mix_pad_lanes(const PadMix& m, std::size_t n, bool sends);
BROVANE_AVX2_DISPATCH(void, mix_pad_lanes, (const PadMix& m, std::size_t n, bool sends), (m, n, sends))

}  // namespace voices_detail

namespace voices_detail {

[[gnu::always_inline]] inline void tanh_lanes_body(float* v, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) simd::store8(v + i, kernels::tanh8(simd::load8(v + i)));
  for (; i < n; ++i) v[i] = kernels::tanh_scalar(v[i]);
}

void tanh_lanes(float* v, std::size_t n);
BROVANE_AVX2_DISPATCH(void, tanh_lanes, (float* v, std::size_t n), (v, n))

}  // namespace voices_detail

// The lane form also uses tanh_scalar for the up to seven values left after its groups of eight.
void tanh_run(float* v, std::size_t n, bool lanes) {
  if (lanes) return voices_detail::tanh_lanes(v, n);
  for (std::size_t i = 0; i < n; ++i) v[i] = kernels::tanh_scalar(v[i]);
}

// Sections 0 to 3 filter the left channel in series and 4 to 7 the right. Tiny states are flushed
// once per call, after the last frame.
void run_four_bands(std::array<BiquadSection, 8>& sections, std::span<float> left, std::span<float> right) {
  for (std::size_t i = 0; i < left.size(); ++i) {
    float x = left[i], y = right[i];
    for (std::size_t b = 0; b < 4; ++b) x = sections[b].process(x);
    for (std::size_t b = 4; b < 8; ++b) y = sections[b].process(y);
    left[i] = x;
    right[i] = y;
  }
  for (BiquadSection& b : sections) voices_detail::flush_pair(b.z1, b.z2, 1e-20f);
}

PadValues limit_pad_values(const PadValues& values) {
  PadValues out;
  for (std::size_t i = 0; i < kPadControlCount; ++i) out[i] = voices_detail::limited(values[i], PAD_CONTROLS[i]);
  return out;
}

MicValues limit_mic_values(const MicValues& values) {
  MicValues out;
  for (std::size_t i = 0; i < kMicControlCount; ++i) out[i] = voices_detail::limited(values[i], MIC_CONTROLS[i]);
  return out;
}

// Everything is limited first, so the conversions below work on finite values within their rows'
// ranges.
PadStrip build_pad_strip(const PadValues& given) {
  const PadValues v = limit_pad_values(given);
  PadStrip s;
  // Semitones plus hundredths of one, as a speed ratio: 12 and 0 give 2, while 0 and 50 give about
  // 1.029.
  s.pitch = std::pow(2.0, (v[2] + v[3] / 100.0) / 12.0);
  s.start = v[4] / 1000.0;
  for (std::size_t i = 0; i < kPadEqValues; ++i) s.eq[i] = static_cast<float>(v[20 + i]);
  s.trans_attack_db = static_cast<float>(v[35]);
  s.trans_sustain_db = static_cast<float>(v[36]);
  s.gain = static_cast<float>(std::pow(10.0, v[0] / 20.0));
  // Equal-power panning scaled by the square root of 2 so that the centre leaves both sides at 1.
  // A value of -1 gives 1.414 left and 0 right.
  const double a = (v[1] + 1.0) * std::numbers::pi / 4.0;
  s.pan_left = static_cast<float>(std::cos(a) * std::numbers::sqrt2);
  s.pan_right = static_cast<float>(std::sin(a) * std::numbers::sqrt2);
  s.attack = static_cast<float>(v[5] / 1000.0);
  s.hold = static_cast<float>(v[6] / 1000.0);
  // The top of the range means no decay at all, not one of ten seconds.
  s.decay = v[7] >= 9999.5 ? INFINITY : static_cast<float>(v[7] / 1000.0);
  s.release = static_cast<float>(v[8] / 1000.0);
  s.lowpass_hz = static_cast<float>(v[10]);
  s.highpass_hz = static_cast<float>(v[11]);
  // More resonance means less damping: 0 gives 1.414 and 1 gives 0.084. The floor keeps it above
  // zero, where the filters would ring without end.
  s.damping = static_cast<float>(std::max(1.414 - 1.33 * v[12], 0.06));
  s.drive = static_cast<float>(v[13]);
  s.vel_sens = static_cast<float>(v[14]);
  s.choke = saturating_cast<std::int32_t>(round_half_away(v[16]));
  s.room = static_cast<float>(v[19]);
  s.comp_threshold_db = static_cast<float>(v[30]);
  s.comp_ratio = static_cast<float>(v[31]);
  s.comp_attack_ms = static_cast<float>(v[32]);
  s.comp_release_ms = static_cast<float>(v[33]);
  s.comp_makeup_db = static_cast<float>(v[34]);
  // Clamped before the cast, since converting an out-of-range floating value to an integer is
  // undefined.
  s.sat_type = static_cast<std::uint8_t>(std::clamp(round_half_away(v[37]), 0.0, 3.0));
  s.hit = static_cast<std::uint8_t>(std::clamp(round_half_away(v[38]), 0.0, 8.0));
  s.gated = v[9] > 0.5;
  s.reverse = v[15] > 0.5;
  s.mute = v[17] > 0.5;
  s.solo = v[18] > 0.5;
  // Values 21, 23, 26 and 29 are the band gains, entries 1, 3, 6 and 9 of the strip's eq array.
  s.eq_on = std::fabs(v[21]) > 0.01 || std::fabs(v[23]) > 0.01 || std::fabs(v[26]) > 0.01 || std::fabs(v[29]) > 0.01;
  s.comp_on = v[31] > 1.001;
  return s;
}

// Microphones missing from the table stay at unity, and the first entry with a matching id wins.
void update_mic_gains(ThrumelSampler& t) {
  for (auto& g : t.kit_mic_gains) g = {1.0f, 1.0f};
  if (!t.playing) return;
  const auto& ids = t.playing->mic_ids;
  for (std::size_t m = 0; m < std::min(ids.size(), kMaxKitMics); ++m) {
    for (std::size_t e = 0; e < t.mic_count; ++e) {
      if (t.mic_table[e].id == ids[m]) {
        t.kit_mic_gains[m] = {t.mic_table[e].left, t.mic_table[e].right};
        break;
      }
    }
  }
}

// Groups the active voices by note, checks what each one reads, then renders pad by pad: control
// values, samples, the pad's chain and the mix into the output. Returns true if any voice was
// active on entry, even one that stopped without sounding.
bool render_thrumel_voices(ThrumelSampler& t, std::span<float> left, std::span<float> right, std::size_t offset,
                           const ProcessContext& context) {
  using namespace voices_detail;
  const std::size_t n = left.size();
  // The sounding voices in slot order with their notes, and the notes in the order they
  // first sound.
  std::array<std::uint8_t, kThrumelVoices> sounding, sounding_note;
  std::size_t voices = 0;
  std::array<bool, 128> seen{};
  std::array<std::uint8_t, 128> notes;
  std::size_t count = 0;
  for (std::size_t i = 0; i < kThrumelVoices; ++i) {
    const DrumVoice& v = t.voices[i];
    if (!v.active) continue;
    sounding_note[voices] = v.note;
    sounding[voices++] = static_cast<std::uint8_t>(i);
    if (!seen[v.note]) {
      seen[v.note] = true;
      notes[count++] = v.note;
    }
  }
  // The voices pad by pad, each pad's in slot order, and each pad's end in that order.
  std::array<std::size_t, kThrumelVoices> pad_end;
  VoicePlan& plan = *t.voice_plan;
  plan.count = 0;
  // The slots packed at the stretch's length, as many voices side by side as they hold.
  plan.stride = (n + 7) & ~std::size_t{7};
  const std::size_t slots = t.voice_time.size();
  // One slot is held back for voices worked out alone. With 100 frames the stride is 104; if the
  // buffers held 1000 values they would fit 9 slots, so 8 lanes.
  plan.lanes = (kControlLanes + 1) * plan.stride <= slots ? kControlLanes : slots / plan.stride - 1;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t note = notes[k];
    // The rates are worked out once per note and strip generation. The plan's voices point into
    // this table, so its entries must stay put while the stretch renders.
    if (plan.note_generation[note] != t.strips_generation) {
      plan.note_rates[note] = voice_rates(t.strips[note], t.any_solo, t.sample_rate);
      plan.note_generation[note] = t.strips_generation;
    }
    for (std::size_t i = 0; i < voices; ++i) {
      if (sounding_note[i] != note) continue;
      DrumVoice& v = t.voices[sounding[i]];
      const std::size_t j = plan.count++;
      plan.voice[j] = &v;
      plan.rates[j] = &plan.note_rates[note];
      plan.loudest[j] = 0.0f;
      // Done for every voice before any controls are worked out, so a stopped voice can't be drawn
      // into a lane group.
      plan.slot[j] = voice_reads(t, v, plan.reads[j]) ? kNoSlot : kSilent;
    }
    pad_end[k] = plan.count;
  }
  float* pl = t.pad_l.data();
  float* pr = t.pad_r.data();
  const bool room_on = t.bus[kBusRoom] > 0.0005f && !t.raw;
  std::size_t j = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t note = notes[k];
    // Cleared to positive zero for every pad, which add_mic_run_near relies on when it leaves out
    // its additions of zero.
    std::fill_n(pl, n, 0.0f);
    std::fill_n(pr, n, 0.0f);
    float loudest = 0.0f;
    for (; j < pad_end[k]; ++j) {
      DrumVoice& v = *plan.voice[j];
      if (plan.slot[j] == kSilent) continue;
      // A voice may already have its controls, worked out in a group begun by an earlier voice,
      // possibly of another pad. Working them out twice would advance its envelope twice.
      if (plan.slot[j] == kNoSlot) work_out_controls(t, plan, j, n);
      voice_output(t, v, *plan.rates[j], plan.reads[j], control_slot(t, plan, plan.slot[j]), plan.held_pans[j],
                   plan.first[j], plan.last[j], pl, pr);
      loudest = std::max(loudest, plan.loudest[j]);
    }
    float reduction = 0.0f;
    if (!t.raw) reduction = voices_detail::run_pad_chain(t, note, {pl, n}, {pr, n}, context);
    const PadStrip& s = t.strips[note];
    const bool sends = room_on && s.room > 0.0f;
    const PadMix mix{pl, pr, left.data(), right.data(), t.room_l.data() + offset, t.room_r.data() + offset, s.room};
    if (t.lane_reads) {
      mix_pad_lanes(mix, n, sends);
    } else {
      mix_pad(mix, 0, n, sends);
    }
    // Both meters only rise here. The peak comes from the voices' amplitudes, not their samples,
    // with the pad's gain counted as at most 1.5.
    t.pad_reduction[note] = std::max(t.pad_reduction[note], reduction);
    t.pad_peaks[note] = std::max(t.pad_peaks[note], loudest * std::min(s.gain, 1.5f));
  }
  // Checked after rendering, when voices that ended in this stretch are already inactive and the
  // plan's pointers into the old kit's hits are no longer read.
  if (t.previous && std::none_of(t.voices.begin(), t.voices.end(),
                                 [](const DrumVoice& v) { return v.active && v.previous_kit; })) {
    retire_kit(t, t.previous);
  }
  return count > 0;
}

}  // namespace brovane::thrumel
