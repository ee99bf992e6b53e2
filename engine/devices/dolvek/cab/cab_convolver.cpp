/*
 * Convolves a signal with a long set of taps without adding delay. The first taps run directly on
 * each sample; later taps are split into levels of growing block length, each worked in the
 * frequency domain one block ahead of when its output is due. Input collects in a shared line, and
 * its position decides when a level's block is full. Kernels are built and room is reserved
 * beforehand, both of which allocate; installing a kernel then reuses the reserved room, and
 * running works on the state already there.
 */
#include "engine/devices/dolvek/cab/cab_convolver.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "engine/devices/dolvek/rig/rig_chain_kernels.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/spectrum.hpp"

namespace brovane::dolvek {
namespace cab_convolver_detail {

constexpr std::size_t kTop = kCabBlocks[kCabLevels - 1];  // the longest block
static_assert(kCabHead == kCabBlocks[0], "the head holds the taps before the first level");
// The two blocks of history serve both users of the line: the direct taps reach back from the
// current sample, and the longest level reads its last 2B inputs in one piece.
constexpr std::size_t kLine = 3 * kTop;                   // two blocks before the current one, then it
constexpr std::size_t kAlign = 16;                        // floats in 64 bytes
static_assert(kCabLineRoom == kLine + kAlign);

// Room of n floats from a 64-byte boundary.
std::vector<float> aligned_room(std::size_t n) { return std::vector<float>(n + kAlign, 0.0f); }

// Rounds the address up to a multiple of 64: 100 becomes 163 with the low six bits cleared, which
// is 128. The shift depends on where the vector was allocated, so contents must be copied between
// aligned pointers and not from vector to vector.
float* aligned(std::vector<float>& room) {
  const auto p = reinterpret_cast<std::uintptr_t>(room.data());
  return reinterpret_cast<float*>((p + 63) & ~std::uintptr_t{63});
}
// The cast serves only to share the address arithmetic; the result is const again.
const float* aligned(const std::vector<float>& room) { return aligned(const_cast<std::vector<float>&>(room)); }

struct Plans {
  fftwf_plan forward = nullptr;  // 2B real values to B + 1 bins
  fftwf_plan inverse = nullptr;  // B + 1 bins to 2B real values
};

// One pair per block length, made once (off the audio thread) and kept for the life of
// the process. They run through the new-array interface on buffers from 64-byte
// boundaries, as aligned as the ones they were planned on.
const Plans& plans_for(std::size_t block) {
  static std::mutex& mutex = *new std::mutex;
  static auto& made = *new std::map<std::size_t, Plans>;
  // The lock covers both the lookup and the planning. Entries of a std::map stay in place as
  // others are added, so the reference returned remains good after the lock is released.
  const std::lock_guard<std::mutex> lock(mutex);
  Plans& p = made[block];
  if (p.forward == nullptr) {
    // FFTW's planner is not thread-safe by default, and this mutex guards only the plans made
    // here, so the call has to come before the first planning.
    fftw_planner_thread_safe_once();
    const int n = static_cast<int>(2 * block);
    float* time = fftwf_alloc_real(2 * block);
    fftwf_complex* bins = fftwf_alloc_complex(block + 1);
    // FFTW_ESTIMATE plans without reading or writing the arrays, so they can stay uninitialised
    // and be freed once both plans exist.
    p.forward = fftwf_plan_dft_r2c_1d(n, time, bins, FFTW_ESTIMATE);
    p.inverse = fftwf_plan_dft_c2r_1d(n, bins, time, FFTW_ESTIMATE);
    fftwf_free(time);
    fftwf_free(bins);
  }
  return p;
}

fftwf_complex* as_bins(float* v) { return reinterpret_cast<fftwf_complex*>(v); }

// The taps level l holds: from its block on, up to the next level's block or the end.
struct Span {
  std::size_t from, to;
};
Span level_span(std::size_t taps, std::size_t l) {
  const std::size_t from = kCabBlocks[l];
  const std::size_t to = l + 1 < kCabLevels ? std::min(taps, kCabBlocks[l + 1]) : taps;
  // When the taps end before this level begins, `to` is raised to `from` and the span is empty
  // instead of negative, which would wrap in the unsigned subtraction that follows.
  return {from, std::max(from, to)};
}

std::size_t level_partitions(std::size_t taps, std::size_t l) {
  const Span s = level_span(taps, l);
  const std::size_t b = kCabBlocks[l];
  // Rounds up, so a partly filled partition still counts: with a block of 64, a span of 100 taps
  // gives 163 / 64 = 2 and an empty span gives 0.
  return (s.to - s.from + b - 1) / b;
}

// Scratch layout: 2 (kTop + 1) interleaved bins, then the summed spectrum's real and
// imaginary parts, each from a 64-byte boundary.
constexpr std::size_t kBinsAt = 0;
// A transform of 2B values has B + 1 bins, one more than the block. The kAlign floats added to
// each part hold that extra bin and keep the next offset a multiple of 16 when kTop is one.
constexpr std::size_t kSumReAt = kBinsAt + 2 * kTop + kAlign;
constexpr std::size_t kSumImAt = kSumReAt + kTop + kAlign;
constexpr std::size_t kScratch = kSumImAt + kTop + kAlign;

namespace {
[[gnu::always_inline]] inline void head_run_body(float* y, const float* x, std::size_t n, const float* h, std::size_t taps) {
  kernels::cab_head(y, x, n, h, taps);
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, head_run, (float* y, const float* x, std::size_t n, const float* h, std::size_t taps), (y, x, n, h, taps))

namespace {
[[gnu::always_inline]] inline void sum_run_body(float* acc_re, float* acc_im, const kernels::SpectraSum& s) {
  kernels::sum_spectra(acc_re, acc_im, s);
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, sum_run, (float* acc_re, float* acc_im, const kernels::SpectraSum& s), (acc_re, acc_im, s))

// Interleaved bins to separate parts and back, n of them.
namespace {
[[gnu::always_inline]] inline void split_bins_body(const float* bins, float* re, float* im, std::size_t n) {
  using namespace simd;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const f32x8 a = load8(bins + 2 * i), b = load8(bins + 2 * i + 8);
    store8(re + i, __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14));
    store8(im + i, __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15));
  }
  // With a block length divisible by 8, one bin is left over from the vector loop, the last of the
  // B + 1.
  for (; i < n; ++i) {
    re[i] = bins[2 * i];
    im[i] = bins[2 * i + 1];
  }
}
[[gnu::always_inline]] inline void join_bins_body(const float* re, const float* im, float* bins, std::size_t n) {
  using namespace simd;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const f32x8 r = load8(re + i), m = load8(im + i);
    // Indices 0 to 7 pick from the real parts and 8 to 15 from the imaginary ones, giving r0, m0,
    // r1, m1 and so on.
    store8(bins + 2 * i, __builtin_shufflevector(r, m, 0, 8, 1, 9, 2, 10, 3, 11));
    store8(bins + 2 * i + 8, __builtin_shufflevector(r, m, 4, 12, 5, 13, 6, 14, 7, 15));
  }
  for (; i < n; ++i) {
    bins[2 * i] = re[i];
    bins[2 * i + 1] = im[i];
  }
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, split_bins, (const float* bins, float* re, float* im, std::size_t n), (bins, re, im, n))
BROVANE_AVX2_DISPATCH(void, join_bins, (const float* re, const float* im, float* bins, std::size_t n), (re, im, bins, n))

// A whole block of level l's inputs is in, the last 2B inputs at `frame` (64-byte
// aligned): its spectrum joins the ring, and the partitions give the level's output for
// the next block.
void run_level(CabConvolver& c, CabLevel& level, std::size_t block, float* frame) {
  const std::size_t nb = block + 1;
  float* scratch = aligned(c.scratch_room);
  float* bins = scratch + kBinsAt;
  float* sum_re = scratch + kSumReAt;
  float* sum_im = scratch + kSumImAt;
  fftwf_execute_dft_r2c(level.forward, frame, as_bins(bins));
  const std::size_t parts = level.kernel.partitions;
  // The position moves on before the spectrum is stored, so ring_newest names the latest one
  // during the sum. With three partitions it goes 0, 1, 2, 0, each time replacing the oldest.
  level.ring_newest = level.ring_newest + 1 == parts ? 0 : level.ring_newest + 1;
  split_bins(bins, level.ring_re.data() + level.ring_newest * nb, level.ring_im.data() + level.ring_newest * nb, nb);
  const kernels::SpectraSum s{level.ring_re.data(), level.ring_im.data(), level.kernel.re.data(),
                              level.kernel.im.data(), nb, parts, level.ring_newest};
  // Partition p needs the input spectrum from p blocks ago, which is why the sum is told where the
  // newest one lies in the ring.
  sum_run(sum_re, sum_im, s);
  join_bins(sum_re, sum_im, bins, nb);
  // FFTW's complex-to-real transform may overwrite its input, so it is given scratch bins and not
  // the ring or the kernel. Only the second half of the 2B results is free of wrap-around, and
  // that half is what cab_convolver_run plays.
  fftwf_execute_dft_c2r(level.inverse, as_bins(bins), aligned(level.out_room));
}

// Level l's buffers and transforms for `partitions` partitions. Allocates.
void shape_level(CabConvolver& c, std::size_t l, std::size_t partitions) {
  CabLevel& level = c.levels[l];
  const std::size_t nb = kCabBlocks[l] + 1;
  // Plans are fetched once per level, since plans_for takes a lock and may have to plan.
  if (level.forward == nullptr) {
    const Plans& plans = plans_for(kCabBlocks[l]);
    level.forward = plans.forward;
    level.inverse = plans.inverse;
  }
  if (level.out_room.size() < 2 * kCabBlocks[l] + kAlign) level.out_room = aligned_room(2 * kCabBlocks[l]);
  for (std::vector<float>* v : {&level.kernel.re, &level.kernel.im, &level.ring_re, &level.ring_im}) {
    // Only capacity is set aside here. The sizes come from install_cab_kernel, which must stay
    // within this capacity to avoid allocating.
    v->reserve(std::max(v->capacity(), partitions * nb));
  }
  if (c.scratch_room.size() < kScratch + kAlign) c.scratch_room = aligned_room(kScratch);
}

void ensure_line(CabConvolver& c) {
  if (c.line_room.size() < kLine + kAlign) c.line_room = aligned_room(kLine);
}

// Whether what was reserved in `c` holds kernel k, so that installing it allocates nothing.
bool fits(const CabConvolver& c, const CabKernel& k) {
  // Room for at least one head tap is asked for because an empty head is installed as a single
  // unit tap.
  if (c.line_room.size() < kLine + kAlign || c.head.capacity() < std::max<std::size_t>(1, k.head.size())) {
    return false;
  }
  for (std::size_t l = 0; l < kCabLevels; ++l) {
    const CabLevelSpectra& from = k.levels[l];
    if (from.partitions == 0) continue;
    const CabLevel& level = c.levels[l];
    if (level.forward == nullptr || level.out_room.size() < 2 * kCabBlocks[l] + kAlign ||
        c.scratch_room.size() < kScratch + kAlign) {
      return false;
    }
    for (const std::vector<float>* v : {&level.kernel.re, &level.kernel.im, &level.ring_re, &level.ring_im}) {
      // The kernel's and the ring's vectors all take the size of the incoming spectra, one ring
      // slot per partition.
      if (v->capacity() < from.re.size() || v->capacity() < from.im.size()) return false;
    }
  }
  return true;
}

}  // namespace cab_convolver_detail

