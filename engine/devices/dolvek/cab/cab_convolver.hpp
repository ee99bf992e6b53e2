#pragma once
// The cabinet of one channel in real time: a uniformly partitioned convolution with a
// direct-form head, so that it adds no latency. The first P taps run as a dot product on
// the newest samples (tap 0 on the newest); the rest run in partitions of P taps by FFT
// (single precision), each block of P inputs transformed once into a ring of spectra
// that every partition's spectrum multiplies. Block boundaries count from the install,
// so the output does not depend on how a host cuts its blocks.
//
// The spectra of a response are made off the audio thread (make_cab_kernel); installing
// one copies it into room reserved beforehand and allocates nothing.
#include <cstddef>
#include <span>
#include <vector>

struct fftwf_plan_s;

namespace brovane::dolvek {

// The partition length for a chain whose cabinets hold at most `max_taps` taps.
std::size_t cab_partition_for(std::size_t max_taps);

// A response ready to install: its head taps and the spectra of its partitions.
struct CabKernel {
  std::size_t taps = 0;       // at least 1
  std::size_t partition = 0;  // P
  std::vector<float> head;    // min(taps, P) taps
  std::size_t partitions = 0;  // of the taps after the head
  std::vector<float> spectra_re;  // partitions x (P + 1) bins
  std::vector<float> spectra_im;
};

// The kernel of a response for partitions of P taps (P a power of two, 8 .. 128).
// Allocates.
CabKernel make_cab_kernel(std::span<const float> taps, std::size_t partition);

struct CabConvolver {
  std::size_t partition = 64;  // P
  std::size_t taps = 1;
  std::size_t head_length = 1;
  std::size_t partitions = 0;
  std::vector<float> head{1.0f};
  std::vector<float> spectra_re, spectra_im;
  std::vector<float> history = std::vector<float>(2, 0.0f);  // doubled ring of the newest inputs
  std::size_t position = 0;                                  // newest input in `history`
  std::vector<float> frame;    // 2P: the last two input blocks, oldest first
  std::size_t count = 0;       // inputs in the current block
  std::vector<float> ring_re, ring_im;  // input spectra, partitions x (P + 1)
  std::size_t ring_newest = 0;
  std::vector<float> tail;      // P: the partitions' output for the current block
  std::vector<float> bins_re, bins_im;  // P + 1: scratch
  std::vector<float> scratch;   // 2 (P + 1) interleaved bins, then 2P time values
  // The transforms of 2P values, shared by every convolver of that partition length and
  // kept for the life of the process (not owned).
  fftwf_plan_s* forward = nullptr;
  fftwf_plan_s* inverse = nullptr;
};

// Room for kernels of up to `max_taps` taps at the partition length for that size; the
// state is cleared and a one-tap pass-through installed. Allocates.
void reserve_cab_convolver(CabConvolver& c, std::size_t max_taps);

// Copies a kernel in and clears the state. Allocates nothing when the kernel fits what
// was reserved and has the convolver's partition length.
void install_cab_kernel(CabConvolver& c, const CabKernel& kernel);

// Every input and spectrum back to silence; the kernel stays.
void clear_cab_convolver(CabConvolver& c);

// The running state of a convolver with the same kernel shape into another.
void copy_cab_state(CabConvolver& destination, const CabConvolver& source);

// One sample in, the convolution's sample out.
float cab_convolver_step(CabConvolver& c, float x);

}  // namespace brovane::dolvek
