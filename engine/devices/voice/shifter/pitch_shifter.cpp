/*
 * Shifts pitch by overlapping grains read from the input rings, spaced at the wanted period. A
 * sample passes into the rings, then through detector, mark search, synthesis and rendering, and
 * only then does the clock advance. At a grain's centre synthesis_step plans the next one as
 * pending, and create_grain places it once its window opens. dry_share crossfades with the delayed
 * input when the engine starts or stops. shifter_run and shifter_run_idle cover longer stretches
 * between these decisions with the same state.
 */
#include "engine/devices/voice/shifter/pitch_shifter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/devices/voice/smoothstep.hpp"
#include "engine/devices/voice/voice_kernels.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

void stop_all_grains(PitchShifter& s) {
  for (Grain& g : s.grains) g.active = false;
}

// The detector's longest period in input samples bounds the mark search.
void update_longest_period(PitchShifter& s) {
  s.marks.longest_period =
      static_cast<float>(s.detector.max_lag) * static_cast<float>(s.detector.decimation);
}

// After a detector analysis: lock, keep or re-lock the marks.
void follow_detector(PitchShifter& s) {
  PitchMarks& m = s.marks;
  if (!s.detector.tracking) {
    m.locked = false;
    return;
  }
  const float P = detector_period_samples(s.detector);
  if (!m.locked) {
    start_marks(m, s.rings, P, s.lookahead);
  } else if (std::fabs(std::log2(m.last_period / P)) <= 0.3f) {
    // Within 0.3 octave the lock holds and the misses start over: against a last period of 200, a
    // reading of 240 fits (0.26 octave) and 250 does not (0.32). The fourth miss in a row locks
    // afresh.
    m.period_mismatches = 0;
  } else if (++m.period_mismatches >= 4) {
    start_marks(m, s.rings, P, s.lookahead);
  }
}

std::size_t free_slot(const PitchShifter& s) {
  for (std::size_t k = 0; k < s.grains.size(); ++k) {
    if (!s.grains[k].active) return k;
  }
  // With no slot free, the one after the newest grain is overwritten, not the newest itself, whose
  // right half is still to be set. The wrap relies on four slots.
  return (s.last_grain + 1) & 3;
}

void start_engine(PitchShifter& s, double t, ShiftController& control) {
  const double L = static_cast<double>(s.lookahead);
  const double P = s.marks.predicted_period;
  // The first grain peaks on a mark at least one period ahead in output time: t = 10000, L = 1000
  // and P = 200 give t0 = 9200, so a mark at 9350 puts the centre at 10350 and the lead at 350.
  const double t0 = t + P - L;
  MarkPosition mk = mark_lookup(s.marks, t0 + P);
  while (mk.pos < t0) mk.pos += std::max(static_cast<double>(mk.period), 8.0);
  control.restart();
  const double c = mk.pos + L;
  const float lead = static_cast<float>(std::max(c - t, 1.0));
  const std::size_t slot = free_slot(s);
  // At delay L and rate 1 the grain reads the same input as the dry path, and its rise spans
  // exactly the fade-in, so the two line up.
  s.grains[slot] = Grain{c, L, lead, mk.period, 1.0f, 1.0f, true};
  s.last_grain = slot;
  s.last_analysis_period = s.last_output_period = mk.period;
  s.last_centre = c;
  s.last_delay = L;
  s.fade_state = FadeState::FadingIn;
  s.fade_len = lead;
  s.fade_start = t;
  s.active = true;
  s.pending = false;
}

void stop_engine(PitchShifter& s) {
  const float len = std::max(s.last_analysis_period, 8.0f);
  s.grains[s.last_grain].right_half = len;
  s.fade_state = FadeState::FadingOut;
  s.fade_len = len;
  s.fade_start = s.last_centre;
  s.active = false;
}