using namespace cab_convolver_detail;

CabKernel make_cab_kernel(std::span<const float> taps) {
  CabKernel k;
  // Declared outside the branch because `taps` may go on viewing it until the function returns. An
  // empty input thus becomes a single tap of 1, which passes the signal through.
  const std::vector<float> one{1.0f};
  if (taps.empty()) taps = one;
  k.taps = taps.size();
  const std::size_t head = std::min(taps.size(), kCabHead);
  k.head.assign(taps.begin(), taps.begin() + static_cast<std::ptrdiff_t>(head));
  for (std::size_t l = 0; l < kCabLevels; ++l) {
    CabLevelSpectra& level = k.levels[l];
    const std::size_t b = kCabBlocks[l];
    const std::size_t nb = b + 1;
    level.partitions = level_partitions(taps.size(), l);
    level.re.assign(level.partitions * nb, 0.0f);
    level.im.assign(level.partitions * nb, 0.0f);
    if (level.partitions == 0) continue;
    const Plans& plans = plans_for(b);
    std::vector<float> time_room = aligned_room(2 * b), bins_room = aligned_room(2 * nb);
    float* time = aligned(time_room);
    float* bins = aligned(bins_room);
    // The inverse transform is unscaled: 1 / 2B goes into the spectra.
    const float scale = 1.0f / static_cast<float>(2 * b);
    const Span span = level_span(taps.size(), l);
    for (std::size_t part = 0; part < level.partitions; ++part) {
      // Each partition fills at most the first half of the frame and the rest stays zero. Those
      // zeros are what keep the second half of the later result free of wrap-around.
      std::fill_n(time, 2 * b, 0.0f);
      const std::size_t from = span.from + part * b;
      // With a block of 64 and a span from 64 to 164, the first partition takes 64 taps and the
      // second the remaining 36.
      const std::size_t n = std::min(b, span.to - from);
      for (std::size_t j = 0; j < n; ++j) time[j] = taps[from + j] * scale;
      fftwf_execute_dft_r2c(plans.forward, time, as_bins(bins));
      for (std::size_t i = 0; i < nb; ++i) {
        level.re[part * nb + i] = bins[2 * i];
        level.im[part * nb + i] = bins[2 * i + 1];
      }
    }
  }
  return k;
}

