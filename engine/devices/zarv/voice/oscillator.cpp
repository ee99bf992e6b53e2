#include "engine/devices/zarv/voice/oscillator.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/devices/zarv/voice/pan_gains.hpp"
#include "engine/devices/zarv/zarv_mix.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv {

namespace {

constexpr float kWarpTop = 2048.0f - 0x1p-10f;

float osc_plain_read(const float* a, std::uint32_t p) {
  const std::uint32_t j = p >> 21;
  const float t = static_cast<float>(p & 0x1FFFFFu) * 0x1p-21f;
  return a[j] + (a[j + 1] - a[j]) * t;
}

float osc_warp_read(const float* a, float q) {
  const float y = std::clamp(q * 2048.0f, 0.0f, kWarpTop);
  const float jf = std::floor(y);
  const auto j = static_cast<std::size_t>(jf);
  const float t = y - jf;
  return a[j] + (a[j + 1] - a[j]) * t;
}


// The signed per-frame step of a gliding increment.
std::int64_t osc_glide_step(std::uint32_t from, std::uint32_t to, std::size_t n) {
  if (from == to) return 0;  // the common case, without the 64-bit division
  return (static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from)) / static_cast<std::int64_t>(n);
}

// Whether two keys hold the same bits, value by value (a key just built sits in
// registers: reading its stores back as one wide word would stall).
bool osc_same_bits(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  bool same = true;
  for (std::size_t i = 0; i < 4; ++i) same = same && std::bit_cast<std::uint32_t>(a[i]) == std::bit_cast<std::uint32_t>(b[i]);
  return same;
}

std::uint32_t osc_glide_advance(std::uint32_t from, std::int64_t step, std::size_t i) {
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(from) + static_cast<std::int64_t>(i + 1) * step);
}

}  // namespace

