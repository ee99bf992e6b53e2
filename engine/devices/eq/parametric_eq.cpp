/*
 * Runs a stereo signal through a series of gliding, optionally dynamic filter bands, then an
 * output gain, and feeds the input, output and band offsets to a meter tap. Settings arrive as
 * targets; decisions on glides, redesigns and fades fall at chunk starts, while filters, fades and
 * output gain move frame by frame. Each block goes either chunk by chunk or, when the bands allow
 * it, as one wavefront that makes the same decisions on each band's own frames. The position in
 * the chunk carries over between blocks, so block sizes need not match chunks.
 */
#include "engine/devices/eq/parametric_eq.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/devices/eq/eq_kernels.hpp"
#include "engine/devices/eq/eq_wave.hpp"
#include "engine/dsp/simd/f64x2.hpp"

namespace brovane {
namespace {

constexpr double kFlush = 1e-30;

// A recursive state worth keeping: finite and not below the flush level in magnitude.
double flushed(double v) {
  // NaN fails the first comparison and infinity the second, so a state that has blown up restarts
  // from zero at the chunk end instead of persisting in the recursion.
  const double a = std::fabs(v);
  return a >= kFlush && a <= std::numeric_limits<double>::max() ? v : 0.0;
}
void flush(SvfState& s) {
  s.s1 = flushed(s.s1);
  s.s2 = flushed(s.s2);
}

// Decides whether cached power terms still hold. The bypass flag is left out because eq_set_params
// folds it into `on` and clears it in the targets.
bool same_band(const EqBand& a, const EqBand& b) {
  return a.freq == b.freq && a.gain == b.gain && a.q == b.q && a.slope == b.slope &&
         a.dyn_thresh == b.dyn_thresh && a.dyn_range == b.dyn_range && a.type == b.type &&
         a.place == b.place && a.on == b.on;
}

// Every field but type and slope.
bool same_but_shape(const EqBand& a, const EqBand& b) {
  return a.on == b.on && a.freq == b.freq && a.gain == b.gain && a.q == b.q &&
         a.dyn_thresh == b.dyn_thresh && a.dyn_range == b.dyn_range && a.place == b.place;
}

// The dynamic offset is not scaled here because move_dynamic_offset already scaled the range it
// follows. Types without a gain get a constant 0, so a gliding gain never makes them redesign.
double design_gain(const EqBandState& b, double scale) {
  return eq_type_takes_gain(b.running.type) ? b.running.gain * scale + b.dyn_offset_db : 0.0;
}

// Takes the final gain in dB, scale and offset included. The designed_* values record what the
// sections were built for, so begin_band can skip the design while nothing moves. Raising `edits`
// tells process_wave that lanes kept from an earlier block no longer match this band.
void redesign(EqBandState& b, double rate, double gain) {
  ++b.edits;
  b.count = eq_band_filter(b.running, rate, gain, b.sections.data());
  b.designed_freq = b.running.freq;
  b.designed_gain = gain;
  b.designed_q = b.running.q;
  if (eq_band_dynamic(b.running)) {
    b.detector = eq_focus_filter(b.running.type, b.running.freq, b.running.q, rate);
  }
}

// Counts as an edit too: lanes kept by the wave would otherwise bring the old states back.
void clear_band_states(EqBandState& b) {
  ++b.edits;
  b.env = 0.0;
  b.dyn_offset_db = 0.0;
  b.activity = 0.0;
  b.state_a = {};
  b.state_b = {};
  b.det_a = {};
  b.det_b = {};
}

// Jumps over every glide. Order matters in the loop: the running settings are copied and the
// offset cleared before design_gain reads them, and scale_now is set before both. Bands are left
// not running, so begin_chunk has to come before the next frame is processed.
void snap(ParametricEq& eq) {
  eq.scale_now = eq.scale_target;
  eq.out_gain = std::pow(10.0, (eq.output_db + eq.auto_gain_db) / 20.0);
  eq.solo_now = eq.solo_target;
  eq.solo_mix = eq.solo_now != 0 ? 1.0 : 0.0;
  eq.solo_a = {};
  eq.solo_b = {};
  for (EqBandState& b : eq.bands) {
    b.running = b.target;
    b.mix = b.target.on ? 1.0 : 0.0;
    clear_band_states(b);
    redesign(b, eq.sample_rate, design_gain(b, eq.scale_now));
    b.runs = false;
  }
}

using AnalysisPoints = std::array<double, kEqAutoGainPoints>;

// The analysis frequencies (40 Hz to 12 kHz) as pre-warped values at `rate`.
void analysis_points(AnalysisPoints& x, double rate) {
  for (std::size_t n = 0; n < kEqAutoGainPoints; ++n) {
    // The exponent runs from 0 to 1, so points are evenly spaced in pitch: n = 0 gives 40 Hz, n =
    // 39 gives 40 * 300 = 12000 Hz. The upper clamp keeps the tangent finite at low rates; at 16
    // kHz, points above 7998.4 Hz all land there.
    const double f = std::clamp(40.0 * std::pow(300.0, static_cast<double>(n) / 39.0), 0.0,
                                0.4999 * rate);
    x[n] = std::tan(std::numbers::pi * f / rate);
  }
}

void fill_power_terms(std::array<double, kEqAutoGainPoints>& terms, const EqBand& band,
                      double rate, double scale, const AnalysisPoints& x) {
  EqBandFilter f;
  f.count = eq_band_filter(band, rate, band.gain * scale, f.sections.data());
  for (std::size_t n = 0; n < kEqAutoGainPoints; ++n) {
    const double h = eq_power_at(f, x[n]);
    // A band off the stereo pair leaves half the signal at unity power, so its term is the average
    // of h and 1: h = 4 counts as 2.5.
    terms[n] = band.place == EqPlace::Stereo ? h : 0.5 * h + 0.5;
  }
}

double mean_power_db(const std::array<double, kEqAutoGainPoints>& p) {
  double sum = 0.0;
  for (double v : p) sum += v;
  // The floor keeps the logarithm finite, so the result never drops below -120 dB.
  return 10.0 * std::log10(std::max(sum / static_cast<double>(kEqAutoGainPoints), 1e-12));
}

// eq_auto_gain_db of the targets, designing only the bands that changed since last time.
double cached_auto_gain_db(ParametricEq& eq) {
  // The points depend on the rate alone. analysis_rate starts at 0, so the first call fills them.
  if (eq.analysis_rate != eq.sample_rate) {
    analysis_points(eq.analysis_x, eq.sample_rate);
    eq.analysis_rate = eq.sample_rate;
  }
  std::array<double, kEqAutoGainPoints> p;
  p.fill(1.0);
  for (std::size_t i = 0; i < kEqBandCount; ++i) {
    const EqBand& band = eq.bands[i].target;
    if (!band.on) continue;
    EqPowerTerms& t = eq.power[i];
    // Terms are kept per band and stay valid while the band is off, so switching it back on
    // unchanged costs no design. They follow the scale target, not the gliding scale, so the auto
    // gain heads straight for its final value.
    if (!t.valid || !same_band(t.band, band) || t.sample_rate != eq.sample_rate ||
        t.scale != eq.scale_target) {
      fill_power_terms(t.terms, band, eq.sample_rate, eq.scale_target, eq.analysis_x);
      t.band = band;
      t.sample_rate = eq.sample_rate;
      t.scale = eq.scale_target;
      t.valid = true;
    }
    // Bands in series multiply their power gains at each frequency.
    for (std::size_t n = 0; n < kEqAutoGainPoints; ++n) p[n] *= t.terms[n];
  }
  return mean_power_db(p);
}

// Shrinks the distance to the target by the factor c on a logarithmic scale: from 2000 to 1000
// with c = 0.5 gives 1000 * 2^0.5, about 1414. Both values must be positive. Landing exactly on
// the target once within 0.0001 is what lets begin_band stop redesigning and settled() become
// true.
void glide_log(double& running, double target, double c) {
  if (running == target) return;
  const double ratio = running / target;
  running = std::fabs(std::log(ratio)) < 0.0001 ? target : target * std::pow(ratio, c);
}

void move_dynamic_offset(EqBandState& b, double scale, double rate, double c_act) {
  const EqBand& r = b.running;
  const double over = 20.0 * std::log10(std::max(b.env, 1e-9)) - r.dyn_thresh;
  // Soft knee 6 dB wide around the threshold: 0 at 3 dB below, 0.75 at the threshold and 3 at 3 dB
  // above, where it meets the straight line with the same slope.
  const double o = over <= -3.0 ? 0.0 : over < 3.0 ? (over + 3.0) * (over + 3.0) / 12.0 : over;
  const double range = r.dyn_range * scale;
  const double sign = range > 0.0 ? 1.0 : range < 0.0 ? -1.0 : 0.0;
  // Half the overshoot, limited to the range and given its sign: 10 dB over with a range of -4 dB
  // asks for -5 and gets -4. A zero range gives zero.
  const double target = sign * std::min(0.5 * o, std::fabs(range));
  const double fc = std::clamp(r.freq, 20.0, 20000.0);
  // Low bands move more slowly: at 1 kHz the attack is 2 ms and the release 80 ms, at 100 Hz 20 ms
  // and 300 ms.
  const double attack_ms = std::min(40.0, std::max(1.0, 2000.0 / fc));
  const double release_ms = std::min(400.0, std::max(80.0, 30000.0 / fc));
  // Attack applies while the offset has to grow in magnitude. A band that has been busy releases
  // up to three times more slowly, since activity lies between 0 and 1.
  const double t_ms = std::fabs(b.dyn_offset_db) < std::fabs(target)
                          ? attack_ms
                          : (1.0 + 2.0 * b.activity) * release_ms;
  b.dyn_offset_db = target + (b.dyn_offset_db - target) *
                                 std::exp(-static_cast<double>(kEqChunk) / (t_ms * 0.001 * rate));
  // The share of the range in use, smoothed into the activity. The test keeps a near-zero range
  // from being a divisor.
  const double a = std::fabs(range) > 0.000001 ? std::min(std::fabs(b.dyn_offset_db / range), 1.0) : 0.0;
  b.activity = b.activity + (a - b.activity) * c_act;
}

// What a band's chunk decisions changed of what it runs with.
enum class BandChange { None, Redesigned, Cleared };

// The chunk decisions of one band: path, glide, dynamics, redesign, fade target.
BandChange begin_band(EqBandState& b, double scale, double rate, double c, double c_act) {
  // A band switched off keeps running until its mix has faded to zero.
  b.runs = !(!b.target.on && b.mix <= 0.0);
  if (!b.runs) return BandChange::None;
  const EqBand& t = b.target;
  EqBand& r = b.running;
  const bool same_shape = r.type == t.type && r.slope == t.slope;
  bool snapped = false;
  bool glide = false;
  // While audible, a band glides its frequency, Q and gain but keeps its type, slope and
  // placement; a mismatch there sets the mix target to 0 below. Once the mix reaches 0, the band
  // takes all target settings at once with cleared states, and the mix target returns to 1 if it
  // is on.
  if (b.mix > 0.0) {
    glide = true;
  } else if (!same_shape || !same_but_shape(r, t)) {
    snapped = true;
  }
  if (snapped) {
    r = t;
    clear_band_states(b);
  } else if (glide) {
    glide_log(r.freq, t.freq, c);
    glide_log(r.q, t.q, c);
    r.gain = std::fabs(r.gain - t.gain) < 0.001 ? t.gain : t.gain + c * (r.gain - t.gain);
    r.dyn_thresh = t.dyn_thresh;
    r.dyn_range = t.dyn_range;
    r.on = t.on;
  }
  b.dynamic_now = eq_band_dynamic(r);
  BandChange change = snapped ? BandChange::Cleared : BandChange::None;
  if (snapped || glide) {
    if (b.dynamic_now) {
      move_dynamic_offset(b, scale, rate, c_act);
    } else {
      // A band that has just become static lets its remaining offset glide out, so its gain does
      // not jump.
      if (b.dyn_offset_db != 0.0) {
        b.dyn_offset_db = std::fabs(b.dyn_offset_db) < 0.001 ? 0.0 : b.dyn_offset_db * c;
      }
      b.activity = 0.0;
    }
    const double gain = design_gain(b, scale);
    // Exact comparison works because every glide ends exactly on its target, so a band at rest is
    // not redesigned each chunk.
    if (snapped || r.freq != b.designed_freq || gain != b.designed_gain || r.q != b.designed_q) {
      redesign(b, rate, gain);
      if (!snapped) change = BandChange::Redesigned;
    }
  }
  // Only the detector reads the release.
  if (b.dynamic_now) {
    const double release_s = std::clamp(3.0 / std::clamp(r.freq, 20.0, 20000.0), 0.004, 0.1);
    b.env_coeff = std::exp(-1.0 / (release_s * rate));
  }
  // Must follow the snap above: only then do the running shape and placement match the target and
  // let the band fade in.
  b.mix_target = (r.type == t.type && r.slope == t.slope && r.place == t.place && t.on) ? 1.0 : 0.0;
  return change;
}

// The chunk end of a band but its section states (a wavefront flushes those in its lanes).
void end_band_but_sections(EqBandState& b, MeterTap& tap, std::size_t index) {
  flush(b.det_a);
  flush(b.det_b);
  b.env = flushed(b.env);
  // A static band reads 0 even while an old offset is still gliding out.
  tap.set_level(index, b.dynamic_now ? static_cast<float>(b.dyn_offset_db) : 0.0f);
}

void end_band(EqBandState& b, MeterTap& tap, std::size_t index) {
  if (!b.runs) return;
  for (std::uint64_t k = 0; k < b.count; ++k) {
    flush(b.state_a[k]);
    flush(b.state_b[k]);
  }
  end_band_but_sections(b, tap, index);
}

// The block's constants, worked out again only when the rate or the output level moved.
const ParametricEq::Consts& block_consts(ParametricEq& eq) {
  ParametricEq::Consts& k = eq.consts;
  const double fs = eq.sample_rate;
  // fade_step and c_out are applied once per frame, c and c_act once per chunk, hence the n in
  // their exponents. At 48 kHz a fade takes 288 frames.
  if (k.rate != fs) {
    const double n = static_cast<double>(kEqChunk);
    k.fade_step = 1.0 / (0.006 * fs);
    k.c_out = std::exp(-1.0 / (0.01 * fs));
    k.c = std::exp(-n / (0.012 * fs));
    k.c_act = 1.0 - std::exp(-n / fs);
    k.rate = fs;
  }
  const double db = eq.output_db + eq.auto_gain_db;
  // Written as a negated equality so that the NaN out_db starts with counts as changed and the
  // first call computes the target.
  if (!(k.out_db == db)) {
    k.out_target = std::pow(10.0, db / 20.0);
    k.out_db = db;
  }
  return k;
}

void begin_chunk(ParametricEq& eq) {
  const double fs = eq.sample_rate;
  const double n = static_cast<double>(kEqChunk);
  // The scale moves before the bands are begun because their gains and dynamic ranges are worked
  // out from it.
  if (eq.scale_now != eq.scale_target) {
    eq.scale_now = std::fabs(eq.scale_now - eq.scale_target) < 0.0001
                       ? eq.scale_target
                       : eq.scale_target + (eq.scale_now - eq.scale_target) * std::exp(-n / (0.02 * fs));
  }
  const ParametricEq::Consts& k = block_consts(eq);
  for (EqBandState& b : eq.bands) begin_band(b, eq.scale_now, fs, k.c, k.c_act);
  // Another band is taken up only once the listen signal has faded out, so filter and states are
  // swapped while inaudible. From no solo the mix is already 0 and the change happens at once.
  if (eq.solo_target != eq.solo_now && eq.solo_mix <= 0.0) {
    eq.solo_now = eq.solo_target;
    eq.solo_a = {};
    eq.solo_b = {};
  }
  if (eq.solo_now != 0) {
    // solo_now counts bands from 1, with 0 for none. The filter follows the band's target, not its
    // gliding settings.
    const EqBand& t = eq.bands[eq.solo_now - 1].target;
    eq.solo_filter = eq_focus_filter(t.type, t.freq, t.q, fs);
    eq.solo_place = t.place;
    eq.solo_mix_target = eq.solo_target == eq.solo_now ? 1.0 : 0.0;
  }
}

void end_chunk(ParametricEq& eq) {
  for (std::size_t i = 0; i < kEqBandCount; ++i) end_band(eq.bands[i], *eq.meter.tap, i);
  flush(eq.solo_a);
  flush(eq.solo_b);
}

// The listen signal: the dry input through the soloed band's focus filter on the
// channels of its placement, crossfaded over the wet signal.
void run_solo(ParametricEq& eq, double fade_step, std::size_t m) {
  ParametricEq::Chunk& w = eq.chunk;
  const EqPlace place = eq.solo_place;
  const bool mid_side = place == EqPlace::Mid || place == EqPlace::Side;
  const bool on_a = place == EqPlace::Stereo || place == EqPlace::Left || place == EqPlace::Mid;
  const bool on_b = place == EqPlace::Stereo || place == EqPlace::Right || place == EqPlace::Side;
  for (std::size_t i = 0; i < m; ++i) {
    eq_step_mix(eq.solo_mix, eq.solo_mix_target, fade_step);
    double a = w.dry_l[i], b = w.dry_r[i];
    // a and b are left and right, or mid and side. An unselected channel is silenced rather than
    // passed dry: soloing a side band gives left = side and right = -side.
    if (mid_side) {
      a = (w.dry_l[i] + w.dry_r[i]) * 0.5;
      b = (w.dry_l[i] - w.dry_r[i]) * 0.5;
    }
    a = on_a ? svf_tick(eq.solo_filter, eq.solo_a, a) : 0.0;
    b = on_b ? svf_tick(eq.solo_filter, eq.solo_b, b) : 0.0;
    const double l = mid_side ? a + b : a;
    const double r = mid_side ? a - b : b;
    w.wet_l[i] = w.wet_l[i] + (l - w.wet_l[i]) * eq.solo_mix;
    w.wet_r[i] = w.wet_r[i] + (r - w.wet_r[i]) * eq.solo_mix;
  }
}

// The running bands in order: runs of stereo bands as one wavefront, the others alone.
void run_bands(ParametricEq& eq, double fade_step, std::size_t m) {
  ParametricEq::Chunk& w = eq.chunk;
  if (eq_simd_in_use() == SimdPath::Scalar) {
    for (EqBandState& b : eq.bands) {
      if (b.runs) eq_run_band_scalar(b, b.dynamic_now, fade_step, w.wet_l, w.wet_r, 0, m);
    }
    return;
  }
  EqBandState* group[kEqBandCount];
  std::size_t grouped = 0;
  for (EqBandState& b : eq.bands) {
    if (!b.runs) continue;
    if (b.running.place == EqPlace::Stereo) {
      group[grouped++] = &b;
      continue;
    }
    // The stereo bands collected so far must run before this one, or the bands would change places
    // in the series.
    eq_run_stereo_bands(group, grouped, fade_step, w.wet_l, w.wet_r, m);
    grouped = 0;
    eq_run_band(b, b.dynamic_now, fade_step, w.wet_l, w.wet_r, 0, m);
  }
  eq_run_stereo_bands(group, grouped, fade_step, w.wet_l, w.wet_r, m);
}

using simd::f64x2;
using simd::load2;
using simd::narrow2;
using simd::store2;
using simd::widen2;

// The frame passes below run in vector lanes, then frame by frame for the rest; the
// scalar path runs every frame the second way (their scalar twin).
bool in_lanes() { return eq_simd_in_use() != SimdPath::Scalar; }

// The mid signal into a meter ring, each value stored straight from its computation.
void push_mids(MeterRing& ring, const float* l, const float* r, std::size_t m) {
  ring.push_each(m, [l, r](std::size_t i) { return (l[i] + r[i]) * 0.5f; });
}

void write_output(ParametricEq& eq, double target, double c_out, const double* wet_l,
                  const double* wet_r, float* l, float* r, std::size_t m) {
  std::size_t i = 0;
  // Glides frame by frame until the gain lands exactly on the target; the remaining frames can
  // then share one constant gain and run in lanes.
  for (; i < m && eq.out_gain != target; ++i) {
    eq.out_gain = std::fabs(eq.out_gain - target) < 0.000001
                      ? target
                      : target + (eq.out_gain - target) * c_out;
    l[i] = static_cast<float>(wet_l[i] * eq.out_gain);
    r[i] = static_cast<float>(wet_r[i] * eq.out_gain);
  }
  const double g = eq.out_gain;
  // The wave's spans in the vector path's lanes; a chunk's few frames two at a time.
  if (in_lanes() && m - i > kEqChunk) {
    eq_wave_write(eq_simd_in_use(), wet_l + i, wet_r + i, g, l + i, r + i, m - i);
    return;
  }
  const std::size_t lanes_end = in_lanes() ? m : 0;
  for (; i + 2 <= lanes_end; i += 2) {
    narrow2(l + i, load2(wet_l + i) * g);
    narrow2(r + i, load2(wet_r + i) * g);
  }
  for (; i < m; ++i) {
    l[i] = static_cast<float>(wet_l[i] * g);
    r[i] = static_cast<float>(wet_r[i] * g);
  }
}

struct ProcessConsts {
  double fade_step, c_out, out_target, c, c_act;
};

// Asks block_consts again because a block that resumes a chunk midway skips begin_chunk, and the
// output level may have changed since.
ProcessConsts process_consts(ParametricEq& eq) {
  const ParametricEq::Consts& k = block_consts(eq);
  return {k.fade_step, k.c_out, k.out_target, k.c, k.c_act};
}

// Chunk by chunk, the current chunk already begun.
void process_chunks(ParametricEq& eq, const ProcessConsts& k, float* left, float* right,
                    std::size_t total) {
  MeterTap& tap = *eq.meter.tap;
  ParametricEq::Chunk& w = eq.chunk;
  // This path changes the bands' states and mixes outside the wave, so the lanes kept from an
  // earlier block are stale.
  eq.wave_kept.valid = false;
  std::size_t pos = 0;
  while (pos < total) {
    // eq_process has already begun a chunk that starts at frame 0 of the block; beginning it again
    // would advance the glides twice.
    if (eq.chunk_pos == 0 && pos > 0) begin_chunk(eq);
    // Pieces end at chunk boundaries: with 16-frame chunks, 40 frames from chunk_pos 10 run as 6,
    // 16, 16 and 2, and the last 2 leave chunk_pos at 2 for the next block.
    const std::size_t m = std::min(kEqChunk - eq.chunk_pos, total - pos);
    float* l = left + pos;
    float* r = right + pos;
    push_mids(tap.lane(0), l, r, m);
    std::size_t i = 0;
    const std::size_t lanes_end = in_lanes() ? m : 0;
    for (; i + 2 <= lanes_end; i += 2) {
      const f64x2 a = widen2(l + i), b = widen2(r + i);
      store2(w.wet_l + i, a);
      store2(w.dry_l + i, a);
      store2(w.wet_r + i, b);
      store2(w.dry_r + i, b);
    }
    for (; i < m; ++i) {
      w.wet_l[i] = w.dry_l[i] = l[i];
      w.wet_r[i] = w.dry_r[i] = r[i];
    }
    run_bands(eq, k.fade_step, m);
    if (eq.solo_now != 0) run_solo(eq, k.fade_step, m);
    write_output(eq, k.out_target, k.c_out, w.wet_l, w.wet_r, l, r, m);
    push_mids(tap.lane(1), l, r, m);
    eq.chunk_pos += m;
    if (eq.chunk_pos == kEqChunk) {
      end_chunk(eq);
      eq.chunk_pos = 0;
    }
    pos += m;
  }
}

// Whether the rest of the block can run as one wavefront: no solo, no scale glide, and
// every band either off throughout or running on both channels, static, fading only in,
// with the shape it has (so that it keeps its sections and runs every chunk).
bool wave_fits(const ParametricEq& eq) {
  // Relies on `runs` and `mix_target` from the latest chunk start, yet checks the targets again,
  // because they may have been set in the middle of a chunk.
  if (eq.solo_now != 0 || eq.solo_target != 0 || eq.scale_now != eq.scale_target) return false;
  std::size_t running = 0;
  for (const EqBandState& b : eq.bands) {
    const EqBand& t = b.target;
    const EqBand& r = b.running;
    if (!b.runs) {
      // This band would start at the next chunk boundary, and the wave cannot take in a band
      // halfway.
      if (t.on) return false;
      continue;
    }
    if (!t.on || b.mix_target != 1.0 || t.type != r.type || t.slope != r.slope ||
        t.place != EqPlace::Stereo || r.place != EqPlace::Stereo || eq_band_dynamic(t) ||
        eq_band_dynamic(r)) {
      return false;
    }
    ++running;
  }
  // With no band running there is nothing to carry the input through the lanes, so the chunk path
  // handles it.
  return running > 0;
}

// Whether a running band's chunk decisions change nothing: no glide, no dynamic offset
// left, designed as it runs.
bool settled(const EqBandState& b, double scale) {
  // The mix is deliberately not compared: a fade towards 1 advances inside the lanes and needs no
  // chunk decision.
  const EqBand& t = b.target;
  const EqBand& r = b.running;
  return r.freq == t.freq && r.q == t.q && r.gain == t.gain && r.dyn_thresh == t.dyn_thresh &&
         r.dyn_range == t.dyn_range && r.on == t.on && b.dyn_offset_db == 0.0 &&
         b.activity == 0.0 && !b.dynamic_now && b.designed_freq == r.freq &&
         b.designed_q == r.q && b.designed_gain == design_gain(b, scale);
}

// The block as one wavefront: each band starts and ends its chunks on its own frames,
// with the decisions, flushes and readouts the chunk path makes there. When no band's
// decisions would change anything, the steps run in spans and the readouts follow.
void process_wave(ParametricEq& eq, const ProcessConsts& k, float* l, float* r,
                  std::size_t total) {
  MeterTap& tap = *eq.meter.tap;
  EqWave& w = eq.wave;
  // The output overwrites the input in place, so the input has to be metered first.
  push_mids(tap.lane(0), l, r, total);
  EqBandState* bands[kEqBandCount];
  std::size_t index[kEqBandCount];
  std::size_t count = 0;
  bool still = true;
  for (std::size_t i = 0; i < kEqBandCount; ++i) {
    if (!eq.bands[i].runs) continue;
    still = still && settled(eq.bands[i], eq.scale_now);
    index[count] = i;
    bands[count++] = &eq.bands[i];
  }
  const SimdPath level = eq_simd_in_use();
  const std::size_t width = eq_simd_width(level);
  ParametricEq::WaveKept& kept = eq.wave_kept;
  // Lanes are reused only for the same bands at the same vector width with unchanged edit counts;
  // any redesign or clearing in between forces a full setup.
  bool same = kept.valid && kept.width == width && kept.count == count;
  for (std::size_t i = 0; i < count && same; ++i) {
    same = kept.index[i] == index[i] && kept.edits[i] == bands[i]->edits;
  }
  if (same) {
    eq_wave_resume(w, bands);
  } else {
    eq_wave_begin(w, bands, count, width);
  }
  const std::size_t start = eq.chunk_pos;
  const EqWaveBlock block{l, r, total, start, k.fade_step};
  // Band i lags i frames, so the last band needs count - 1 extra steps: 128 frames through 3 bands
  // take 130 steps.
  const std::size_t steps = total + count - 1;
  // Unsettled bands may need new coefficients between any two steps, because their chunk ends fall
  // on different steps.
  const std::size_t span = still ? kEqWaveSpan : 1;
  for (std::size_t t0 = 0; t0 < steps; t0 += span) {
    const std::size_t t1 = std::min(steps, t0 + span);
    eq_wave_run(level, w, block, t0, t1);
    for (std::size_t t = t0; t < t1 && !still; ++t) {
      // Bands whose frame ends a chunk: i = start + t + 1 (mod 16).
      for (std::size_t i = (start + t + 1) % kEqChunk; i < count && i <= t; i += kEqChunk) {
        // With start = 0 and t = 35 the loop visits bands 4 and 20, at frames 31 and 15, both the
        // last of a 16-frame chunk. A band whose frame lies past the block is already done, but
        // later bands may not be.
        const std::size_t f = t - i;
        if (f >= total) continue;
        EqBandState& b = *bands[i];
        // The lanes hold the current mix, and begin_band bases its decisions on it.
        b.mix = w.mix[2 * i];
        end_band_but_sections(b, tap, index[i]);
        // The next block begins that chunk through eq_process, so deciding here as well would do
        // it twice.
        if (f + 1 == total) continue;
        const BandChange change = begin_band(b, eq.scale_now, eq.sample_rate, k.c, k.c_act);
        // States are loaded only after a clearing. After a mere redesign the lanes hold newer
        // states than the band does, and loading would rewind the filter.
        if (change != BandChange::None) eq_wave_load(w, i, b, change == BandChange::Cleared);
      }
    }
    // The last band delivers frame 0 at step count - 1. With 3 bands, the first span of 64 steps
    // therefore writes 62 frames, starting from wet_l + 2. Writing in place never overtakes the
    // reading, as output frames trail the input by count - 1.
    const std::size_t first = std::max(t0, count - 1);
    if (first < t1) {
      const std::size_t f = first + 1 - count;
      write_output(eq, k.out_target, k.c_out, w.wet_l + (first - t0), w.wet_r + (first - t0),
                   l + f, r + f, t1 - first);
    }
  }
  // Edit counts are taken after all redesigns of this block, which the lanes have already
  // received, so the next block can resume from them.
  for (std::size_t i = 0; i < count; ++i) {
    eq_wave_save(w, i, *bands[i]);
    kept.index[i] = index[i];
    kept.edits[i] = bands[i]->edits;
  }
  kept.valid = true;
  kept.width = width;
  kept.count = count;
  // A settled band's chunk ends only flush what is already flushed and zero its readout.
  if (still && start + total >= kEqChunk) {
    for (std::size_t i = 0; i < count; ++i) end_band_but_sections(*bands[i], tap, index[i]);
  }
  push_mids(tap.lane(1), l, r, total);
  eq.chunk_pos = (start + total) % kEqChunk;
}

}  // namespace

// Fills the rows from an empty map, so they hold defaults before the first eq_set_params.
ParametricEq::ParametricEq() { eq_read_rows(ParamMap{}, rows); }

// Does the work of cached_auto_gain_db without touching any processor state. The result is the raw
// change; eq_set_params negates it and limits it to 18 dB either way.
double eq_auto_gain_db(std::span<const EqBand, kEqBandCount> bands, double sample_rate,
                       double scale) {
  std::array<double, kEqAutoGainPoints> p;
  p.fill(1.0);
  std::array<double, kEqAutoGainPoints> terms;
  AnalysisPoints x;
  analysis_points(x, sample_rate);
  for (const EqBand& band : bands) {
    if (!band.on) continue;
    fill_power_terms(terms, band, sample_rate, scale, x);
    for (std::size_t n = 0; n < kEqAutoGainPoints; ++n) p[n] *= terms[n];
  }
  return mean_power_db(p);
}

// Filters keep their old designs and states until the next eq_set_params, so that call belongs
// between this one and eq_process.
void eq_prepare(ParametricEq& eq, double sample_rate) {
  eq.sample_rate = sample_rate;
  eq.meter.tap->sample_rate.store(static_cast<float>(sample_rate), std::memory_order_relaxed);
  eq.meter.tap->lane_rate.store(0.0f, std::memory_order_relaxed);
  eq.initialised = false;
  eq.chunk_pos = 0;
}

void eq_set_params(ParametricEq& eq, const ParamMap& params) {
  eq_read_rows(params, eq.rows);
  for (std::size_t i = 0; i < kEqBandCount; ++i) {
    EqBand t = eq_band_from_rows(eq.rows, i);
    // From here on a bypassed band is simply an off band, so it fades out like one.
    t.on = t.on && !t.bypass;
    t.bypass = false;
    eq.bands[i].target = t;
  }
  eq.output_db = eq.rows[kEqOutputRow];
  eq.auto_gain = eq.rows[kEqAutoGainRow] > 0.5;
  eq.scale_target = std::clamp(eq.rows[kEqScaleRow], 0.0, 2.0);
  eq.solo_target = eq_round_clamp(eq.rows[kEqSoloRow], 0, kEqBandCount);
  // Needs the targets and scale_target set above. The sign is reversed to compensate: bands adding
  // 6 dB give -6 dB.
  eq.auto_gain_db = eq.auto_gain ? -std::clamp(cached_auto_gain_db(eq), -18.0, 18.0) : 0.0;
  eq.meter.tap->set_level(kEqAutoGainSlot, static_cast<float>(eq.auto_gain_db));
  // Comes last because snap reads the output level, auto gain, scale, solo and targets set above.
  // Later calls only move targets and leave the glides to the chunks.
  if (!eq.initialised) {
    eq.initialised = true;
    snap(eq);
  }
}

void eq_reset(ParametricEq& eq) {
  snap(eq);
  // snap leaves every band not running, so the next block has to start a new chunk to bring them
  // back.
  eq.chunk_pos = 0;
}

void eq_process(ParametricEq& eq, std::span<float> left, std::span<float> right) {
  const std::size_t total = std::min(left.size(), right.size());
  if (total == 0) return;
  // Must precede wave_fits, which reads the decisions made here. A block that resumes a chunk
  // keeps those made at its start.
  if (eq.chunk_pos == 0) begin_chunk(eq);
  const ProcessConsts k = process_consts(eq);
  if (eq_simd_in_use() != SimdPath::Scalar && wave_fits(eq)) {
    process_wave(eq, k, left.data(), right.data(), total);
  } else {
    process_chunks(eq, k, left.data(), right.data(), total);
  }
}

}  // namespace brovane
