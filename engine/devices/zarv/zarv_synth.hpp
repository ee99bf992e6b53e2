#pragma once
// The wavetable synthesizer's record: its parameter arrays, voice pool, effect rack,
// oscillator tables and compiled modulation, with the operations that do not render.
//
// Wavetables reach the audio thread only in a ZarvTableMessage built on the main thread:
// the record never asks the store for a table, and a handle it lets go waits in its
// retired list until the next message carries it back to be freed there.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/devices/zarv/fx/fx_rack.hpp"
#include "engine/devices/zarv/library/zarv_state.hpp"
#include "engine/devices/zarv/wavetable/wavetable.hpp"
#include "engine/devices/zarv/wavetable/wavetable_names.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/devices/zarv/zarv_voice.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane::zarv {

inline constexpr std::size_t kVoicePool = 40;
inline constexpr std::size_t kOscCount = 3;
inline constexpr std::size_t kHeldStack = 32;
inline constexpr std::size_t kRetiredTables = 12;
inline constexpr std::size_t kUserTableFirst = 160;  // table values 160..162 pick the user slots

enum class ParamCurve : std::uint8_t { Linear, Log, Cubic };
struct ParamCurveRecord {
  float min = 0.0f;
  float max = 1.0f;
  ParamCurve curve = ParamCurve::Linear;
};
// One record per row, built once per process.
const std::array<ParamCurveRecord, kParamCount>& param_curves();
// A row's value at position t of its range (t clamped to 0..1).
float curve_value(const ParamCurveRecord& c, float t);

