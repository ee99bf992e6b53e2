#include "engine/devices/dolvek/rig/rig_stage_section.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/devices/dolvek/rig/rig_chain_kernels.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/stereo_oversampler.hpp"

namespace brovane::dolvek {
namespace rig_chain_detail {

// Sub-samples of W channels (2: left, right interleaved; 1: the left alone, for mono) into
// and out of the first W lanes.
template <std::size_t W>
[[gnu::always_inline]] inline simd::f32x4 load_lanes(const float* p) {
  if constexpr (W == 2) {
    return load_pair(p);
  } else {
    return simd::f32x4{p[0], 0.0f, 0.0f, 0.0f};
  }
}
template <std::size_t W>
[[gnu::always_inline]] inline void store_lanes(float* p, simd::f32x4 v) {
  if constexpr (W == 2) {
    store_pair(p, v);
  } else {
    p[0] = v[0];
  }
}

// The recursions of the stage section, each over a chunk of sub-samples of W channels at
// `data` with its state held in registers (the stores of pairs may alias anything).
template <std::size_t W>
struct CouplingRecursion {
  simd::f32x4 t, o, hp, lp, tiny;
  float* data;
  [[gnu::always_inline]] void step(std::size_t i) {
    const simd::f32x4 y = load_lanes<W>(data + W * i);
    t = t + (y - t) * hp + tiny;
    o = o + ((y - t) - o) * lp;
    store_lanes<W>(data + W * i, o);
  }
};

template <std::size_t W>
struct EnvelopeRecursion {
  simd::f32x4 env, attack, release, tiny;
  const float* data;
  float* out;
  [[gnu::always_inline]] void step(std::size_t i) {
    const simd::f32x4 e = simd::vabs(load_lanes<W>(data + W * i));
    env = env + (e - env) * (env < e ? attack : release) + tiny;
    store_lanes<W>(out + W * i, env);
  }
};

// The recursions' states from `st` and their coefficients from `c`, and back.
template <std::size_t W>
[[gnu::always_inline]] inline void start_recursions(CouplingRecursion<W> (&couplings)[2], EnvelopeRecursion<W>& env,
                                                    const PairState& st, const RigChain& c) {
  using namespace simd;
  const f32x4 hp = splat(c.coupling_hp), lp = splat(c.coupling_lp), tiny = splat(1e-20f);
  couplings[0] = {st.coupling[0], st.coupling[1], hp, lp, tiny, nullptr};
  couplings[1] = {st.coupling[2], st.coupling[3], hp, lp, tiny, nullptr};
  env = {st.env, splat(c.sag_attack), splat(c.sag_release), tiny, nullptr, nullptr};
}

template <std::size_t W>
[[gnu::always_inline]] inline void save_recursions(const CouplingRecursion<W> (&couplings)[2],
                                                   const EnvelopeRecursion<W>& env, PairState& st) {
  st.coupling[0] = couplings[0].t;
  st.coupling[1] = couplings[0].o;
  st.coupling[2] = couplings[1].t;
  st.coupling[3] = couplings[1].o;
  st.env = env.env;
}

// Sub-sample pairs per chunk of the pipeline below.
constexpr std::size_t kStageChunk = 32;

// The couplings and the envelope as a pipeline over chunks: while coupling 1 runs chunk
// k, coupling 2 runs chunk k - 1 and the envelope the chunk after them, so that their
// recursions (each in time order) overlap; the stage after a coupling, and the sag's
// gains and drive after the envelope, go over its chunk once the recursion is through
// it. Step s ends with the envelope's chunk s - Couplings done.
template <int Couplings, std::size_t W>
struct StageRecursions {
  static constexpr int q = Couplings + 1;
  CouplingRecursion<W> couplings[2];
  EnvelopeRecursion<W> env;

  [[gnu::always_inline]] StageRecursions(const PairState& st, const RigChain& c) {
    start_recursions(couplings, env, st, c);
  }

