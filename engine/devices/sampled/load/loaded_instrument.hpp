#pragma once
// The runtime form of a sampled instrument: built once from a folder and its normalised
// manifest (samples decoded in parallel at the engine rate), then shared read-only.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/pcm/pcm_decode.hpp"
#include "engine/devices/sampled/manifest/manifest.hpp"

namespace brovane::sampled {

enum class ArticulationKind : std::uint8_t { sustain = 0, oneshot = 1, legato = 2, release = 3, noise = 4 };
enum class LegatoVia : std::uint8_t { hammer = 0, pull = 1, slide = 2, none = 3 };
enum class TriggerOn : std::uint8_t { shift = 0, slide = 1, release = 2, pedal_down = 3, pedal_up = 4, none = 5 };

struct LoadedSample {
  bool looped = false;
  double loop_start = 0.0;  // engine-rate frames
  double loop_end = 0.0;
  std::array<std::shared_ptr<const PcmBuffer>, 2> audio;  // output 0 and 1
  double pitch = 1.0;  // playback ratio at the zone's root
  double end_frame = 0.0;
  double start_frame = 0.0;
  float gain = 1.0f;  // linear, instrument level included
};

struct LoadedLayer {
  std::vector<LoadedSample> samples;
  std::uint16_t rr_slot = 0;
  std::uint8_t vel_lo = 0;
  std::uint8_t vel_hi = 0;
};

inline constexpr std::uint16_t kNoFromNote = 0xFFFF;
inline constexpr std::uint8_t kNoString = 0xFF;

struct LoadedZone {
  std::vector<LoadedLayer> layers;
  std::uint16_t from = kNoFromNote;
  std::uint8_t root = 0;
  std::uint8_t lo = 0;
  std::uint8_t hi = 0;
  std::uint8_t string = kNoString;
  std::uint8_t fret = 0;
};

struct LoadedArticulation {
  std::optional<std::size_t> for_index;
  std::string id;
  std::string name;
  std::vector<LoadedZone> zones;
  std::optional<std::uint8_t> keyswitch;
  bool stack = false;
  LegatoVia via = LegatoVia::none;
  ArticulationKind kind = ArticulationKind::sustain;
  TriggerOn on = TriggerOn::none;
};

inline constexpr std::size_t kMaxStrings = 8;

struct LoadedInstrument {
  std::filesystem::path folder;
  Manifest manifest;
  std::vector<LoadedArticulation> articulations;
  std::vector<std::size_t> main_articulations;
  std::vector<std::vector<std::size_t>> legato_links;  // one list per articulation
  std::vector<std::vector<std::size_t>> release_links;
  std::vector<std::vector<std::size_t>> noise_links;
  std::vector<std::string> sample_problems;
  std::uint64_t load_key = 1;
  std::array<std::int16_t, 128> keyswitch_map{};  // note to articulation, -1 for none
  std::array<std::uint8_t, kMaxStrings> string_notes{};
  std::uint64_t string_count = 0;
  std::uint64_t output_count = 1;
  std::uint64_t layer_count = 0;
  std::uint64_t sample_bytes = 0;
  double load_ms = 0.0;
  float sample_rate = 0.0f;
  std::uint8_t frets = 0;
};

// The fraction of sample files decoded, shared with whoever reports the load.
using LoadProgress = std::atomic<float>;

// Buffers of one instrument stop here; later files become sample problems.
inline constexpr std::uint64_t kMaxInstrumentSampleBytes = std::uint64_t{8} << 30;

struct BuildOptions {
  std::size_t workers = 0;  // 0: decoding_workers of the system's processors
  std::uint64_t max_sample_bytes = kMaxInstrumentSampleBytes;
};

// Never fails: files that give no audio are listed in sample_problems.
LoadedInstrument build_loaded_instrument(const std::filesystem::path& folder, const Manifest& m, std::uint64_t load_key,
                                         double engine_rate, LoadProgress& progress, const BuildOptions& options = {});

// One file at the engine rate, with the file's own rate; or the decoder's message.
OrMessage<RatedPcm> decode_instrument_sample(const std::filesystem::path& file, double engine_rate);

// Ascending indices of the sustain and oneshot articulations that kept a zone.
std::vector<std::size_t> main_articulation_indices(const std::vector<LoadedArticulation>& arts);
// For each articulation k: ascending indices of those of `kind` that kept a zone and whose
// for_index is absent or k.
std::vector<std::vector<std::size_t>> articulation_links(const std::vector<LoadedArticulation>& arts,
                                                         ArticulationKind kind);

ArticulationKind articulation_kind(std::string_view kind);
LegatoVia legato_via(const std::optional<std::string>& via);
TriggerOn trigger_on(const std::optional<std::string>& on);

}  // namespace brovane::sampled