// saturating_cast<std::uint64_t>(v) by float compares (2^64 is a float), without its
// long double ones.
inline std::uint64_t zarv_whole(float v) {
  if (!(v > 0.0f)) return 0;  // NaN, zero and below
  if (v >= 0x1p64f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

// The built-in tables the main thread selected, sent to the audio thread; it goes back
// carrying the tables the audio thread held before and those it let go.
struct ZarvTableMessage final : ProcessorMessage {
  std::array<std::size_t, kOscCount> index{};  // built-in index of each entry
  std::array<WavetablePtr, kOscCount> tables;  // none: no entry
  std::array<WavetablePtr, kRetiredTables> retired;
};

// The message the main thread sends for a patch: the built-in tables its three
// oscillator rows select (taken from the store, built when missing).
void zarv_fill_table_message(ZarvTableMessage& message, const ParamMap& patch);
// The same, boxed for the host bridge (the state text plays no part).
std::unique_ptr<ProcessorMessage> zarv_table_message(const ParamMap& patch, std::optional<std::string_view> state);

struct HeldNote {
  std::uint8_t note = 0;
  std::uint8_t channel = 0;
  float velocity = 0.0f;
};

// What the panel shows, written after every block (and into the tap's level slots: 0
// voices, 1 load, 2 and 3 peaks, 4..26 sources, 30 idle).
struct ZarvLiveValues {
  float voices = 0.0f;  // Held and Released
  float cpu_load = 0.0f;
  float peak_left = 0.0f;  // running maxima, taken back to 0 by the reader
  float peak_right = 0.0f;
  std::array<float, kModSourceCount> sources{};
  float idle = 1.0f;
};

struct ZarvSynth {
  std::array<float, kParamCount> plain{};
  std::array<float, kParamCount> norm_target{};
  std::array<float, kParamCount> norm{};
  std::array<float, kParamCount> effective{};
  std::array<bool, kParamCount> modulatable{};
  // Smoothed pitch bend, mod wheel, aftertouch, chaos output and follower level.
  float bend = 0.0f, modwheel = 0.0f, aftertouch = 0.0f, chaos_out = 0.0f, follower = 0.0f;

  bool mod_dirty = false;
  bool plain_dirty = false;
  // Counts the changes of the rows, tables and routes a voice's chunk reads (a new rate
  // frees every voice): a voice's steady chunk stands only while it does.
  std::uint64_t input_epoch = 0;
  bool applied_once = false;
  bool sustain = false;
  bool idle = true;

  std::vector<ZarvVoice> voices;  // kVoicePool, built once
  FxRack rack;

  // Oscillator tables with the keys they were taken for, the fallback (built-in table 0),
  // the user slots and the hash of the state text they came from.
  std::array<WavetablePtr, kOscCount> osc_tables;
  std::array<std::uint64_t, kOscCount> osc_keys{};
  WavetablePtr fallback;
  std::array<WavetablePtr, kUserTableCount> user_tables;
  std::uint64_t state_hash = 0;
  // Built-in tables delivered by the last message, and handles waiting to go back.
  std::array<std::size_t, kOscCount> delivered_index{};
  std::array<WavetablePtr, kOscCount> delivered;
  std::array<WavetablePtr, kRetiredTables> retired;
  std::size_t retired_count = 0;

  std::array<ModRoute, kMaxModRoutes> voice_routes{};
  std::size_t voice_route_count = 0;
  std::array<ModRoute, kMaxModRoutes> global_routes{};
  std::size_t global_route_count = 0;
  std::array<bool, kModSourceCount> source_used{};
  std::array<bool, 4> env_used{};
  std::array<bool, 4> lfo_used{};
  std::array<bool, 4> warp_modulator{};  // oscillators 1..3, sub
  std::array<bool, 4> pitch_heard{};     // the sources whose frequency is read: sounding or a warp's

  std::array<ZarvLfoSettings, 4> shared_lfo_settings{};
  std::array<ZarvLfo, 4> shared_lfos{};
  std::array<float, 4> shared_lfo_out{};
  std::array<float, 4> macros{};
  std::array<float, 3> chaos{0.1f, 0.0f, 20.0f};

  // Notes and controllers.
  std::array<float, 16> channel_bend{};
  std::array<float, 16> channel_pressure{};
  std::array<float, 16> channel_slide{};
  float bend_target = 0.0f, modwheel_target = 0.0f, aftertouch_target = 0.0f;
  std::uint8_t last_note = 60;
  std::uint32_t rng = 0x2F6E2B1Du;
  std::uint64_t note_counter = 0;
  std::array<HeldNote, kHeldStack> held{};
  std::size_t held_count = 0;
  std::size_t keys_down = 0;
  std::array<bool, 128> sustained{};

  // Rendering.
  std::uint32_t control_block = 16;
  float sample_rate = 48000.0f;
  double tempo_bpm = 120.0;
  std::array<float, kModSourceCount> global_sources{};
  std::array<float, kFxRowCount> fx_effective{};
  std::array<std::array<float, 2>, 2> mono_below_state{};
  BiquadCoeffs mono_below_coeffs{};
  float mono_below_hz = 0.0f;
  float output_gain = 1.0f;
  // A control step's smoothing factors, kept while its length in ms stands.
  struct StepFactors {
    float step_ms = std::numeric_limits<float>::quiet_NaN();
    float smoothing = 0.0f, controllers = 0.0f, follower_rise = 0.0f, follower_fall = 0.0f;
  } step_factors;
  // The output gain of a level in dB, kept while the level stands.
  float gain_db = std::numeric_limits<float>::quiet_NaN();
  float gain_of_db = 1.0f;
  float newest_note_hz = 220.0f;
  float newest_note_pitch = std::numeric_limits<float>::quiet_NaN();  // what newest_note_hz was made for
  std::uint64_t silent_frames = 0;
  float cpu_load = 0.0f;
  ZarvLiveValues live;
  // One 8192-value lane: the mono output while not idle.
  MeterTapWriter meter;
};

// Every row at its default, table 0 on the three oscillators, the voice pool and rack
// built, idle. Main thread.
ZarvSynth new_zarv_synth();
// Main thread (sizes filter and effect memories).
void zarv_prepare(ZarvSynth& s, float sample_rate, std::uint32_t max_block);
// A whole patch: rows missing from the map (or not finite) return to their defaults.
void zarv_set_params(ZarvSynth& s, const ParamMap& params);
// One row's change; always handled (the table and some effect rows wait for the next map).
bool zarv_set_param(ZarvSynth& s, std::uint64_t row, double value);
// The state text's custom tables (built here: off the audio thread).
void zarv_load_state(ZarvSynth& s, std::optional<std::string_view> text);
void zarv_reset(ZarvSynth& s);
// Takes the delivered tables and sends back the held and retired ones.
void zarv_take_tables(ZarvSynth& s, ZarvTableMessage& message);
// Compiles the 32 modulation slots of `plain`.
void rebuild_mod_routes(ZarvSynth& s);

// 64-bit FNV-1a of the present slots' names and data, each followed by its frame count.
std::uint64_t user_tables_hash(const UserTableSlots& slots);

}  // namespace brovane::zarv

namespace brovane::zarv {

// Notes and controllers (what each MIDI event does; when it happens is the block's).
void zarv_midi_event(ZarvSynth& s, const MidiEvent& event);
void start_voice(ZarvSynth& s, ZarvVoice& v, std::uint8_t note, std::uint8_t channel, float velocity,
                 float start_pitch, std::uint64_t age, std::uint32_t seed);
void retarget_voice(ZarvSynth& s, ZarvVoice& v, std::uint8_t note, float velocity, bool retrigger, std::uint64_t age);
void release_voice(ZarvVoice& v);
// The four shared LFOs' settings from `plain`.
void refresh_lfo_settings(ZarvSynth& s);
void retrigger_global_lfos(ZarvSynth& s);
// The step values of LFO `lfo` (0..3) in `plain`.
std::span<const float, 16> lfo_step_values(const ZarvSynth& s, std::size_t lfo);
// A voice's LFO settings (rate as set; the caller resolves modulation).
ZarvLfoSettings lfo_settings_of(const ZarvSynth& s, std::size_t lfo);

}  // namespace brovane::zarv

namespace brovane::zarv {

// A modulatable row's value for one voice: `effective` while its offset is 0.
float modulated_value(const ZarvVoice& v, const ZarvSynth& s, std::size_t row);
ZarvEnvelopeSettings envelope_settings(const ZarvVoice& v, const ZarvSynth& s, std::size_t index);
ZarvFilterSettings voice_filter_settings(const ZarvVoice& v, const ZarvSynth& s, std::size_t index);
// min(frames, 64) frames of the voice added into the outputs.
void render_voice(ZarvVoice& v, const ZarvSynth& s, float* out_left, float* out_right, std::size_t frames);
// The row indices the block renderer, the voice renderer and the note handling look up by
// name, built now: called where a synthesizer is made, so that no process call builds them.
void render_block_rows_warm();
void render_voice_rows_warm();
void note_rows_warm();
// Frames in control steps from `position` (the transport's, of the first frame).
void render_block(ZarvSynth& s, float* left, float* right, std::size_t frames, const ProcessContext& context,
                  std::uint64_t position);
// One sub-block into cleared buffers, events at their frames.
void zarv_process(ZarvSynth& s, float* left, float* right, std::uint32_t frames, const ProcessContext& context);
// The output safety curve above -3 dBFS.
float zarv_soft_clip(float y);

}  // namespace brovane::zarv