  [[gnu::always_inline]] void save(PairState& st) const { save_recursions(couplings, env, st); }

  // Step `step` over `count` sub-samples at u (the envelopes to sag_gain).
  [[gnu::always_inline]] void run_step(std::size_t step, float* u, float* sag_gain, std::size_t count,
                                       const RigChain& c, const ChainSettings& s, const RigVoicing& v) {
    const std::size_t chunks = (count + kStageChunk - 1) / kStageChunk;
    std::size_t len[q];
    bool active[q];
    std::size_t common = kStageChunk;
    for (int r = 0; r < q; ++r) {
      const std::size_t k = step - static_cast<std::size_t>(r);
      active[r] = step >= static_cast<std::size_t>(r) && k < chunks;
      len[r] = active[r] ? std::min(kStageChunk, count - k * kStageChunk) : 0;
      if (active[r]) common = std::min(common, len[r]);
      float* at = u + W * (active[r] ? k : 0) * kStageChunk;
      if (r < Couplings) {
        couplings[r].data = at;
      } else {
        env.data = at;
        env.out = sag_gain + (at - u);
      }
    }
    bool all = true;
    for (int r = 0; r < q; ++r) all = all && active[r];
    std::size_t i = 0;
    if (all) {
      for (; i < common; ++i) {
        if constexpr (Couplings >= 1) couplings[0].step(i);
        if constexpr (Couplings >= 2) couplings[1].step(i);
        env.step(i);
      }
    }
    for (int r = 0; r < q; ++r) {
      for (std::size_t j = i; j < len[r]; ++j) {
        if (r < Couplings) {
          couplings[r].step(j);
        } else {
          env.step(j);
        }
      }
    }
    for (int r = 0; r < Couplings; ++r) {
      if (!active[r]) continue;
      const std::size_t stage = static_cast<std::size_t>(r) + 1;
      kernels::stage_pass(couplings[r].data, couplings[r].data, W * len[r], c.stage_gain[stage], v.biases[stage],
                          v.hardness[stage], c.stage_rest[stage]);
    }
    if (active[Couplings]) {
      float* y = u + (env.out - sag_gain);
      kernels::sag_drive_pass(y, env.out, env.out, W * len[Couplings], s.sag, v.output_drive);
    }
  }
};

// The oversampler's up filter of both channels in lanes 0 and 1 and its down filter in
// lanes 2 and 3 of one cascade, so that the two run side by side: over a chunk of
// frames, the up filter takes frames from `left` and `right` into sub-sample pairs at
// `up_out`, the down filter the pairs at `down_in` into sub-sample 0 of each frame at
// `down_left`, `down_right`. A filter left out keeps its states.
template <bool Up, bool Down, std::size_t W>
[[gnu::always_inline]] inline void up_down_chunk(StereoCascade<kOversamplerSections>& both, const float* left,
                                                 const float* right, float* up_out, const float* down_in,
                                                 float* down_left, float* down_right, std::size_t frames) {
  using namespace simd;
  StereoCascade<kOversamplerSections> c = both;
  const f32x4 gain{4.0f, 4.0f, 1.0f, 1.0f};
  const f32x4 offset = splat(1e-20f), zero = splat(0.0f);
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t j = 0; j < 4; ++j) {
      const f32x4 up = Up && j == 0 ? stereo_pair(left[f], right[f]) : zero;
      const f32x4 down = Down ? load_pair(down_in + W * (4 * f + j)) : zero;
      const f32x4 y = c.process(__builtin_shufflevector(up, down, 0, 1, 4, 5) * gain + offset);
      if (Up) store_lanes<W>(up_out + W * (4 * f + j), y);
      if (Down && j == 0) {
        down_left[f] = y[2];
        down_right[f] = y[3];
      }
    }
  }
  for (std::size_t k = 0; k < kOversamplerSections; ++k) {
    BiquadLanes& s = both.sections[k];
    const BiquadLanes& n = c.sections[k];
    if (Up && Down) {
      s.z1 = n.z1;
      s.z2 = n.z2;
    } else if (Up) {
      s.z1 = __builtin_shufflevector(n.z1, s.z1, 0, 1, 6, 7);
      s.z2 = __builtin_shufflevector(n.z2, s.z2, 0, 1, 6, 7);
    } else {
      s.z1 = __builtin_shufflevector(s.z1, n.z1, 0, 1, 6, 7);
      s.z2 = __builtin_shufflevector(s.z2, n.z2, 0, 1, 6, 7);
    }
  }
}

