/*
 * Turns a recipe, given as a kind word, six numbers and a position, into the harmonic bins of a
 * wavetable frame. The word picks a renderer from a table, and that renderer works on the caller's
 * bins with scratch arrays from a workspace. The workspace is one aligned block cut into arrays
 * and kept per thread, while the FFT plans are built once and shared by the process. Batches of fm
 * frames can run side by side, and other frames go through the single-frame path. Renderers are
 * reached only once the workspace is ready.
 */
#include "engine/devices/zarv/wavetable/recipe_render.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cstdlib>

#include "engine/devices/zarv/wavetable/recipe_kinds.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/spectrum.hpp"

namespace brovane::zarv {

using namespace recipe_detail;

namespace {

constexpr std::size_t kAlign = 64;
constexpr std::size_t kPartialRun = kRecipeBins + 8;  // a whole vector of eight from any bin
constexpr std::size_t kWorkFloats = kCycleLength / 4 + 8;

// Rounds up to a multiple of kAlign, so 1 and 64 give 64 and 65 gives 128. Arrays laid end to end
// in these sizes each start aligned.
constexpr std::size_t rounded(std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

constexpr std::size_t kCycleBytes = rounded(kCycleLength * sizeof(float));
constexpr std::size_t kCycleBinBytes = rounded((kCycleLength / 2 + 1) * sizeof(std::complex<float>));
constexpr std::size_t kFoldBytes = rounded(kFoldLength * sizeof(float));
constexpr std::size_t kFoldBinBytes = rounded((kFoldLength / 2 + 1) * sizeof(std::complex<float>));
constexpr std::size_t kSpectrumBytes = rounded(kRecipeBins * sizeof(std::complex<float>));
constexpr std::size_t kRunBytes = rounded(kPartialRun * sizeof(float));
constexpr std::size_t kWorkBytes = rounded(kWorkFloats * sizeof(float));
constexpr std::size_t kLanesBytes = 24 * kCycleBytes;
// Must equal the sum of the take() calls in recipe_workspace_new: a new array needs its term here
// too, or it would run past the block. Since each term is a multiple of kAlign, so is the total,
// as std::aligned_alloc expects.
constexpr std::size_t kBlockBytes = kCycleBytes + kCycleBinBytes + kFoldBytes + kFoldBinBytes +
                                    3 * kSpectrumBytes + 2 * kRunBytes + kWorkBytes + kLanesBytes;

void* default_allocate(std::size_t alignment, std::size_t bytes) { return std::aligned_alloc(alignment, bytes); }

// The three transforms, planned once per process on scratch arrays of the workspace's
// alignment and then executed on each workspace's own arrays. FFTW_ESTIMATE measures
// nothing, so the plan (and every result) is the same on each run.
struct Plans {
  fftwf_plan cycle_forward = nullptr;  // real, kCycleLength
  fftwf_plan fold_inverse = nullptr;   // half-complex to real, kFoldLength
  fftwf_plan fold_forward = nullptr;   // real, kFoldLength
};

// The scratch arrays are sized for the cycle and reused for both fold plans, so kFoldLength must
// not exceed kCycleLength. They can be freed after planning because later executions pass their
// own arrays. If either allocation fails the plans stay null, which the transform functions test
// for.
Plans make_plans() {
  fftw_planner_thread_safe_once();
  Plans p;
  auto* real = static_cast<float*>(fftwf_malloc(sizeof(float) * kCycleLength));
  auto* cplx = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (kCycleLength / 2 + 1)));
  if (real != nullptr && cplx != nullptr) {
    p.cycle_forward = fftwf_plan_dft_r2c_1d(static_cast<int>(kCycleLength), real, cplx, FFTW_ESTIMATE);
    p.fold_inverse = fftwf_plan_dft_c2r_1d(static_cast<int>(kFoldLength), cplx, real, FFTW_ESTIMATE);
    p.fold_forward = fftwf_plan_dft_r2c_1d(static_cast<int>(kFoldLength), real, cplx, FFTW_ESTIMATE);
  }
  fftwf_free(real);
  fftwf_free(cplx);
  return p;
}

// Kept for the life of the process (threads that render are never joined).
const Plans& plans() {
  // The static is initialised once even when several threads arrive together. A plan that came out
  // null stays null, as planning is not tried again.
  static const Plans& p = *new Plans(make_plans());
  return p;
}

// Both types are a real float followed by an imaginary one, so the cast changes no layout.
fftwf_complex* raw(std::complex<float>* p) { return reinterpret_cast<fftwf_complex*>(p); }

using Renderer = void (*)(const KindArgs&);
struct Kind {
  std::string_view word;
  Renderer render;
  bool needs_full_span;  // reads and writes bins up to 1023 whatever the count
};

constexpr Kind kKinds[] = {
    {"additive", render_additive, false}, {"morph", render_morph, true},
    {"comb", render_comb, true},          {"walk", render_walk, false},
    {"band", render_band, false},         {"vocal", render_vocal, false},
    {"metal", render_metal, false},       {"organ", render_organ, false},
    {"fm", render_fm, false},             {"pd", render_pd, false},
    {"sync", render_sync, false},         {"fold", render_fold, false},
    {"crush", render_crush, false},       {"chip", render_chip, false},
    {"growl", render_growl, true},
};

}  // namespace