// Call this off the audio thread and before installing anything else. Partition counts do not
// shrink as taps are added, so a kernel of up to max_taps taps will fit afterwards. It also
// replaces the current kernel with a pass-through and clears the history.
void reserve_cab_convolver(CabConvolver& c, std::size_t max_taps) {
  ensure_line(c);
  c.head.reserve(kCabHead);
  for (std::size_t l = 0; l < kCabLevels; ++l) shape_level(c, l, level_partitions(max_taps, l));
  // One tap fits any reserve.
  static_cast<void>(install_cab_kernel(c, make_cab_kernel({})));
}

bool install_cab_kernel(CabConvolver& c, const CabKernel& k) {
  // A refusal comes before anything is changed, so the old kernel keeps running. Past this point
  // each assign and resize stays within reserved capacity.
  if (!fits(c, k)) return false;
  c.taps = std::max<std::size_t>(1, k.taps);
  if (k.head.empty()) {
    c.head.assign(1, 1.0f);
  } else {
    c.head.assign(k.head.begin(), k.head.end());
  }
  c.head_length = c.head.size();
  for (std::size_t l = 0; l < kCabLevels; ++l) {
    CabLevel& level = c.levels[l];
    const CabLevelSpectra& from = k.levels[l];
    level.kernel.partitions = from.partitions;
    level.kernel.re.assign(from.re.begin(), from.re.end());
    level.kernel.im.assign(from.im.begin(), from.im.end());
    level.ring_re.resize(from.re.size());
    level.ring_im.resize(from.im.size());
  }
  // Spectra kept from the previous kernel would be in the wrong slots for the new partition count,
  // and ring_newest could lie beyond the new ring.
  clear_cab_convolver(c);
  return true;
}