namespace {
[[gnu::always_inline]] inline void stage_section_body(float* u, float* sag_gain, std::size_t count, PairState& st,
                                       const RigChain& c, const ChainSettings& s, const RigVoicing& v) {
  const std::size_t n = 2 * count;
  kernels::stage_pass(u, u, n, c.stage_gain[0], v.biases[0], v.hardness[0], c.stage_rest[0]);
  const auto run = [&](auto recursions) {
    const std::size_t steps = (count + kStageChunk - 1) / kStageChunk + decltype(recursions)::q - 1;
    for (std::size_t step = 0; step < steps; ++step) recursions.run_step(step, u, sag_gain, count, c, s, v);
    recursions.save(st);
  };
  if (v.stages >= 3) {
    run(StageRecursions<2, 2>(st, c));
  } else if (v.stages == 2) {
    run(StageRecursions<1, 2>(st, c));
  } else {
    run(StageRecursions<0, 2>(st, c));
  }
}

// The whole stage section of `frames` frames (a multiple of a chunk's frames) with the
// oversampler in the pipeline: the up filter runs chunk k beside the down filter on the
// chunk the recursions finished the step before. `both` as for up_down_chunk.
template <int Couplings, std::size_t W>
[[gnu::always_inline]] inline void pipelined_section(float* left, float* right, std::size_t frames, float* u,
                                                     float* sag_gain, StereoCascade<kOversamplerSections>& both,
                                                     PairState& st, const RigChain& c, const ChainSettings& s,
                                                     const RigVoicing& v) {
  constexpr std::size_t chunk = kStageChunk / 4;  // frames
  const std::size_t chunks = frames / chunk;
  constexpr std::size_t lag = Couplings + 1;
  const std::size_t count = 4 * frames;
  StageRecursions<Couplings, W> recursions(st, c);
  for (std::size_t step = 0; step < chunks + lag; ++step) {
    const std::size_t a = step * chunk, b = (step - lag) * chunk;
    if (step < chunks && step >= lag) {
      up_down_chunk<true, true, W>(both, left + a, right + a, u + 4 * W * a, u + 4 * W * b, left + b, right + b,
                                   chunk);
    } else if (step < chunks) {
      up_down_chunk<true, false, W>(both, left + a, right + a, u + 4 * W * a, nullptr, nullptr, nullptr, chunk);
    } else {
      up_down_chunk<false, true, W>(both, nullptr, nullptr, nullptr, u + 4 * W * b, left + b, right + b, chunk);
    }
    if (step < chunks) {
      kernels::stage_pass(u + 4 * W * a, u + 4 * W * a, 4 * W * chunk, c.stage_gain[0], v.biases[0], v.hardness[0],
                          c.stage_rest[0]);
    }
    recursions.run_step(step, u, sag_gain, count, c, s, v);
  }
  recursions.save(st);
}

template <std::size_t W>
[[gnu::always_inline]] inline void pipelined_stages(float* left, float* right, std::size_t frames, float* u,
                                                    float* sag_gain, StereoCascade<kOversamplerSections>& both,
                                                    PairState& st, const RigChain& c, const ChainSettings& s,
                                                    const RigVoicing& v) {
  if (v.stages >= 3) {
    pipelined_section<2, W>(left, right, frames, u, sag_gain, both, st, c, s, v);
  } else if (v.stages == 2) {
    pipelined_section<1, W>(left, right, frames, u, sag_gain, both, st, c, s, v);
  } else {
    pipelined_section<0, W>(left, right, frames, u, sag_gain, both, st, c, s, v);
  }
}

[[gnu::always_inline]] inline void whole_section_body(float* left, float* right, std::size_t frames, float* u,
                                                      float* sag_gain, StereoCascade<kOversamplerSections>& both,
                                                      PairState& st, const RigChain& c, const ChainSettings& s,
                                                      const RigVoicing& v) {
  pipelined_stages<2>(left, right, frames, u, sag_gain, both, st, c, s, v);
}

// Sub-samples per chunk of the mono pipeline below: one eight-lane pass.
constexpr std::size_t kMonoChunk = 8;
static_assert(kOversamplerSections == 6, "the mono cascade is written for six sections");

// Biquad sections in the lanes of a vector, each lane computing what
// BiquadSection::process computes.
template <class V>
struct SectionLanes {
  V b0, b1, b2, a1, a2, z1, z2;
  [[gnu::always_inline]] V process(V x) {
    const V y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
  [[gnu::always_inline]] void set(int k, const BiquadSection& s) {
    b0[k] = s.c.b0;
    b1[k] = s.c.b1;
    b2[k] = s.c.b2;
    a1[k] = s.c.a1;
    a2[k] = s.c.a2;
    z1[k] = s.z1;
    z2[k] = s.z2;
  }
};

// The oversampler's up and down filters of one channel as one cascade run as a wavefront:
// at step t section j of the up filter takes sub-sample t - j and section j of the down
// filter sub-sample t - lag - j, so that the vectors of a step depend only on the step
// before. Slot 2j holds up j, slot 2j + 1 down j. step() takes the newest input of each
// filter and gives its last section's output in lanes 2 (up) and 3 (down); at an Edge
// step a slot whose section has no sub-sample (before its first, from `count` on) keeps
// its state.
template <class Cascade>
[[gnu::always_inline]] inline void fill_cascade(Cascade& c, const Oversampler& os, std::int32_t lag) {
  for (int k = 0; k < 2 * static_cast<int>(kOversamplerSections); ++k) {
    const auto j = static_cast<std::size_t>(k / 2);
    c.set(k, k % 2 == 0 ? os.up[j] : os.down[j], static_cast<std::int32_t>(j) + (k % 2 == 0 ? 0 : lag));
  }
}

template <class Cascade>
[[gnu::always_inline]] inline void save_cascade(const Cascade& c, Oversampler& os) {
  for (int k = 0; k < 2 * static_cast<int>(kOversamplerSections); ++k) {
    const auto j = static_cast<std::size_t>(k / 2);
    c.save(k, k % 2 == 0 ? os.up[j] : os.down[j]);
  }
}

// Sections' new states where `on`, their old ones elsewhere.
template <class V, class I>
[[gnu::always_inline]] inline void keep_states(SectionLanes<V>& s, const SectionLanes<V>& old, I on) {
  s.z1 = on ? s.z1 : old.z1;
  s.z2 = on ? s.z2 : old.z2;
}

// Slots 0 to 7 in eight lanes, 8 to 11 in four: two vectors a step.
struct WideCascade {
  SectionLanes<simd::f32x8> wide;
  SectionLanes<simd::f32x4> narrow;
  simd::f32x8 wide_out{};
  simd::f32x4 narrow_out{};
  simd::i32x8 wide_first{};  // the step of each slot's first sub-sample
  simd::i32x4 narrow_first{};