// Pairs with std::aligned_alloc; a custom RecipeAllocate must therefore return memory that
// std::free can release.
void RecipeWorkspace::Free::operator()(void* p) const noexcept { std::free(p); }

RecipeWorkspace& recipe_thread_workspace() {
  thread_local RecipeWorkspace ws;
  // Made on the first use of the thread; tried again only while it could not be had.
  if (!ws.ready()) ws = recipe_workspace_new();
  return ws;
}

// A null allocate selects the default. The workspace owns the block before it is cut up, and the
// arrays are not cleared here, so a user must write them before reading.
RecipeWorkspace recipe_workspace_new(RecipeAllocate allocate) {
  RecipeWorkspace ws;
  void* block = (allocate != nullptr ? allocate : default_allocate)(kAlign, kBlockBytes);
  if (block == nullptr) return ws;
  ws.block.reset(block);
  auto* at = static_cast<unsigned char*>(block);
  auto take = [&at](std::size_t bytes) {
    unsigned char* p = at;
    at += bytes;
    return p;
  };
  ws.cycle = reinterpret_cast<float*>(take(kCycleBytes));
  ws.cycle_bins = reinterpret_cast<std::complex<float>*>(take(kCycleBinBytes));
  ws.fold = reinterpret_cast<float*>(take(kFoldBytes));
  ws.fold_bins = reinterpret_cast<std::complex<float>*>(take(kFoldBinBytes));
  ws.a = reinterpret_cast<std::complex<float>*>(take(kSpectrumBytes));
  ws.b = reinterpret_cast<std::complex<float>*>(take(kSpectrumBytes));
  ws.wide = reinterpret_cast<std::complex<float>*>(take(kSpectrumBytes));
  ws.amp = reinterpret_cast<float*>(take(kRunBytes));
  ws.phase = reinterpret_cast<float*>(take(kRunBytes));
  ws.work = reinterpret_cast<float*>(take(kWorkBytes));
  ws.lanes = reinterpret_cast<float*>(take(kLanesBytes));
  return ws;
}

// The hash leaves 24 bits and the factor is 2^-24, so the largest result is (2^24 - 1) / 2^24,
// just below 1.
float hash_unit(std::uint32_t x) { return recipe_lanes::hash_unit_lanes(x); }

// Adds to the bin, so repeated calls accumulate, and a k past the span is dropped. Phase 0 is a
// sine: amplitude 1 puts -1 in the imaginary part. Phase 0.25 is a cosine and puts 1 in the real
// part.
void add_partial(RecipeBins bins, std::size_t k, float amplitude, float phase_cycles) {
  if (k >= bins.size()) return;
  const float s = amplitude * recipe_lanes::sin_2pi(phase_cycles);
  const float c = amplitude * recipe_lanes::cos_2pi(phase_cycles);
  bins[k] = {bins[k].real() + s, bins[k].imag() - c};
}

