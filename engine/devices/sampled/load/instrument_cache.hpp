#pragma once
// The process-wide cache of loaded instruments: one background load per instrument
// identity, shared by every player that asks for it and delivered into their slots.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/devices/sampled/load/loaded_instrument.hpp"
#include "engine/release_ring.hpp"
#include "engine/shared_slot.hpp"

namespace brovane::sampled {

using SharedInstrument = std::shared_ptr<const LoadedInstrument>;

struct InstrumentSelection {
  std::filesystem::path folder;
  double sample_rate = 48000.0;  // the engine rate the samples are converted to
};

// What one player shares with the loader: the key it wants now (0 for none; the player
// writes it, the loader reads it at delivery) and the instrument the loader swaps in. The
// audio side reads the instrument without locks; the references it lets go of wait in
// `released` until a delivery or the player drains them off the audio thread.
struct InstrumentSlot {
  std::atomic<std::uint64_t> load_key{0};
  SharedSlot<const LoadedInstrument> instrument;
  ReleaseRing<const LoadedInstrument> released;
};

struct LoadStatus {
  enum class State : unsigned char { not_cached, loading, ready, failed };
  State state = State::not_cached;
  float progress = 0.0f;          // loading
  SharedInstrument instrument;    // ready
  std::string message;            // failed
};

// SipHash-1-3 of the folder (component by component, "\" as "/"), the whole-hertz rate and
// the modification time of its instrument.json; never 0.
std::uint64_t instrument_identity(const InstrumentSelection& s);

class InstrumentCache {
 public:
  using LoadTask = std::function<void()>;
  // Starts a task on a thread of its own; none when it started, else the system's text.
  using Starter = std::function<std::optional<std::string>(LoadTask)>;

  // Idle instruments and failures kept when a new load starts.
  static constexpr std::size_t kKeptIdle = 2;

  // `start` defaults to a detached thread named "sampled-load".
  explicit InstrumentCache(Starter start = {}, BuildOptions options = {});
  InstrumentCache(const InstrumentCache&) = delete;
  InstrumentCache& operator=(const InstrumentCache&) = delete;

  // Ready, Loading or Failed at once; starts a load when the key is not cached.
  LoadStatus spawn(const InstrumentSelection& s, const std::shared_ptr<InstrumentSlot>& slot);
  // The status of the moment, without waiting or side effects.
  LoadStatus status(std::uint64_t key) const;
  // The status once the key is no longer loading, or Loading 0.0 when the time runs out.
  LoadStatus poll(std::uint64_t key, std::chrono::nanoseconds timeout) const;
  // The body of one loader thread: read, build, deliver, wake the waiters.
  void run_loader(const std::filesystem::path& folder, double rate, std::uint64_t key,
                  const std::shared_ptr<LoadProgress>& progress);

  std::size_t size() const;

 private:
  struct Loading {
    std::vector<std::weak_ptr<InstrumentSlot>> waiting;
    std::shared_ptr<LoadProgress> progress;
  };
  struct Loaded {
    SharedInstrument instrument;
    std::uint64_t last_use = 0;
  };
  struct Failed {
    std::string message;
  };
  using Entry = std::variant<Loading, Loaded, Failed>;

  static LoadStatus status_of(const Entry& e);
  void make_room();

  Starter start_;
  BuildOptions options_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t clock_ = 0;
};

// The process's cache, made on first use and never destroyed.
InstrumentCache& instrument_cache();

LoadStatus spawn_instrument_loader(const InstrumentSelection& s, const std::shared_ptr<InstrumentSlot>& slot);
LoadStatus instrument_load_status(std::uint64_t key);
LoadStatus poll_instrument_load(std::uint64_t key, std::uint64_t seconds, std::uint32_t nanoseconds);

}  // namespace brovane::sampled