  [[gnu::always_inline]] void set(int k, const BiquadSection& s, std::int32_t first) {
    if (k < 8) {
      wide.set(k, s);
      wide_first[k] = first;
    } else {
      narrow.set(k - 8, s);
      narrow_first[k - 8] = first;
    }
  }
  [[gnu::always_inline]] void save(int k, BiquadSection& s) const {
    s.z1 = k < 8 ? wide.z1[k] : narrow.z1[k - 8];
    s.z2 = k < 8 ? wide.z2[k] : narrow.z2[k - 8];
  }

  template <bool Edge>
  [[gnu::always_inline]] simd::f32x4 step(float up, float down, std::int32_t t, std::int32_t count) {
    using namespace simd;
    const f32x8 in = f32x8{up, down, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const f32x8 wide_in = __builtin_shufflevector(in, wide_out, 0, 1, 8, 9, 10, 11, 12, 13);
    const f32x4 carried = __builtin_shufflevector(wide_out, wide_out, 6, 7, 6, 7);
    const f32x4 narrow_in = __builtin_shufflevector(carried, narrow_out, 0, 1, 4, 5);
    const SectionLanes<f32x8> w = wide;
    const SectionLanes<f32x4> n = narrow;
    wide_out = wide.process(wide_in);
    narrow_out = narrow.process(narrow_in);
    if constexpr (Edge) {
      const i32x8 kw = splat8_i(t) - wide_first;
      const i32x4 kn = splat_i(t) - narrow_first;
      keep_states(wide, w, (kw >= 0) & (kw < splat8_i(count)));
      keep_states(narrow, n, (kn >= 0) & (kn < splat_i(count)));
    }
    return narrow_out;
  }
};

// Slots 4p to 4p + 3 in the four lanes of pair p, three vectors a step: for builds
// without eight-lane registers.
struct PairCascade {
  SectionLanes<simd::f32x4> pairs[3];
  simd::f32x4 out[3]{};
  simd::i32x4 first[3]{};