namespace oscillator_passes {

// What every copy of one chunk shares.
struct OscChunk {
  std::size_t n;
  float fn;
  std::uint64_t mode;
  float a;
  const float* fa;  // frame i0 at the chunk's level
  const float* fb;  // frame i1
  float fs, fe;     // frame fraction at the chunk's start and end
  bool mixed;       // off and ring: the frame mix glides
  const float* m;   // modulator, 64 values (zeros past n)
};

struct OscCopy {
  std::uint32_t phase;
  std::uint32_t prev;  // increment before the glide
  std::int64_t step;
  float gl, gr;
};

// One copy over the chunk, frame by frame; returns the phase reached.
std::uint32_t osc_copy_scalar(const OscChunk& c, const OscCopy& k, float* left, float* right) {
  std::uint32_t phase = k.phase;
  for (std::size_t i = 0; i < c.n; ++i) {
    float v;
    if (c.mode == kWarpOff || c.mode == kWarpRing) {
      const float sa = osc_plain_read(c.fa, phase);
      if (c.mixed) {
        const float frac = c.fs + static_cast<float>(i + 1) * (c.fe - c.fs) / c.fn;
        v = sa + (osc_plain_read(c.fb, phase) - sa) * frac;
      } else {
        v = sa;
      }
    } else {
      const float p = static_cast<float>(phase) * 0x1p-32f;
      const float q = zarv_warp_position(c.mode, c.a, p, c.m[i]);
      const float sa = osc_warp_read(c.fa, q);
      v = c.fe > 0.0f ? sa + (osc_warp_read(c.fb, q) - sa) * c.fe : sa;
      if (c.mode == kWarpSync) {
        v *= 1.0f - (1.0f - std::min({24.0f * p, 1.0f, 24.0f * (1.0f - p)})) * std::min(8.0f * c.a, 1.0f);
      }
    }
    left[i] += k.gl * v;
    right[i] += k.gr * v;
    phase += osc_glide_advance(k.prev, k.step, i);
  }
  return phase;
}

using simd::f32x8;
using u32x8 = std::uint32_t __attribute__((vector_size(32)));
using i32x8 = simd::i32x8;

// a[j] + (a[j + 1] - a[j]) t lane by lane. Each lane's two neighbours come in one 8-byte
// load; the pairs of lanes 0, 1, 4, 5 and of 2, 3, 6, 7 are then split into the a[j] and
// a[j + 1] vectors by one in-lane shuffle each.
[[gnu::always_inline]] inline f32x8 osc_lerp8(const float* a, u32x8 j, f32x8 t) {
  using u64x4 = std::uint64_t __attribute__((vector_size(32)));
  std::uint64_t pair[8];
  for (int l = 0; l < 8; ++l) std::memcpy(&pair[l], a + j[l], sizeof pair[l]);
  const auto p0 = (f32x8)u64x4{pair[0], pair[1], pair[4], pair[5]};
  const auto p1 = (f32x8)u64x4{pair[2], pair[3], pair[6], pair[7]};
  const f32x8 lo = __builtin_shufflevector(p0, p1, 0, 2, 8, 10, 4, 6, 12, 14);
  const f32x8 hi = __builtin_shufflevector(p0, p1, 1, 3, 9, 11, 5, 7, 13, 15);
  return lo + (hi - lo) * t;
}

// osc_warp_read lane by lane: y limited to 0 .. 2048 - 2^-10 as std::clamp limits it,
// floor by truncation (y is not negative).
[[gnu::always_inline]] inline f32x8 osc_warp_read8(const float* a, f32x8 q) {
  const f32x8 y0 = q * 2048.0f;
  const f32x8 lo = f32x8{} + 0.0f, top = f32x8{} + kWarpTop;
  const f32x8 m = y0 < lo ? lo : y0;
  const f32x8 y = top < m ? top : m;
  const i32x8 j = __builtin_convertvector(y, i32x8);
  return osc_lerp8(a, (u32x8)j, y - __builtin_convertvector(j, f32x8));
}

// Eight frames' warped values of one copy: frame i's scalar steps lane by lane. The lane
// by lane parts go through arrays, so the vectors stay in registers.
[[gnu::always_inline]] inline f32x8 osc_warped8(const OscChunk& c, u32x8 phase, std::size_t b) {
  const f32x8 p = __builtin_convertvector(phase, f32x8) * 0x1p-32f;
  f32x8 q;
  if (c.mode == kWarpFm) {
    // zarv_warp_position's fm: the wrap into [0, 1) by an exact floor.
    const f32x8 mod = simd::load8(c.m + b);
    const f32x8 x = p + 4.0f * c.a * c.a * mod;
    const f32x8 big = f32x8{} + 8388608.0f;
    const f32x8 xc = x < -big ? -big : (big < x ? big : x);  // a NaN gives -2^23, then w NaN: 0
    const f32x8 whole = __builtin_convertvector(__builtin_convertvector(xc, i32x8), f32x8);
    f32x8 fl = whole > x ? whole - 1.0f : whole;
    fl = simd::vabs8(x) >= big ? x : fl;
    const f32x8 w = x - fl;
    q = w < 1.0f ? w : f32x8{};
  } else {
    alignas(32) float pl[8], ql[8];
    simd::store8(pl, p);
    for (int l = 0; l < 8; ++l) ql[l] = zarv_warp_position(c.mode, c.a, pl[l], c.m[b + l]);
    q = simd::load8(ql);
  }
  const f32x8 sa = osc_warp_read8(c.fa, q);
  f32x8 v = c.fe > 0.0f ? sa + (osc_warp_read8(c.fb, q) - sa) * c.fe : sa;
  if (c.mode == kWarpSync) {
    alignas(32) float pl[8], vl[8];
    simd::store8(pl, p);
    simd::store8(vl, v);
    for (int l = 0; l < 8; ++l) {
      vl[l] *= 1.0f - (1.0f - std::min({24.0f * pl[l], 1.0f, 24.0f * (1.0f - pl[l])})) * std::min(8.0f * c.a, 1.0f);
    }
    v = simd::load8(vl);
  }
  return v;
}

enum class OscRead { Plain, Mixed, Warped };

// The frame mix of frames b .. b + 7 (what the Mixed read weighs the second frame by). A
// held mix (fs = fe, both above 0 where the frames mix) adds an exact +0 to fs.
[[gnu::always_inline]] inline f32x8 osc_frame_frac8(const OscChunk& c, std::size_t b) {
  if (c.fs == c.fe) return f32x8{} + c.fs;
  const f32x8 i1 = __builtin_convertvector(i32x8{1, 2, 3, 4, 5, 6, 7, 8} + static_cast<std::int32_t>(b), f32x8);
  return c.fs + i1 * (c.fe - c.fs) / c.fn;
}

// i (i + 1) / 2 for every frame i of a chunk, read an octet at a time.
constexpr std::array<std::uint32_t, kZarvOscMaxChunk> kOscTriangles = [] {
  std::array<std::uint32_t, kZarvOscMaxChunk> t{};
  for (std::uint32_t i = 0; i < t.size(); ++i) t[i] = i * (i + 1) / 2;
  return t;
}();

// One copy's frames b .. b + 7 in the lanes: phase i = phase + i prev + step i (i + 1) / 2
// (mod 2^32) gives every frame's phase at once, and each lane does frame i's scalar steps.
template <OscRead read>
[[gnu::always_inline]] inline f32x8 osc_copy_block(const OscChunk& c, const OscCopy& k, std::size_t b,
                                                   f32x8 frac = f32x8{}) {
  const auto step = static_cast<std::uint32_t>(k.step);
  const u32x8 idx = u32x8{0, 1, 2, 3, 4, 5, 6, 7} + static_cast<std::uint32_t>(b);
  u32x8 tri;
  std::memcpy(&tri, &kOscTriangles[b], sizeof tri);
  const u32x8 phase = k.phase + idx * k.prev + step * tri;
  if constexpr (read == OscRead::Warped) {
    return osc_warped8(c, phase, b);
  } else {
    const u32x8 j = phase >> 21;
    const f32x8 t = __builtin_convertvector((i32x8)(phase & 0x1FFFFFu), f32x8) * 0x1p-21f;
    const f32x8 sa = osc_lerp8(c.fa, j, t);
    if constexpr (read == OscRead::Mixed) {
      return sa + (osc_lerp8(c.fb, j, t) - sa) * frac;
    } else {
      return sa;
    }
  }
}

// The phase a copy reaches at the chunk's end.
inline std::uint32_t osc_copy_end(const OscCopy& k, std::size_t n) {
  const auto m = static_cast<std::uint32_t>(n);
  return k.phase + m * k.prev + static_cast<std::uint32_t>(k.step) * ((m * (m + 1u)) >> 1);
}

// What follows the copies' sum: the ring (when `ring` > 0, times ring m + 1 - ring), the
// pan ramp, then the destinations.
struct OscFinish {
  ZarvGainRamp gains;
  float ring;
  const float* m;
  const ZarvSourceOut* out;
};

// Frames b .. b + m - 1 (m at most 8) of both sides to one destination.
template <ZarvBusWrite w>
[[gnu::always_inline]] inline void osc_put8_to(float* pl, float* pr, std::size_t m, f32x8 l, f32x8 r) {
  if (m == 8) {
    if constexpr (w == ZarvBusWrite::Store) {
      simd::store8(pl, l);
      simd::store8(pr, r);
    } else if constexpr (w == ZarvBusWrite::Set) {
      simd::store8(pl, 0.0f + l);
      simd::store8(pr, 0.0f + r);
    } else {
      simd::store8(pl, simd::load8(pl) + l);
      simd::store8(pr, simd::load8(pr) + r);
    }
    return;
  }
  alignas(32) float tl[8] = {}, tr[8] = {};
  if constexpr (w == ZarvBusWrite::Add) {
    std::memcpy(tl, pl, m * sizeof(float));
    std::memcpy(tr, pr, m * sizeof(float));
  }
  simd::store8(tl, w == ZarvBusWrite::Store ? l : simd::load8(tl) + l);
  simd::store8(tr, w == ZarvBusWrite::Store ? r : simd::load8(tr) + r);
  std::memcpy(pl, tl, m * sizeof(float));
  std::memcpy(pr, tr, m * sizeof(float));
}

// The destinations' shape: one of each write, or any (two, or a mix).
enum class OscOut { Store, Set, Add, Any };

[[gnu::always_inline]] inline OscOut osc_out_shape(const ZarvSourceOut& out) {
  if (out.count != 1) return OscOut::Any;
  switch (out.write[0]) {
    case ZarvBusWrite::Store: return OscOut::Store;
    case ZarvBusWrite::Set: return OscOut::Set;
    default: return OscOut::Add;
  }
}

template <OscOut shape>
[[gnu::always_inline]] inline void osc_put8(const ZarvSourceOut& out, float* pl, float* pr, std::size_t b,
                                            std::size_t m, f32x8 l, f32x8 r) {
  if constexpr (shape == OscOut::Store) {
    osc_put8_to<ZarvBusWrite::Store>(pl + b, pr + b, m, l, r);
  } else if constexpr (shape == OscOut::Set) {
    osc_put8_to<ZarvBusWrite::Set>(pl + b, pr + b, m, l, r);
  } else if constexpr (shape == OscOut::Add) {
    osc_put8_to<ZarvBusWrite::Add>(pl + b, pr + b, m, l, r);
  } else {
    for (std::size_t d = 0; d < out.count; ++d) {
      switch (out.write[d]) {
        case ZarvBusWrite::Store: osc_put8_to<ZarvBusWrite::Store>(out.left[d] + b, out.right[d] + b, m, l, r); break;
        case ZarvBusWrite::Set: osc_put8_to<ZarvBusWrite::Set>(out.left[d] + b, out.right[d] + b, m, l, r); break;
        case ZarvBusWrite::Add: osc_put8_to<ZarvBusWrite::Add>(out.left[d] + b, out.right[d] + b, m, l, r); break;
      }
    }
  }
}

// Every copy summed, eight frames at a time, into sums that start at 0 and stay in
// registers across the copies (which add in copy order, as one copy after another into a
// cleared buffer would), then ring, pan and the destinations. `unit`: one copy at gains 1
// (the sub), whose sums are 0 + v.
template <OscRead read, bool unit, OscOut shape>
[[gnu::always_inline]] inline void osc_copies_out_of(const OscChunk& c, const OscCopy* copies, std::size_t u,
                                                     std::uint32_t* phases, const OscFinish& f) {
  const ZarvGainRamp g = f.gains;
  const float ring = f.ring;
  const float* const m = f.m;
  const ZarvSourceOut& out = *f.out;
  float* const pl = out.left[0];
  float* const pr = out.right[0];
  const std::size_t n = c.n;
  const float fn = c.fn;
  const bool steady = g.steady();
  const f32x8 dl = f32x8{} + (g.gl - g.sl), dr = f32x8{} + (g.gr - g.sr);
  for (std::size_t b = 0; b < n; b += 8) {
    f32x8 al = f32x8{}, ar = f32x8{};
    if constexpr (unit) {
      al = al + osc_copy_block<read>(c, copies[0], b);
      ar = al;
    } else {
      const f32x8 frac = read == OscRead::Mixed ? osc_frame_frac8(c, b) : f32x8{};
      for (std::size_t k = 0; k < u; ++k) {
        const f32x8 v = osc_copy_block<read>(c, copies[k], b, frac);
        al = al + copies[k].gl * v;
        ar = ar + copies[k].gr * v;
      }
    }
    if (ring > 0.0f) {
      const f32x8 rg = ring * simd::load8(m + b) + (1.0f - ring);
      al = al * rg;
      ar = ar * rg;
    }
    if (steady) {
      al = al * g.gl;
      ar = ar * g.gr;
    } else {
      const f32x8 frame = __builtin_convertvector(i32x8{1, 2, 3, 4, 5, 6, 7, 8} + static_cast<std::int32_t>(b), f32x8);
      al = al * (g.sl + frame * dl / fn);
      ar = ar * (g.sr + frame * dr / fn);
    }
    osc_put8<shape>(out, pl, pr, b, std::min<std::size_t>(8, n - b), al, ar);
  }
  for (std::size_t k = 0; k < u; ++k) phases[k] = osc_copy_end(copies[k], n);
}

// The read kinds with each destination shape (warped reads, rarer and larger, take any).
template <OscRead read, bool unit>
[[gnu::always_inline]] inline void osc_copies_out_shaped(const OscChunk& c, const OscCopy* copies, std::size_t u,
                                                         std::uint32_t* phases, const OscFinish& f) {
  switch (read == OscRead::Warped ? OscOut::Any : osc_out_shape(*f.out)) {
    case OscOut::Store: osc_copies_out_of<read, unit, OscOut::Store>(c, copies, u, phases, f); break;
    case OscOut::Set: osc_copies_out_of<read, unit, OscOut::Set>(c, copies, u, phases, f); break;
    case OscOut::Add: osc_copies_out_of<read, unit, OscOut::Add>(c, copies, u, phases, f); break;
    default: osc_copies_out_of<read, unit, OscOut::Any>(c, copies, u, phases, f); break;
  }
}

namespace {
[[gnu::always_inline]] inline void osc_copies_out_body(const OscChunk& c, const OscCopy* copies, std::size_t u,
                                                       std::uint32_t* phases, const OscFinish& f) {
  if (c.mode != kWarpOff && c.mode != kWarpRing) {
    osc_copies_out_shaped<OscRead::Warped, false>(c, copies, u, phases, f);
  } else if (c.mixed) {
    osc_copies_out_shaped<OscRead::Mixed, false>(c, copies, u, phases, f);
  } else {
    osc_copies_out_shaped<OscRead::Plain, false>(c, copies, u, phases, f);
  }
}
}  // namespace

// Whether a chunk's inputs are the bits of the last vector chunk's, so its band level,
// frames, frame mix, layout and increments stand (level and pan go to the gains, which
// keep their own key; fm and ring, which copy the modulator, never count as held).
[[gnu::always_inline]] inline bool osc_inputs_hold(const ZarvOscHeld& h, const ZarvOscSettings& s, ZarvTableView table,
                                                   float hz, float sample_rate) {
  const auto same = [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); };
  return h.valid && s.unison == h.s.unison && s.warp == h.s.warp && same(s.detune, h.s.detune) &&
         same(s.blend, h.s.blend) && same(s.width, h.s.width) && same(s.warp_amt, h.s.warp_amt) &&
         same(s.pos, h.s.pos) && table.samples == h.samples && table.frames == h.frames && same(hz, h.hz) &&
         same(sample_rate, h.rate);
}

