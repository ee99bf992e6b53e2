/*
 * Splits a stereo signal, and optionally a key signal, into low, mid and high bands with pairs of
 * cascaded biquads. The first split separates low from the rest, the second divides the rest, and
 * the input's low band goes through one more pair. Both split_frames forms run a four-stage vector
 * pipeline on local copies of the filters and then save them, while split_frames_scalar does the
 * same work one channel at a time. Filter states and the caller's phase carry over between calls,
 * so blocks must be passed in order.
 */
#include "engine/devices/dynamics/multiband/crossover_tree.hpp"

#include <algorithm>

#include "engine/dsp/simd/lane_shuffles.hpp"
#include "engine/dsp/kernels/state_guard.hpp"

namespace brovane {
namespace {

using lanes::swizzle;
using simd::f32x4;

// A second-order section at this Q is a Butterworth filter with a gain of 0.7071 at the crossover.
// Two in series give 0.5 there on each side, and the low and high outputs sum to an all-pass.
constexpr float kCrossoverQ = 0.7071f;

// Calls body(start, length) over [0, n) in runs that end where the running count
// completes a check period, and settle() after each such run.
template <class Body, class Settle>
[[gnu::always_inline]] inline void checked_runs(std::uint32_t& phase, std::size_t n, Body&& body,
                                                Settle&& settle_all) {
  std::size_t i = 0;
  while (i < n) {
    // The phase persists between calls and must not exceed the period on entry. With 10 frames
    // left in the period and n = 25, the first run is 10 frames, the states are settled, and the
    // rest starts a new period. The check therefore falls on the same frames however the stream is
    // cut into blocks.
    const std::size_t run = std::min<std::size_t>(n - i, kCrossoverCheckPeriod - phase);
    body(i, run);
    i += run;
    phase += static_cast<std::uint32_t>(run);
    if (phase == kCrossoverCheckPeriod) {
      settle_all();
      phase = 0;
    }
  }
}

// The sections of both trees as local copies (so that stores to the frame vectors cannot
// alias them) and the values between pipeline stages. Stage 1 runs the first sections of
// the low split on frame i, stage 2 its second sections on frame i - 1, stage 3 the first
// sections of the high split and the low all-pass on frame i - 2, stage 4 their second
// sections on frame i - 3: the four calls of one step do not depend on each other.
template <bool kKey>
struct TreeRun {
  CrossoverPair split_low, split_high, low_allpass;
  CrossoverPair key_low, key_high;
  // These need not survive a call of run, which fills and drains the pipeline each time, so save
  // leaves them out.
  f32x4 s1{}, s2{}, s3_high{}, s3_low{};
  f32x4 k1{}, k2{}, k3{};

  // The key must not be null when kKey is set; otherwise it is not read.
  TreeRun(const InputTree& in, const KeyTree* key)
      : split_low(in.split_low), split_high(in.split_high), low_allpass(in.low_allpass) {
    if constexpr (kKey) {
      key_low = key->split_low;
      key_high = key->split_high;
    }
  }

  void save(InputTree& in, KeyTree* key) const {
    in.split_low = split_low;
    in.split_high = split_high;
    in.low_allpass = low_allpass;
    if constexpr (kKey) {
      key->split_low = key_low;
      key->split_high = key_high;
    }
  }

  void settle_all() {
    for (CrossoverPair* p : {&split_low, &split_high, &low_allpass}) {
      p->first.settle();
      p->second.settle();
    }
    if constexpr (kKey) {
      for (CrossoverPair* p : {&key_low, &key_high}) {
        p->first.settle();
        p->second.settle();
      }
    }
  }

