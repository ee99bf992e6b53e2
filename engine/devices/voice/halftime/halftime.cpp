#include "engine/devices/voice/halftime/halftime.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/devices/voice/halftime/halftime_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/numeric.hpp"
#include "engine/tempo/tempo_map.hpp"

namespace brovane {
namespace {

// Only the window clock, the read heads and the crossfade go frame by frame; keeping
// the input, the wet/dry blend and the meter peaks run as block passes. Every pass is
// element-wise, so the result does not depend on where blocks and chunks begin.

// Where a head reads at elapsed time w of a window, how fast it moves there, its gain and
// the slice it plays.
struct Head {
  double position;
  double speed;
  float gain;
  std::int64_t slice;
};

// saturating_cast<std::int64_t> of a whole value, without its long double path for the
// values that fit.
inline std::int64_t whole_to_int(double v) {
  constexpr double kFits = 9.2e18;
  return v > -kFits && v < kFits ? static_cast<std::int64_t>(v) : saturating_cast<std::int64_t>(v);
}

// The slice of stutter and reverse at elapsed time w.
inline double slice_of(double w, double slice_length) { return std::floor(w / slice_length); }

// read_head at w in slice j = slice_of(w, slice_length) (only stutter and reverse read j).
[[gnu::always_inline]] inline Head read_head_in(HalftimeMode mode, double start, double length,
                                                double slice_length, double w, double j) {
  switch (mode) {
    case HalftimeMode::Stutter:
      return {start + w - j * slice_length, 1.0, 1.0f, whole_to_int(j)};
    case HalftimeMode::Reverse:
      // During slice j the slice before it plays backwards; during slice 0 the audio
      // just before the window.
      return {start + 2.0 * j * slice_length - w - 1.0, -1.0, 1.0f, whole_to_int(j)};
    case HalftimeMode::TapeStop: {
      // The speed falls as r^1.5; the position is its integral.
      const double r = 1.0 - std::clamp(w / length, 0.0, 1.0);
      const double root = std::sqrt(r);
      const float rf = static_cast<float>(r);
      const float gain = std::min(std::sqrt(rf * std::sqrt(rf)), 1.0f);
      return {start + (1.0 - r * r * root) * length / 2.5, r * root, gain, 0};
    }
    case HalftimeMode::Halftime:
    default:
      return {start + 0.5 * w, 0.5, 1.0f, 0};
  }
}

inline bool sliced(HalftimeMode mode) {
  return mode == HalftimeMode::Stutter || mode == HalftimeMode::Reverse;
}

[[gnu::always_inline]] inline Head read_head(HalftimeMode mode, double start, double length,
                                             double slice_length, double w) {
  return read_head_in(mode, start, length, slice_length, w,
                      sliced(mode) ? slice_of(w, slice_length) : 0.0);
}

// `ratio` is slice_beats / length_beats.
double slice_length_of(double ratio, double window_length) {
  return std::min(window_length, std::max(16.0, ratio * window_length));
}

// The head `from` takes over as the one that fades out, one step on.
void start_fade(HalfTime& h, const Head& from, std::uint32_t fade_samples) {
  h.fade = {from.position + from.speed, from.speed, from.gain};
  h.fade_length = fade_samples;
  h.fade_left = fade_samples;
}

void forget_window(HalfTime& h) {
  h.window = kNoWindow;
  h.started = false;
  h.fade_left = 0;
  h.expected_position = -1;
  h.free_beat = 0.0;
}

// What stays fixed over one block.
struct BlockClock {
  double beat;            // at the next frame
  double beat_step;       // beats per sample
  double window_samples;  // the read heads' span for a new window
  double slice_ratio;     // slice_beats / length_beats
  std::uint32_t fade_samples;
};

struct LastFrame {
  double fraction = 0.0;
  double head = 0.0;
};

// The window index k of a beat and the place c in that window (0..1, a NaN 0).
struct WindowPlace {
  std::int64_t k;
  double c;
};
inline WindowPlace window_place(double beat, double length_beats) {
  const double x = beat / length_beats;
  const std::int64_t k = whole_to_int(std::floor(x + 1e-9));
  const double c = x - static_cast<double>(k);
  return {k, c >= 0.0 ? std::min(c, 1.0) : 0.0};
}

// Whether a run of values, monotone from `first` to `last`, keeps one index throughout:
// both ends finite and alike.
inline bool one_index(double first, double last) {
  return first == last && std::isfinite(first);
}

LastFrame run_frames(HalfTime& h, BlockClock& clock, std::size_t m) {
  HalftimeScratch& s = h.scratch;
  HalftimeHistory& hist = h.history;
  const double earliest = static_cast<double>(hist.earliest);
  const float half_pi = static_cast<float>(std::numbers::pi / 2.0);
  double* beats = s.beat.data();
  for (std::size_t i = 0; i < m; ++i) {
    beats[i] = clock.beat;
    clock.beat += clock.beat_step;
  }
  // The beats rise (or stay), so the window index and the slice index only rise along
  // the chunk: when the chunk's ends agree with the window and slice in force, so does
  // every frame between them, and their divisions are left out.
  bool steady_window = false;
  bool steady_slice = false;
  double steady_j = 0.0;
  if (m > 0 && clock.beat_step >= 0.0 && std::isfinite(beats[0]) && std::isfinite(beats[m - 1])) {
    const double x0 = beats[0] / h.length_beats;
    const double x1 = beats[m - 1] / h.length_beats;
    steady_window = one_index(std::floor(x0 + 1e-9), std::floor(x1 + 1e-9)) &&
                    window_place(beats[0], h.length_beats).k == h.window && h.started;
    if (steady_window && sliced(h.mode)) {
      const double sl = slice_length_of(clock.slice_ratio, h.window_length);
      const double j0 = slice_of(static_cast<double>(hist.count) - h.window_start, sl);
      const double j1 = slice_of(static_cast<double>(hist.count + (m - 1)) - h.window_start, sl);
      steady_slice = one_index(j0, j1) && whole_to_int(j0) == h.slice;
      steady_j = j0;
    }
  }
  if (steady_window) {
    h.affected = ((h.pattern >> static_cast<std::uint32_t>(h.window & 7)) & 1u) != 0 && h.active;
  }
  LastFrame last;
  for (std::size_t i = 0; i < m; ++i) {
    const std::uint64_t at = hist.count & hist.mask;
    hist.left[at] = s.in_l[i];
    hist.right[at] = s.in_r[i];
    const double count = static_cast<double>(hist.count);

    if (!steady_window) {
      const WindowPlace place = window_place(beats[i], h.length_beats);
      const std::int64_t k = place.k;
      const bool hit = ((h.pattern >> static_cast<std::uint32_t>(k & 7)) & 1u) != 0 && h.active;
      if (k != h.window) {
        if (h.started) {
          const double w = count - h.window_start - 1.0;
          start_fade(h, read_head(h.mode, h.window_start, h.window_length,
                                  slice_length_of(clock.slice_ratio, h.window_length), w),
                     clock.fade_samples);
        }
        h.window = k;
        h.window_length = clock.window_samples;
        h.window_start = std::max(count - clock.window_samples * place.c, earliest);
        h.slice = 0;
        h.started = true;
      }
      h.affected = hit;
      last.fraction = place.c;
    }

    const double w = count - h.window_start;
    const double slice_length = slice_length_of(clock.slice_ratio, h.window_length);
    const Head head =
        steady_slice
            ? read_head_in(h.mode, h.window_start, h.window_length, slice_length, w, steady_j)
            : read_head(h.mode, h.window_start, h.window_length, slice_length, w);
    if (head.slice != h.slice) {
      start_fade(h, read_head(h.mode, h.window_start, h.window_length, slice_length, w - 1.0),
                 clock.fade_samples);
      h.slice = head.slice;
    }
    const StereoSample now = history_read(hist, head.position);
    float wl = now.l * head.gain;
    float wr = now.r * head.gain;
    if (h.fade_left > 0) {
      // Equal power, from all old head at the first frame to all new head at the last.
      const float phi = static_cast<float>(h.fade_left) / static_cast<float>(h.fade_length) * half_pi;
      const float cs = std::cos(phi), sn = std::sin(phi);
      const StereoSample old = history_read(hist, h.fade.position);
      wl = wl * cs + old.l * h.fade.gain * sn;
      wr = wr * cs + old.r * h.fade.gain * sn;
      h.fade.position += h.fade.speed;
      --h.fade_left;
    }
    const float target = h.affected ? h.mix : 0.0f;
    if (std::fabs(target - h.wet) < 1e-7f) {
      h.wet = target;
    } else {
      h.wet += (target - h.wet) * h.wet_coeff;
    }
    s.wet_l[i] = wl;
    s.wet_r[i] = wr;
    s.level[i] = h.wet;

    last.head = head.position;
    ++hist.count;
  }
  if (steady_window) last.fraction = window_place(beats[m - 1], h.length_beats).c;
  return last;
}

void write_slots(HalfTime& h, const LastFrame& last) {
  MeterTap& tap = *h.meter.tap;
  tap.set_level(kHalftimeWindowPosSlot, static_cast<float>(last.fraction));
  tap.set_level(kHalftimeHeadSlot, static_cast<float>((last.head - h.window_start) /
                                                      std::max(h.window_length, 1.0)));
  tap.set_level(kHalftimeStepSlot, static_cast<float>(h.window & 7));
  tap.set_level(kHalftimeWetSlot, h.wet);
  tap.set_level(kHalftimeSecondsSlot,
                static_cast<float>(h.window_length / static_cast<double>(h.sample_rate)));
  tap.set_level(kHalftimeShortenedSlot, h.too_long ? 1.0f : 0.0f);
}

}  // namespace

HalfTime::HalfTime() { halftime_prepare(*this, 48000.0f); }

std::uint32_t halftime_fade_samples(float smooth_ms, float sample_rate) {
  const double samples =
      std::trunc(static_cast<double>(smooth_ms) * 0.001 * static_cast<double>(sample_rate));
  return std::max(saturating_cast<std::uint32_t>(samples), 8u);
}

void halftime_prepare(HalfTime& h, float sample_rate) {
  h.sample_rate = sample_rate;
  halftime_history_allocate(h.history, sample_rate);
  tap_set_sample_rate(h.meter, sample_rate);
  h.wet_coeff = static_cast<float>(
      1.0 - std::exp(-1.0 / std::max(0.005 * static_cast<double>(sample_rate), 1.0)));
  forget_window(h);
}

void halftime_set_params(HalfTime& h, const ParamMap& params) {
  const HalftimeSettings s = read_halftime_settings(params, h.rows);
  h.mode = s.mode;
  h.length_beats = s.length_beats;
  h.slice_beats = s.slice_beats;
  h.active = s.active;
  h.pattern = s.pattern;
  h.mix = s.mix;
  h.smooth_ms = s.smooth_ms;
}

void halftime_reset(HalfTime& h) {
  halftime_history_clear(h.history);
  forget_window(h);
}

StereoSample halftime_read(const HalfTime& h, double position) {
  return history_read(h.history, position);
}

void halftime_process(HalfTime& h, std::span<float> left, std::span<float> right,
                      const ProcessContext& context) {
  const std::size_t n = std::min(left.size(), right.size());
  const double rate = static_cast<double>(h.sample_rate);
  const double tempo = std::isfinite(context.tempo_bpm) ? context.tempo_bpm : 120.0;

  // The beat at the block start: the song's while the transport plays (held to the last
  // block's end when the position follows on, so blocks do not drift), else our own.
  const std::uint64_t p = context.position;
  double beat = h.free_beat;
  if (context.playing) {
    const double seconds = static_cast<double>(p) / rate;
    beat = context.tempo_map != nullptr ? seconds_to_beat(*context.tempo_map, seconds)
                                        : seconds * tempo / 60.0;
    if (h.expected_position >= 0) {
      if (p == static_cast<std::uint64_t>(h.expected_position)) {
        if (std::fabs(beat - h.last_beat) < 0.001) beat = h.last_beat;
      } else {
        h.window = kNoWindow;  // a jump or a loop: a new window on the first frame
      }
    }
  }
  h.expected_position = saturating_cast<std::int64_t>(static_cast<double>(p) + static_cast<double>(n));

  const double window = rate * h.length_beats * 60.0 / std::max(tempo, 1.0);
  const double limit = 0.45 * static_cast<double>(h.history.mask);
  h.too_long = window > limit;
  BlockClock clock{beat, tempo / 60.0 / rate, std::min(window, limit), h.slice_beats / h.length_beats,
                   halftime_fade_samples(h.smooth_ms, h.sample_rate)};

  HalftimeScratch& s = h.scratch;
  LastFrame last;
  for (std::size_t start = 0; start < n; start += kHalftimeChunk) {
    const std::size_t m = std::min(kHalftimeChunk, n - start);
    float* l = left.data() + start;
    float* r = right.data() + start;
    kernels::finite_or_zero_block(l, s.in_l.data(), m);
    kernels::finite_or_zero_block(r, s.in_r.data(), m);
    // A NaN on the right reads the left.
    kernels::stereo_abs_max_block(r, l, s.peak.data(), m);
    kernels::offer_run(h.meter, 0, s.peak.data(), m);
    last = run_frames(h, clock, m);
    kernels::wet_blend_block(l, s.wet_l.data(), s.level.data(), m);
    kernels::wet_blend_block(r, s.wet_r.data(), s.level.data(), m);
    kernels::stereo_abs_max_block(r, l, s.peak.data(), m);
    kernels::offer_run(h.meter, 1, s.peak.data(), m);
  }
  if (n > 0) write_slots(h, last);

  if (!context.playing) h.free_beat = std::isfinite(clock.beat) ? clock.beat : 0.0;
  h.last_beat = clock.beat;
}

}  // namespace brovane