// The chunk's band level, frames and frame mix, the stack's layout and the copies'
// increments, each worked out again only when its inputs changed.
[[gnu::always_inline]] inline OscChunk osc_chunk_setup(ZarvOscState& st, const ZarvOscSettings& s, ZarvTableView table,
                                                       float hz, float sample_rate, float source_hz, std::size_t n,
                                                       const float* m) {
  const std::size_t u = std::clamp<std::uint64_t>(s.unison, 1, kZarvMaxUnison);
  const float a = std::clamp(s.warp_amt, 0.0f, 1.0f);
  const std::uint64_t mode = s.warp <= kWarpQuantize ? s.warp : kWarpOff;
  const float detune = std::clamp(s.detune, 0.0f, 1.0f);
  const float bandwidth = mode == kWarpOff ? 1.0f : std::min(zarv_warp_bandwidth(mode, a, hz, source_hz), 16.0f);
  // Keyed by the arguments' bits, so held settings skip the division.
  const std::array<float, 4> level_key = {hz, sample_rate, detune, bandwidth};
  if (!osc_same_bits(level_key, st.level_key)) {
    st.level = select_band_level(std::min((1.0f + 0.06f * detune) * hz / sample_rate, 0.49f) * bandwidth);
    st.level_key = level_key;
  }
  const std::size_t level = st.level;

  const std::size_t last = table.frames - 1;
  const float fpos = std::clamp(s.pos, 0.0f, 1.0f) * static_cast<float>(last);
  const std::size_t i0 = std::min(static_cast<std::size_t>(fpos), last);
  const std::size_t i1 = std::min(i0 + 1, last);
  const float fe = i0 == i1 ? 0.0f : fpos - static_cast<float>(i0);
  const bool same_pair =
      !st.fresh && i0 != i1 && std::min(static_cast<std::size_t>(std::max(st.frame_pos, 0.0f)), last) == i0;
  const float fs = same_pair ? st.frame_pos - static_cast<float>(i0) : fe;
  st.frame_pos = fpos;

  const OscChunk chunk{n,  static_cast<float>(n), mode, a, table.frame(level, i0), table.frame(level, i1), fs, fe,
                       fs > 0.0f || fe > 0.0f, m};

  const std::array<float, 4> key = {static_cast<float>(u), detune, std::clamp(s.blend, 0.0f, 1.0f),
                                    std::clamp(s.width, 0.0f, 2.0f)};
  if (!osc_same_bits(key, st.layout_key)) {
    st.layout = zarv_unison_layout(u, key[1], key[2], key[3]);
    st.layout_key = key;
    st.inc_hz = kZarvUnset;
  }
  const ZarvUnisonLayout& lay = st.layout;
  if (!(hz == st.inc_hz && sample_rate == st.inc_rate)) {
    for (std::size_t k = 0; k < u; ++k) st.inc_cache[k] = zarv_phase_increment(lay.ratio[k] * hz, sample_rate);
    st.inc_hz = hz;
    st.inc_rate = sample_rate;
  }
  return chunk;
}

