#include "engine/devices/space/basic_reverb/basic_reverb.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/devices/space/basic_reverb/basic_reverb_kernels.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// A block runs in runs of at most kReverbRun frames that also end where any buffer
// position wraps; a run is shorter than every buffer, so each pass covers the whole run
// at once: the comb reads and sums, the all-passes, the damping recursions (sixteen
// stores in four vectors, frame by frame) with the comb writes and, in the same loop,
// the low-cut (left and right in two lanes), and the mix. The runs follow the buffer positions
// and the running count, so the output does not depend on the block size.

constexpr float kCombTunings[kReverbCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr float kAllPassTunings[kReverbAllPasses] = {556, 441, 341, 225};
constexpr float kRightOffset = 23.0f;

std::size_t scaled_length(float tuning, float scale) {
  return std::max<std::size_t>(saturating_cast<std::size_t>(tuning * scale), 1);
}

// The map's value, or the fallback when it is missing or not finite as a float.
float finite_or(const ParamMap& params, std::string_view id, float fallback) {
  const auto v = static_cast<float>(param_or(params, id, fallback));
  return std::isfinite(v) ? v : fallback;
}

std::size_t room(std::size_t length, std::uint64_t pos) {
  return length - static_cast<std::size_t>(pos);
}

std::uint64_t advance(std::uint64_t pos, std::size_t m, std::size_t length) {
  const std::uint64_t next = pos + m;
  return next == length ? 0 : next;
}

template <class Each>
void each_comb(BasicReverb& r, Each&& each) {
  for (ReverbComb& c : r.combs_left) each(c);
  for (ReverbComb& c : r.combs_right) each(c);
}

template <class Each>
void each_allpass(BasicReverb& r, Each&& each) {
  for (ReverbAllPass& a : r.allpasses_left) each(a);
  for (ReverbAllPass& a : r.allpasses_right) each(a);
}

// The longest run from here: to the next state check, to the shortest buffer, and to
// the next wrap of any position.
std::size_t run_length(BasicReverb& r, std::size_t left, std::uint64_t read_pos) {
  std::size_t m = std::min({left, kReverbRun - r.check_phase, r.shortest});
  each_comb(r, [&](const ReverbComb& c) { m = std::min(m, room(c.buffer.size(), c.pos)); });
  each_allpass(r, [&](const ReverbAllPass& a) { m = std::min(m, room(a.buffer.size(), a.pos)); });
  const std::size_t len = r.predelay_buffer.size();
  m = std::min({m, room(len, r.predelay_pos), room(len, read_pos)});
  // A pre-delay shorter than the run reads what the run writes: the writes go first, and
  // must not reach what the run still reads.
  if (r.predelay_samples < m) m = std::min<std::size_t>(m, len - r.predelay_samples);
  return std::max<std::size_t>(m, 1);
}

// The pre-delayed mono input x[0..m) and the run's writes of (left + right) x 0.015.
void run_predelay(BasicReverb& r, const float* left, const float* right, std::uint64_t read_pos,
                  float* x, std::size_t m) {
  float* buf = r.predelay_buffer.data();
  float* write = buf + r.predelay_pos;
  const float* read = buf + read_pos;
  auto write_all = [&] {
    for (std::size_t t = 0; t < m; ++t) write[t] = (left[t] + right[t]) * 0.015f;
  };
  if (r.predelay_samples < m) {
    write_all();
    std::copy(read, read + m, x);
  } else {
    std::copy(read, read + m, x);
    write_all();
  }
  r.predelay_pos = advance(r.predelay_pos, m, r.predelay_buffer.size());
}

struct RunSettings {
  float feedback;
  float damp;
  ReverbMix mix;
};

bool run_frames(BasicReverb& r, const RunSettings& s, float* left, float* right,
                std::uint64_t read_pos, std::size_t m) {
  BasicReverbScratch& w = r.scratch;
  kernels::stereo_abs_max_block(left, right, w.level.data(), m);
  kernels::offer_run(r.meter, 0, w.level.data(), m);
  run_predelay(r, left, right, read_pos, w.input.data(), m);

  float* rows[kReverbCombLanes];
  std::size_t c = 0;
  each_comb(r, [&](ReverbComb& comb) { rows[c++] = comb.buffer.data() + comb.pos; });
  comb_sum_block(rows, kReverbCombs, w.wet_l.data(), m);
  comb_sum_block(rows + kReverbCombs, kReverbCombs, w.wet_r.data(), m);
  for (ReverbAllPass& a : r.allpasses_left) allpass_block(a.buffer.data() + a.pos, w.wet_l.data(), m);
  for (ReverbAllPass& a : r.allpasses_right) allpass_block(a.buffer.data() + a.pos, w.wet_r.data(), m);
  each_allpass(r, [&](ReverbAllPass& a) { a.pos = advance(a.pos, m, a.buffer.size()); });
  // The comb writes after the sums have read the comb outputs.
  comb_feedback_block(r.stores, {rows, w.input.data(), s.feedback, s.damp}, r.low_cut,
                      w.wet_l.data(), w.wet_r.data(), m);
  each_comb(r, [&](ReverbComb& comb) { comb.pos = advance(comb.pos, m, comb.buffer.size()); });

  const bool finite =
      reverb_mix_block(left, right, w.wet_l.data(), w.wet_r.data(), s.mix, w.level.data(), m);
  kernels::offer_run(r.meter, 1, w.level.data(), m);

  r.check_phase += static_cast<std::uint32_t>(m);
  if (r.check_phase == kReverbRun) {
    for (simd::f32x4& st : r.stores) st = kernels::settle_state4(st);
    r.low_cut.settle();
    r.check_phase = 0;
  }
  return finite;
}

}  // namespace