void synthesis_step(PitchShifter& s, ShiftController& control) {
  const double L = static_cast<double>(s.lookahead);
  const double src = s.last_centre - s.last_delay;
  const float Pl = s.last_analysis_period;
  // The next mark is expected near src + Pl, and looking half a period beyond finds it even when
  // it comes late. A result no more than half a period on counts as no new mark, so the old period
  // stays.
  const MarkPosition mk = mark_lookup(s.marks, src + 1.5 * Pl);
  float Pa = mk.pos <= src + 0.5 * Pl ? Pl : mk.period;
  Pa = std::max(Pa, 8.0f);

  const float sung = 69.0f + 12.0f * std::log2(s.sample_rate / Pa / 440.0f);
  const ShiftAnswer answer = control.correct(sung, s.last_output_period / s.sample_rate);
  const float S = answer.shift;
  const float f = answer.formant;
  const float r = std::clamp(std::exp2(S / 12.0f), 0.45f, 2.3f);

  float Po, hw;
  bool identity = false, unshifted = false;
  if (std::fabs(S) >= 0.0005f || std::fabs(f - 1.0f) >= 1e-6f) {
    // With f = 1 and Pa = 200, an octave up gives Po = hw = 100; an octave down gives Po = 400
    // while hw stays at 200, so neighbouring windows just meet.
    Po = std::max(8.0f, Pa / r);
    hw = std::max(6.0f, std::min(Pa / f, Po));
  } else {
    const double e = s.last_delay - L;
    if (std::fabs(e) < 0.5) {
      // The delay is already back at L, so the next grain is centred on its mark plus L and
      // create_grain keeps the dry path's delay.
      const double next = (mk.pos > src + 0.5 * Pl ? mk.pos : src + Pl) + L;
      Po = std::max(8.0f, static_cast<float>(next - s.last_centre));
      identity = true;
    } else {
      // No shift is wanted, but the delay is still e above L. Spacing shrinks by up to 0.35
      // percent to wear down a small e, or stretches to raise a large one to a full period, where
      // create_grain can take the next mark. Pa = 200 gives 199.3 for e = 60 and 200.701 for e =
      // 150.
      const float ef = static_cast<float>(e);
      if (ef <= 0.5f * Pa) {
        Po = Pa - std::min(ef, 0.0035f * Pa);
      } else {
        Po = Pa + std::min(0.0035f * Pa, std::max(Pa - ef, 0.0f)) + 0.001f;
      }
      Po = std::max(8.0f, Po);
      unshifted = true;
    }
    hw = Po;
  }
  // The old grain's fall takes the width of the new one's rise. It can still be set here, because
  // the step comes before any sample at or past the centre is rendered.
  s.grains[s.last_grain].right_half = hw;
  s.pending_centre = s.last_centre + Po;
  s.last_analysis_period = Pa;
  s.last_output_period = Po;
  s.pending_half = hw;
  s.pending_rate = f;
  // Makes up for windows narrower than their spacing: Po = 400 over hw = 200 gives 1.41.
  s.pending_gain = std::sqrt(Po / hw);
  s.pending = true;
  s.pending_identity = identity;
  s.pending_unshifted = unshifted;
}

void create_grain(PitchShifter& s) {
  const double L = static_cast<double>(s.lookahead);
  double delay = L;
  if (!s.pending_identity) {
    // At a rate other than 1 the read drifts from its delay by |rate - 1| x half at the window's
    // edge, so the grain starts further back. Rate 1.25 and half 160 give 44 with the extra tenth,
    // so the delay is about L + 48 or more.
    const double margin = static_cast<double>(std::fabs(s.pending_rate - 1.0f) * s.pending_half * 1.1f) +
                          L + (s.pending_unshifted ? 0.0 : 4.0);
    const MarkPosition mk = mark_lookup(s.marks, s.pending_centre - margin + 0.001);
    delay = std::max(s.pending_centre - mk.pos, L);
  }
  const std::size_t slot = free_slot(s);
  s.grains[slot] = Grain{s.pending_centre, delay, s.pending_half, s.pending_half,
                         s.pending_rate, s.pending_gain, true};
  s.last_grain = slot;
  s.last_centre = s.pending_centre;
  s.last_delay = delay;
  s.pending = false;
}

void synthesise(PitchShifter& s, ShiftController& control) {
  if (!s.active && !s.marks.locked) return;
  const double t = static_cast<double>(s.rings.now);
  if (!s.active && s.marks.locked && s.fade_state == FadeState::Dry) start_engine(s, t, control);
  // Order matters: where a planned grain's half equals the spacing, its window opens at once, so
  // create_grain is tried in the same call. A pending grain is still placed after the lock is
  // lost, and the engine then stops at its centre.
  if (s.active && !s.pending && t >= s.last_centre) {
    if (!s.marks.locked) {
      stop_engine(s);
    } else {
      synthesis_step(s, control);
    }
  }
  if (s.pending && t >= s.pending_centre - s.pending_half) create_grain(s);
}

