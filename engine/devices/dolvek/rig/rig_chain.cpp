/*
 * Runs a rig chain from trim to output level, by single samples or by runs of up to kChainRun
 * frames. The signal passes the tight and push filters, up to three oversampled waveshaping stages
 * with sag, a DC blocker, a capture or learned network, the tone filters and the cabinet. The
 * block path puts both channels in SIMD lanes for the filters, and goes channel by channel for the
 * blocker, network and cabinet. update_chain_filters has to design the coefficients before either
 * path runs; filter memory, envelopes and network state stay in the chain between calls.
 */
#include "engine/devices/dolvek/rig/rig_chain.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/devices/dolvek/rig/rig_chain_kernels.hpp"
#include "engine/devices/dolvek/rig/rig_stage_section.hpp"
#include "engine/dsp/stereo_oversampler.hpp"

namespace brovane::dolvek {
namespace rig_chain_detail {

constexpr float kTwoPi = 6.283185307179586f;
// Stage-section output below this (-300 dB) is what the anti-denormal offsets leave.
constexpr float kStageFloor = 1e-15f;

void clear_oversampler(Oversampler& os) {
  for (BiquadSection& s : os.up) s.clear();
  for (BiquadSection& s : os.down) s.clear();
}

// Zeroes a section's memory only when both states are tiny, as one alone can pass through zero in
// a live signal. NaN fails the comparison and stays.
void settle(BiquadSection& s) {
  if (std::fabs(s.z1) < 1e-20f && std::fabs(s.z2) < 1e-20f) s.z1 = s.z2 = 0.0f;
}

// Steps 1 and 2: front, stages with the blocker and the clean low band. `a` receives the
// input after the trim.
inline float run_stages(RigChain& c, float x, const ChainSettings& s, const RigVoicing& v, float& a) {
  a = x * s.input_gain;
  float g = c.push.process(c.tight.process(a));
  const std::uint32_t n = v.stages;
  if (n >= 1) {
    const float l = c.low_clean.process(g);
    c.drive_peak = std::max(c.drive_peak, kernels::peak_of(g * c.stage_gain[0]));
    float o = 0.0f;
    for (int k = 0; k < 4; ++k) {
      const float u = oversampler_up(c.oversampler, g, k != 0);
      float y = kernels::stage_scalar(u, c.stage_gain[0], v.biases[0], v.hardness[0], c.stage_rest[0]);
      if (n >= 2) {
        // coupling[0] follows the slow part of y, which the next line subtracts, a high-pass;
        // coupling[1] then smooths the rest, a low-pass. The 1e-20 keeps the follower from
        // decaying into denormals.
        c.coupling[0] = c.coupling[0] + (y - c.coupling[0]) * c.coupling_hp + 1e-20f;
        c.coupling[1] = c.coupling[1] + ((y - c.coupling[0]) - c.coupling[1]) * c.coupling_lp;
        y = kernels::stage_scalar(c.coupling[1], c.stage_gain[1], v.biases[1], v.hardness[1], c.stage_rest[1]);
      }
      if (n >= 3) {
        c.coupling[2] = c.coupling[2] + (y - c.coupling[2]) * c.coupling_hp + 1e-20f;
        c.coupling[3] = c.coupling[3] + ((y - c.coupling[2]) - c.coupling[3]) * c.coupling_lp;
        y = kernels::stage_scalar(c.coupling[3], c.stage_gain[2], v.biases[2], v.hardness[2], c.stage_rest[2]);
      }
      const float e = std::fabs(y);
      // Rises with sag_attack and falls with the slower sag_release. An envelope of 0.5 with sag
      // 0.5 gives a gain of 1 / (1 + 0.5 * 1.6 * 0.5) = 0.71.
      c.sag_envelope = c.sag_envelope + (e - c.sag_envelope) * (c.sag_envelope < e ? c.sag_attack : c.sag_release) + 1e-20f;
      const float sg = 1.0f / (1.0f + c.sag_envelope * 1.6f * s.sag);
      y *= sg;
      // Dividing by the drive again leaves quiet signals near unity gain and caps the peak at 1 /
      // output_drive: a drive of 2 limits y to about 0.5.
      if (v.output_drive > 0.0f) y = brovane::kernels::tanh_scalar(v.output_drive * y) / v.output_drive;
      const float z = oversampler_down(c.oversampler, y);
      // All four sub-samples go through the down filter to keep its memory right, but only the
      // first result is kept for the input sample.
      if (k == 0) {
        o = z;
        c.sag_gain = sg;
      }
    }
    // Leaky difference that removes DC: a constant 1 from rest gives 1, 0.9975, 0.995 and so on
    // towards 0. run_blocker repeats this arithmetic for the block path, so both have to change
    // together.
    const float w = c.blocker_out * 0.9975f + (o - c.blocker_in);
    c.blocker_in = o;
    c.blocker_out = w + 1e-20f;
    g = 0.5f * w + 3.0f * s.low_clean * l;
    // The blocker integrates its anti-denormal offset to about 4e-18: silence in
    // stays exactly 0 out.
    if (std::fabs(g) < kStageFloor) g = 0.0f;
  }
  return g;
}

inline float run_tone(RigChain& c, float g) {
  return c.presence.process(c.treble.process(c.mid.process(c.bass.process(g))));
}

// A level entering a model: below 1e-18 it is 0.
inline float model_input(float x) { return std::fabs(x) < 1e-18f ? 0.0f : x; }

// Tests the variant's types in turn; what is neither WaveNet nor LSTM is read as NamLinear, so a
// new alternative needs its own branch here and in nam_block.
float nam_step(NamNet& net, float m) {
  if (auto* wn = std::get_if<NamWaveNet>(&net)) return run_wavenet(*wn, m);
  if (auto* lstm = std::get_if<NamLstm>(&net)) return nam_lstm_step(*lstm, m);
  return nam_linear_step(std::get<NamLinear>(net), m);
}

void nam_block(NamNet& net, const float* in, float* out, std::size_t n) {
  if (auto* wn = std::get_if<NamWaveNet>(&net)) {
    run_wavenet_block(*wn, in, out, n);
  } else if (auto* lstm = std::get_if<NamLstm>(&net)) {
    nam_lstm_block(*lstm, in, out, n);
  } else {
    nam_linear_block(std::get<NamLinear>(net), in, out, n);
  }
}

// Replaces NaN and infinity before they reach the tone filters, whose recursive memory would hold
// on to them.
inline float finite_or_zero(float y) { return std::isfinite(y) ? y : 0.0f; }

// The model over a run of m samples, g after the stages and a the trimmed inputs: the
// capture's or the learned network's block entry.
void run_model_run(RigChain& c, float* g, const float* a, std::size_t m, const ChainSettings& s) {
  // A capture wins when both models are present; with neither, g is left as it is.
  if (c.nam) {
    alignas(32) float in[kChainRun] = {};
    for (std::size_t j = 0; j < m; ++j) {
      c.drive_peak = std::max(c.drive_peak, kernels::peak_of(g[j] * s.model_drive));
      in[j] = model_input(g[j] * s.model_drive);
    }
    nam_block(c.nam->net, in, g, m);
    for (std::size_t j = 0; j < m; ++j) g[j] = finite_or_zero(g[j]);
  } else if (c.learned) {
    LearnedNet& net = *c.learned;
    alignas(32) float f[2 * kChainRun] = {};
    alignas(32) float y[kChainRun];
    if (net.solo) {
      for (std::size_t j = 0; j < m; ++j) f[j] = model_input(g[j] * s.model_drive);
      learned_net_block(net, f, 1, y, m);
      for (std::size_t j = 0; j < m; ++j) g[j] = finite_or_zero(y[j] - net.silence_offset);
    } else {
      for (std::size_t j = 0; j < m; ++j) {
        f[2 * j] = model_input(a[j]);
        f[2 * j + 1] = model_input(g[j]);
      }
      learned_net_block(net, f, 2, y, m);
      // The net's output is a correction added to g, so a non-finite value leaves the stage signal
      // standing; a solo net replaces g instead.
      for (std::size_t j = 0; j < m; ++j) g[j] = g[j] + finite_or_zero(y[j] - net.silence_offset);
    }
  }
}

inline float run_blocker(RigChain& c, float o, float l, const ChainSettings& s) {
  const float w = c.blocker_out * 0.9975f + (o - c.blocker_in);
  c.blocker_in = o;
  c.blocker_out = w + 1e-20f;
  const float g = 0.5f * w + 3.0f * s.low_clean * l;
  return std::fabs(g) < kStageFloor ? 0.0f : g;
}

// Sections of the left chain and the right one (the left again when mono) in lanes 0 and
// 1 for a run, and back (the right one only when there is one).
struct SectionPair {
  BiquadLanes lanes;
  BiquadSection* left;
  BiquadSection* right;
};

void pack_pairs(SectionPair* pairs, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    SectionPair& p = pairs[k];
    pack_section(p.lanes, *p.left, p.right != nullptr ? *p.right : *p.left);
  }
}

void unpack_pairs(const SectionPair* pairs, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) unpack_section(pairs[k].lanes, *pairs[k].left, pairs[k].right);
}