  [[gnu::always_inline]] void set(int k, const BiquadSection& s, std::int32_t from) {
    pairs[k / 4].set(k % 4, s);
    first[k / 4][k % 4] = from;
  }
  [[gnu::always_inline]] void save(int k, BiquadSection& s) const {
    s.z1 = pairs[k / 4].z1[k % 4];
    s.z2 = pairs[k / 4].z2[k % 4];
  }

  template <bool Edge>
  [[gnu::always_inline]] simd::f32x4 step(float up, float down, std::int32_t t, std::int32_t count) {
    using namespace simd;
    const f32x4 in[3] = {__builtin_shufflevector(f32x4{up, down, 0.0f, 0.0f}, out[0], 0, 1, 4, 5),
                         __builtin_shufflevector(out[0], out[1], 2, 3, 4, 5),
                         __builtin_shufflevector(out[1], out[2], 2, 3, 4, 5)};
#pragma GCC unroll 3
    for (int p = 0; p < 3; ++p) {
      const SectionLanes<f32x4> old = pairs[p];
      out[p] = pairs[p].process(in[p]);
      if constexpr (Edge) {
        const i32x4 k = splat_i(t) - first[p];
        keep_states(pairs[p], old, (k >= 0) & (k < splat_i(count)));
      }
    }
    return out[2];
  }
};

// The stage section of one channel, every recursion in one loop over sub-samples so that
// they overlap, the oversampler's filters as a Cascade above. In chunk step s the up
// filter runs chunk s (its outputs five sub-samples behind) and each later recursion (the
// couplings, the envelope, the down filter) an earlier chunk; after the step the stage
// and sag passes go over the chunks their recursion finished, for the next recursion to
// take in a later step. Steps with a section before its first sub-sample or past its
// last keep that section's state (the pipeline's fill and drain).
template <int Couplings, class Cascade>
struct MonoSection {
  static constexpr std::size_t kChunk = kMonoChunk;
  // How many chunks behind the up filter coupling r, then the envelope (r = Couplings),
  // run: each takes its chunk the step after the pass before it went over it.
  static constexpr std::size_t behind(std::size_t r) { return r + 2; }
  static constexpr std::size_t kEnvBehind = behind(Couplings);
  // The down filter leaves the sag pass, the longest, a whole step to finish in.
  static constexpr std::size_t kDownBehind = kEnvBehind + 2;
  static constexpr std::size_t kLag = kChunk * kDownBehind;
  static constexpr std::size_t kLast = kOversamplerSections - 1;  // the last section's delay
  Cascade cascade;
  CouplingRecursion<1> couplings[2];
  EnvelopeRecursion<1> env;
  float* frames;  // the frames in, sub-sample 0 of each frame's down filter out
  float* u;
  float* sag_gain;
  std::size_t count;  // sub-samples
  std::size_t chunks;