void clear_cab_convolver(CabConvolver& c) {
  std::fill(c.line_room.begin(), c.line_room.end(), 0.0f);
  c.count = 0;
  for (CabLevel& level : c.levels) {
    std::fill(level.out_room.begin(), level.out_room.end(), 0.0f);
    std::fill(level.ring_re.begin(), level.ring_re.end(), 0.0f);
    std::fill(level.ring_im.begin(), level.ring_im.end(), 0.0f);
    // Any starting slot would do, as the whole ring is zero.
    level.ring_newest = 0;
  }
}

// Copies the running history but not the kernel, so that `d` carries on where `s` stands. Both
// need the same layout already; on a mismatch it returns with `d` untouched. Only shapes are
// compared, not tap values.
void copy_cab_state(CabConvolver& d, const CabConvolver& s) {
  if (d.head_length != s.head_length || d.line_room.size() < kLine + kAlign || s.line_room.size() < kLine + kAlign) {
    return;
  }
  for (std::size_t l = 0; l < kCabLevels; ++l) {
    const CabLevel& a = s.levels[l];
    const CabLevel& b = d.levels[l];
    if (a.kernel.partitions != b.kernel.partitions || a.ring_re.size() != b.ring_re.size() ||
        a.out_room.size() != b.out_room.size()) {
      return;
    }
  }
  // The two rooms may have different padding in front, so the copy goes from aligned start to
  // aligned start.
  std::copy_n(aligned(s.line_room), kLine, aligned(d.line_room));
  d.count = s.count;
  for (std::size_t l = 0; l < kCabLevels; ++l) {
    const CabLevel& a = s.levels[l];
    CabLevel& b = d.levels[l];
    std::copy_n(aligned(a.out_room), 2 * kCabBlocks[l], aligned(b.out_room));
    std::copy(a.ring_re.begin(), a.ring_re.end(), b.ring_re.begin());
    std::copy(a.ring_im.begin(), a.ring_im.end(), b.ring_im.begin());
    b.ring_newest = a.ring_newest;
  }
}