// The front of both channels' run in lanes: trim, tight and push, the clean low band.
void run_front(RigChain& left, RigChain* right, float* const io[2], const float* input_gain, std::size_t m,
               bool stages, float (&trimmed)[2][kChainRun], float (&front)[2][kChainRun], float (&clean)[2][kChainRun]) {
  SectionPair pairs[3] = {{{}, &left.tight, right != nullptr ? &right->tight : nullptr},
                          {{}, &left.push, right != nullptr ? &right->push : nullptr},
                          {{}, &left.low_clean, right != nullptr ? &right->low_clean : nullptr}};
  // low_clean is stepped only with stages, as in run_stages; leaving it out of the pack keeps its
  // memory untouched.
  const std::size_t count = stages ? 3 : 2;
  pack_pairs(pairs, count);
  BiquadLanes tight = pairs[0].lanes, push = pairs[1].lanes, low = pairs[2].lanes;
  // io[1] may be null in mono, so the left input is read for both lanes.
  const float* in_right = right != nullptr ? io[1] : io[0];
  for (std::size_t j = 0; j < m; ++j) {
    const simd::f32x4 a = stereo_pair(io[0][j], in_right[j]) * simd::splat(input_gain[j]);
    const simd::f32x4 g = push.process(tight.process(a));
    simd::f32x4 l = simd::splat(0.0f);
    if (stages) l = low.process(g);
    for (int ch = 0; ch < 2; ++ch) {
      trimmed[ch][j] = a[ch];
      front[ch][j] = g[ch];
      clean[ch][j] = l[ch];
    }
  }
  pairs[0].lanes = tight;
  pairs[1].lanes = push;
  pairs[2].lanes = low;
  unpack_pairs(pairs, count);
}

