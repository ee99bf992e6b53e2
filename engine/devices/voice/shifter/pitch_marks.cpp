/*
 * Keeps a ring of marks one pitch period apart by matching a stretch of the mono ring against
 * later or earlier stretches. start_marks seeds the ring at a peak and walks back over the
 * look-ahead; track_marks then appends marks going forward, and both go through find_mark and
 * store_mark. mark_lookup answers from the stored marks, extrapolating past both ends. The state
 * sits in PitchMarks, where schedule_search sets the time of the next forward match.
 */
#include "engine/devices/voice/shifter/pitch_marks.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/voice/voice_kernels.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

constexpr std::size_t kTemplateAt = 0;
constexpr std::size_t kCandidateAt = 128;
constexpr std::size_t kCorrelationsAt = 256;
// The most lags a search may store: the scratch can never overflow, whatever the period.
constexpr std::int64_t kMaxLags = static_cast<std::int64_t>(kMarkScratch - kCorrelationsAt);

std::int64_t round_to_int(double v) { return saturating_cast<std::int64_t>(round_half_away(v)); }

void store_mark(PitchMarks& m, double pos, float period) {
  m.mark_pos[m.mark_count & (kMarkRing - 1)] = pos;
  m.mark_period[m.mark_count & (kMarkRing - 1)] = period;
  ++m.mark_count;
  m.last_mark = pos;
}

void schedule_search(PitchMarks& m) {
  const float p = m.predicted_period;
  // find_mark needs the clock at round(last_mark) + round(p) + ceil(0.08 p) + 2 at most, so this
  // wakes one sample later: p = 400 gives 400 + 32 + 3 = 435.
  m.next_search_at = static_cast<std::uint64_t>(
      round_to_int(m.last_mark) + round_to_int(p) +
      saturating_cast<std::int64_t>(std::ceil(0.08f * p)) + 3);
}

}  // namespace

std::size_t input_ring_length(float sample_rate) {
  const std::size_t want = saturating_cast<std::size_t>(0.3f * sample_rate);
  // A power of two lets time AND mask act as the modulus: 48000 Hz wants 14400 samples and gets
  // 16384.
  std::size_t n = 8192;
  while (n < want) n <<= 1;
  return n;
}

void reset_marks(PitchMarks& m) {
  const float longest = m.longest_period;
  m = PitchMarks{};
  m.longest_period = longest;
}

std::optional<MarkMatch> find_mark(PitchMarks& m, const InputRings& rings, std::int64_t a,
                                   float x, int dir) {
  x = std::min(x, 2.0f * m.longest_period);
  if (!(x > 0.0f)) return std::nullopt;
  const std::int64_t rx = round_to_int(x);
  const std::int64_t lt = std::clamp<std::int64_t>(rx, 16, 1200);
  // Thins the template to at most 128 points, its room in the scratch: lt = 400 gives stride 4 and
  // 100 points, lt = 1200 gives stride 10 and 120 points.
  const std::int64_t g = (lt + 127) / 128;
  const std::int64_t h = lt / g;
  const std::int64_t u = std::min(saturating_cast<std::int64_t>(std::ceil(0.08f * x)),
                                  (kMaxLags - 5) / 2);
  if (dir > 0 && static_cast<std::int64_t>(rings.now) < a + rx + u + 2) return std::nullopt;

  float* tmpl = m.scratch.data() + kTemplateAt;
  float* cand = m.scratch.data() + kCandidateAt;
  float* corr = m.scratch.data() + kCorrelationsAt;
  const std::size_t points = static_cast<std::size_t>(h);
  for (std::int64_t i = 0; i < h; ++i) tmpl[i] = rings.mono_at(a - 1 - i * g);
  const float et = kernels::dot_product(tmpl, tmpl, points);

  // Lags run from rx - u - 2 to rx + u + 2: x = 400 gives u = 32 and 69 lags, 366 to 434.
  const std::int64_t first = rx - u - 2;
  const std::int64_t lags = 2 * u + 5;
  // The lags of one residue mod g read one strided run of the ring, each a value further
  // along: each run is gathered once, after the correlations (where it fits).
  float* run = corr + lags;
  float* tcs = run + h + lags;
  float* ccs = tcs + lags;
  if (h + 4 * lags <= kMaxLags) {
    for (std::int64_t rho = 0; rho < std::min(g, lags); ++rho) {
      const std::int64_t count = (lags - rho + g - 1) / g;  // lags rho + g m, m < count
      // top is the newest sample of the run. Going forward, the longest lag ends latest and so
      // starts at run[0], which is why w counts down; going backward, lag m starts at run[m].
      const std::int64_t top = dir > 0 ? a - 1 + first + rho + g * (count - 1) : a - 1 - first - rho;
      for (std::int64_t j = 0; j < h + count - 1; ++j) run[j] = rings.mono_at(top - j * g);
      kernels::dot_pairs(tmpl, run, static_cast<std::size_t>(count), points, tcs, ccs);
      for (std::int64_t m = 0; m < count; ++m) {
        const std::int64_t w = dir > 0 ? count - 1 - m : m;
        // Equal stretches give 1, but a stretch at twice the level gives 4 / 5 = 0.8, so level
        // changes lower the strength too. The tiny term makes silence 0 instead of 0 / 0.
        corr[rho + g * m] = 2.0f * tcs[w] / (ccs[w] + et + 1e-12f);
      }
    }
  } else {
    for (std::int64_t k = 0; k < lags; ++k) {
      const std::int64_t end = a - 1 + dir * (first + k);
      const std::uint64_t last = static_cast<std::uint64_t>(end) & rings.mask;
      const std::uint64_t span = static_cast<std::uint64_t>((h - 1) * g);
      if (last >= span) {
        // No wrap: a plain strided copy.
        const float* src = rings.mono.data() + last;
        for (std::int64_t i = 0; i < h; ++i) cand[i] = src[-i * g];
      } else {
        for (std::int64_t i = 0; i < h; ++i) cand[i] = rings.mono_at(end - i * g);
      }
      float tc, cc;
      kernels::dot_pair(tmpl, cand, points, tc, cc);
      corr[k] = 2.0f * tc / (cc + et + 1e-12f);
    }
  }
  std::int64_t best = 0;
  for (std::int64_t k = 1; k < lags; ++k) {
    if (corr[k] > corr[best]) best = k;
  }
  float offset = 0.0f;
  // A parabola through the peak and its neighbours refines the lag: 0.8, 0.9, 0.85 give 0.5 x
  // -0.05 / -0.15 = 0.17. A peak at either end lacks a neighbour and stays whole.
  if (best > 0 && best + 1 < lags) {
    const float sm = corr[best - 1], s0 = corr[best], sp = corr[best + 1];
    const float curv = sm - 2.0f * s0 + sp;
    if (std::fabs(curv) > 1e-9f) offset = std::clamp(0.5f * (sm - sp) / curv, -0.5f, 0.5f);
  }
  return MarkMatch{static_cast<float>(first + best) + offset, corr[best]};
}

