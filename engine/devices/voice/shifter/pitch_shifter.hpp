#pragma once
// Pitch-synchronous overlap-add shifter. The input sits in three rings; analysis marks a
// pitch period apart (locked with the help of a pitch detector) cut windowed grains out
// of it, and each grain is laid down at a synthesis mark: the spacing of the synthesis
// marks sets the output pitch, the read speed of a grain moves the formants. Grains are
// read through an eight-tap windowed sinc. Without a voice the input passes delayed by the
// look-ahead, and the engine crossfades between that dry path and the grains. Once per
// output period a controller says how far to shift.
//
// Output time is input time plus the look-ahead L: unshifted, the sample rendered at
// `now` is the input of `now` - L.
#include <array>
#include <cstdint>

#include "engine/devices/voice/pitch_detector.hpp"
#include "engine/devices/voice/shifter/grain_read.hpp"
#include "engine/devices/voice/shifter/input_rings.hpp"
#include "engine/devices/voice/shifter/pitch_marks.hpp"
#include "engine/devices/voice/shifter/sinc_table.hpp"

namespace brovane {

// Answers the engine once per output period.
struct ShiftAnswer {
  float shift;    // total shift in semitones
  float formant;  // grain read speed (formant factor)
};

class ShiftController {
 public:
  // The engine starts: the controller begins afresh.
  virtual void restart() = 0;
  // `sung`: the input pitch as a MIDI pitch; `dt`: seconds since the last call.
  virtual ShiftAnswer correct(float sung, float dt) = 0;

 protected:
  ~ShiftController() = default;
};

enum class FadeState : std::uint32_t { Dry = 0, Wet = 1, FadingIn = 2, FadingOut = 3 };

// One rendered sample: the dry pair (input delayed by L), the wet pair (grains plus the
// dry share), the dry share itself and whether a grain sounded.
struct ShiftedSample {
  float dry_l, dry_r;
  float wet_l, wet_r;
  float dry_share;
  bool grain_sounded;
};

// Rendered samples of one run of the shifter, field by field (the arrays have room for the
// run passes' padding).
inline constexpr std::size_t kShiftRun = 128;
struct ShiftedRun {
  float dry_l[kShiftRun + kGrainRunPad];
  float dry_r[kShiftRun + kGrainRunPad];
  float wet_l[kShiftRun + kGrainRunPad];
  float wet_r[kShiftRun + kGrainRunPad];
  std::int32_t sounded[kShiftRun + kGrainRunPad];  // -1 where a grain sounded
  float dry_share;                                 // the same over a run

  ShiftedSample at(std::size_t k) const {
    return {dry_l[k], dry_r[k], wet_l[k], wet_r[k], dry_share, sounded[k] != 0};
  }
};

struct PitchShifter {
  InputRings rings;
  PitchDetector detector;
  PitchMarks marks;
  SincTable sinc_table = make_sinc_table();
  std::array<Grain, 4> grains{};
  std::uint64_t lookahead = 0;  // L
  float sample_rate = 48000.0f;
  FadeState fade_state = FadeState::Dry;
  float fade_len = 1.0f;
  double fade_start = 0.0;
  std::uint64_t last_grain = 0;
  double last_centre = 0.0;
  double last_delay = 0.0;
  double pending_centre = 0.0;
  float last_analysis_period = 100.0f;
  float last_output_period = 100.0f;
  float pending_half = 0.0f;
  float pending_rate = 1.0f;
  float pending_gain = 1.0f;
  bool active = false;
  bool pending = false;
  bool pending_identity = false;
  bool pending_unshifted = false;
};

// Allocates the rings for the rate (main thread), configures the detector for
// `lowest_hz` .. `highest_hz` and resets.
void shifter_prepare(PitchShifter& s, float sample_rate, float lowest_hz, float highest_hz);

// The detector's search range alone, keeping the running state.
void shifter_set_range(PitchShifter& s, float lowest_hz, float highest_hz);

// Zeroes the rings, the detector and the marks, sets the clock to 4 x ring length,
// deactivates every grain and returns to the dry path.
void shifter_reset(PitchShifter& s);

// A new look-ahead stops the engine at once (it restarts cleanly with the new delay).
void shifter_set_lookahead(PitchShifter& s, std::uint64_t lookahead);

// One input pair in, one output sample out; the clock advances by one.
ShiftedSample shifter_step(PitchShifter& s, float left, float right, ShiftController& control);

// Steps the shifter over the first of up to n input pairs (at most kShiftRun) as
// shifter_step would one at a time, while the engine runs steadily: it stops before a
// sample on which the controller would be asked or the engine would start or stop, and on
// a fade. Samples on which nothing falls render as runs. Returns how many; 0 when the next
// sample needs shifter_step.
std::size_t shifter_run(PitchShifter& s, const float* left, const float* right, std::size_t n,
                        ShiftController& control, ShiftedRun& out);

// Whether the shifter is on the dry path alone: the engine stopped, the marks unlocked, no
// grain sounding and no fade under way.
bool shifter_idle(const PitchShifter& s);

// What shifter_run_idle did: `count` samples passed dry; with `stepped`, the sample after
// them locked the marks and was stepped in full, giving `last`.
struct IdleRun {
  std::size_t count;
  bool stepped;
  ShiftedSample last;
};

// Steps an idle shifter over up to n input pairs, each replaced in place by its dry pair
// (the same as shifter_step, whose wet pair equals the dry one there), until an analysis
// locks the marks: that sample is stepped in full and ends the run.
IdleRun shifter_run_idle(PitchShifter& s, float* left, float* right, std::size_t n,
                         ShiftController& control);

}  // namespace brovane