// n frames (at most 64) to `out`; the scalar twin (lanes false) takes one Store destination.
// Set-up and lanes in one build, so the chunk's records stay in registers.
namespace {
[[gnu::always_inline]] inline void osc_render_body(ZarvOscState& st, const ZarvOscSettings& s, ZarvTableView table,
                                                   float hz, float sample_rate, std::span<const float> mod,
                                                   float source_hz, std::size_t n, const ZarvSourceOut& out,
                                                   bool lanes) {
  if (n == 0 || table.samples == nullptr || table.frames == 0 || out.count == 0) return;
  const std::size_t u = std::clamp<std::uint64_t>(s.unison, 1, kZarvMaxUnison);
  const float a = std::clamp(s.warp_amt, 0.0f, 1.0f);
  const std::uint64_t mode = s.warp <= kWarpQuantize ? s.warp : kWarpOff;

  // Only fm and ring read the modulator: a 64-frame copy with zeros past n (the lanes
  // read whole octets of frames).
  static constexpr std::array<float, kZarvOscMaxChunk> kNoModulator{};
  std::array<float, kZarvOscMaxChunk> m;
  const bool modulated = mode == kWarpFm || mode == kWarpRing;
  if (modulated) {
    m.fill(0.0f);
    std::copy_n(mod.begin(), std::min(mod.size(), n), m.begin());
  }
  OscChunk chunk;
  if (lanes && osc_inputs_hold(st.held, s, table, hz, sample_rate)) {
    // The frames, band level, layout and increments of the last chunk stand, and the frame
    // mix starts where it ended (fs = fe).
    const ZarvOscHeld& h = st.held;
    chunk = {n, static_cast<float>(n), mode, a, h.fa, h.fb, h.fe, h.fe, h.fe > 0.0f, kNoModulator.data()};
  } else {
    chunk = osc_chunk_setup(st, s, table, hz, sample_rate, source_hz, n, modulated ? m.data() : kNoModulator.data());
    st.held = {lanes && !modulated, s, table.samples, table.frames, hz, sample_rate, chunk.fa, chunk.fb, chunk.fe};
  }
  const ZarvUnisonLayout& lay = st.layout;
  const auto copy_of = [&](std::size_t k) {
    const std::uint32_t inc = st.inc_cache[k];
    const std::uint32_t prev = st.fresh ? inc : st.increments[k];
    st.increments[k] = inc;
    return OscCopy{st.phases[k], prev, osc_glide_step(prev, inc, n), lay.left[k], lay.right[k]};
  };
  const float ring = mode == kWarpRing && a > 0.0f ? a : 0.0f;
  if (lanes && u == 1) {  // one copy, held in registers
    const OscCopy one = copy_of(0);
    const OscFinish finish{zarv_pan_gain_ramp(st.gains, st.gain_key, s.level, s.pan, st.fresh), ring, chunk.m, &out};
    osc_copies_out_body(chunk, &one, 1, st.phases.data(), finish);
    st.fresh = false;
    return;
  }
  std::array<OscCopy, kZarvMaxUnison> copies;
  for (std::size_t k = 0; k < u; ++k) copies[k] = copy_of(k);
  if (lanes) {
    const OscFinish finish{zarv_pan_gain_ramp(st.gains, st.gain_key, s.level, s.pan, st.fresh), ring, chunk.m, &out};
    osc_copies_out_body(chunk, copies.data(), u, st.phases.data(), finish);
    st.fresh = false;
    return;
  }
  const std::span<float> left(out.left[0], n), right(out.right[0], n);
  zarv_clear_short(left.data(), n);
  zarv_clear_short(right.data(), n);
  for (std::size_t k = 0; k < u; ++k) st.phases[k] = osc_copy_scalar(chunk, copies[k], left.data(), right.data());
  if (ring > 0.0f) {
    for (std::size_t i = 0; i < n; ++i) {
      const float g = ring * m[i] + (1.0f - ring);
      left[i] *= g;
      right[i] *= g;
    }
  }
  zarv_apply_pan_gains(st.gains, st.gain_key, s.level, s.pan, st.fresh, left, right);
  st.fresh = false;
}
}  // namespace

