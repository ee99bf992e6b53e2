#include "engine/devices/dolvek/cab/cab_convolver.hpp"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "engine/devices/dolvek/rig/rig_chain_kernels.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/spectrum.hpp"

namespace brovane::dolvek {
namespace cab_convolver_detail {

struct Plans {
  fftwf_plan forward = nullptr;  // 2P real values to P + 1 bins
  fftwf_plan inverse = nullptr;  // P + 1 bins to 2P real values
};

// One pair per partition length, made once (off the audio thread) and kept for the life
// of the process. Unaligned plans run on any buffer through the new-array interface.
const Plans& plans_for(std::size_t partition) {
  static std::mutex& mutex = *new std::mutex;
  static auto& made = *new std::map<std::size_t, Plans>;
  const std::lock_guard<std::mutex> lock(mutex);
  Plans& p = made[partition];
  if (p.forward == nullptr) {
    fftw_planner_thread_safe_once();
    const int n = static_cast<int>(2 * partition);
    float* time = fftwf_alloc_real(2 * partition);
    fftwf_complex* bins = fftwf_alloc_complex(partition + 1);
    p.forward = fftwf_plan_dft_r2c_1d(n, time, bins, FFTW_ESTIMATE | FFTW_UNALIGNED);
    p.inverse = fftwf_plan_dft_c2r_1d(n, bins, time, FFTW_ESTIMATE | FFTW_UNALIGNED);
    fftwf_free(time);
    fftwf_free(bins);
  }
  return p;
}

fftwf_complex* as_bins(float* v) { return reinterpret_cast<fftwf_complex*>(v); }

namespace {
[[gnu::always_inline]] inline void mac_bins_body(float* acc_re, float* acc_im, const float* x_re, const float* x_im,
                                  const float* h_re, const float* h_im, std::size_t n) {
  kernels::complex_mac(acc_re, acc_im, x_re, x_im, h_re, h_im, n);
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, mac_bins, (float* acc_re, float* acc_im, const float* x_re, const float* x_im, const float* h_re, const float* h_im, std::size_t n), (acc_re, acc_im, x_re, x_im, h_re, h_im, n))

namespace {
[[gnu::always_inline]] inline float head_sum_body(const float* taps, const float* history, std::size_t n) {
  return kernels::cab_dot(taps, history, n);
}
}  // namespace
BROVANE_AVX2_DISPATCH(float, head_sum, (const float* taps, const float* history, std::size_t n), (taps, history, n))

// A whole block of P inputs is in: its spectrum joins the ring, and the partitions give
// the next block's tail.
void run_block(CabConvolver& c) {
  const std::size_t p = c.partition;
  const std::size_t nb = p + 1;
  float* bins = c.scratch.data();
  float* time = c.scratch.data() + 2 * nb;
  std::copy(c.frame.begin(), c.frame.end(), time);
  fftwf_execute_dft_r2c(c.forward, time, as_bins(bins));
  c.ring_newest = c.ring_newest + 1 == c.partitions ? 0 : c.ring_newest + 1;
  float* xr = c.ring_re.data() + c.ring_newest * nb;
  float* xi = c.ring_im.data() + c.ring_newest * nb;
  for (std::size_t i = 0; i < nb; ++i) {
    xr[i] = bins[2 * i];
    xi[i] = bins[2 * i + 1];
  }
  std::fill_n(c.bins_re.begin(), nb, 0.0f);
  std::fill_n(c.bins_im.begin(), nb, 0.0f);
  std::size_t slot = c.ring_newest;
  for (std::size_t k = 0; k < c.partitions; ++k) {
    mac_bins(c.bins_re.data(), c.bins_im.data(), c.ring_re.data() + slot * nb, c.ring_im.data() + slot * nb,
             c.spectra_re.data() + k * nb, c.spectra_im.data() + k * nb, nb);
    slot = slot == 0 ? c.partitions - 1 : slot - 1;
  }
  for (std::size_t i = 0; i < nb; ++i) {
    bins[2 * i] = c.bins_re[i];
    bins[2 * i + 1] = c.bins_im[i];
  }
  fftwf_execute_dft_c2r(c.inverse, as_bins(bins), time);
  std::copy_n(time + p, p, c.tail.begin());
  std::copy_n(c.frame.begin() + p, p, c.frame.begin());
  c.count = 0;
}

// The buffers and transforms of partition length p. Allocates.
void shape_for(CabConvolver& c, std::size_t p) {
  const Plans& plans = plans_for(p);
  c.forward = plans.forward;
  c.inverse = plans.inverse;
  c.partition = p;
  c.frame.assign(2 * p, 0.0f);
  c.tail.assign(p, 0.0f);
  c.bins_re.assign(p + 1, 0.0f);
  c.bins_im.assign(p + 1, 0.0f);
  c.scratch.assign(2 * (p + 1) + 2 * p, 0.0f);
}

}  // namespace cab_convolver_detail

using namespace cab_convolver_detail;

std::size_t cab_partition_for(std::size_t max_taps) { return max_taps <= 2048 ? 32 : 128; }

CabKernel make_cab_kernel(std::span<const float> taps, std::size_t partition) {
  CabKernel k;
  const std::vector<float> one{1.0f};
  if (taps.empty()) taps = one;
  k.taps = taps.size();
  k.partition = partition;
  const std::size_t head = std::min(taps.size(), partition);
  k.head.assign(taps.begin(), taps.begin() + static_cast<std::ptrdiff_t>(head));
  const std::size_t rest = taps.size() - head;
  k.partitions = (rest + partition - 1) / partition;
  const std::size_t nb = partition + 1;
  k.spectra_re.assign(k.partitions * nb, 0.0f);
  k.spectra_im.assign(k.partitions * nb, 0.0f);
  if (k.partitions == 0) return k;
  const Plans& plans = plans_for(partition);
  std::vector<float> time(2 * partition), bins(2 * nb);
  // The inverse transform is unscaled: 1 / 2P goes into the spectra.
  const float scale = 1.0f / static_cast<float>(2 * partition);
  for (std::size_t part = 0; part < k.partitions; ++part) {
    std::fill(time.begin(), time.end(), 0.0f);
    const std::size_t from = head + part * partition;
    const std::size_t n = std::min(partition, taps.size() - from);
    for (std::size_t j = 0; j < n; ++j) time[j] = taps[from + j] * scale;
    fftwf_execute_dft_r2c(plans.forward, time.data(), as_bins(bins.data()));
    for (std::size_t i = 0; i < nb; ++i) {
      k.spectra_re[part * nb + i] = bins[2 * i];
      k.spectra_im[part * nb + i] = bins[2 * i + 1];
    }
  }
  return k;
}

void reserve_cab_convolver(CabConvolver& c, std::size_t max_taps) {
  const std::size_t p = cab_partition_for(max_taps);
  const std::size_t parts = (std::max(max_taps, p) - p + p - 1) / p;
  shape_for(c, p);
  c.head.reserve(p);
  c.history.assign(std::max(c.history.size(), 2 * p), 0.0f);
  c.spectra_re.reserve(parts * (p + 1));
  c.spectra_im.reserve(parts * (p + 1));
  c.ring_re.reserve(parts * (p + 1));
  c.ring_im.reserve(parts * (p + 1));
  const std::vector<float> one{1.0f};
  CabKernel pass;
  pass.taps = 1;
  pass.partition = p;
  pass.head = one;
  install_cab_kernel(c, pass);
}

void install_cab_kernel(CabConvolver& c, const CabKernel& k) {
  if (k.partitions > 0 && (k.partition != c.partition || c.forward == nullptr)) shape_for(c, k.partition);
  c.taps = std::max<std::size_t>(1, k.taps);
  if (k.head.empty()) {
    c.head.assign(1, 1.0f);
  } else {
    c.head.assign(k.head.begin(), k.head.end());
  }
  c.head_length = c.head.size();
  c.partitions = k.partitions;
  c.spectra_re.assign(k.spectra_re.begin(), k.spectra_re.end());
  c.spectra_im.assign(k.spectra_im.begin(), k.spectra_im.end());
  c.ring_re.resize(c.spectra_re.size());
  c.ring_im.resize(c.spectra_im.size());
  if (c.history.size() < 2 * c.head_length) c.history.resize(2 * c.head_length);
  clear_cab_convolver(c);
}

void clear_cab_convolver(CabConvolver& c) {
  std::fill(c.history.begin(), c.history.end(), 0.0f);
  c.position = 0;
  std::fill(c.frame.begin(), c.frame.end(), 0.0f);
  std::fill(c.tail.begin(), c.tail.end(), 0.0f);
  std::fill(c.ring_re.begin(), c.ring_re.end(), 0.0f);
  std::fill(c.ring_im.begin(), c.ring_im.end(), 0.0f);
  c.ring_newest = 0;
  c.count = 0;
}

void copy_cab_state(CabConvolver& d, const CabConvolver& s) {
  if (d.head_length != s.head_length || d.partitions != s.partitions || d.partition != s.partition ||
      d.history.size() != s.history.size() || d.ring_re.size() != s.ring_re.size() || d.frame.size() != s.frame.size()) {
    return;
  }
  std::copy(s.history.begin(), s.history.end(), d.history.begin());
  d.position = s.position;
  std::copy(s.frame.begin(), s.frame.end(), d.frame.begin());
  std::copy(s.tail.begin(), s.tail.end(), d.tail.begin());
  std::copy(s.ring_re.begin(), s.ring_re.end(), d.ring_re.begin());
  std::copy(s.ring_im.begin(), s.ring_im.end(), d.ring_im.begin());
  d.ring_newest = s.ring_newest;
  d.count = s.count;
}

float cab_convolver_step(CabConvolver& c, float x) {
  const std::size_t h = c.head_length;
  c.position = (c.position > 0 ? c.position : h) - 1;
  c.history[c.position] = x;
  c.history[c.position + h] = x;
  float y = head_sum(c.head.data(), c.history.data() + c.position, h);
  if (c.partitions > 0) {
    y += c.tail[c.count];
    c.frame[c.partition + c.count] = x;
    if (++c.count == c.partition) run_block(c);
  }
  return y;
}

}  // namespace brovane::dolvek