  [[gnu::always_inline]] MonoSection(const Oversampler& os, const PairState& st, const RigChain& c, float* frames,
                                     std::size_t m, float* u, float* sag_gain)
      : frames(frames), u(u), sag_gain(sag_gain), count(4 * m), chunks(4 * m / kChunk) {
    start_recursions(couplings, env, st, c);
    fill_cascade(cascade, os, static_cast<std::int32_t>(kLag));
  }

  [[gnu::always_inline]] void save(Oversampler& os, PairState& st) const {
    save_cascade(cascade, os);
    save_recursions(couplings, env, st);
  }

  // Cascade step t = base + I; Edge: some lane of it may have nothing to take.
  template <bool Edge, std::size_t I>
  [[gnu::always_inline]] void cascade_step(std::size_t base) {
    using namespace simd;
    const std::size_t t = base + I;
    float up = 1e-20f;
    // The gain of 4 makes up for the inserted zeros, as in oversampler_up.
    if constexpr (I % 4 == 0) {
      if (!Edge || t < count) up = frames[t / 4] * 4.0f + 1e-20f;
    }
    const float down = !Edge || t >= kLag ? u[t - kLag] + 1e-20f : 0.0f;
    const f32x4 last =
        cascade.template step<Edge>(up, down, static_cast<std::int32_t>(t), static_cast<std::int32_t>(count));
    if (!Edge || (t >= kLast && t - kLast < count)) u[t - kLast] = last[2];
    // Sub-sample 0 of a frame leaves the down filter at steps kLag + kLast + 4 f.
    if constexpr ((I + kChunk - kLast) % 4 == 0) {
      if (!Edge || (t >= kLag + kLast && t - kLag - kLast < count)) frames[(t - kLag - kLast) / 4] = last[3];
    }
  }

  template <bool Edge, std::size_t I>
  [[gnu::always_inline]] void step(std::size_t base, const bool (&on)[3]) {
    cascade_step<Edge, I>(base);
    if constexpr (Couplings >= 1) {
      if (!Edge || on[0]) couplings[0].step(I);
    }
    if constexpr (Couplings >= 2) {
      if (!Edge || on[1]) couplings[1].step(I);
    }
    if (!Edge || on[2]) env.step(I);
  }

  template <bool Edge, std::size_t... I>
  [[gnu::always_inline]] void chunk_steps(std::size_t s, const bool (&on)[3], std::index_sequence<I...>) {
    (step<Edge, I>(s * kChunk, on), ...);
  }

  // Whether chunk step s has chunk s - back to work on, and where that chunk is.
  [[gnu::always_inline]] bool has(std::size_t s, std::size_t back) const { return s >= back && s - back < chunks; }
  [[gnu::always_inline]] float* chunk(std::size_t s, std::size_t back) const { return u + (s - back) * kChunk; }

