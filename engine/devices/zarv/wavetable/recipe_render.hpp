#pragma once
// The recipe renderer: the spectrum of one frame of a recipe wavetable, and the machinery
// its fifteen kinds share.
//
// A spectrum is a run of complex bins; bin k holds harmonic k of the frame's fundamental
// (bin 0, DC, is never written). A partial of amplitude A and phase phi adds
// (A sin phi, -A cos phi) to its bin, so a sine partial of amplitude 1 reads (0, -1).
//
// Rendering allocates nothing: each thread renders in a workspace of its own, made on its
// first render, and the transforms are planned once per process. Nothing here throws.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace brovane::zarv {

using RecipeBins = std::span<std::complex<float>>;

inline constexpr std::size_t kRecipeBins = 1024;     // harmonics 0..1023
inline constexpr std::size_t kCycleLength = 16384;   // samples of a computed cycle
inline constexpr std::size_t kFoldLength = 2048;     // samples of the growl fold

// Which form of the loops runs: eight lanes at a time (AVX2 where the processor has it, two
// SSE2 halves elsewhere), four lanes (SSE2), or their one-float twins. All three give the
// same bits; the tests hold them to it.
enum class RecipePath : std::uint8_t { lanes8, lanes4, scalar };

// Scratch memory of one renderer: cycles, transforms and spectra, in one block.
struct RecipeWorkspace {
  struct Free {
    void operator()(void* p) const noexcept;
  };
  std::unique_ptr<void, Free> block;
  float* cycle = nullptr;                      // kCycleLength samples
  std::complex<float>* cycle_bins = nullptr;   // kCycleLength / 2 + 1 bins
  float* fold = nullptr;                       // kFoldLength samples
  std::complex<float>* fold_bins = nullptr;    // kFoldLength / 2 + 1 bins
  std::complex<float>* a = nullptr;            // kRecipeBins: first source spectrum
  std::complex<float>* b = nullptr;            // kRecipeBins: second source spectrum
  std::complex<float>* wide = nullptr;         // kRecipeBins: stands in for a short span
  float* amp = nullptr;                        // kRecipeBins + 8 per-partial values
  float* phase = nullptr;                      // kRecipeBins + 8
  float* work = nullptr;                       // kCycleLength / 4 + 8 floats
  float* lanes = nullptr;                      // 24 x kCycleLength: three sets of eight cycles interleaved
                                               // (one frame's feedback passes use the first two)

  bool ready() const { return block != nullptr; }
};

// A workspace from `allocate` (64-byte aligned memory, released with std::free; the
// default is std::aligned_alloc). A failed allocation gives a workspace that is not ready.
using RecipeAllocate = void* (*)(std::size_t alignment, std::size_t bytes);
RecipeWorkspace recipe_workspace_new(RecipeAllocate allocate = nullptr);
// This thread's workspace, made on its first use (not ready while it cannot be had). The
// table builder computes its frames in it too, between renders.
RecipeWorkspace& recipe_thread_workspace();

// Renders frame `position` (0 first, 1 last) of a recipe of kind `kind` (compared exactly)
// with numbers p0..p5 into `bins`, on this thread's workspace and eight lanes. Returns
// false for a word that is no kind, leaving `bins` as they were. When the workspace or a
// transform cannot be had the bins are left as they were too (zero, as the table builder
// passes them), and true is still returned.
bool render_recipe(std::string_view kind, const std::array<float, 6>& numbers, float position,
                   RecipeBins bins);
bool render_recipe_with(RecipeWorkspace& ws, RecipePath path, std::string_view kind,
                        const std::array<float, 6>& numbers, float position, RecipeBins bins);

// Frames positions[i] of one recipe into bins[i] (as many as both spans hold), each with
// the bits render_recipe gives it; on the eight-lane path the feedback passes of up to
// eight fm frames run side by side in vector lanes.
bool render_recipe_frames(std::string_view kind, const std::array<float, 6>& numbers,
                          std::span<const float> positions, std::span<const RecipeBins> bins);
bool render_recipe_frames_with(RecipeWorkspace& ws, RecipePath path, std::string_view kind,
                               const std::array<float, 6>& numbers, std::span<const float> positions,
                               std::span<const RecipeBins> bins);

// Shared machinery of the kinds.
float hash_unit(std::uint32_t x);
// Adds A sin(phi) to the real part of bin k and subtracts A cos(phi) from its imaginary
// part; phase in cycles (phi / 2 pi). Bins at or past the span's end are left alone.
void add_partial(RecipeBins bins, std::size_t k, float amplitude, float phase_cycles);
// Adds one of the eight basic waves (0 saw, 1 square, 2 triangle, 3 sine, 4 12 % pulse,
// 5 bright saw, 6 soft saw, 7 scattered-phase saw; 8 and more the saw) to the bins
// 1..1023 below the span's end.
void base_spectrum(std::uint64_t shape, RecipeBins bins);
// Bins 1 .. min(count, 1024) - 1 become the transform of ws.cycle (kCycleLength samples of
// one cycle) times 2^-13. False, bins untouched, when the transform cannot be had.
bool cycle_spectrum(RecipeWorkspace& ws, RecipeBins bins);

}  // namespace brovane::zarv