void basic_reverb_set_sample_rate(BasicReverb& r, float sample_rate) {
  r.sample_rate = sample_rate;
  const float scale = sample_rate / 44100.0f;
  std::size_t shortest = std::numeric_limits<std::size_t>::max();
  auto make = [&](std::vector<float>& buffer, float tuning) {
    buffer.assign(scaled_length(tuning, scale), 0.0f);
    shortest = std::min(shortest, buffer.size());
  };
  for (std::size_t i = 0; i < kReverbCombs; ++i) {
    make(r.combs_left[i].buffer, kCombTunings[i]);
    make(r.combs_right[i].buffer, kCombTunings[i] + kRightOffset);
  }
  for (std::size_t i = 0; i < kReverbAllPasses; ++i) {
    make(r.allpasses_left[i].buffer, kAllPassTunings[i]);
    make(r.allpasses_right[i].buffer, kAllPassTunings[i] + kRightOffset);
  }
  each_comb(r, [](ReverbComb& c) { c.pos = 0; });
  each_allpass(r, [](ReverbAllPass& a) { a.pos = 0; });
  r.stores = {};
  r.shortest = shortest;
  r.predelay_buffer.assign(saturating_cast<std::size_t>(0.25f * sample_rate), 0.0f);
  r.predelay_pos = 0;
  tap_set_sample_rate(r.meter, sample_rate);
}

void basic_reverb_set_params(BasicReverb& r, const ParamMap& params) {
  r.size = std::clamp(finite_or(params, "size", 0.6f), 0.0f, 1.0f);
  r.damping = std::clamp(finite_or(params, "damping", 0.4f), 0.0f, 1.0f);
  r.width = finite_or(params, "width", 1.0f);
  r.mix = finite_or(params, "mix", 0.2f);
  const float predelay_ms = finite_or(params, "predelay_ms", 20.0f);
  const auto p = saturating_cast<std::uint64_t>(predelay_ms * 0.001f * r.sample_rate);
  const std::uint64_t longest = std::max<std::uint64_t>(r.predelay_buffer.size(), 2) - 1;
  r.predelay_samples = p == 0 ? 1 : std::min(p, longest);
  const float low_cut = finite_or(params, "low_cut", 200.0f);
  r.low_cut.set_all(design_biquad(BiquadKind::HighPass, r.sample_rate, low_cut, 0.707f, 0.0f));
}

void basic_reverb_reset(BasicReverb& r) {
  each_comb(r, [](ReverbComb& c) { std::fill(c.buffer.begin(), c.buffer.end(), 0.0f); });
  each_allpass(r, [](ReverbAllPass& a) { std::fill(a.buffer.begin(), a.buffer.end(), 0.0f); });
  std::fill(r.predelay_buffer.begin(), r.predelay_buffer.end(), 0.0f);
  r.stores = {};
  r.low_cut.clear();
}

void basic_reverb_process(BasicReverb& r, std::span<float> left, std::span<float> right,
                          const ProcessContext&) {
  const std::size_t n = std::min(left.size(), right.size());
  const std::size_t len = r.predelay_buffer.size();
  if (len == 0 || n == 0) return;
  const RunSettings s{r.size * 0.28f + 0.7f,
                      r.damping * 0.4f,
                      {0.5f + r.width / 2.0f, 0.5f - r.width / 2.0f, r.mix}};
  bool finite = true;
  for (std::size_t i = 0; i < n;) {
    const std::uint64_t read_pos = (r.predelay_pos + len - r.predelay_samples) % len;
    const std::size_t m = run_length(r, n - i, read_pos);
    finite = run_frames(r, s, left.data() + i, right.data() + i, read_pos, m) && finite;
    i += m;
  }
  if (!finite) [[unlikely]]
    basic_reverb_reset(r);
}

}  // namespace brovane
