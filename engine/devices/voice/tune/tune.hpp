#pragma once
// Real-time pitch correction: the shifter finds the sung pitch and re-lays the voice
// period by period; the correction law steers each period toward the nearest allowed
// note (or a held MIDI note) at the retune speed, keeping the formants. A dry/wet mix and
// an output trim follow. In mix mode the whole path is delayed by a look-ahead of 10 to
// 20 ms, reported as latency.
//
// The record and its free functions serve any device that embeds the pitch correction;
// TuneProcessor is the registry's processor around one record.
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/voice/shifter/pitch_shifter.hpp"
#include "engine/devices/voice/tune/correction_law.hpp"
#include "engine/devices/voice/tune/held_notes.hpp"
#include "engine/devices/voice/tune/tune_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Meter lanes (about 120 values a second): 0 the sung pitch, 1 the tuned pitch, 2 the
// target pitch (each the last of its window, 0 while the engine is idle), 3 the peak of the
// mono input. Value slots, set after every block ("voiced": the engine runs and a pitch was
// sung): 0 sung pitch, 1 target pitch, 2 cents off the target, 3 voiced, 4 the largest output
// sample so far, 5 the look-ahead in samples, 6 cents moved, 7 tuned pitch, 8 held MIDI
// pitch classes as a 12-bit mask, 9 the detector's clarity.
struct Tune {
  MeterTapWriter meter = make_tune_meter();
  std::span<const ParamSpec> rows = tune_rows();
  PitchShifter shifter;
  ShiftedRun run{};  // the shifter's last quiet run
  CorrectionLaw law;
  HeldNotes held;
  float sample_rate = 48000.0f;
  float mix = 1.0f;
  float output_gain = 1.0f;
  float mix_smoothed = 1.0f;
  float gain_smoothed = 1.0f;
  float output_peak = 0.0f;

  Tune();
  // One writer per tap, and the law points at the held notes: no copies.
  Tune(const Tune&) = delete;
  Tune& operator=(const Tune&) = delete;

  static MeterTapWriter make_tune_meter();
};

// Stores the rate, allocates the shifter's rings (main thread), searches the mid voice's
// range until the next tune_set_params, and resets.
void tune_prepare(Tune& t, float sample_rate);

void tune_set_params(Tune& t, const ParamMap& params);

// Clears the audio state, the detector, the marks and the correction; held notes stay.
void tune_reset(Tune& t);

// Processes one block in place; the context's MIDI events are applied first.
void tune_process(Tune& t, std::span<float> left, std::span<float> right,
                  const ProcessContext& context);

// The look-ahead now in force, in samples.
inline std::uint32_t tune_latency(const Tune& t) {
  return static_cast<std::uint32_t>(t.shifter.lookahead);
}

}  // namespace brovane