  // The inputs here were left by stage 3 in the step before, so f is the frame three behind the
  // one entering stage 1.
  [[gnu::always_inline]] void stage4(const InputFrames& out, const KeyFrames& kout, std::size_t f) {
    out.mid_high[f] = split_high.second.process(s3_high);
    out.low_parts[f] = low_allpass.second.process(s3_low);
    if constexpr (kKey) kout.mid_high[f] = key_high.second.process(k3);
  }
  // Lanes 0 and 1 of s2 are the low band's left and right, lanes 2 and 3 the rest. Each swizzle
  // doubles one of these stereo pairs, because the next section runs a low-pass and a high-pass on
  // the same input.
  [[gnu::always_inline]] void stage3() {
    s3_high = split_high.first.process(swizzle<2, 3, 2, 3>(s2));
    s3_low = low_allpass.first.process(swizzle<0, 1, 0, 1>(s2));
    if constexpr (kKey) k3 = key_high.first.process(swizzle<2, 3, 2, 3>(k2));
  }
  [[gnu::always_inline]] void stage2(const KeyFrames& kout, std::size_t f) {
    s2 = split_low.second.process(s1);
    if constexpr (kKey) {
      k2 = key_low.second.process(k1);
      // The key's low band leaves here, without the extra pair that the input's low band passes in
      // stages 3 and 4.
      kout.low_rest[f] = k2;
    }
  }
  [[gnu::always_inline]] void stage1(const float* l, const float* r, const float* kl,
                                     const float* kr, std::size_t f) {
    s1 = split_low.first.process(f32x4{l[f], r[f], l[f], r[f]});
    if constexpr (kKey) k1 = key_low.first.process(f32x4{kl[f], kr[f], kl[f], kr[f]});
  }