// Tone stack of both channels' run in lanes, in place.
void run_tone_pair(RigChain& left, RigChain* right, float (&g)[2][kChainRun], std::size_t m) {
  SectionPair pairs[4] = {{{}, &left.bass, right != nullptr ? &right->bass : nullptr},
                          {{}, &left.mid, right != nullptr ? &right->mid : nullptr},
                          {{}, &left.treble, right != nullptr ? &right->treble : nullptr},
                          {{}, &left.presence, right != nullptr ? &right->presence : nullptr}};
  pack_pairs(pairs, 4);
  BiquadLanes bass = pairs[0].lanes, mid = pairs[1].lanes, treble = pairs[2].lanes, presence = pairs[3].lanes;
  for (std::size_t j = 0; j < m; ++j) {
    const simd::f32x4 y = presence.process(treble.process(mid.process(bass.process(stereo_pair(g[0][j], g[1][j])))));
    g[0][j] = y[0];
    g[1][j] = y[1];
  }
  pairs[0].lanes = bass;
  pairs[1].lanes = mid;
  pairs[2].lanes = treble;
  pairs[3].lanes = presence;
  unpack_pairs(pairs, 4);
}

// Cabinet and level of one channel's run of m toned frames.
void run_back(RigChain& c, const float* toned, float* out, std::size_t m, const FrameRamps& ramps) {
  alignas(32) float cab[kChainRun];
  cab_convolver_run(c.cab, toned, cab, m);
  for (std::size_t j = 0; j < m; ++j) {
    float y = toned[j];
    const float blend = ramps.cab_blend[j];
    if (blend > 0.0005f) y = y * (1.0f - blend) + cab[j] * blend;
    out[j] = y * ramps.output_level[j];
  }
}

}  // namespace rig_chain_detail