float dry_share(PitchShifter& s, double t) {
  switch (s.fade_state) {
    case FadeState::Dry:
      return 1.0f;
    case FadeState::Wet:
      return 0.0f;
    case FadeState::FadingIn:
    case FadeState::FadingOut: {
      const float v = std::clamp(static_cast<float>((t - s.fade_start) / s.fade_len), 0.0f, 1.0f);
      const bool in = s.fade_state == FadeState::FadingIn;
      const float c = in ? 1.0f - smoothstep(v) : smoothstep(v);
      // Asking for the share is also what ends a fade; until a fade-out reaches Dry here,
      // synthesise cannot start the engine again.
      if (v >= 1.0f) s.fade_state = in ? FadeState::Wet : FadeState::Dry;
      return c;
    }
  }
  return 1.0f;
}

ShiftedSample render(PitchShifter& s) {
  const std::int64_t now = static_cast<std::int64_t>(s.rings.now);
  const double t = static_cast<double>(now);
  const std::int64_t src = now - static_cast<std::int64_t>(s.lookahead);
  ShiftedSample out{};
  out.dry_l = s.rings.left[static_cast<std::uint64_t>(src) & s.rings.mask];
  out.dry_r = s.rings.right[static_cast<std::uint64_t>(src) & s.rings.mask];
  float wet_l = 0.0f, wet_r = 0.0f;
  for (Grain& g : s.grains) {
    if (!g.active) continue;
    if (static_cast<float>(t - g.centre) >= g.right_half) {
      g.active = false;
      continue;
    }
    if (grain_add(s.rings, s.sinc_table, g, now, wet_l, wet_r)) out.grain_sounded = true;
  }
  out.dry_share = dry_share(s, t);
  out.wet_l = wet_l + out.dry_share * out.dry_l;
  out.wet_r = wet_r + out.dry_share * out.dry_r;
  return out;
}

// ring[(t + k) & mask] for k < n into out, and back: at most two plain copies.
void ring_read(const std::vector<float>& ring, std::uint64_t mask, std::uint64_t t, std::size_t n, float* out) {
  const std::uint64_t at = t & mask;
  const std::size_t head = std::min<std::size_t>(n, ring.size() - at);
  std::memcpy(out, ring.data() + at, head * sizeof(float));
  std::memcpy(out + head, ring.data(), (n - head) * sizeof(float));
}
void ring_write(std::vector<float>& ring, std::uint64_t mask, std::uint64_t t, std::size_t n, const float* in) {
  const std::uint64_t at = t & mask;
  const std::size_t head = std::min<std::size_t>(n, ring.size() - at);
  std::memcpy(ring.data() + at, in, head * sizeof(float));
  std::memcpy(ring.data(), in + head, (n - head) * sizeof(float));
}

// How many samples from now on can render as one run: none while a fade is under way or
// the engine may start, else those before the next analysis, mark search and synthesis.
std::size_t quiet_samples(const PitchShifter& s, std::size_t most) {
  if (s.fade_state == FadeState::FadingIn || s.fade_state == FadeState::FadingOut) return 0;
  const std::uint64_t now = s.rings.now;
  std::uint64_t quiet = std::min<std::uint64_t>(most, detector_quiet_samples(s.detector));
  if (s.marks.locked) {
    if (!s.active || now >= s.marks.next_search_at) return 0;
    quiet = std::min(quiet, s.marks.next_search_at - now);
  }
  if (s.active || s.pending) {
    // The next event is the pending grain's opening or, without one, the step at the last centre.
    // From now = 1000, a due time of 1003.4 leaves 4 quiet samples, 1000 to 1003, while 1003
    // leaves 3.
    const double due = s.pending ? s.pending_centre - s.pending_half : s.last_centre;
    if (!(static_cast<double>(now) < due)) return 0;
    // Times t < due, as the synthesis compares them.
    quiet = std::min(quiet, static_cast<std::uint64_t>(std::ceil(due)) - now);
  }
  return static_cast<std::size_t>(quiet);
}

// Renders n quiet samples from now into out from `at`: the dry pairs, each sounding grain
// over the run, and the steady dry share; a grain whose window ended in the run is freed at
// its end.
void render_run(PitchShifter& s, std::size_t n, ShiftedRun& out, std::size_t at) {
  const InputRings& rings = s.rings;
  const std::uint64_t t0 = rings.now;
  float* dry_l = out.dry_l + at;
  float* dry_r = out.dry_r + at;
  float* wet_l = out.wet_l + at;
  float* wet_r = out.wet_r + at;
  ring_read(rings.left, rings.mask, t0 - s.lookahead, n, dry_l);
  ring_read(rings.right, rings.mask, t0 - s.lookahead, n, dry_r);
  std::memset(wet_l, 0, n * sizeof(float));
  std::memset(wet_r, 0, n * sizeof(float));
  std::memset(out.sounded + at, 0, n * sizeof(std::int32_t));
  const double last = static_cast<double>(t0 + n - 1);
  for (Grain& g : s.grains) {
    if (!g.active) continue;
    grain_run(rings, s.sinc_table, g, t0, n, wet_l, wet_r, out.sounded + at);
    if (static_cast<float>(last - g.centre) >= g.right_half) g.active = false;
  }
  const float share = out.dry_share;
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    simd::store4(wet_l + k, simd::load4(wet_l + k) + share * simd::load4(dry_l + k));
    simd::store4(wet_r + k, simd::load4(wet_r + k) + share * simd::load4(dry_r + k));
  }
  for (; k < n; ++k) {
    wet_l[k] = wet_l[k] + share * dry_l[k];
    wet_r[k] = wet_r[k] + share * dry_r[k];
  }
}