void cab_convolver_run(CabConvolver& c, const float* in, float* out, std::size_t n) {
  constexpr std::size_t first = kCabBlocks[0];
  float* line = aligned(c.line_room);
  std::size_t i = 0;
  while (i < n) {
    // A segment stops at the next boundary of the shortest block, so no level's output is needed
    // before it is computed. With a first block of 64, a count of 50 and 100 samples to go, the
    // segments are 14, 64 and 22. The longer blocks must be multiples of the first, or their
    // boundaries would be stepped over.
    const std::size_t seg = std::min(n - i, first - c.count % first);
    float* x = line + 2 * kTop + c.count;
    // The input reaches the line before `y` is written, so `in` and `out` may be the same array.
    std::copy_n(in + i, seg, x);
    float* y = out + i;
    head_run(y, x, seg, c.head.data(), c.head_length);
    for (std::size_t l = 0; l < kCabLevels; ++l) {
      const CabLevel& level = c.levels[l];
      if (level.kernel.partitions == 0) continue;
      // The level's valid results start one block into its room. They were computed when the
      // previous block filled up, and the level's first tap lies one block back, so they fall due
      // exactly now.
      const float* t = aligned(level.out_room) + kCabBlocks[l] + c.count % kCabBlocks[l];
      for (std::size_t j = 0; j < seg; ++j) y[j] += t[j];
    }
    c.count += seg;
    i += seg;
    for (std::size_t l = 0; l < kCabLevels; ++l) {
      const std::size_t b = kCabBlocks[l];
      CabLevel& level = c.levels[l];
      // This runs after the segment's output has been added, since it overwrites the results just
      // played. The frame ends at the newest input and covers the last 2B.
      if (level.kernel.partitions > 0 && c.count % b == 0) run_level(c, level, b, line + 2 * kTop + c.count - 2 * b);
    }
    if (c.count == kTop) {
      // Keeps the newest two blocks as history for the next round. It has to follow the level
      // runs, whose frames are found from the count before it is reset. The ranges overlap, which
      // a forward copy to a lower address allows.
      std::copy_n(line + kTop, 2 * kTop, line);
      c.count = 0;
    }
  }
}

// Goes through the same path as a block, so single steps and longer runs can be mixed on one
// convolver.
float cab_convolver_step(CabConvolver& c, float x) {
  float y = 0.0f;
  cab_convolver_run(c, &x, &y, 1);
  return y;
}

}  // namespace brovane::dolvek