namespace recipe_detail {
namespace {
// Adds the shape to what the bins already hold, so a caller wanting the shape alone clears them
// first. Bin 0 is left untouched, and nothing is written at or past the smaller of count and
// kRecipeBins.
[[gnu::always_inline]] inline void base_spectrum_on_body(RecipePath path, std::uint64_t shape,
                                                         std::complex<float>* bins, std::size_t count) {
  using namespace recipe_lanes;
  const std::size_t end = std::min(count, kRecipeBins);
  switch (shape) {
    case 1:  // square: odd harmonics 1/m
    case 2:  // triangle: odd harmonics +-1/m^2, the sign by bit 1 of m
      for (std::size_t m = 1; m < end; m += 2) {
        const float fm = static_cast<float>(m);
        // For the triangle, m = 1, 3, 5 give 1, -1/9, 1/25.
        const float a = shape == 1 ? 1.0f / fm : ((m & 2u) == 0 ? 1.0f : -1.0f) / (fm * fm);
        bins[m] = {bins[m].real(), bins[m].imag() - a};
      }
      return;
    case 3:  // sine
      if (end >= 2) bins[1] = {bins[1].real(), bins[1].imag() - 1.0f};
      return;
    case 4:  // 12 % pulse: 2 sin(0.12 pi m) / m at phase pi/2 - 0.12 pi m
      add_partials<false>(path, bins, 1, end, [](auto m, auto& phase) RECIPE_INLINE {
        using V = decltype(m);
        // Phases are in cycles, so 0.06 m stands for 0.12 pi m radians. The amplitude carries its
        // own sign: m = 1 gives about 0.736 and m = 10 about -0.118.
        phase = fill<V>(0.25f) - fill<V>(0.06f) * m;
        return fill<V>(2.0f) * sin_2pi(fill<V>(0.06f) * m) / m;
      });
      return;
    case 5:  // bright saw
    case 6:  // soft saw
      add_partials<true>(path, bins, 1, end, [shape](auto m, auto&) RECIPE_INLINE {
        using V = decltype(m);
        // Harmonic 2 comes out near 0.616 for shape 5 and 0.330 for shape 6, against 0.5 in the
        // plain saw. Starting at m = 1 keeps pow within its positive range.
        return fill<V>(1.0f) / pow(m, fill<V>(shape == 5 ? 0.7f : 1.6f));
      });
      return;
    case 7:  // saw with scattered phases
      add_partials<false>(path, bins, 1, end, [](auto m, auto& phase) RECIPE_INLINE {
        using V = decltype(m);
        // The phase depends on m alone, so each render scatters the harmonics identically. The
        // arithmetic is unsigned and wraps; harmonic 1 hashes the constant itself.
        phase = hash_unit_lanes(fill_u<V>(0x7c3c1176u) + (to_u32(m) - 1u) * 0x28b7bd67u);
        return fill<V>(1.0f) / m;
      });
      return;
    default:  // saw (0, and 8 or more)
      for (std::size_t m = 1; m < end; ++m) {
        bins[m] = {bins[m].real(), bins[m].imag() - 1.0f / static_cast<float>(m)};
      }
      return;
  }
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, base_spectrum_on,
                      (RecipePath path, std::uint64_t shape, std::complex<float>* bins, std::size_t count),
                      (path, shape, bins, count))
}  // namespace recipe_detail

void base_spectrum(std::uint64_t shape, RecipeBins bins) {
  base_spectrum_on(RecipePath::lanes8, shape, bins.data(), bins.size());
}

bool cycle_spectrum(RecipeWorkspace& ws, RecipeBins bins) { return samples_spectrum(ws, ws.cycle, bins); }

// Replaces bins from 1 up instead of adding to them, and leaves bin 0 alone. ws.cycle_bins is
// overwritten on the way. On false, the caller's bins are unchanged.
bool recipe_detail::samples_spectrum(RecipeWorkspace& ws, const float* samples, RecipeBins bins) {
  const Plans& p = plans();
  if (!ws.ready() || p.cycle_forward == nullptr) return false;
  // The real-input transform leaves its input as it was.
  fftwf_execute_dft_r2c(p.cycle_forward, const_cast<float*>(samples), raw(ws.cycle_bins));
  const std::size_t end = std::min(bins.size(), kRecipeBins);
  // FFTW does not normalise: a raw bin of (0, -8192) becomes (0, -1), what add_partial gives for
  // amplitude 1 at phase 0.
  constexpr float kScale = 1.0f / 8192.0f;
  for (std::size_t k = 1; k < end; ++k) bins[k] = ws.cycle_bins[k] * kScale;
  return true;
}

// Needs a ready workspace, which is not tested here. The complex-to-real transform may destroy its
// input, so ws.fold_bins must not be relied on afterwards.
bool recipe_detail::fold_inverse(RecipeWorkspace& ws) {
  const Plans& p = plans();
  if (p.fold_inverse == nullptr) return false;
  fftwf_execute_dft_c2r(p.fold_inverse, raw(ws.fold_bins), ws.fold);
  return true;
}

// Overwrites ws.fold_bins. Neither direction scales, so fold_inverse followed by this multiplies
// the bins by kFoldLength.
bool recipe_detail::fold_forward(RecipeWorkspace& ws) {
  const Plans& p = plans();
  if (p.fold_forward == nullptr) return false;
  fftwf_execute_dft_r2c(p.fold_forward, ws.fold, raw(ws.fold_bins));
  return true;
}

// The result says whether the word is known, not whether anything was drawn: a known kind with an
// unready workspace or empty bins returns true and writes nothing.
bool render_recipe_with(RecipeWorkspace& ws, RecipePath path, std::string_view kind,
                        const std::array<float, 6>& numbers, float position, RecipeBins bins) {
  const Kind* found = nullptr;
  for (const Kind& k : kKinds) {
    if (k.word == kind) found = &k;
  }
  if (found == nullptr) return false;
  if (!ws.ready() || bins.empty()) return true;
  if (found->needs_full_span && bins.size() < kRecipeBins) {
    // A short span: render into a full one and keep what fits.
    std::fill(ws.wide, ws.wide + kRecipeBins, std::complex<float>(0.0f, 0.0f));
    // The renderer starts from the caller's values, with zeros above them. It is still told the
    // caller's count, not the full width.
    std::copy(bins.begin(), bins.end(), ws.wide);
    found->render(KindArgs{ws, path, numbers, position, ws.wide, bins.size()});
    std::copy(ws.wide, ws.wide + bins.size(), bins.begin());
    return true;
  }
  found->render(KindArgs{ws, path, numbers, position, bins.data(), bins.size()});
  return true;
}

// Handles as many frames as the shorter span holds. Batched frames may be drawn after later
// unbatched ones, so frames should not share bins. With ten qualifying fm frames, eight are drawn
// inside the loop and two after it.
bool render_recipe_frames_with(RecipeWorkspace& ws, RecipePath path, std::string_view kind,
                               const std::array<float, 6>& numbers, std::span<const float> positions,
                               std::span<const RecipeBins> bins) {
  const std::size_t count = std::min(positions.size(), bins.size());
  // render_fm_lanes expects a ready workspace and matches the eight-lane path, so both are settled
  // before any frame is batched.
  const bool lanes = kind == "fm" && path == RecipePath::lanes8 && ws.ready();
  float batch_pos[8];
  RecipeBins batch_bins[8];
  std::size_t batch = 0;
  bool known = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (lanes && !bins[i].empty() && fm_frame_takes_lanes(numbers, positions[i])) {
      batch_pos[batch] = positions[i];
      batch_bins[batch++] = bins[i];
      if (batch == 8) {
        render_fm_lanes(ws, numbers, batch_pos, batch_bins, batch);
        batch = 0;
      }
    } else {
      // The call stands before "&& known" so that a false result does not stop later frames from
      // being rendered.
      known = render_recipe_with(ws, path, kind, numbers, positions[i], bins[i]) && known;
    }
  }
  if (batch > 0) render_fm_lanes(ws, numbers, batch_pos, batch_bins, batch);
  // With no frames, an empty span makes the call a pure check of the kind word.
  return count == 0 ? render_recipe_with(ws, path, kind, numbers, 0.0f, {}) : known;
}

bool render_recipe_frames(std::string_view kind, const std::array<float, 6>& numbers,
                          std::span<const float> positions, std::span<const RecipeBins> bins) {
  return render_recipe_frames_with(recipe_thread_workspace(), RecipePath::lanes8, kind, numbers, positions, bins);
}

bool render_recipe(std::string_view kind, const std::array<float, 6>& numbers, float position,
                   RecipeBins bins) {
  return render_recipe_with(recipe_thread_workspace(), RecipePath::lanes8, kind, numbers, position, bins);
}

}  // namespace brovane::zarv
