// The eight-voice pass: one voice a lane, every lane bit-identical to zarv_filter.
#include "engine/devices/zarv/voice/filter_frames.hpp"

namespace brovane::zarv::filter_frames {

namespace {
[[gnu::always_inline]] inline void filter_lanes8_body(const ZarvFilterVoice* voices, std::size_t count, std::size_t n) {
  // Limits per voice, then tan and the power of 40 for all eight lanes at once.
  float g_arg[8], res[8], f_arg[3][8];
  CallInput in[8];
  for (std::size_t l = 0; l < 8; ++l) {
    prepare_call(*voices[l < count ? l : 0].state, voices[l < count ? l : 0].settings, in[l]);
    g_arg[l] = in[l].g_arg;
    res[l] = in[l].res;
    for (std::size_t j = 0; j < 3; ++j) f_arg[j][l] = in[l].f_arg[j];
  }
  const std::uint64_t type = in[0].type;
  const f32x8 g = kernels::tan8(simd::load8(g_arg));
  f32x8 k;
  if (type <= kPeak) {
    const f32x8 p40 = kernels::exp2_8(simd::load8(res) * static_cast<float>(coeffs::kLog2Of40));
    for (std::size_t l = 0; l < 8; ++l) k[l] = coeffs::svf_k_of(p40[l]);
  } else {
    for (std::size_t l = 0; l < 8; ++l) k[l] = plain_k(type, res[l]);
  }
  f32x8 gf[3];
  for (std::size_t j = 0; j < 3; ++j) gf[j] = type == kFormant ? kernels::tan8(simd::load8(f_arg[j])) : g;

  Ramps<f32x8> r;  // every lane set below
  r.drive_on = Mask<f32x8>{};
  r.any_drive = false;
  Channel<f32x8> c[2];
  c[0].clear();
  c[1].clear();
  Comb<f32x8> comb[2];
  float* bufs[2][8];
  for (std::size_t l = 0; l < count; ++l) {
    const float gfl[3] = {gf[0][l], gf[1][l], gf[2][l]};
    ZarvFilterState& st = *voices[l].state;
    Coeffs co;
    finish_call(st, in[l], g[l], k[l], gfl, co);
    set_ramp_lane(r, l, co);
    bufs[0][l] = voices[l].left;
    bufs[1][l] = voices[l].right;
    for (int ch = 0; ch < 2; ++ch) {
      load_channel(c[ch], l, st, ch, type);
      comb[ch].tap[l] = comb_tap(st, ch);
    }
  }
  for (std::size_t l = count; l < 8; ++l) {  // idle lanes repeat lane 0's ramps on silence
    for (int ch = 0; ch < 2; ++ch) bufs[ch][l] = bufs[ch][0];
    r.g0[l] = r.g0[0];
    r.dg[l] = r.dg[0];
    r.k0[l] = r.k0[0];
    r.dk[l] = r.dk[0];
    r.drive0[l] = r.drive0[0];
    r.ddrive[l] = r.ddrive[0];
    r.mix0[l] = r.mix0[0];
    r.dmix[l] = r.dmix[0];
    r.delay0[l] = r.delay0[0];
    r.ddelay[l] = r.ddelay[0];
    r.damp[l] = r.damp[0];
    for (std::size_t j = 0; j < 3; ++j) r.gf[j][l] = r.gf[j][0];
  }
  for (int ch = 0; ch < 2; ++ch) comb[ch].active = count;

  const float fn = static_cast<float>(n);
  Block<f32x8> b;
  f32x8 io[2][kBlock];
  for (std::size_t first = 0; first < n; first += kBlock) {
    const std::size_t m = std::min(kBlock, n - first);
    fill_block(type, r, first, m, fn, b);
    for (int ch = 0; ch < 2; ++ch) gather_frames(bufs[ch], count, first, m, io[ch]);
    run_block(type, r, b, c, comb, m, io);
    for (int ch = 0; ch < 2; ++ch) scatter_frames(bufs[ch], count, first, m, io[ch]);
  }
  for (std::size_t l = 0; l < count; ++l) {
    for (int ch = 0; ch < 2; ++ch) save_channel(c[ch], l, *voices[l].state, ch, type);
    voices[l].state->comb_write = comb[1].tap[l].idx;
  }
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, filter_lanes8, (const ZarvFilterVoice* voices, std::size_t count, std::size_t n), (voices, count, n))

}  // namespace brovane::zarv::filter_frames