using namespace rig_chain_detail;

// With stages, m has to be from 1 to kChainRun: the buffers hold no more, and m - 1 picks the last
// frame's sag. Both io buffers are overwritten in place.
void run_rig_block(RigChain& left, RigChain* right, float* left_io, float* right_io, std::size_t m,
                   const ChainSettings& s, const FrameRamps& ramps, const RigVoicing& v) {
  RigChain* chains[2] = {&left, right};
  float* io[2] = {left_io, right_io};
  const std::size_t channels = right != nullptr ? 2 : 1;
  alignas(32) float front[2][kChainRun];
  alignas(32) float clean[2][kChainRun];
  alignas(32) float trimmed[2][kChainRun];
  const bool stages = v.stages >= 1;
  // Mono runs the left chain in both lanes and keeps lane 0.
  run_front(left, right, io, ramps.input_gain, m, stages, trimmed, front, clean);
  if (stages) {
    // Taken before the sections run, since they replace front with the stage output.
    for (std::size_t ch = 0; ch < channels; ++ch) {
      RigChain& c = *chains[ch];
      for (std::size_t j = 0; j < m; ++j) {
        c.drive_peak = std::max(c.drive_peak, kernels::peak_of(front[ch][j] * c.stage_gain[0]));
      }
    }
    const RigChain& b = right != nullptr ? *right : left;
    PairState st;
    for (int k = 0; k < 4; ++k) st.coupling[k] = simd::f32x4{left.coupling[k], b.coupling[k], 0.0f, 0.0f};
    st.env = simd::f32x4{left.sag_envelope, b.sag_envelope, 0.0f, 0.0f};
    alignas(32) float sub[2 * 4 * kChainRun];
    alignas(32) float sag[2 * 4 * kChainRun];
    // Mono runs of whole frame pairs keep one sub-sample per slot in the buffers.
    const bool mono_run = right == nullptr && m % 2 == 0;
    const std::size_t width = mono_run ? 1 : 2;
    if (mono_run) {
      mono_section(front[0], m, sub, sag, left.oversampler, st, left, s, v);
    } else {
      pair_section(left, right, front, m, sub, sag, st, s, v);
    }
    for (std::size_t ch = 0; ch < channels; ++ch) {
      RigChain& c = *chains[ch];
      for (int k = 0; k < 4; ++k) c.coupling[k] = st.coupling[k][ch];
      c.sag_envelope = st.env[ch];
      // Picks the first of the last frame's four sub-samples, matching k == 0 in run_stages: with
      // m = 8, slot 56 + ch at width 2 and slot 28 at width 1.
      c.sag_gain = sag[width * 4 * (m - 1) + ch];
    }
  }
  for (std::size_t ch = 0; ch < channels; ++ch) {
    RigChain& c = *chains[ch];
    float* g = front[ch];
    if (stages) {
      for (std::size_t j = 0; j < m; ++j) g[j] = run_blocker(c, g[j], clean[ch][j], s);
    }
    run_model_run(c, g, trimmed[ch], m, s);
  }
  // run_tone_pair reads both channels, so in mono the second one needs real samples rather than
  // uninitialised memory.
  if (right == nullptr) std::copy_n(front[0], m, front[1]);
  run_tone_pair(left, right, front, m);
  for (std::size_t ch = 0; ch < channels; ++ch) run_back(*chains[ch], front[ch], io[ch], m, ramps);
}