// Renders n quiet input pairs into out from `at`, the clock advancing by n.
void quiet_run(PitchShifter& s, const float* left, const float* right, std::size_t n, ShiftedRun& out,
               std::size_t at) {
  InputRings& rings = s.rings;
  float mono[kShiftRun];
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) simd::store4(mono + k, (simd::load4(left + k) + simd::load4(right + k)) / 2.0f);
  for (; k < n; ++k) mono[k] = (left[k] + right[k]) / 2.0f;
  // The whole run enters the rings before rendering and replaces the n oldest samples, so the look
  // back must fit in the ring length less n.
  ring_write(rings.left, rings.mask, rings.now, n, left);
  ring_write(rings.right, rings.mask, rings.now, n, right);
  ring_write(rings.mono, rings.mask, rings.now, n, mono);
  // The run ends before the next analysis: none runs here.
  bool analysed = false;
  detect_pitch_run(s.detector, mono, n, analysed);
  render_run(s, n, out, at);
  rings.now += n;
}

// Whether the next sample, stepped in full, leaves the controller, the engine and the fade
// as they are: the engine runs steadily and no synthesis step falls on it (an analysis, a
// mark search or a new grain may).
bool steady_step(const PitchShifter& s) {
  // A pending grain rules out a step in this call, since create_grain clears it only after
  // synthesise has made that test.
  return (s.fade_state == FadeState::Wet || s.fade_state == FadeState::Dry) && s.active &&
         (s.pending || static_cast<double>(s.rings.now) < s.last_centre);
}

}  // namespace

void shifter_prepare(PitchShifter& s, float sample_rate, float lowest_hz, float highest_hz) {
  s.sample_rate = sample_rate;
  const std::size_t n = input_ring_length(sample_rate);
  s.rings.left.assign(n, 0.0f);
  s.rings.right.assign(n, 0.0f);
  s.rings.mono.assign(n, 0.0f);
  s.rings.mask = n - 1;
  configure_pitch_detector(s.detector, sample_rate, lowest_hz, highest_hz);
  // Needs the detector configured first; the reset that follows clears the marks but keeps this
  // value.
  update_longest_period(s);
  shifter_reset(s);
}

void shifter_set_range(PitchShifter& s, float lowest_hz, float highest_hz) {
  set_pitch_range(s.detector, lowest_hz, highest_hz);
  update_longest_period(s);
}

void shifter_reset(PitchShifter& s) {
  std::fill(s.rings.left.begin(), s.rings.left.end(), 0.0f);
  std::fill(s.rings.right.begin(), s.rings.right.end(), 0.0f);
  std::fill(s.rings.mono.begin(), s.rings.mono.end(), 0.0f);
  // Starting well above zero keeps the times looked back to from going negative, and a multiple of
  // the length begins at slot 0.
  s.rings.now = 4 * static_cast<std::uint64_t>(s.rings.length());
  reset_pitch_detector(s.detector);
  reset_marks(s.marks);
  stop_all_grains(s);
  s.fade_state = FadeState::Dry;
  s.fade_len = 1.0f;
  s.fade_start = 0.0;
  s.last_grain = 0;
  s.last_centre = s.last_delay = s.pending_centre = 0.0;
  s.last_analysis_period = s.last_output_period = 100.0f;
  s.active = s.pending = s.pending_identity = s.pending_unshifted = false;
}

void shifter_set_lookahead(PitchShifter& s, std::uint64_t lookahead) {
  if (lookahead == s.lookahead) return;
  s.lookahead = lookahead;
  // Grain centres and delays were worked out from the old look-ahead, so they are dropped at once,
  // without a fade. The rings and the detector stay, and the next analysis that tracks locks the
  // marks again.
  s.marks.locked = false;
  stop_all_grains(s);
  s.active = false;
  s.pending = false;
  s.fade_state = FadeState::Dry;
}

