// The eight-voice pass: one voice a lane, every lane bit-identical to zarv_filter.
#include "engine/devices/zarv/voice/filter_frames.hpp"

namespace brovane::zarv::filter_frames {

namespace {

// Idle lanes (past count) stand in for lane 0: they read its state, settings and
// buffers, and nothing of theirs is written back.
struct LaneVoices {
  ZarvFilterState* st[8];
  const ZarvFilterSettings* set[8];
  float* buf[2][8];
};

// One value of every lane's record, built in registers (values stored lane by lane and
// then loaded as a vector would wait on the stores).
template <class T, class F>
ZARV_FILTER_INLINE f32x8 lanes_of(const T (&x)[8], F f) {
  return f32x8{f(x[0]), f(x[1]), f(x[2]), f(x[3]), f(x[4]), f(x[5]), f(x[6]), f(x[7])};
}

// The states the type runs on (the others are left unset: no pass reads them).
template <std::uint64_t type>
ZARV_FILTER_INLINE void load_lanes(const LaneVoices& v, Channel<f32x8> (&c)[2]) {
  constexpr std::size_t states = svf_states(type);
  for (int ch = 0; ch < 2; ++ch) {
    for (std::size_t i = 0; i < states; ++i) c[ch].s[i] = lanes_of(v.st, [&](const ZarvFilterState* s) { return s->svf[ch][i]; });
    if constexpr (type == kLadder) {
      for (std::size_t i = 0; i < 4; ++i) c[ch].l[i] = lanes_of(v.st, [&](const ZarvFilterState* s) { return s->ladder[ch][i]; });
    }
    if constexpr (type == kComb) c[ch].z = lanes_of(v.st, [&](const ZarvFilterState* s) { return s->comb_damp[ch]; });
  }
}

template <std::uint64_t type>
ZARV_FILTER_INLINE void save_lanes(const LaneVoices& v, std::size_t count, const Channel<f32x8> (&c)[2]) {
  constexpr std::size_t states = svf_states(type);
  for (std::size_t l = 0; l < count; ++l) {
    ZarvFilterState& st = *v.st[l];
    for (int ch = 0; ch < 2; ++ch) {
      for (std::size_t i = 0; i < states; ++i) st.svf[ch][i] = c[ch].s[i][l];
      if constexpr (type == kLadder) {
        for (std::size_t i = 0; i < 4; ++i) st.ladder[ch][i] = c[ch].l[i][l];
      }
      if constexpr (type == kComb) st.comb_damp[ch] = c[ch].z[l];
    }
  }
}

// The calls' g, k and formant g's: from the voices' memos when every voice's arguments
// stand, otherwise through the polynomials in all eight lanes, the memos then taking the
// new values (the bits the one-voice filter keeps there).
template <std::uint64_t type>
ZARV_FILTER_INLINE void lane_coefficients(const LaneVoices& v, std::size_t count, const CallInput (&in)[8], f32x8& g,
                                          f32x8& k, f32x8 (&gf)[3]) {
  bool g_held = true, k_held = true, f_held = true;
  for (std::size_t l = 0; l < count; ++l) {
    const ZarvFilterMemo& memo = v.st[l]->memo;
    g_held = g_held && in[l].g_arg == memo.g_arg;
    k_held = k_held && type == memo.type && in[l].res == memo.res;
    if constexpr (type == kFormant) {
      for (std::size_t j = 0; j < 3; ++j) f_held = f_held && in[l].f_arg[j] == memo.f_arg[j];
    }
  }
  g = g_held ? lanes_of(v.st, [](const ZarvFilterState* s) { return s->memo.g; })
             : kernels::tan8(lanes_of(in, [](const CallInput& c) { return c.g_arg; }));
  if (k_held) {
    k = lanes_of(v.st, [](const ZarvFilterState* s) { return s->memo.k; });
  } else if constexpr (type <= kPeak) {
    const f32x8 res = lanes_of(in, [](const CallInput& c) { return c.res; });
    const f32x8 p40 = kernels::exp2_8(res * static_cast<float>(coeffs::kLog2Of40));
    for (std::size_t l = 0; l < 8; ++l) k[l] = coeffs::svf_k_of(p40[l]);
  } else {
    for (std::size_t l = 0; l < 8; ++l) k[l] = plain_k(type, in[l].res);
  }
  for (std::size_t j = 0; j < 3; ++j) {
    if constexpr (type != kFormant) {
      gf[j] = g;
    } else if (f_held) {
      gf[j] = lanes_of(v.st, [&](const ZarvFilterState* s) { return s->memo.gf[j]; });
    } else {
      gf[j] = kernels::tan8(lanes_of(in, [&](const CallInput& c) { return c.f_arg[j]; }));
    }
  }
  if (g_held && k_held && f_held) return;
  for (std::size_t l = 0; l < count; ++l) {
    ZarvFilterMemo& memo = v.st[l]->memo;
    memo.g_arg = in[l].g_arg;
    memo.g = g[l];
    memo.type = type;
    memo.res = in[l].res;
    memo.k = k[l];
    if constexpr (type == kFormant) {
      for (std::size_t j = 0; j < 3; ++j) {
        memo.f_arg[j] = in[l].f_arg[j];
        memo.gf[j] = gf[j][l];
      }
    }
  }
}

template <std::uint64_t type>
ZARV_FILTER_INLINE void filter_lanes_of(const LaneVoices& v, std::size_t count, std::size_t n) {
  CallInput in[8];
  for (std::size_t l = 0; l < count; ++l) prepare_call(*v.st[l], *v.set[l], in[l]);
  for (std::size_t l = count; l < 8; ++l) in[l] = in[0];
  f32x8 g, k, gf[3];
  lane_coefficients<type>(v, count, in, g, k, gf);

  Coeffs co[8];
  for (std::size_t l = 0; l < count; ++l) {
    const float gfl[3] = {gf[0][l], gf[1][l], gf[2][l]};
    finish_call(*v.st[l], in[l], g[l], k[l], gfl, co[l]);
  }
  for (std::size_t l = count; l < 8; ++l) co[l] = co[0];  // idle lanes repeat lane 0's ramps on silence
  Ramps<f32x8> r;
  r.g0 = lanes_of(co, [](const Coeffs& c) { return c.g0; });
  r.dg = lanes_of(co, [](const Coeffs& c) { return c.dg; });
  r.k0 = lanes_of(co, [](const Coeffs& c) { return c.k0; });
  r.dk = lanes_of(co, [](const Coeffs& c) { return c.dk; });
  r.drive0 = lanes_of(co, [](const Coeffs& c) { return c.drive0; });
  r.ddrive = lanes_of(co, [](const Coeffs& c) { return c.ddrive; });
  r.mix0 = lanes_of(co, [](const Coeffs& c) { return c.mix0; });
  r.dmix = lanes_of(co, [](const Coeffs& c) { return c.dmix; });
  r.delay0 = lanes_of(co, [](const Coeffs& c) { return c.delay0; });
  r.ddelay = lanes_of(co, [](const Coeffs& c) { return c.ddelay; });
  r.damp = lanes_of(co, [](const Coeffs& c) { return c.damp; });
  for (std::size_t j = 0; j < 3; ++j) r.gf[j] = lanes_of(co, [&](const Coeffs& c) { return c.gf[j]; });
  bool steady = true;
  r.any_drive = false;
  for (std::size_t l = 0; l < 8; ++l) {
    r.drive_on[l] = co[l].drive_on ? -1 : 0;
    r.any_drive = r.any_drive || co[l].drive_on;
    steady = steady && steady_call(co[l]);
  }

  Channel<f32x8> c[2];
  load_lanes<type>(v, c);
  Comb<f32x8> comb[2];
  if constexpr (type == kComb) {
    for (int ch = 0; ch < 2; ++ch) {
      for (std::size_t l = 0; l < count; ++l) comb[ch].tap[l] = comb_tap(*v.st[l], ch);
      comb[ch].active = count;
    }
  }

  const float fn = static_cast<float>(n);
  Block<f32x8> b;
  f32x8 io[2][kBlock];
  // Held settings in every lane: the first frame's values, once, serve every frame.
  if (steady) fill_block(type, r, 0, 1, fn, b);
  for (std::size_t first = 0; first < n; first += kBlock) {
    const std::size_t m = std::min(kBlock, n - first);
    for (int ch = 0; ch < 2; ++ch) gather_frames(v.buf[ch], count, first, m, io[ch]);
    if (steady) {
      run_block_of<type, true>(r, b, c, comb, m, io);
    } else {
      fill_block(type, r, first, m, fn, b);
      run_block_of<type, false>(r, b, c, comb, m, io);
    }
    for (int ch = 0; ch < 2; ++ch) scatter_frames(v.buf[ch], count, first, m, io[ch]);
  }
  save_lanes<type>(v, count, c);
  if constexpr (type == kComb) {
    for (std::size_t l = 0; l < count; ++l) v.st[l]->comb_write = comb[1].tap[l].idx;
  }
}

[[gnu::always_inline]] inline void filter_lanes8_body(const ZarvFilterVoice* voices, std::size_t count, std::size_t n) {
  LaneVoices v;
  for (std::size_t l = 0; l < 8; ++l) {
    const ZarvFilterVoice& x = voices[l < count ? l : 0];
    v.st[l] = x.state;
    v.set[l] = &x.settings;
    v.buf[0][l] = x.left;
    v.buf[1][l] = x.right;
  }
  switch (std::min<std::uint64_t>(voices[0].settings.filter_type, kFormant)) {
    case kLp12: filter_lanes_of<kLp12>(v, count, n); break;
    case kLp24: filter_lanes_of<kLp24>(v, count, n); break;
    case kHp12: filter_lanes_of<kHp12>(v, count, n); break;
    case kHp24: filter_lanes_of<kHp24>(v, count, n); break;
    case kBandPass: filter_lanes_of<kBandPass>(v, count, n); break;
    case kNotch: filter_lanes_of<kNotch>(v, count, n); break;
    case kPeak: filter_lanes_of<kPeak>(v, count, n); break;
    case kLadder: filter_lanes_of<kLadder>(v, count, n); break;
    case kComb: filter_lanes_of<kComb>(v, count, n); break;
    default: filter_lanes_of<kFormant>(v, count, n); break;
  }
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, filter_lanes8, (const ZarvFilterVoice* voices, std::size_t count, std::size_t n), (voices, count, n))

}  // namespace brovane::zarv::filter_frames
