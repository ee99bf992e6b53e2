#pragma once
// Glorn's processor record: the 195 parameter values, the held-note stack and note
// choice, glide set-up, envelope triggering, the pattern generator (arpeggiator and
// sequencer), the voice (voice/) and the tape delay and spring (fx/), and a meter tap
// whose value slots the panel reads.
//
// Tap: no level lanes, one scope lane (the mono sum). Value slots: 0 cpu load, 1 block
// peak (the panel takes it back to 0), 2 amp and 3 filter envelope level, 4 cutoff Hz,
// 5 shown step (-1), 6 note-ons, 7 last note, 8 a key held, 9 and 10 the two glide
// pitches, 11 and 12 the LFOs, 13 osc 3's modulation value, 14 asleep, 15 voices
// sounding, 16 pattern running, 17 resonance and 18 drive after modulation.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/devices/glorn/fx/glorn_fx.hpp"
#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/devices/glorn/glorn_pattern.hpp"
#include "engine/devices/glorn/voice/glorn_voice.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

inline constexpr std::uint32_t kGlornLatency = 24;

// The values as the rows read a parameter map: every row clamped to its range (a missing
// or non-finite value takes the row default), the non-continuous kinds rounded.
using GlornValues = std::array<float, kGlornParamCount>;
GlornValues glorn_read_values(const ParamMap& params);
// One row's value as stored; none for a non-finite value.
std::optional<float> glorn_stored_value(std::size_t row, double value);

// One frame's values for the audio passes of the renderer besides its sources and
// effects: osc 2's value just after a hard sync and the feedback amount.
struct GlornRunFrame {
  float zero2;
  float F;
};

// A run's control values: its frames, sources, effects' amounts, amp frames, the frames' ladder k, pass-band
// lift and output gain, the steps' cutoff exponents, cutoffs, amp levels, mixer inputs and
// driven inputs, and the ladder coefficients and input gains.
inline constexpr std::size_t kGlornRunFrames = kGlornRun / 4;
struct GlornRun {
  GlornRunFrame frame[kGlornRunFrames];
  GlornSourceFrame source[kGlornRunFrames];
  GlornFxFrame fx[kGlornRunFrames];
  GlornAmpFrame amp[kGlornRunFrames];
  float k[kGlornRunFrames], comp[kGlornRunFrames], gain[kGlornRunFrames];
  float cut_exp[kGlornRun], cut[kGlornRun], amp_level[kGlornRun], in[kGlornRun], driven[kGlornRun];
  GlornSourceSteps steps;
  LadderRun ladder;
  LadderGains gains;
  bool uniform = false;  // every step has the first step's cutoff, k and pass-band lift
};

// The renderer's working buffers (kept here, off the audio thread's stack): two runs, as
// the control pass of the next run shares the step loop of this one, and the ladder
// outputs, amp outputs, both decimators' outputs and the effects' outputs of a run.
struct GlornRenderBuffers {
  GlornRun runs[2];
  float ys[kGlornRun], q[kGlornRun], half[kGlornRun / 2], mono[kGlornRunFrames];
  float wet_l[kGlornRunFrames], wet_r[kGlornRunFrames];
};

struct GlornSynth {
  float sample_rate = 48000.0f;
  GlornValues values{};
  // Counts the changes of `values`; the pattern was configured from the count it holds.
  std::uint64_t values_serial = 0, pattern_values_serial = ~std::uint64_t{0};
  bool smoothers_primed = false;

  std::array<HeldNote, kGlornHeldNotes> held_notes{};
  std::size_t held_count = 0;
  float key_note = 60.0f;
  float velocity = 0.8f;
  float accent = 0.0f;
  float bend = 0.0f, wheel_cc = 0.0f, aftertouch = 0.0f;
  GlideChannel glide_a, glide_b;
  bool has_played = false;
  bool asleep = true;
  std::uint64_t silent_samples = 0;
  std::uint32_t note_count = 0;
  std::uint8_t last_note = 60;
  float cpu_load = 0.0f;
  std::uint64_t free_clock = 0;
  bool was_playing = false;
  GlornPattern pattern;

  // Voice.
  std::array<OscState, 3> osc{};
  float sub_phase = 0.0f;
  std::uint32_t noise_rng = 0xC0FFEF;
  std::uint64_t noise_skipped = 0;  // steps of the noise generator not yet taken (while it is silent)
  float pink_b0 = 0.0f, pink_b1 = 0.0f, pink_b2 = 0.0f;
  std::uint32_t mod_noise_rng = 0xBAD5EED;
  std::array<DriftGenerator, 4> drift{{{11}, {23}, {37}, {53}}};
  std::uint32_t drift_counter = 0;
  std::array<GlornLfo, 2> lfo{{{0.0, 7}, {0.0, 19}}};
  GlornEnvelope filter_env, amp_env;
  std::array<double, 4> ladder{};  // s1..s4
  float last_y4 = 0.0f;
  GlornSmoothers smoothers;
  HalfBandDecimator dec1 = design_halfband(), dec2 = design_halfband();

  TapeDelay delay;
  SpringReverb spring;

  MeterTapWriter meter = meter_tap_new(0, 1);
  GlornRenderBuffers buffers;

  GlornSynth();
  GlornSynth(const GlornSynth&) = delete;
  GlornSynth& operator=(const GlornSynth&) = delete;
};

void glorn_set_sample_rate(GlornSynth& s, float rate);
void glorn_set_params(GlornSynth& s, const ParamMap& params);
bool glorn_set_param(GlornSynth& s, std::uint64_t row, double value);
void glorn_reset(GlornSynth& s);
inline std::uint32_t glorn_latency() { return kGlornLatency; }
void glorn_process(GlornSynth& s, std::span<float> left, std::span<float> right, const ProcessContext& context);
void glorn_pick_note(GlornSynth& s, bool glide_wanted, float glide_ms);

// The smoothers' targets from the values, and both stages set straight to them.
void glorn_smoother_targets(GlornSynth& s);
void glorn_prime_smoothers(GlornSynth& s);

// Renders left and right (equal lengths) from the note state; a tempo that is not finite
// and positive counts as 120 BPM. Asleep: zeros and nothing else changes.
void glorn_render_block(GlornSynth& s, std::span<float> left, std::span<float> right, float tempo_bpm);

}  // namespace brovane