[[gnu::always_inline]] inline ZarvSourceOut osc_store_out(std::span<float> left, std::span<float> right) {
  ZarvSourceOut out;
  out.left[0] = left.data();
  out.right[0] = right.data();
  out.write[0] = ZarvBusWrite::Store;
  out.count = 1;
  return out;
}

[[gnu::always_inline]] inline std::size_t osc_frames(std::span<float> left, std::span<float> right) {
  return std::min({left.size(), right.size(), kZarvOscMaxChunk});
}

}  // namespace oscillator_passes

// The lanes in the build the path picks, called straight from the voice.
namespace {
[[gnu::always_inline]] inline void zarv_osc_render_to_body(ZarvOscState& st, const ZarvOscSettings& s,
                                                           ZarvTableView table, float hz, float sample_rate,
                                                           std::span<const float> mod, float source_hz,
                                                           std::size_t frames, const ZarvSourceOut& out) {
  oscillator_passes::osc_render_body(st, s, table, hz, sample_rate, mod, source_hz, std::min(frames, kZarvOscMaxChunk),
                                     out, true);
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, zarv_osc_render_to,
                      (ZarvOscState & st, const ZarvOscSettings& s, ZarvTableView table, float hz, float sample_rate,
                       std::span<const float> mod, float source_hz, std::size_t frames, const ZarvSourceOut& out),
                      (st, s, table, hz, sample_rate, mod, source_hz, frames, out))

void zarv_osc_render(ZarvOscState& st, const ZarvOscSettings& s, ZarvTableView table, float hz, float sample_rate,
                     std::span<const float> mod, float source_hz, std::span<float> left, std::span<float> right) {
  zarv_osc_render_to(st, s, table, hz, sample_rate, mod, source_hz, oscillator_passes::osc_frames(left, right),
                     oscillator_passes::osc_store_out(left, right));
}

void zarv_osc_render_scalar(ZarvOscState& st, const ZarvOscSettings& s, ZarvTableView table, float hz,
                            float sample_rate, std::span<const float> mod, float source_hz, std::span<float> left,
                            std::span<float> right) {
  oscillator_passes::osc_render_body(st, s, table, hz, sample_rate, mod, source_hz,
                                     oscillator_passes::osc_frames(left, right),
                                     oscillator_passes::osc_store_out(left, right), false);
}

void zarv_modulator_render(ZarvTableView table, std::size_t frame, float hz, float sample_rate, std::uint32_t& phase,
                           std::span<float> out) {
  if (table.samples == nullptr || table.frames == 0) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  const std::uint32_t inc = zarv_phase_increment(hz, sample_rate);
  const float* a = table.frame(select_band_level(std::min(hz / sample_rate, 0.49f)), std::min(frame, table.frames - 1));
  for (float& o : out) {
    o = osc_plain_read(a, phase);
    phase += inc;
  }
}

namespace oscillator_passes {
// The sub's held pitch, level and pan: no glide and no ramp, so frame i's phase is
// phase + i inc and the gains stand; the bits of the general pass. put(b, left, right)
// takes frames b .. b + 7.
template <class Put>
[[gnu::always_inline]] inline void osc_sub_held_blocks(ZarvSubState& st, const float* a, std::uint32_t inc,
                                                       std::size_t n, Put&& put) {
  u32x8 phase = st.phase + u32x8{0, 1, 2, 3, 4, 5, 6, 7} * inc;
  const f32x8 gl = f32x8{} + st.gains[0], gr = f32x8{} + st.gains[1];
  for (std::size_t b = 0; b < n; b += 8) {
    const f32x8 t = __builtin_convertvector((i32x8)(phase & 0x1FFFFFu), f32x8) * 0x1p-21f;
    const f32x8 v = 0.0f + osc_lerp8(a, phase >> 21, t);
    put(b, v * gl, v * gr);
    phase += 8u * inc;
  }
  st.phase += static_cast<std::uint32_t>(n) * inc;
}

// The sub: one copy's plain reads, set up and run within one build, so the chunk's
// records stay in registers.
[[gnu::always_inline]] inline void osc_sub_render_body(ZarvSubState& st, ZarvTableView basic, std::size_t shape,
                                                       float hz, float sample_rate, float level, float pan, bool fresh,
                                                       std::size_t n, const ZarvSourceOut& out) {
  if (n == 0 || basic.samples == nullptr || basic.frames == 0 || out.count == 0) return;
  if (!(hz == st.inc_hz && sample_rate == st.inc_rate)) {
    st.inc_cache = zarv_phase_increment(hz, sample_rate);
    st.inc_hz = hz;
    st.inc_rate = sample_rate;
    const float level_arg = std::min(hz / sample_rate, 0.49f);
    if (!(level_arg == st.level_arg)) {
      st.level = select_band_level(level_arg);
      st.level_arg = level_arg;
    }
  }
  const std::uint32_t inc = st.inc_cache;
  const float* a = basic.frame(st.level, std::min(shape, basic.frames - 1));
  if (!fresh && inc == st.increment && level == st.gain_key.level && pan == st.gain_key.pan &&
      osc_out_shape(out) == OscOut::Store) {
    osc_sub_held_blocks(st, a, inc, n, [&](std::size_t b, f32x8 l, f32x8 r) __attribute__((always_inline)) {
      osc_put8_to<ZarvBusWrite::Store>(out.left[0] + b, out.right[0] + b, std::min<std::size_t>(8, n - b), l, r);
    });
    return;
  }
  const std::uint32_t prev = fresh ? inc : st.increment;
  st.increment = inc;
  const std::int64_t step = osc_glide_step(prev, inc, n);
  static constexpr std::array<float, kZarvOscMaxChunk> kSilent{};
  const OscChunk chunk{n, static_cast<float>(n), kWarpOff, 0.0f, a, a, 0.0f, 0.0f, false, kSilent.data()};
  const OscCopy copy{st.phase, prev, step, 1.0f, 1.0f};
  const OscFinish finish{zarv_pan_gain_ramp(st.gains, st.gain_key, level, pan, fresh), 0.0f, kSilent.data(), &out};
  osc_copies_out_shaped<OscRead::Plain, true>(chunk, &copy, 1, &st.phase, finish);
}

[[gnu::always_inline]] inline void osc_sub_spans_body(ZarvSubState& st, ZarvTableView basic, std::size_t shape,
                                                      float hz, float sample_rate, float level, float pan, bool fresh,
                                                      float* left, float* right, std::size_t n) {
  osc_sub_render_body(st, basic, shape, hz, sample_rate, level, pan, fresh, n,
                      osc_store_out(std::span(left, n), std::span(right, n)));
}

BROVANE_AVX2_DISPATCH(void, osc_sub_render,
                      (ZarvSubState & st, ZarvTableView basic, std::size_t shape, float hz, float sample_rate,
                       float level, float pan, bool fresh, std::size_t n, const ZarvSourceOut& out),
                      (st, basic, shape, hz, sample_rate, level, pan, fresh, n, out))
BROVANE_AVX2_DISPATCH(void, osc_sub_spans,
                      (ZarvSubState & st, ZarvTableView basic, std::size_t shape, float hz, float sample_rate,
                       float level, float pan, bool fresh, float* left, float* right, std::size_t n),
                      (st, basic, shape, hz, sample_rate, level, pan, fresh, left, right, n))
}  // namespace oscillator_passes

void zarv_sub_render_to(ZarvSubState& st, ZarvTableView basic, std::size_t shape, float hz, float sample_rate,
                        float level, float pan, bool fresh, std::size_t frames, const ZarvSourceOut& out) {
  oscillator_passes::osc_sub_render(st, basic, shape, hz, sample_rate, level, pan, fresh,
                                    std::min(frames, kZarvOscMaxChunk), out);
}

namespace oscillator_passes {
// A held call of whole blocks of eight runs here, in a leaf with no stack frame to speak
// of; the rest takes the general pass.
[[gnu::always_inline]] inline void osc_sub_held_body(ZarvSubState& st, ZarvTableView basic, std::size_t shape,
                                                     float hz, float sample_rate, float level, float pan, bool fresh,
                                                     float* left, float* right, std::size_t n) {
  if (fresh || n == 0 || n % 8 != 0 || basic.samples == nullptr || basic.frames == 0 ||
      !(hz == st.inc_hz && sample_rate == st.inc_rate) || st.inc_cache != st.increment ||
      !(level == st.gain_key.level && pan == st.gain_key.pan)) {
    osc_sub_spans(st, basic, shape, hz, sample_rate, level, pan, fresh, left, right, n);
    return;
  }
  const std::uint32_t inc = st.inc_cache;
  const float* a = basic.frame(st.level, std::min(shape, basic.frames - 1));
  osc_sub_held_blocks(st, a, inc, n, [&](std::size_t b, f32x8 l, f32x8 r) __attribute__((always_inline)) {
    simd::store8(left + b, l);
    simd::store8(right + b, r);
  });
}

BROVANE_AVX2_DISPATCH(void, osc_sub_held,
                      (ZarvSubState & st, ZarvTableView basic, std::size_t shape, float hz, float sample_rate,
                       float level, float pan, bool fresh, float* left, float* right, std::size_t n),
                      (st, basic, shape, hz, sample_rate, level, pan, fresh, left, right, n))
}  // namespace oscillator_passes

void zarv_sub_render(ZarvSubState& st, ZarvTableView basic, std::size_t shape, float hz, float sample_rate, float level,
                     float pan, bool fresh, std::span<float> left, std::span<float> right) {
  oscillator_passes::osc_sub_held(st, basic, shape, hz, sample_rate, level, pan, fresh, left.data(), right.data(),
                                  oscillator_passes::osc_frames(left, right));
}

void zarv_sub_advance(ZarvSubState& st, float hz, float sample_rate, std::size_t frames) {
  st.phase += static_cast<std::uint32_t>(static_cast<std::uint64_t>(frames) * zarv_phase_increment(hz, sample_rate));
}

}  // namespace brovane::zarv
