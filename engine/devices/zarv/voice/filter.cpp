/*
 * Runs the stereo filter for one voice and routes groups of voices to the eight-lane pass. Setting
 * the rate sizes the comb memory, and until that has happened a voice's audio is left as it is.
 * Each call limits its settings, derives coefficients, and ramps from the values the previous call
 * left in the state. The audio then goes through in blocks of at most kBlock frames, with filter
 * states held in vector lanes and written back at the end, so consecutive calls join up.
 */
#include "engine/devices/zarv/voice/filter.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/voice/filter_frames.hpp"

namespace brovane::zarv {

std::size_t zarv_comb_length(float sample_rate) {
  const float fs = filter_coeffs::rate(sample_rate);
  // At 48000 Hz this wants 1920 + 8 = 1928 samples, which the doubling below rounds up to 2048. A
  // power of two lets the comb wrap its index with a mask of length - 1.
  const float want = std::floor(fs / 25.0f) + 8.0f;
  std::size_t n = 1;
  while (n < filter_frames::kCombMaxLength && static_cast<float>(n) < want) n <<= 1;
  return n;
}

void zarv_filter_set_sample_rate(ZarvFilterState& st, float sample_rate) {
  st.sample_rate = filter_coeffs::rate(sample_rate);
  // One block holds both channels, the left half first, so 48000 Hz gives 2 x 2048 floats.
  st.comb_memory.assign(2 * zarv_comb_length(st.sample_rate), 0.0f);
  zarv_filter_reset(st);
}

// The memo may stay, since its entries are keyed by the very arguments they were computed from,
// and those already include the rate.
void zarv_filter_reset(ZarvFilterState& st) {
  st.svf = {};
  st.ladder = {};
  std::fill(st.comb_memory.begin(), st.comb_memory.end(), 0.0f);
  st.comb_write = 0;
  st.comb_damp = {};
  // Makes finish_call copy the next settings into the ramp starts, so the deltas are zero and
  // nothing glides from the old sound.
  st.primed = false;
}

namespace filter_frames {
namespace {
[[gnu::always_inline]] inline void filter_one_body(ZarvFilterState& st, const ZarvFilterSettings& s,
                                                   std::span<float> left, std::span<float> right) {
  namespace ff = filter_frames;
  namespace fc = filter_coeffs;
  const std::size_t n = left.size();
  ff::CallInput in;
  ff::prepare_call(st, s, in);
  // g, then k, then the formant g's: each only when its own inputs moved.
  ZarvFilterMemo& memo = st.memo;
  // Written as a negated equality so that a NaN argument also counts as changed and is computed
  // again.
  if (!(in.g_arg == memo.g_arg)) {
    memo.g_arg = in.g_arg;
    memo.g = kernels::tan_scalar(in.g_arg);
  }
  // The type is part of the key because the same res means different damping: at 0.5 the ladder
  // gets 1.95 and the comb 0.4925.
  if (!(in.type == memo.type && in.res == memo.res)) {
    memo.type = in.type;
    memo.res = in.res;
    memo.k = in.type <= kPeak ? fc::svf_k_of(kernels::exp2_scalar(in.res * static_cast<float>(fc::kLog2Of40)))
                              : ff::plain_k(in.type, in.res);
  }
  if (in.type == kFormant) {
    for (std::size_t j = 0; j < 3; ++j) {
      if (in.f_arg[j] == memo.f_arg[j]) continue;
      memo.f_arg[j] = in.f_arg[j];
      memo.gf[j] = kernels::tan_scalar(in.f_arg[j]);
    }
  }
  const float gf[3] = {in.type == kFormant ? memo.gf[0] : memo.g, in.type == kFormant ? memo.gf[1] : memo.g,
                       in.type == kFormant ? memo.gf[2] : memo.g};
  ff::Coeffs c;
  // Moves the state's ramp starts to this call's targets, so it must run exactly once per call.
  ff::finish_call(st, in, memo.g, memo.k, gf, c);
  // Left and right run side by side in lanes 0 and 1 (lanes 2 and 3 idle).
  // Whole vectors built in registers (lanes stored one by one and then loaded as a vector
  // would stall the call's first frames).
  ff::Ramps<f32x4> r;
  r.g0 = ff::splat<f32x4>(c.g0);
  r.dg = ff::splat<f32x4>(c.dg);
  r.k0 = ff::splat<f32x4>(c.k0);
  r.dk = ff::splat<f32x4>(c.dk);
  r.drive0 = ff::splat<f32x4>(c.drive0);
  r.ddrive = ff::splat<f32x4>(c.ddrive);
  r.mix0 = ff::splat<f32x4>(c.mix0);
  r.dmix = ff::splat<f32x4>(c.dmix);
  r.delay0 = ff::splat<f32x4>(c.delay0);
  r.ddelay = ff::splat<f32x4>(c.ddelay);
  r.damp = ff::splat<f32x4>(c.damp);
  for (std::size_t j = 0; j < 3; ++j) r.gf[j] = ff::splat<f32x4>(c.gf[j]);
  // Adding -1 sets every bit of a lane, the mask form that selects the driven signal.
  r.drive_on = simd::i32x4{} + (c.drive_on ? -1 : 0);
  r.any_drive = c.drive_on;
  r.two = ff::splat<f32x4>(2.0f);
  r.k_moves = c.dk != 0.0f;
  r.mix_moves = c.dmix != 0.0f;
  ff::Channel<f32x4> chan[1];
  chan[0].clear();
  for (std::size_t i = 0; i < ff::svf_states(c.type); ++i) chan[0].s[i] = f32x4{st.svf[0][i], st.svf[1][i], 0.0f, 0.0f};
  if (c.type == kLadder) {
    for (std::size_t i = 0; i < 4; ++i) chan[0].l[i] = f32x4{st.ladder[0][i], st.ladder[1][i], 0.0f, 0.0f};
  }
  if (c.type == kComb) chan[0].z = f32x4{st.comb_damp[0], st.comb_damp[1], 0.0f, 0.0f};
  ff::Comb<f32x4> comb[1];
  comb[0].active = 2;
  for (int ch = 0; ch < 2; ++ch) comb[0].tap[ch] = ff::comb_tap(st, ch);
  const std::size_t nr = std::min(n, right.size());
  // Ramps span the whole call, not a block: with n = 128 the second block starts at fraction
  // 65/128.
  const float fn = static_cast<float>(n);
  const bool steady = ff::steady_call(c);
  ff::Block<f32x4> b;
  f32x4 io[1][ff::kBlock];
  // Held settings: the first frame's values, once, serve every frame.
  if (steady) ff::fill_block(c.type, r, 0, 1, fn, b);
  for (std::size_t first = 0; first < n; first += ff::kBlock) {
    const std::size_t m = std::min(ff::kBlock, n - first);
    float* pl = left.data() + first;
    float* pr = right.data() + first;
    // Testing nr > first keeps the unsigned subtraction from wrapping. With 100 left and 80 right
    // frames, the second block has m = 36 and mr = 16.
    const std::size_t mr = nr > first ? std::min(m, nr - first) : 0;
    std::size_t i = 0;
    if (mr == m) {  // four frames of both sides at a time: {l, r, 0, 0} per frame
      const f32x4 zero{};
      for (; i + 4 <= m; i += 4) {
        const f32x4 l4 = simd::load4(pl + i), r4 = simd::load4(pr + i);
        const f32x4 lo = __builtin_shufflevector(l4, r4, 0, 4, 1, 5), hi = __builtin_shufflevector(l4, r4, 2, 6, 3, 7);
        io[0][i] = __builtin_shufflevector(lo, zero, 0, 1, 4, 5);
        io[0][i + 1] = __builtin_shufflevector(lo, zero, 2, 3, 4, 5);
        io[0][i + 2] = __builtin_shufflevector(hi, zero, 0, 1, 4, 5);
        io[0][i + 3] = __builtin_shufflevector(hi, zero, 2, 3, 4, 5);
      }
    }
    // Takes the frames left over from the groups of four, or the whole block when the right side
    // runs short; its absent samples enter as silence.
    for (; i < m; ++i) io[0][i] = f32x4{pl[i], i < mr ? pr[i] : 0.0f, 0.0f, 0.0f};
    if (steady) {
      ff::run_block<true>(c.type, r, b, chan, comb, m, io);
    } else {
      ff::fill_block(c.type, r, first, m, fn, b);
      ff::run_block(c.type, r, b, chan, comb, m, io);
    }
    i = 0;
    if (mr == m) {
      for (; i + 4 <= m; i += 4) {
        const f32x4 a = __builtin_shufflevector(io[0][i], io[0][i + 1], 0, 4, 1, 5);      // l0 l1 r0 r1
        const f32x4 b2 = __builtin_shufflevector(io[0][i + 2], io[0][i + 3], 0, 4, 1, 5);  // l2 l3 r2 r3
        // Regroups the pairs into l0 l1 l2 l3; the next line does the same for the right side.
        simd::store4(pl + i, __builtin_shufflevector(a, b2, 0, 1, 4, 5));
        simd::store4(pr + i, __builtin_shufflevector(a, b2, 2, 3, 6, 7));
      }
    }
    for (std::size_t f = i; f < m; ++f) pl[f] = io[0][f][0];
    // Stops at mr, so nothing is written past the end of a shorter right slice.
    for (std::size_t f = i; f < mr; ++f) pr[f] = io[0][f][1];
  }
  for (int ch = 0; ch < 2; ++ch) ff::save_channel(chan[0], static_cast<std::size_t>(ch), st, ch, c.type);
  // Both taps start at the same index and advance together, so either one gives the new write
  // position.
  st.comb_write = comb[0].tap[1].idx;
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, filter_one,
                      (ZarvFilterState & st, const ZarvFilterSettings& s, std::span<float> left,
                       std::span<float> right),
                      (st, s, left, right))
}  // namespace filter_frames

void zarv_filter(ZarvFilterState& st, const ZarvFilterSettings& s, std::span<float> left, std::span<float> right) {
  // Leaving before the ramp starts move means an empty call does not use up a settings change; the
  // next call with frames still ramps to it.
  if (left.empty() || st.comb_memory.empty()) return;
  filter_frames::filter_one(st, s, left, right);
}

void zarv_filter_lanes(std::span<const ZarvFilterVoice> voices, std::size_t n) {
  if (n == 0 || voices.empty()) return;
  // Up to eight voices of one type, all filterable (the renderer's case): handed over as they are.
  const auto type_of = [](const ZarvFilterVoice& v) { return std::min<std::uint64_t>(v.settings.filter_type, kFormant); };
  // Types above kFormant are clamped as prepare_call does, so they group with the formant voices.
  // Reading voices[0] relies on the empty check above.
  const bool whole = voices.size() <= kZarvFilterLanes && std::all_of(voices.begin(), voices.end(), [&](const ZarvFilterVoice& v) {
                       return v.state != nullptr && !v.state->comb_memory.empty() && type_of(v) == type_of(voices[0]);
                     });
  if (whole) {
    filter_frames::filter_lanes8(voices.data(), voices.size(), n);
    return;
  }
  ZarvFilterVoice batch[kZarvFilterLanes];
  std::size_t count = 0;
  std::uint64_t type = 0;
  for (const ZarvFilterVoice& v : voices) {
    if (v.state == nullptr || v.state->comb_memory.empty()) continue;
    const std::uint64_t t = std::min<std::uint64_t>(v.settings.filter_type, kFormant);
    // The first voice that can be filtered sets the batch's type, not simply the first in the
    // span.
    if (count == 0) type = t;
    if (t != type || count == kZarvFilterLanes) {  // another type, or past eight voices: one at a time
      // Runs at once, ahead of the batch. With types A, B and then eight more A, the B voice and
      // the ninth A come through here, and eight A voices share the lanes.
      zarv_filter(*v.state, v.settings, std::span(v.left, n), std::span(v.right, n));
      continue;
    }
    batch[count++] = v;
  }
  // The count is zero when every voice was skipped, and filter_lanes8 takes one to eight.
  if (count > 0) filter_frames::filter_lanes8(batch, count, n);
}

}  // namespace brovane::zarv