  [[gnu::always_inline]] void run(const RigChain& c, const ChainSettings& s, const RigVoicing& v) {
    const std::size_t steps = chunks + kDownBehind + 1;
    for (std::size_t k = 0; k < steps; ++k) {
      bool on[3] = {has(k, behind(0)), has(k, behind(1)), has(k, kEnvBehind)};
      for (int r = 0; r < Couplings; ++r) {
        if (on[r]) couplings[r].data = chunk(k, behind(static_cast<std::size_t>(r)));
      }
      float* const y = on[2] ? chunk(k, kEnvBehind) : u;
      env.data = y;
      env.out = sag_gain + (y - u);
      if (k > kDownBehind && k < chunks) {
        chunk_steps<false>(k, on, std::make_index_sequence<kChunk>{});
      } else {
        chunk_steps<true>(k, on, std::make_index_sequence<kChunk>{});
      }
      if (has(k, 1)) {
        kernels::stage_pass(chunk(k, 1), chunk(k, 1), kChunk, c.stage_gain[0], v.biases[0], v.hardness[0],
                            c.stage_rest[0]);
      }
      for (int r = 0; r < Couplings; ++r) {
        if (!on[r]) continue;
        const std::size_t stage = static_cast<std::size_t>(r) + 1;
        kernels::stage_pass(couplings[r].data, couplings[r].data, kChunk, c.stage_gain[stage], v.biases[stage],
                            v.hardness[stage], c.stage_rest[stage]);
      }
      if (on[2]) kernels::sag_drive_pass(y, env.out, env.out, kChunk, s.sag, v.output_drive);
    }
  }
};

template <int Couplings, class Cascade>
[[gnu::always_inline]] inline void mono_section_run(float* frames, std::size_t m, float* u, float* sag_gain,
                                                    Oversampler& os, PairState& st, const RigChain& c,
                                                    const ChainSettings& s, const RigVoicing& v) {
  MonoSection<Couplings, Cascade> section(os, st, c, frames, m, u, sag_gain);
  section.run(c, s, v);
  section.save(os, st);
}

template <class Cascade>
[[gnu::always_inline]] inline void mono_section_body(float* frames, std::size_t m, float* u, float* sag_gain,
                                                     Oversampler& os, PairState& st, const RigChain& c,
                                                     const ChainSettings& s, const RigVoicing& v) {
  if (v.stages >= 3) {
    mono_section_run<2, Cascade>(frames, m, u, sag_gain, os, st, c, s, v);
  } else if (v.stages == 2) {
    mono_section_run<1, Cascade>(frames, m, u, sag_gain, os, st, c, s, v);
  } else {
    mono_section_run<0, Cascade>(frames, m, u, sag_gain, os, st, c, s, v);
  }
}

// The AVX2 build runs the eight-lane cascade, the baseline the four-lane one.
BROVANE_TARGET_AVX2 void mono_section_avx2(float* frames, std::size_t m, float* u, float* sag_gain, Oversampler& os,
                                           PairState& st, const RigChain& c, const ChainSettings& s,
                                           const RigVoicing& v) {
  mono_section_body<WideCascade>(frames, m, u, sag_gain, os, st, c, s, v);
}
void mono_section_baseline(float* frames, std::size_t m, float* u, float* sag_gain, Oversampler& os, PairState& st,
                           const RigChain& c, const ChainSettings& s, const RigVoicing& v) {
  mono_section_body<PairCascade>(frames, m, u, sag_gain, os, st, c, s, v);
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, stage_section, (float* u, float* sag_gain, std::size_t count, PairState& st, const RigChain& c, const ChainSettings& s, const RigVoicing& v), (u, sag_gain, count, st, c, s, v))
BROVANE_AVX2_DISPATCH(void, whole_section, (float* left, float* right, std::size_t frames, float* u, float* sag_gain, StereoCascade<kOversamplerSections>& both, PairState& st, const RigChain& c, const ChainSettings& s, const RigVoicing& v), (left, right, frames, u, sag_gain, both, st, c, s, v))
void mono_section(float* frames, std::size_t m, float* u, float* sag_gain, Oversampler& os, PairState& st,
                  const RigChain& c, const ChainSettings& s, const RigVoicing& v) {
  if (simd_path() >= SimdPath::Avx2) {
    mono_section_avx2(frames, m, u, sag_gain, os, st, c, s, v);
  } else {
    mono_section_baseline(frames, m, u, sag_gain, os, st, c, s, v);
  }
}

void pack_section(BiquadLanes& lanes, const BiquadSection& a, const BiquadSection& b) {
  lanes.set_all(a.c);
  lanes.z1 = simd::f32x4{a.z1, b.z1, 0.0f, 0.0f};
  lanes.z2 = simd::f32x4{a.z2, b.z2, 0.0f, 0.0f};
}

void unpack_section(const BiquadLanes& lanes, BiquadSection& a, BiquadSection* b) {
  a.z1 = lanes.z1[0];
  a.z2 = lanes.z2[0];
  if (b != nullptr) {
    b->z1 = lanes.z1[1];
    b->z2 = lanes.z2[1];
  }
}

// The stage section of a run of both chains (the left one in both lanes when `right` is
// none), sub-sample pairs in `sub`.
void pair_section(RigChain& left, RigChain* right, float (&front)[2][kChainRun], std::size_t m, float* sub,
                  float* sag, PairState& st, const ChainSettings& s, const RigVoicing& v) {
  const RigChain& b = right != nullptr ? *right : left;
  StereoOversampler os;
  os.factor = 4;
  os.sample_rate = left.oversampler.sample_rate;
  for (std::size_t k = 0; k < kOversamplerSections; ++k) {
    pack_section(os.up.sections[k], left.oversampler.up[k], b.oversampler.up[k]);
    pack_section(os.down.sections[k], left.oversampler.down[k], b.oversampler.down[k]);
  }
  const bool whole = m % (kStageChunk / 4) == 0;
  if (whole) {
    StereoCascade<kOversamplerSections> both;
    for (std::size_t k = 0; k < kOversamplerSections; ++k) {
      BiquadLanes& lanes = both.sections[k];
      const BiquadSection &lu = left.oversampler.up[k], &ld = left.oversampler.down[k];
      lanes.set_lane(0, lu.c);
      lanes.set_lane(1, lu.c);
      lanes.set_lane(2, ld.c);
      lanes.set_lane(3, ld.c);
      lanes.z1 = simd::f32x4{lu.z1, b.oversampler.up[k].z1, ld.z1, b.oversampler.down[k].z1};
      lanes.z2 = simd::f32x4{lu.z2, b.oversampler.up[k].z2, ld.z2, b.oversampler.down[k].z2};
    }
    whole_section(front[0], front[1], m, sub, sag, both, st, left, s, v);
    for (std::size_t k = 0; k < kOversamplerSections; ++k) {
      const BiquadLanes& lanes = both.sections[k];
      os.up.sections[k].z1 = simd::f32x4{lanes.z1[0], lanes.z1[1], 0.0f, 0.0f};
      os.up.sections[k].z2 = simd::f32x4{lanes.z2[0], lanes.z2[1], 0.0f, 0.0f};
      os.down.sections[k].z1 = simd::f32x4{lanes.z1[2], lanes.z1[3], 0.0f, 0.0f};
      os.down.sections[k].z2 = simd::f32x4{lanes.z2[2], lanes.z2[3], 0.0f, 0.0f};
    }
  } else {
    stereo_upsample_run(os, front[0], front[1], m, sub);
    stage_section(sub, sag, 4 * m, st, left, s, v);
    stereo_downsample_run(os, sub, m, front[0], front[1]);
  }
  for (std::size_t k = 0; k < kOversamplerSections; ++k) {
    unpack_section(os.up.sections[k], left.oversampler.up[k], right != nullptr ? &right->oversampler.up[k] : nullptr);
    unpack_section(os.down.sections[k], left.oversampler.down[k],
                   right != nullptr ? &right->oversampler.down[k] : nullptr);
  }
}

// Blocker and clean low band of one channel's frame.

}  // namespace rig_chain_detail
}  // namespace brovane::dolvek