// Single-sample twin of run_model_run, with the same capture-first choice, input floor and
// handling of non-finite output, so a change to one belongs in the other.
float run_chain_model(RigChain& c, float g, float a, const ChainSettings& s) {
  if (c.nam) {
    c.drive_peak = std::max(c.drive_peak, kernels::peak_of(g * s.model_drive));
    return finite_or_zero(nam_step(c.nam->net, model_input(g * s.model_drive)));
  }
  if (!c.learned) return g;
  LearnedNet& net = *c.learned;
  if (net.solo) {
    const float f = model_input(g * s.model_drive);
    return finite_or_zero(learned_net_step(net, &f, 1) - net.silence_offset);
  }
  const float f[2] = {model_input(a), model_input(g)};
  return g + finite_or_zero(learned_net_step(net, f, 2) - net.silence_offset);
}

// NaN equals nothing, so a setting that is NaN makes update_chain_filters design again on every
// call.
bool same_settings(const ChainSettings& a, const ChainSettings& b) {
  for (std::size_t i = 0; i < ChainSettings::kCount; ++i) {
    if (!(a.at(i) == b.at(i))) return false;
  }
  return true;
}

RigChain new_rig_chain(float sample_rate) {
  RigChain c;
  c.sample_rate = sample_rate;
  oversampler_set_rate(c.oversampler, sample_rate, 4);
  return c;
}

void reserve_cabinet(RigChain& chain, std::size_t taps) { reserve_cab_convolver(chain.cab, taps); }

// Makes room first and builds the kernel from the taps, whereas set_chain_cabinet_kernel takes a
// finished kernel, reports the installer's result and leaves the room to an earlier
// reserve_cabinet.
void set_chain_cabinet(RigChain& chain, std::span<const float> taps) {
  reserve_cab_convolver(chain.cab, taps.size());
  static_cast<void>(install_cab_kernel(chain.cab, make_cab_kernel(taps)));
}

bool set_chain_cabinet_kernel(RigChain& chain, const CabKernel& kernel) {
  return install_cab_kernel(chain.cab, kernel);
}

void update_chain_filters(RigChain& c, const ChainSettings& s, const RigVoicing& v, RigInstrument instrument) {
  const std::uint8_t inst = static_cast<std::uint8_t>(instrument);
  // Skips the design when nothing changed; 2 marks a chain without a valid design. The voicing is
  // compared by address, so an edit made to it in place would go unnoticed.
  if (c.designed_instrument != 2 && inst == c.designed_instrument && same_settings(s, c.designed) &&
      c.designed_voicing == &v) {
    return;
  }
  const float r = c.sample_rate;
  const bool guitar = instrument == RigInstrument::guitar;
  // Here and below only the coefficients are written, not z1 and z2, so a changed setting carries
  // on from the running signal.
  c.tight.c = design_biquad(BiquadKind::HighPass, r, s.tight, 0.707f, 0.0f);
  c.push.c = design_biquad(BiquadKind::Peak, r, guitar ? 800.0f : 600.0f, 0.5f, s.push);
  c.low_clean.c = design_biquad(BiquadKind::LowPass, r, 160.0f, 0.707f, 0.0f);
  c.bass.c = design_biquad(BiquadKind::LowShelf, r, guitar ? 130.0f : 80.0f, 0.707f, s.bass);
  c.mid.c = design_biquad(BiquadKind::Peak, r, guitar ? 650.0f : 500.0f, 0.7f, s.mid);
  c.treble.c = design_biquad(BiquadKind::HighShelf, r, guitar ? 3200.0f : 2500.0f, 0.707f, s.treble);
  c.presence.c = design_biquad(BiquadKind::Peak, r, guitar ? 4200.0f : 3500.0f, 0.9f, s.presence);
  for (std::uint32_t k = 0; k < 3; ++k) {
    // A share of 0.5 with a stage_drive of 40 dB gives 20 dB, a factor of 10; stages the voicing
    // lacks get 1.
    c.stage_gain[k] = k < v.stages ? std::pow(10.0f, v.shares[k] * s.stage_drive / 20.0f) : 1.0f;
    c.stage_rest[k] = kernels::stage_curve_scalar(v.biases[k], v.hardness[k]);
  }
  // Coupling and sag are stepped inside the four sub-samples, so their rates are based on 4 r.
  const float big_r = 4.0f * r;
  const float top = 0.45f * r;
  // Keeps the cut below the Nyquist limit: at 48000 Hz it is at most 21600. A NaN rate fails top
  // == top and leaves v.high_cut unclamped.
  const float high_cut = top == top ? std::min(v.high_cut, top) : v.high_cut;
  c.coupling_hp = 1.0f - std::exp(-kTwoPi * v.low_cut / big_r);
  c.coupling_lp = 1.0f - std::exp(-kTwoPi * high_cut / big_r);
  // At 48000 Hz the 2 ms attack spans 384 sub-samples and the 150 ms release 28800.
  c.sag_attack = 1.0f - std::exp(-1.0f / (0.002f * big_r));
  c.sag_release = 1.0f - std::exp(-1.0f / (0.15f * big_r));
  c.designed = s;
  c.designed_instrument = inst;
  c.designed_voicing = &v;
}

