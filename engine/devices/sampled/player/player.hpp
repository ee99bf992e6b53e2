#pragma once
// Kesh, the sampled instrument player: one instrument of the instruments folder, chosen by
// its state text, loaded in the background and handed to the audio thread through the
// instrument slot; notes go to the generic or, for instruments with strings, the fretted
// profile, which start the 64 voices.
//
// Meter: one lane of 128 values (per block, the per-note peaks, note 0 first); slots 0 load
// status, 1 active voices, 2 articulation, 3 output peak, 4 fret of the newest fretted
// note, 8..15 fret + 1 and 16..23 level of each string's loudest voice, 24..27
// articulation, zone, layer and round robin of the newest voice, 28 the note counter.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/builtin_spec.hpp"
#include "engine/devices/sampled/library/library.hpp"
#include "engine/devices/sampled/load/instrument_cache.hpp"
#include "engine/devices/sampled/player/fretted.hpp"
#include "engine/devices/sampled/player/profile.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane::sampled {

inline constexpr std::size_t kSampledParamCount = 12;
inline constexpr std::size_t kKeyPeakLane = 128;
inline constexpr std::size_t kMaxChunk = 4096;

// Parameter indexes, in row order.
enum SampledParam : std::size_t {
  kLevelDb,
  kTone,
  kReleaseMs,
  kLegato,
  kSlideMs,
  kReleaseNoise,
  kFretNoise,
  kHumanize,
  kVelCurve,
  kStringLock,
  kChanStrings,
  kBlend,
};

// The catalog's rows of "sampled".
std::span<const ParamSpec> sampled_params();

// The Kesh state text's fields.
struct State {
  std::optional<std::string> instrument;
  std::optional<std::string> id;
  std::optional<std::string> articulation;
  bool operator==(const State&) const = default;
};

struct SampledPlayer {
  std::optional<InstrumentSelection> selection;
  std::optional<std::string> last_state;
  std::shared_ptr<InstrumentSlot> slot = std::make_shared<InstrumentSlot>();
  VoiceBank voices;
  FrettedProfile fretted;
  MeterTapWriter meter;
  SharedInstrument instrument;
  SharedInstrument previous;
  std::uint8_t profile = 0;  // 0 generic, 1 fretted
  std::uint64_t wanted_articulation = 0;
  std::size_t articulation = 0;
  std::array<float, kSampledParamCount> params{};
  std::array<float, 2> tone_state{};
  std::uint64_t clock = 0;  // frames processed, the chord test's time
  std::array<float, 128> key_peaks{};
  PlayerSettings settings;
  float sample_rate = 48000.0f;
  float gain = 1.0f;
  float tone = 0.0f;
  float blend = 0.0f;
  std::uint32_t random = kRandomSeed;
  std::uint32_t note_counter = 0;
  bool offline = false;
  bool started = false;

  SampledPlayer();
  ~SampledPlayer();
  SampledPlayer(const SampledPlayer&) = delete;
  SampledPlayer& operator=(const SampledPlayer&) = delete;
};

// Creation: no selection, no instrument, the rows' defaults.
std::unique_ptr<SampledPlayer> sampled_new();

void sampled_set_sample_rate(SampledPlayer& p, float rate);
void sampled_set_params(SampledPlayer& p, const ParamMap& params);
bool sampled_set_param(SampledPlayer& p, std::uint64_t index, double value);
void sampled_set_state(SampledPlayer& p, std::optional<std::string_view> text);
void sampled_reset(SampledPlayer& p);
void sampled_set_offline(SampledPlayer& p, bool offline);

// The instrument the state names: its folder when it holds instrument.json, else the one
// find_instrument gives for "id" or the folder's last component.
std::optional<InstrumentSelection> resolve_instrument_selection(const State& s);
std::optional<InstrumentSelection> resolve_instrument_selection(const State& s, const std::filesystem::path& dir);
// (Re)starts the load of the selection, or empties the slot without one.
void sampled_select_instrument(SampledPlayer& p);
// Waits for the slot's load up to the timeout; answers whether an instrument was delivered.
bool sampled_poll_loader(SampledPlayer& p, std::uint64_t seconds, std::uint32_t nanoseconds);
// The wanted articulation among the playing instrument's main ones, else the first.
void apply_articulation(SampledPlayer& p);
std::uint64_t articulation_key(std::string_view text);

State read_kesh_state(std::optional<std::string_view> text);
std::optional<std::string> write_kesh_state(const State& s);
// A new instance's state: the first instrument of the folder by lower-case name.
std::optional<std::string> sampled_default_state();
std::optional<std::string> sampled_default_state(const std::filesystem::path& dir);

// One block: the instrument swap, the events at their frames, the voices, the output stage
// and the meter tap. left and right are rendered from silence.
void sampled_process(SampledPlayer& p, std::span<float> left, std::span<float> right, const ProcessContext& c);
// Adds every active voice over n frames at left and right; answers whether any sounded.
bool render_sampled_voices(SampledPlayer& p, float* left, float* right, std::size_t n);

}  // namespace brovane::sampled
