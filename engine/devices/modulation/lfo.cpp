/*
 * Gives the start phase and per-frame increment of an LFO block, taken from the beat when synced
 * and from a sample count since an anchor when free. Both paths leave the end phase in the state,
 * which is where a newly anchored free run picks up.
 */
#include "engine/devices/modulation/lfo.hpp"

#include <algorithm>
#include <cmath>

#include "engine/tempo/tempo_map.hpp"

namespace brovane {
namespace {

double finite_or_zero(double x) { return std::isfinite(x) ? x : 0.0; }

LfoBlock synced_block(LfoState& s, const ProcessContext& c, double rate, double sync,
                      std::uint64_t frames) {
  const double tempo = std::isfinite(c.tempo_bpm) ? std::max(c.tempo_bpm, kLfoMinTempoBpm) : 120.0;
  // Beats per frame: 120 bpm at 48000 Hz gives 1/24000, so sync 4 makes a cycle of 96000 frames.
  const double bps = finite_or_zero(tempo / 60.0 / rate);
  double beat = s.free_beat;
  if (c.playing) {
    const double position = static_cast<double>(c.position);
    beat = c.tempo_map != nullptr ? seconds_to_beat(*c.tempo_map, position / rate)
                                  : position * bps;
  }
  beat = finite_or_zero(beat);
  // Kept up while playing too, so the beat runs on from the same place when the transport stops.
  s.free_beat = finite_or_zero(beat + bps * static_cast<double>(frames));
  // Drops the anchor, so a later free block with a nonzero rate starts from the last synced phase.
  s.anchor_increment = 0.0;
  LfoBlock b;
  b.start_phase = lfo_wrap(beat / sync);
  b.increment = finite_or_zero(bps / sync);
  return b;
}

LfoBlock free_block(LfoState& s, double rate, double rate_hz, std::uint64_t frames) {
  const double inc = finite_or_zero(rate_hz / rate);
  if (inc != s.anchor_increment) {
    s.anchor_phase = s.phase;
    s.anchor_increment = inc;
    s.samples_since_anchor = 0;
  }
  LfoBlock b;
  b.start_phase =
      lfo_wrap(static_cast<double>(s.samples_since_anchor) * inc + s.anchor_phase);
  b.increment = inc;
  s.samples_since_anchor += frames;
  return b;
}

}  // namespace

double lfo_wrap(double x) {
  if (!std::isfinite(x)) return 0.0;
  double r = std::fmod(x, 1.0);
  if (r < 0.0) r += 1.0;
  // A tiny negative remainder plus 1 can round to exactly 1, which must fold to 0.
  return r < 1.0 ? r : 0.0;
}

LfoBlock lfo_advance(LfoState& state, const ProcessContext& context, float sample_rate,
                     float rate_hz, float sync, std::uint64_t frames) {
  const double rate = static_cast<double>(sample_rate);
  LfoBlock b = sync > 0.0f ? synced_block(state, context, rate, sync, frames)
                           : free_block(state, rate, rate_hz, frames);
  state.phase = lfo_wrap(static_cast<double>(frames) * b.increment + b.start_phase);
  b.rate = static_cast<float>(rate * b.increment);
  return b;
}

}  // namespace brovane