float run_rig_model(RigChain& c, float x, const ChainSettings& s, const RigVoicing& v) {
  float a = 0.0f;
  float g = run_stages(c, x, s, v, a);
  g = run_tone(c, run_chain_model(c, g, a, s));
  // The cabinet hears every sample, so that blending it back in starts from its history.
  const float cab = cab_convolver_step(c.cab, g);
  // Up to the threshold the toned signal passes unmixed; run_back and render_rig test against the
  // same 0.0005, so the paths agree.
  if (s.cab_blend > 0.0005f) g = g * (1.0f - s.cab_blend) + cab * s.cab_blend;
  return g * s.output_level;
}

// Stops before model, cabinet and output level, which render_rig applies to the whole buffer when
// there is no model, and appends to output without clearing it.
void run_chain_front_block(RigChain& c, const ChainSettings& s, const RigVoicing& v, std::span<const float> input,
                           std::vector<float>& output) {
  float a = 0.0f;
  for (float x : input) output.push_back(run_tone(c, run_stages(c, x, s, v, a)));
}

// Copies the sections whole, coefficients included, but not the design key, stage gains or
// envelope rates, so both chains are expected to be designed alike. A network's state is copied
// only when both chains hold one of that kind.
void copy_chain_state(RigChain& d, const RigChain& s) {
  d.tight = s.tight;
  d.push = s.push;
  d.low_clean = s.low_clean;
  d.bass = s.bass;
  d.mid = s.mid;
  d.treble = s.treble;
  d.presence = s.presence;
  d.oversampler = s.oversampler;
  d.coupling = s.coupling;
  d.sag_envelope = s.sag_envelope;
  d.blocker_in = s.blocker_in;
  d.blocker_out = s.blocker_out;
  copy_cab_state(d.cab, s.cab);
  if (d.learned && s.learned) copy_learned_state(*d.learned, *s.learned);
  if (d.nam && s.nam) copy_nam_state(d.nam->net, s.nam->net);
}

// The design key stays, so the next update_chain_filters with equal settings returns early; the
// coefficients therefore have to survive clear().
void reset_chain(RigChain& c) {
  for (BiquadSection* b : {&c.tight, &c.push, &c.low_clean, &c.bass, &c.mid, &c.treble, &c.presence}) b->clear();
  clear_oversampler(c.oversampler);
  c.sag_envelope = c.blocker_in = c.blocker_out = 0.0f;
  c.coupling = {};
  clear_cab_convolver(c.cab);
  if (c.learned) reset_learned_net(*c.learned);
  if (c.nam) reset_nam_model(*c.nam);
}

void clear_chain_state(RigChain& c) {
  reset_chain(c);
  // Matches no instrument, so the next update_chain_filters designs afresh.
  c.designed_instrument = 2;
}

void settle_chain_filters(RigChain& c) {
  for (BiquadSection* b : {&c.tight, &c.push, &c.low_clean, &c.bass, &c.mid, &c.treble, &c.presence}) settle(*b);
}

}  // namespace brovane::dolvek
