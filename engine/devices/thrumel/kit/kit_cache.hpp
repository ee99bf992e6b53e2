#pragma once
// Playable kits: the process-wide kit cache that loads each kit once in the background
// (samples decoded on a few workers through a shared cache of decoded files), shares it
// between instances, keeps two idle kits and hands finished kits to the slots that asked.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/pcm/pcm_buffer.hpp"
#include "engine/devices/thrumel/kit/manifest.hpp"
#include "engine/devices/thrumel/mod/kit_request.hpp"
#include "engine/or_message.hpp"
#include "engine/release_ring.hpp"
#include "engine/shared_slot.hpp"

namespace brovane::thrumel {

inline constexpr std::size_t kMaxKitMics = 8;
inline constexpr std::uint16_t kNoPad = 0xFFFF;

using SharedPcm = std::shared_ptr<const PcmBuffer>;

struct LoadedHit {
  std::vector<SharedPcm> buffers;  // one per manifest microphone; none where it has no audio
  std::vector<std::pair<float, float>> overview;
  double duration_s = 0.0;
  float gain = 1.0f;
  float peak = 0.0f;
};

struct LoadedLayer {
  std::vector<LoadedHit> hits;
  std::array<std::uint8_t, 2> vel{};
};

struct LoadedPad {
  std::optional<std::int64_t> choke;
  std::string name;
  std::string group;
  std::vector<LoadedLayer> layers;
  std::uint8_t note = 0;
};

struct LoadedKit {
  std::filesystem::path folder;
  Manifest manifest;
  std::vector<LoadedPad> pads;
  std::vector<std::uint64_t> mic_ids;
  std::vector<std::string> failures;
  std::uint64_t identity = 0;
  std::array<std::uint16_t, 128> note_map{};
  std::uint64_t bytes = 0;
  double load_ms = 0.0;
  float sample_rate = 0.0f;
};

using SharedKit = std::shared_ptr<const LoadedKit>;

// Kits an audio thread lets go of wait in the slot's ring to be freed elsewhere.
inline constexpr std::size_t kKitRetirePlaces = 8;

// What one processor shares with the loader: the identity it wants now (0 for none) and
// the kit published to it, which the audio thread reads without locks.
struct KitSlot {
  std::atomic<std::uint64_t> requested{0};
  SharedSlot<const LoadedKit> kit;
  ReleaseRing<const LoadedKit> retired{kKitRetirePlaces};
};

struct KitLoadStatus {
  enum class State : unsigned char { unknown, loading, ready, failed };
  State state = State::unknown;
  float progress = 0.0f;
  SharedKit kit;
  std::string message;
};

struct KitMemoryRow {
  std::string name;
  std::uint64_t bytes = 0;
  std::uint64_t users = 0;
};

// SipHash-1-3 (keys 0) of the folder, the assignments, the whole-hertz rate, the sorted
// muted microphones and the time of kit.json; never 0.
std::uint64_t kit_identity(const KitRequest& r);

// The case-folded microphone name's SipHash-1-3.
std::uint64_t mic_id(std::string_view name);

// Decoding workers for a processor count: at most 6, 4 when the system reports none.
std::size_t kit_load_workers(std::size_t processors);

struct KitLoadOptions {
  std::function<std::size_t()> processors = {};  // default: the processors the system reports
  std::uint64_t max_bytes = std::uint64_t{8192} << 20;
};

// A file decoded for the engine rate (converted only from a higher rate), shared with
// every kit that uses it while one lives; "not a regular file" for anything but a file.
OrMessage<SharedPcm> decode_kit_sample(const std::filesystem::path& file, double sample_rate);

// The kit built from an edited manifest; a message only when it holds too many samples.
OrMessage<LoadedKit> load_kit_job(std::uint64_t identity, const std::filesystem::path& folder, const Manifest& m,
                                  const std::vector<std::string>& muted, double sample_rate,
                                  std::atomic<float>& progress, const KitLoadOptions& options = {});

// Resolved (normalised) sample path to its buffer or the decoder's message.
using DecodedTable = std::map<std::string, OrMessage<SharedPcm>>;
// One hit's buffers, one per kit microphone; new buffers counted into `bytes` once.
std::vector<SharedPcm> collect_mic_samples(const std::vector<std::string>& mics, const std::vector<std::string>& muted,
                                           const RrDef& hit, const std::filesystem::path& folder,
                                           const DecodedTable& decoded, std::vector<const PcmBuffer*>& counted,
                                           std::uint64_t& bytes, std::vector<std::string>& failures);

class KitCache {
 public:
  using LoadTask = std::function<void()>;
  // Starts a task on a thread of its own; none when it started, else the system's text.
  using Starter = std::function<std::optional<std::string>(LoadTask)>;
  static constexpr std::size_t kKeptIdle = 2;

  // `start` defaults to a detached thread named "thrumel-kitload".
  explicit KitCache(Starter start = {}, KitLoadOptions options = {});
  KitCache(const KitCache&) = delete;
  KitCache& operator=(const KitCache&) = delete;

  KitLoadStatus start_kit_load(const KitRequest& r, const std::shared_ptr<KitSlot>& slot = {});
  KitLoadStatus kit_load_status(std::uint64_t identity) const;
  KitLoadStatus wait_kit_load(std::uint64_t identity, std::chrono::nanoseconds wait) const;
  std::vector<KitMemoryRow> kits_in_memory() const;
  // The body of one loader thread.
  void kit_load_thread(const KitRequest& r, std::uint64_t identity, const std::shared_ptr<std::atomic<float>>& progress);

 private:
  struct Entry {
    enum class Kind : unsigned char { loading, ready, failed } kind = Kind::loading;
    std::vector<std::weak_ptr<KitSlot>> waiting;
    std::string name;  // loading: the folder's name; failed: the message
    std::shared_ptr<std::atomic<float>> progress;
    SharedKit kit;
    std::uint64_t last_used = 0;
  };
  static KitLoadStatus status_of(const Entry& e);
  void evict_idle();

  Starter start_;
  KitLoadOptions options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t uses_ = 0;
};

// The process's kit cache, made on first use and never destroyed.
KitCache& kit_cache();
KitLoadStatus start_kit_load(const KitRequest& r, const std::shared_ptr<KitSlot>& slot = {});
KitLoadStatus kit_load_status(std::uint64_t identity);
KitLoadStatus wait_kit_load(std::uint64_t identity, std::uint64_t seconds, std::uint32_t nanoseconds);
std::vector<KitMemoryRow> kits_in_memory();

}  // namespace brovane::thrumel