ShiftedSample shifter_step(PitchShifter& s, float left, float right, ShiftController& control) {
  InputRings& rings = s.rings;
  const std::uint64_t slot = rings.now & rings.mask;
  const float mono = (left + right) / 2.0f;
  rings.left[slot] = left;
  rings.right[slot] = right;
  rings.mono[slot] = mono;
  if (detect_pitch(s.detector, mono)) follow_detector(s);
  track_marks(s.marks, rings);
  synthesise(s, control);
  const ShiftedSample out = render(s);
  ++rings.now;
  return out;
}

std::size_t shifter_run(PitchShifter& s, const float* left, const float* right, std::size_t n,
                        ShiftController& control, ShiftedRun& out) {
  n = std::min(n, kShiftRun);
  // One share serves the whole run, because the loop breaks off before the engine can start, step
  // or stop. With a fade under way the return is 0, and the caller has to use shifter_step.
  out.dry_share = s.fade_state == FadeState::Wet ? 0.0f : 1.0f;
  std::size_t done = 0;
  while (done < n) {
    const std::size_t q = quiet_samples(s, n - done);
    if (q > 0) {
      quiet_run(s, left + done, right + done, q, out, done);
      done += q;
      continue;
    }
    if (!steady_step(s)) break;
    const ShiftedSample x = shifter_step(s, left[done], right[done], control);
    out.dry_l[done] = x.dry_l;
    out.dry_r[done] = x.dry_r;
    out.wet_l[done] = x.wet_l;
    out.wet_r[done] = x.wet_r;
    out.sounded[done] = x.grain_sounded ? -1 : 0;
    ++done;
  }
  return done;
}

bool shifter_idle(const PitchShifter& s) {
  if (s.active || s.marks.locked || s.fade_state != FadeState::Dry) return false;
  for (const Grain& g : s.grains) {
    if (g.active) return false;
  }
  return true;
}

IdleRun shifter_run_idle(PitchShifter& s, float* left, float* right, std::size_t n,
                         ShiftController& control) {
  InputRings& rings = s.rings;
  const std::uint64_t mask = rings.mask, L = s.lookahead;
  float* ring_l = rings.left.data();
  float* ring_r = rings.right.data();
  float* ring_m = rings.mono.data();
  // Chunks go into the rings ahead of the clock: nothing reads after `now`, and a chunk is
  // far shorter than any look back.
  constexpr std::size_t kChunk = 64;
  float mono[kChunk];
  std::size_t done = 0;
  while (done < n) {
    const std::size_t m = std::min(kChunk, n - done);
    const std::uint64_t t0 = rings.now;
    // The input must be in the rings before the loop below overwrites left and right with the
    // delayed signal; when L is shorter than the chunk, that output comes partly from this very
    // chunk.
    for (std::size_t k = 0; k < m; ++k) {
      const float l = left[done + k], r = right[done + k];
      const std::uint64_t slot = (t0 + k) & mask;
      mono[k] = (l + r) / 2.0f;
      ring_l[slot] = l;
      ring_r[slot] = r;
      ring_m[slot] = mono[k];
    }
    bool analysed = false;
    const std::size_t fed = detect_pitch_run(s.detector, mono, m, analysed);
    // Unlocked and stopped: no mark search, no synthesis, no grain; the dry pair alone.
    const std::size_t plain = analysed ? fed - 1 : fed;
    // The analysed sample is held back: fed = 20 gives 19 plain ones, and the clock then stands on
    // the 20th for follow_detector. The rest of the chunk, not yet fed to the detector, is loaded
    // again on the next pass.
    for (std::size_t k = 0; k < plain; ++k) {
      const std::uint64_t src = (t0 + k - L) & mask;
      left[done + k] = ring_l[src];
      right[done + k] = ring_r[src];
    }
    rings.now = t0 + plain;
    done += plain;
    if (!analysed) continue;
    follow_detector(s);
    if (s.marks.locked) {
      track_marks(s.marks, rings);
      synthesise(s, control);
      const ShiftedSample last = render(s);
      ++rings.now;
      // done counts the samples written back. The one at index done is consumed too, but its
      // output is only in the returned sample, so input resumes at done + 1.
      return {done, true, last};
    }
    const std::uint64_t src = (rings.now - L) & mask;
    left[done] = ring_l[src];
    right[done] = ring_r[src];
    ++rings.now;
    ++done;
  }
  return {n, false, {}};
}

}  // namespace brovane