void start_marks(PitchMarks& m, const InputRings& rings, float P, std::uint64_t lookahead) {
  const std::int64_t now = static_cast<std::int64_t>(rings.now);
  std::int64_t b = now - round_to_int(P);
  for (std::int64_t t = b + 1; t <= now; ++t) {
    if (rings.mono_at(t) > rings.mono_at(b)) b = t;
  }
  // The marks found walking back, newest first.
  MarkPosition found[24];
  std::size_t steps = 0;
  double d = static_cast<double>(b);
  if (lookahead > 0) {
    const std::int64_t most = std::min<std::int64_t>(
        saturating_cast<std::int64_t>(std::ceil(static_cast<float>(lookahead) / P)) + 2, 24);
    float period = P;
    for (std::int64_t k = 0; k < most; ++k) {
      const std::optional<MarkMatch> match = find_mark(m, rings, round_to_int(d), period, -1);
      if (!match || match->strength <= 0.6f) break;
      // The period stored with a mark is the distance back to the one before it; the oldest mark
      // has none and borrows its neighbour's below.
      found[steps++] = {d, match->distance};
      period = match->distance;
      d -= match->distance;
    }
  }
  m.mark_count = 0;
  if (steps > 0) {
    store_mark(m, d, found[steps - 1].period);
    for (std::size_t k = steps; k-- > 0;) store_mark(m, found[k].pos, found[k].period);
  } else {
    store_mark(m, static_cast<double>(b), P);
  }
  m.last_mark = static_cast<double>(b);
  m.locked = true;
  m.last_period = P;
  m.period_slope = 0.0f;
  m.weak_marks = 0;
  m.period_mismatches = 0;
  m.predicted_period = std::max(8.0f, P);
  schedule_search(m);
}

void track_marks(PitchMarks& m, const InputRings& rings) {
  if (!m.locked || rings.now < m.next_search_at) return;
  const std::optional<MarkMatch> match =
      find_mark(m, rings, round_to_int(m.last_mark), m.predicted_period, +1);
  if (!match) {
    m.next_search_at = rings.now + 1;
    return;
  }
  float D = match->distance;
  if (match->strength >= 0.7f) {
    m.weak_marks = 0;
  } else {
    // A weak match still places a mark, at the predicted period; the third in a row drops the lock
    // and stores nothing.
    if (++m.weak_marks >= 3) {
      m.locked = false;
      return;
    }
    D = m.predicted_period;
  }
  m.period_slope = 0.5f * (D - m.last_period) + 0.5f * m.period_slope;
  m.last_period = D;
  store_mark(m, m.last_mark + static_cast<double>(D), D);
  // Adds half the smoothed slope, within 3 percent of D: 210 after 200 from a zero slope gives
  // slope 5 and prediction 212.5.
  m.predicted_period = std::max(8.0f, D + std::clamp(0.5f * m.period_slope, -0.03f * D, 0.03f * D));
  schedule_search(m);
}

MarkPosition mark_lookup(const PitchMarks& m, double q) {
  if (m.mark_count == 0) return {q, m.predicted_period};
  const double pred = static_cast<double>(m.predicted_period);
  if (m.last_mark <= q) {
    // Past the newest mark, whole predicted periods are added, at most 12: mark 1000, period 100
    // and q = 1250 give 1200.
    const double k = std::min(std::floor((q - m.last_mark) / pred), 12.0);
    if (k >= 1.0) return {m.last_mark + k * pred, m.predicted_period};
    return {m.last_mark, m.last_period};
  }
  const std::uint64_t stored = std::min<std::uint64_t>(m.mark_count, kMarkRing);
  for (std::uint64_t j = 0; j < stored; ++j) {
    const std::uint64_t slot = (m.mark_count - 1 - j) & (kMarkRing - 1);
    if (m.mark_pos[slot] <= q) return {m.mark_pos[slot], m.mark_period[slot]};
  }
  const std::uint64_t oldest = (m.mark_count - stored) & (kMarkRing - 1);
  const double o = m.mark_pos[oldest];
  const float po = std::max(8.0f, m.mark_period[oldest]);
  // Steps back whole periods until at or before q: oldest 1000, period 100 and q = 750 give 1000 -
  // 3 x 100 = 700.
  return {o - std::ceil((o - q) / po) * po, po};
}

}  // namespace brovane
