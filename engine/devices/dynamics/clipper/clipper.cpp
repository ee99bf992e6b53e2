/*
 * Clips a stereo block in place at four phases per frame, then applies a guard gain that both
 * channels share, derived from the decimated signal and the ceiling. Blocks are cut into chunks,
 * and each pass over a chunk reads runs that earlier passes filled, so their order is fixed.
 * Signal and guard runs keep their newest values at the front between chunks, which makes the
 * result continuous across chunk borders. The first set_params after prepare jumps the glides to
 * their targets; later calls let them move.
 */
#include "engine/devices/dynamics/clipper/clipper.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/devices/dynamics/clipper/clipper_kernels.hpp"
#include "engine/devices/dynamics/one_pole.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"

namespace brovane {
namespace {

constexpr float kSilentEnvelope = 1e-9f;  // an input envelope below this is silence

void clear_history(Clipper& c) {
  for (ClipperChannel& ch : c.channel) {
    ch.drive.fill(0.0f);
    for (auto& p : ch.phase) p.fill(0.0f);
    ch.decimated.fill(0.0f);
  }
  // These runs hold gains, so their resting value is 1; zeros would act as full attenuation until
  // they had left the guard's windows.
  c.guard_target.fill(1.0f);
  c.guard_smoothed.fill(1.0f);
  c.guard_gain = 1.0f;
  c.input_env = 0.0f;
  c.output_env = 0.0f;
}

// Keeps the newest `history` values of a run that holds history + m.
template <std::size_t N>
void shift(std::array<float, N>& run, std::size_t history, std::size_t m) {
  // The ranges overlap whenever m is below history, hence memmove. With history 48 and m 32,
  // values 32 to 79 move to 0 to 47.
  std::memmove(run.data(), run.data() + m, history * sizeof(float));
}

// The smoothed guard gain: down at once, up with the release.
void smooth_guard(Clipper& c, const float* window_min, float* smoothed, std::size_t m) {
  float g = c.guard_gain;
  const float release = c.guard_release_coeff;
  for (std::size_t i = 0; i < m; ++i) {
    const float w = window_min[i];
    // With a release factor from 0 to 1 the gain never rises above the window minimum. From g = 1,
    // w = 0.5 gives 0.5 at once; if w then returns to 1 with a factor of 0.9, the next gain is 1 +
    // (0.5 - 1) x 0.9 = 0.55.
    g = w < g ? w : w + (g - w) * release;
    smoothed[i] = g;
  }
  c.guard_gain = g;
}

// Peak envelopes of the delayed input and of the wet output: a new peak at once, else
// the decay; both 0 while the input envelope is silence.
void follow_meters(Clipper& c, std::size_t m) {
  ClipperScratch& w = c.scratch;
  float ei = c.input_env;
  float eo = c.output_env;
  const float decay = c.env_decay;
  for (std::size_t i = 0; i < m; ++i) {
    const float pi = w.dry_peak[i];
    const float po = w.wet_peak[i];
    ei = pi > ei ? pi : ei * decay;
    eo = po > eo ? po : eo * decay;
    // Both are cleared together so that the reduction is not worked out from a silent input
    // against a leftover output tail.
    if (ei < kSilentEnvelope) {
      ei = 0.0f;
      eo = 0.0f;
    }
    w.input_env[i] = ei;
    w.output_env[i] = eo;
  }
  c.input_env = ei;
  c.output_env = eo;
}

// Lives for one block and is folded over its chunks, so the level slots cover the whole block, not
// just its last chunk.
struct ClipperBlockPeaks {
  float drive = 0.0f;
  float reduction = 0.0f;
};

void process_chunk(Clipper& c, float* left, float* right, std::size_t m, ClipperBlockPeaks& peaks) {
  ClipperScratch& w = c.scratch;
  ClipperChannel& cl = c.channel[0];
  ClipperChannel& cr = c.channel[1];
  constexpr std::size_t kD = kClipperDriveHistory;
  constexpr std::size_t kP = kClipperPhaseHistory;
  constexpr std::size_t kG = kClipperGuardHistory;

  c.input_gain.run(w.input_gain.data(), m);
  c.output_gain.run(w.output_gain.data(), m);
  c.ceiling.run(w.ceiling.data(), m);
  c.shape.run(w.shape.data(), m);
  c.delta.run(w.delta.data(), m);

  // The driven input is saved behind the history before mix_output overwrites left and right; the
  // clip stage and the delayed dry path both read it from there.
  clipper_kernels::drive(left, w.input_gain.data(), cl.drive.data() + kD, m);
  clipper_kernels::drive(right, w.input_gain.data(), cr.drive.data() + kD, m);
  kernels::stereo_abs_max_block(cl.drive.data() + kD, cr.drive.data() + kD, w.drive_peak.data(), m);
  kernels::offer_run(c.meter, 0, w.drive_peak.data(), m);
  peaks.drive = kernels::peak_fold(peaks.drive, w.drive_peak.data(), m);

  clipper_kernels::ClipRuns clip{};
  clipper_kernels::DecimateRuns dec{};
  for (std::size_t ch = 0; ch < 2; ++ch) {
    ClipperChannel& cc = c.channel[ch];
    clip.drive[ch] = cc.drive.data() + kD;
    for (std::size_t k = 0; k < 4; ++k) {
      clip.phase[ch][k] = cc.phase[k].data() + kP;
      dec.phase[ch][k] = cc.phase[k].data() + kP;
    }
    dec.out[ch] = cc.decimated.data() + kG;
  }
  clip.ceiling = w.ceiling.data();
  clip.shape = w.shape.data();
  // Fills the phase runs that decimate then reads through the same pointers, so the two calls
  // cannot be swapped.
  clipper_kernels::interpolate_clip(clip, c.taps, m);
  clipper_kernels::decimate(dec, c.taps, m);

  clipper_kernels::guard_targets(cl.decimated.data() + kG, cr.decimated.data() + kG,
                                 w.ceiling.data(), c.guard_target.data() + kG, m);
  clipper_kernels::window_min(c.guard_target.data() + kG, w.window_min.data(), m);
  smooth_guard(c, w.window_min.data(), c.guard_smoothed.data() + kG, m);
  clipper_kernels::window_mean(c.guard_smoothed.data() + kG, w.applied.data(), m);

  clipper_kernels::OutputRuns out{};
  for (std::size_t ch = 0; ch < 2; ++ch) {
    // Starting at the head of the run, not at the new frames, makes index i read the value written
    // a full history earlier, which delays the signal.
    out.decimated[ch] = c.channel[ch].decimated.data();  // 16 frames back
    out.dry[ch] = c.channel[ch].drive.data();            // 48 frames back
  }
  out.applied = w.applied.data();
  out.ceiling = w.ceiling.data();
  out.delta = w.delta.data();
  out.output_gain = w.output_gain.data();
  out.audio[0] = left;
  out.audio[1] = right;
  out.dry_peak = w.dry_peak.data();
  out.wet_peak = w.wet_peak.data();
  out.out_peak = w.out_peak.data();
  clipper_kernels::mix_output(out, m);

  follow_meters(c, m);
  clipper_kernels::reduction_db(w.input_env.data(), w.output_env.data(), w.reduction.data(), m);
  kernels::offer_run(c.meter, 1, w.out_peak.data(), m);
  kernels::offer_run(c.meter, 2, w.reduction.data(), m);
  peaks.reduction = kernels::peak_fold(peaks.reduction, w.reduction.data(), m);

  // This has to come last, because the passes above still read the old history in front of the new
  // frames.
  for (ClipperChannel& cc : c.channel) {
    shift(cc.drive, kD, m);
    for (auto& p : cc.phase) shift(p, kP, m);
    shift(cc.decimated, kG, m);
  }
  shift(c.guard_target, kG, m);
  shift(c.guard_smoothed, kG, m);
}

}  // namespace

Clipper::Clipper() { clear_history(*this); }

void clipper_prepare(Clipper& c, float sample_rate) {
  const float glide = smoothing_coeff(0.02f, sample_rate);
  for (OnePoleSmoother* g : {&c.input_gain, &c.output_gain, &c.ceiling, &c.shape, &c.delta}) {
    g->coeff = glide;
  }
  c.guard_release_coeff = one_pole_coeff(5.0f, sample_rate);
  c.env_decay = one_pole_coeff(60.0f, sample_rate);
  tap_set_sample_rate(c.meter, sample_rate);
  clear_history(c);
  c.primed = false;
}

void clipper_set_params(Clipper& c, const ParamMap& params) {
  const ClipperSettings s = read_clipper_settings(params, c.rows);
  c.input_gain.target = std::pow(10.0f, s.input_db / 20.0f);
  c.output_gain.target = std::pow(10.0f, s.output_db / 20.0f);
  // A ceiling above 0 dB is held at 0: +3 gives a gain of 1, while -6 gives about 0.5.
  c.ceiling.target = std::pow(10.0f, std::min(s.ceiling_db, 0.0f) / 20.0f);
  c.shape.target = std::clamp(s.shape, 0.0f, 1.0f);
  // The switch is read as on or off, but its target glides like the others, so toggling it fades
  // instead of jumping.
  c.delta.target = s.delta > 0.5f ? 1.0f : 0.0f;
  if (!c.primed) {
    for (OnePoleSmoother* g : {&c.input_gain, &c.output_gain, &c.ceiling, &c.shape, &c.delta}) {
      g->value = g->target;
    }
    c.primed = true;
  }
}

// Glides and the primed flag stay as they are, so playback resumes with the current settings.
void clipper_reset(Clipper& c) { clear_history(c); }

void clipper_process(Clipper& c, std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  ClipperBlockPeaks peaks;
  for (std::size_t start = 0; start < n; start += kClipperChunk) {
    const std::size_t m = std::min(kClipperChunk, n - start);
    process_chunk(c, left.data() + start, right.data() + start, m, peaks);
  }
  c.meter.tap->set_level(0, peaks.reduction);
  // The envelope follows the delayed input; taking in the block's undelayed drive peak lets a new
  // hit show in the block where it arrives.
  c.meter.tap->set_level(1, simd::smax(c.input_env, peaks.drive));
  c.meter.tap->set_level(2, c.ceiling.value);
}

}  // namespace brovane