  // Frames [0, len) of the given runs through the whole pipeline, filled and drained.
  void run(const float* l, const float* r, const float* kl, const float* kr,
           const InputFrames& out, const KeyFrames& kout, std::size_t len) {
    // One step with each stage guarded against frames outside the run. The stages go from last to
    // first so that each reads its predecessor's value before it is overwritten. With len = 1,
    // steps 0 to 3 run stages 1, 2, 3 and 4 in turn on frame 0.
    auto partial = [&](std::size_t i) {
      if (i >= 3 && i - 3 < len) stage4(out, kout, i - 3);
      if (i >= 2 && i - 2 < len) stage3();
      if (i >= 1 && i - 1 < len) stage2(kout, i - 1);
      if (i < len) stage1(l, r, kl, kr, i);
    };
    // Below three frames the fill and drain loops would overlap: with len = 1, steps 1 and 2 would
    // run twice and advance the filters too far.
    if (len <= 3) {
      for (std::size_t i = 0; i < len + 3; ++i) partial(i);
      return;
    }
    for (std::size_t i = 0; i < 3; ++i) partial(i);
    for (std::size_t i = 3; i < len; ++i) {
      stage4(out, kout, i - 3);
      stage3();
      stage2(kout, i - 1);
      stage1(l, r, kl, kr, i);
    }
    // Draining lets every section take exactly len frames, so the states are consistent when they
    // are settled or saved.
    for (std::size_t i = len; i < len + 3; ++i) partial(i);
  }
};

template <bool kKey>
void split_vector(InputTree& input, KeyTree* key, std::uint32_t& phase, const float* left,
                  const float* right, const float* key_left, const float* key_right,
                  const InputFrames& out, const KeyFrames& key_out, std::size_t n) {
  TreeRun<kKey> t(input, key);
  checked_runs(
      phase, n,
      [&](std::size_t start, std::size_t len) {
        const InputFrames o{out.low_parts + start, out.mid_high + start};
        KeyFrames ko{};
        // Without a key its pointers are null, so no offset is added to them.
        if constexpr (kKey) ko = {key_out.low_rest + start, key_out.mid_high + start};
        t.run(left + start, right + start, kKey ? key_left + start : nullptr,
              kKey ? key_right + start : nullptr, o, ko, len);
      },
      [&] { t.settle_all(); });
  t.save(input, key);
}

// Lane k of s as one BiquadSection, one sample through it.
float section_step(BiquadLanes& s, int k, float x) {
  // The section is a copy of the lane, so its new states must be written back for the next sample.
  BiquadSection b{s.lane(k), s.z1[k], s.z2[k]};
  const float y = b.process(x);
  s.z1[k] = b.z1;
  s.z2[k] = b.z2;
  return y;
}

// Channel c of a pair: {low output, high output}.
struct PairOut {
  float low, high;
};
// Channel c uses lane c for the low-pass and lane c + 2 for the high-pass, so the right channel (c
// = 1) runs in lanes 1 and 3. Both paths start from the same x.
PairOut pair_step(CrossoverPair& p, int c, float x) {
  const float low = section_step(p.second, c, section_step(p.first, c, x));
  const float high = section_step(p.second, c + 2, section_step(p.first, c + 2, x));
  return {low, high};
}

void settle_scalar(CrossoverPair& p) {
  for (BiquadLanes* s : {&p.first, &p.second}) {
    for (int k = 0; k < 4; ++k) {
      s->z1[k] = kernels::settle_state_scalar(s->z1[k]);
      s->z2[k] = kernels::settle_state_scalar(s->z2[k]);
    }
  }
}

}  // namespace

// Both sections get the same coefficients, which makes each path a fourth-order cascade. Lanes 0
// and 1 are low-pass left and right, lanes 2 and 3 high-pass left and right, the layout that the
// swizzles and pair_step rely on.
void design_crossover(CrossoverPair& pair, float sample_rate, float frequency) {
  const BiquadCoeffs low = design_biquad(BiquadKind::LowPass, sample_rate, frequency, kCrossoverQ, 0.0f);
  const BiquadCoeffs high =
      design_biquad(BiquadKind::HighPass, sample_rate, frequency, kCrossoverQ, 0.0f);
  for (BiquadLanes* s : {&pair.first, &pair.second}) {
    s->set_lane(0, low);
    s->set_lane(1, low);
    s->set_lane(2, high);
    s->set_lane(3, high);
  }
}

void clear_crossover(CrossoverPair& pair) {
  pair.first.clear();
  pair.second.clear();
}

void split_frames(InputTree& input, std::uint32_t& phase, const float* left, const float* right,
                  const InputFrames& out, std::size_t n) {
  split_vector<false>(input, nullptr, phase, left, right, nullptr, nullptr, out, {}, n);
}

void split_frames(InputTree& input, KeyTree& key, std::uint32_t& phase, const float* left,
                  const float* right, const float* key_left, const float* key_right,
                  const InputFrames& out, const KeyFrames& key_out, std::size_t n) {
  split_vector<true>(input, &key, phase, left, right, key_left, key_right, out, key_out, n);
}

// A null key skips the key tree, and the key pointers are then not read. Runs and settling follow
// the same phase count as the vector form.
void split_frames_scalar(InputTree& input, KeyTree* key, std::uint32_t& phase, const float* left,
                         const float* right, const float* key_left, const float* key_right,
                         const InputFrames& out, const KeyFrames& key_out, std::size_t n) {
  checked_runs(
      phase, n,
      [&](std::size_t start, std::size_t len) {
        for (std::size_t i = start; i < start + len; ++i) {
          for (int c = 0; c < 2; ++c) {
            const float x = c == 0 ? left[i] : right[i];
            const PairOut low_split = pair_step(input.split_low, c, x);
            const PairOut upper = pair_step(input.split_high, c, low_split.high);
            // The low band's own pair yields two parts, stored side by side and left unsummed, in
            // the lane order of stage 4.
            const PairOut low = pair_step(input.low_allpass, c, low_split.low);
            out.low_parts[i][c] = low.low;
            out.low_parts[i][c + 2] = low.high;
            out.mid_high[i][c] = upper.low;
            out.mid_high[i][c + 2] = upper.high;
            if (key != nullptr) {
              const PairOut key_split = pair_step(key->split_low, c, c == 0 ? key_left[i] : key_right[i]);
              const PairOut key_upper = pair_step(key->split_high, c, key_split.high);
              key_out.low_rest[i][c] = key_split.low;
              key_out.low_rest[i][c + 2] = key_split.high;
              key_out.mid_high[i][c] = key_upper.low;
              key_out.mid_high[i][c + 2] = key_upper.high;
            }
          }
        }
      },
      [&] {
        for (CrossoverPair* p : {&input.split_low, &input.split_high, &input.low_allpass}) settle_scalar(*p);
        if (key != nullptr) {
          settle_scalar(key->split_low);
          settle_scalar(key->split_high);
        }
      });
}

}  // namespace brovane
