#pragma once
// Snib, the sample slicer: plays the slices of one recording from MIDI through 16 voices,
// a resonant filter with a tempo-synced wobble, drive, a bit crusher and four built-in
// effects (squash, compressor, delay, reverb).
//
// Meter tap (value slots only): 0 recording attached, 1 selected slice, 2 voices not idle,
// 3 output peak (only ever raised), 4 slice of the last note that started or moved a
// voice, 5 play position in seconds of the newest sounding voice (-1 when none), 6 slice
// count, 7 a recording loading in the background, 8 + s the level of slice s (s < 40),
// raised by the voices and taken back to 0 by the panel.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/assets/pcm/pcm_cache.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/or_message.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"
#include "engine/shared_slot.hpp"

namespace brovane::snib {

inline constexpr std::size_t kMaxSlices = 48;
inline constexpr std::size_t kVoices = 16;
inline constexpr std::size_t kChunk = 4096;
inline constexpr std::size_t kParamCount = 30;
inline constexpr std::size_t kSliceTapSlots = 40;

// Rows of SNIB_PARAMS, in order.
enum Param : std::size_t {
  kLevelDb, kKeymap, kSplit, kSlice, kPitchLock, kRoot, kTranspose, kPlay, kAttackMs, kReleaseMs,
  kGlideMs, kMono, kStutter, kReverse, kVelocity, kFilter, kCutoff, kResonance, kWobble, kWobbleRate,
  kDrive, kCrush, kSquash, kComp, kDelay, kDelaySync, kDelayFeedback, kReverb, kReverbSize, kWidth,
};

// The device's 30 parameter rows (the catalog's).
std::span<const ParamSpec> snib_params();

using SnibValues = std::array<double, kParamCount>;

// Tap slots.
enum TapSlot : std::size_t {
  kTapAttached = 0, kTapSelected = 1, kTapVoices = 2, kTapPeak = 3, kTapNoteSlice = 4,
  kTapPosition = 5, kTapSliceCount = 6, kTapLoading = 7, kTapSliceLevels = 8,
};

// A playable slice. While the recording's rate is unknown, start and end hold the pending
// marks -1 - seconds.
struct PlaySlice {
  std::optional<float> pitch;
  double start = 0.0;
  double end = 0.0;
  float gain = 1.0f;
  float tune = 0.0f;
  bool reverse = false;
};

enum class VoiceState : std::uint8_t { idle, playing, releasing };

struct SnibVoice {
  std::size_t slice = 0;
  double position = 0.0;
  double step = 1.0;
  double target_step = 1.0;
  float pan_left = 1.0f;
  float pan_right = 1.0f;
  std::uint64_t age = 0;
  double stutter_countdown = 0.0;
  float envelope = 0.0f;
  float amplitude = 1.0f;
  float fade = 1.0f;
  std::uint8_t note = 0;
  VoiceState state = VoiceState::idle;
  bool held = false;
};

using SharedRecording = std::shared_ptr<const CachedPcm>;

// Where a background loader hands its recording to the audio thread. Each new source
// gets a fresh inbox, so a loader of an earlier source publishes where nobody looks.
struct RecordingInbox {
  SharedSlot<const CachedPcm> slot;
};

// Starts a loader body on a thread of its own; false when no thread could be started.
using LoaderStarter = std::function<bool(std::function<void()>)>;

struct SnibEngine {
  std::unique_ptr<float[]> mix_left;
  std::unique_ptr<float[]> mix_right;
  std::unique_ptr<float[]> filter_scratch;  // a chunk's wobble phases, their gains, then three coefficients
  std::optional<std::string> source;
  std::array<PlaySlice, kMaxSlices> slices{};
  std::array<SnibVoice, kVoices> voices{};
  std::shared_ptr<RecordingInbox> inbox;
  std::array<std::unique_ptr<Processor>, 4> effects;  // ott, compressor, delay, reverb
  std::shared_ptr<MeterTap> tap;
  SharedRecording recording;
  std::size_t slice_count = 0;
  std::uint64_t note_counter = 0;
  std::size_t selected_slice = 0;
  double last_slice_value = -1.0;
  std::array<std::uint8_t, kVoices> held_notes{};
  std::size_t held_count = 0;
  SnibValues params{};
  std::array<float, 2> filter_s1{};  // per channel
  std::array<float, 2> filter_s2{};
  double wobble_phase = 0.0;
  std::array<float, 2> crush_hold{};
  std::array<ParamMap, 4> effect_maps;
  float sample_rate = 48000.0f;
  float crush_counter = 0.0f;
  float smoothed_level = 0.0f;
  float target_level = 0.0f;
  float drive_makeup = 1.0f;
  float block_peak = 0.0f;
  bool effects_dirty = true;
  bool offline = false;
  // How loaders start; empty for a detached thread of their own.
  LoaderStarter start_loader;
};

// The engine with its defaults, or "built-in effect" when one of its effects is missing.
OrMessage<std::unique_ptr<SnibEngine>> snib_engine_new();

void snib_prepare(SnibEngine& e, float sample_rate, std::uint32_t max_block);
void snib_set_params(SnibEngine& e, const ParamMap& params);
void snib_process(SnibEngine& e, float* left, float* right, std::uint32_t frames, const ProcessContext& context);
void snib_reset(SnibEngine& e);

// Stores the 30 values, moves the selection when `slice` changed, and reconfigures each
// built-in effect whose inputs changed (all of them while the dirty flag is set).
void apply_snib_fx_settings(SnibEngine& e, const SnibValues& values);

// Whole numbers of choice rows: rounded half away from zero, negatives 0.
std::size_t snib_choice(double v);
inline bool snib_switch(double v) { return v > 0.5; }

// --- voices (voice/)

enum class KeyKind : std::uint8_t { none, melodic, pad };
struct SnibKeyTarget {
  std::size_t slice = 0;
  float semitones = 0.0f;
  KeyKind kind = KeyKind::none;
};

SnibKeyTarget map_snib_key(const SnibEngine& e, std::uint8_t note);
// One MIDI event at the present frame; `tempo` is the clamped tempo.
void snib_handle_event(SnibEngine& e, const MidiEvent& event, double tempo);
// Adds every sounding voice into the mix buffers over [from, to) of the chunk.
void snib_render_voices(SnibEngine& e, std::size_t from, std::size_t to, double tempo);

// --- recording loading (load/)

// The cached recording of a path, without loading it.
SharedRecording recording_cache_find(const std::string& path);
void snib_load_state(SnibEngine& e, std::optional<std::string_view> text);
void snib_set_offline(SnibEngine& e, bool offline);
// The loader body: decodes the path into the cache, publishes it, clears tap slot 7.
void snib_loader_thread(const std::string& path, const std::shared_ptr<RecordingInbox>& inbox,
                        const std::shared_ptr<MeterTap>& tap);
// Takes up a published recording of the present source when none is attached.
void snib_adopt_recording(SnibEngine& e);

}  // namespace brovane::snib
