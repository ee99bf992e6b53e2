#pragma once
// The cabinet of one channel in real time: a partitioned convolution with a direct-form
// head, so that it adds no latency. The first 128 taps run in direct form on the newest
// samples (tap 0 on the newest), many outputs at a time. The taps up to 1024 run in
// partitions of 128 by FFT (single precision) and the rest in partitions of 1024: each
// level transforms each block
// of its inputs once into a ring of spectra that every partition's spectrum multiplies,
// and a level of block B holds taps from B on, so its block's result is ready before
// the first sample it reaches. Block boundaries count from the install, so the output
// does not depend on how a host cuts its blocks.
//
// The spectra of a response are made off the audio thread (make_cab_kernel); installing
// one copies it into room reserved beforehand and allocates nothing, refusing a kernel
// that does not fit.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

struct fftwf_plan_s;

namespace brovane::dolvek {

inline constexpr std::size_t kCabHead = 128;  // direct-form taps
inline constexpr std::size_t kCabLevels = 2;
inline constexpr std::array<std::size_t, kCabLevels> kCabBlocks{128, 1024};  // block of each level
// The input line: two longest blocks, the current one and 64 bytes to align it.
inline constexpr std::size_t kCabLineRoom = 3 * kCabBlocks[kCabLevels - 1] + 16;

// The spectra of one level's partitions: partitions x (B + 1) bins.
struct CabLevelSpectra {
  std::size_t partitions = 0;
  std::vector<float> re, im;
};

// A response ready to install: its head taps and the spectra of each level.
struct CabKernel {
  std::size_t taps = 0;     // at least 1
  std::vector<float> head;  // min(taps, kCabHead) taps
  std::array<CabLevelSpectra, kCabLevels> levels;
};

// The kernel of a response. Allocates.
CabKernel make_cab_kernel(std::span<const float> taps);

// One level's running state: its kernel, the ring of input spectra (newest at
// `ring_newest`) and its last inverse transform, whose second half is the output for the
// current block.
struct CabLevel {
  CabLevelSpectra kernel;
  std::vector<float> ring_re, ring_im;
  std::size_t ring_newest = 0;
  std::vector<float> out_room;  // 2B from a 64-byte boundary
  // The transforms of 2B values, shared by every convolver and kept for the life of the
  // process (not owned).
  fftwf_plan_s* forward = nullptr;
  fftwf_plan_s* inverse = nullptr;
};

struct CabConvolver {
  std::size_t taps = 1;
  std::size_t head_length = 1;
  std::vector<float> head{1.0f};
  // The inputs, oldest first: the two longest blocks before the current one, then that
  // block up to `count`. Stored from a 64-byte boundary of `line_room`.
  std::vector<float> line_room = std::vector<float>(kCabLineRoom, 0.0f);
  std::size_t count = 0;  // inputs since the install, modulo the longest block
  std::array<CabLevel, kCabLevels> levels;
  std::vector<float> scratch_room;  // transform buffers and the summed spectra
};

// Room for kernels of up to `max_taps` taps; the state is cleared and a one-tap
// pass-through installed. Allocates.
void reserve_cab_convolver(CabConvolver& c, std::size_t max_taps);

// Copies a kernel in and clears the state, allocating nothing: a kernel beyond the room
// reserve_cab_convolver made is refused (false), the convolver left as it was.
[[nodiscard]] bool install_cab_kernel(CabConvolver& c, const CabKernel& kernel);

// Every input and spectrum back to silence; the kernel stays.
void clear_cab_convolver(CabConvolver& c);

// The running state of a convolver with the same kernel shape into another.
void copy_cab_state(CabConvolver& destination, const CabConvolver& source);

// n samples in, the convolution's n samples out (`out` may be `in`).
void cab_convolver_run(CabConvolver& c, const float* in, float* out, std::size_t n);

// One sample in, the convolution's sample out.
float cab_convolver_step(CabConvolver& c, float x);

}  // namespace brovane::dolvek
