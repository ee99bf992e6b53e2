/*
 * Keeps at most one load running per identity key and hands its result to the players waiting for
 * it. spawn answers from entries_ or records a Loading entry and starts a thread on run_loader,
 * which reads and builds without the lock, then takes it to fill the waiting slots and replace the
 * entry. status and poll only look entries up. mutex_ guards entries_ and clock_, and changed_ is
 * notified once a Loading entry has ended, which is what poll sleeps on.
 */
#include "engine/devices/sampled/load/instrument_cache.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

#include "engine/assets/random.hpp"
#include "engine/devices/sampled/library/library.hpp"
#include "engine/numeric.hpp"
#include "platform/os/threads.hpp"

namespace brovane::sampled {
namespace instrument_cache_detail {

// Eight bytes, lowest first, whatever the host's byte order: 258 becomes 02 01 and six zeros.
void append_u64(std::string& bytes, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The folder as components, so that separators and "." components do not count.
void append_path(std::string& bytes, const std::filesystem::path& folder) {
  std::string text = folder.string();
  std::replace(text.begin(), text.end(), '\\', '/');
  // Normalising is purely textual, so ".." is folded without following links. "x/./y/" yields x, y
  // and an empty last component, which the test below drops, so it hashes like "x/y".
  for (const std::filesystem::path& c : std::filesystem::path(text).lexically_normal()) {
    const std::string part = c.string();
    if (part.empty() || part == ".") continue;
    bytes += part;
    // The terminator keeps the folders "ab/c" and "a/bc" from producing the same bytes.
    bytes.push_back('\0');
  }
}

}  // namespace instrument_cache_detail

std::uint64_t instrument_identity(const InstrumentSelection& s) {
  using namespace instrument_cache_detail;
  std::string bytes;
  append_path(bytes, s.folder);
  // 44100.4 and 44100 share a key; zero, negative and NaN rates all fail the comparison and hash
  // as 0.
  append_u64(bytes, s.sample_rate > 0.0 ? saturating_cast<std::uint64_t>(std::round(s.sample_rate)) : 0);
  std::error_code ec;
  // Saving the manifest again gives a new key and so a new load; changing only a sample file does
  // not.
  const auto time = std::filesystem::last_write_time(s.folder / "instrument.json", ec);
  if (ec) {
    append_u64(bytes, 0);
  } else {
    // The leading 1 or 0 keeps a file whose time counts as zero apart from one whose time cannot
    // be read.
    append_u64(bytes, 1);
    append_u64(bytes, static_cast<std::uint64_t>(time.time_since_epoch().count()));
  }
  const std::uint64_t h = siphash13(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // 0 in a slot's load_key means that nothing is wanted, so a real key must never take that value.
  return h == 0 ? 1 : h;
}

InstrumentCache::InstrumentCache(Starter start, BuildOptions options)
    : start_(std::move(start)), options_(options) {
  if (!start_) {
    start_ = [](LoadTask task) { return platform::start_detached_thread("sampled-load", std::move(task)); };
  }
}

// Call with mutex_ held. For a loaded entry the status copies the shared pointer, so the
// instrument counts as in use for as long as the caller keeps the status.
LoadStatus InstrumentCache::status_of(const Entry& e) {
  LoadStatus s;
  if (const auto* l = std::get_if<Loading>(&e)) {
    s.state = LoadStatus::State::loading;
    // Relaxed is enough: the number is only reported, and the instrument itself is passed on under
    // the mutex.
    s.progress = l->progress->load(std::memory_order_relaxed);
  } else if (const auto* r = std::get_if<Loaded>(&e)) {
    s.state = LoadStatus::State::ready;
    s.instrument = r->instrument;
  } else {
    s.state = LoadStatus::State::failed;
    s.message = std::get<Failed>(e).message;
  }
  return s;
}

// Call with mutex_ held. Loading entries and instruments referenced outside the cache are not
// candidates. With idle instruments last used at 9, 7 and 4 plus one failure, 9 and 7 stay while 4
// and the failure go.
void InstrumentCache::make_room() {
  struct Candidate {
    std::uint64_t key;
    std::uint64_t last_use;
  };
  std::vector<Candidate> candidates;
  for (const auto& [key, e] : entries_) {
    if (const auto* r = std::get_if<Loaded>(&e)) {
      // A count of 1 is the cache's own reference. It cannot rise meanwhile, since copying from
      // the entry needs the mutex.
      if (r->instrument.use_count() == 1) candidates.push_back({key, r->last_use});
    } else if (std::holds_alternative<Failed>(e)) {
      // Loaded entries carry at least 1 (clock value plus one), so failures sort last and are
      // dropped first.
      candidates.push_back({key, 0});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.last_use > b.last_use; });
  for (std::size_t i = kKeptIdle; i < candidates.size(); ++i) entries_.erase(candidates[i].key);
}

LoadStatus InstrumentCache::spawn(const InstrumentSelection& s, const std::shared_ptr<InstrumentSlot>& slot) {
  const std::uint64_t key = instrument_identity(s);
  auto progress = std::make_shared<LoadProgress>(0.0f);
  {
    std::lock_guard held(mutex_);
    const std::uint64_t c = clock_++;
    if (const auto it = entries_.find(key); it != entries_.end()) {
      if (auto* r = std::get_if<Loaded>(&it->second)) r->last_use = c + 1;
      // Only a load in progress remembers the slot. When the entry is ready the slot is left alone
      // and the caller takes the instrument from the returned status.
      if (auto* l = std::get_if<Loading>(&it->second); l && slot) l->waiting.push_back(slot);
      return status_of(it->second);
    }
    make_room();
    Loading loading;
    loading.progress = progress;
    if (slot) loading.waiting.push_back(slot);
    // Entered before the thread starts, so a second spawn of this key joins the load and
    // run_loader finds its waiting list.
    entries_.emplace(key, std::move(loading));
  }
  // Called without the lock, because run_loader locks mutex_ and a starter that runs the task at
  // once would deadlock. The task holds `this`, so the cache must outlive it.
  const std::optional<std::string> refused =
      start_([this, folder = s.folder, rate = s.sample_rate, key, progress] { run_loader(folder, rate, key, progress); });
  LoadStatus out;
  if (!refused) {
    out.state = LoadStatus::State::loading;
    return out;
  }
  out.state = LoadStatus::State::failed;
  out.message = "could not start the instrument loader: " + *refused;
  {
    std::lock_guard held(mutex_);
    // Replaces the Loading entry and its waiting list; the slots keep what they had. Later spawns
    // of this key get this failure back until make_room drops it.
    entries_.insert_or_assign(key, Failed{out.message});
  }
  changed_.notify_all();
  return out;
}

LoadStatus InstrumentCache::status(std::uint64_t key) const {
  std::lock_guard held(mutex_);
  const auto it = entries_.find(key);
  return it == entries_.end() ? LoadStatus{} : status_of(it->second);
}

LoadStatus InstrumentCache::poll(std::uint64_t key, std::chrono::nanoseconds timeout) const {
  // Fixed once, so wake-ups for other keys do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock held(mutex_);
  for (;;) {
    // Looked up afresh on each turn, since waiting releases the mutex and the map may have
    // changed.
    const auto it = entries_.find(key);
    if (it == entries_.end()) return LoadStatus{};
    if (!std::holds_alternative<Loading>(it->second)) return status_of(it->second);
    if (changed_.wait_until(held, deadline) == std::cv_status::timeout) {
      // The load may have ended just as the time ran out, so the entry gets one last look.
      const auto again = entries_.find(key);
      if (again != entries_.end() && !std::holds_alternative<Loading>(again->second)) return status_of(again->second);
      LoadStatus late;
      late.state = again == entries_.end() ? LoadStatus::State::not_cached : LoadStatus::State::loading;
      return late;
    }
  }
}

void InstrumentCache::run_loader(const std::filesystem::path& folder, double rate, std::uint64_t key,
                                 const std::shared_ptr<LoadProgress>& progress) {
  SharedInstrument built;
  std::string failure;
  // An exception leaving a thread's function would end the process, so each one becomes a Failed
  // entry.
  try {
    OrMessage<Manifest> m = read_instrument_manifest(folder);
    if (m) {
      built = std::make_shared<const LoadedInstrument>(
          build_loaded_instrument(folder, m.value(), key, rate, *progress, options_));
    } else {
      failure = m.message();
    }
  } catch (const std::bad_alloc&) {
    failure = "not enough memory to load the instrument";
  } catch (...) {
    failure = "the instrument could not be loaded";
  }
  std::vector<SharedInstrument> released;  // what the slots held, let go after unlocking
  std::vector<std::shared_ptr<InstrumentSlot>> delivered;
  {
    std::lock_guard held(mutex_);
    std::vector<std::weak_ptr<InstrumentSlot>> waiting;
    if (const auto it = entries_.find(key); it != entries_.end()) {
      if (auto* l = std::get_if<Loading>(&it->second)) waiting = std::move(l->waiting);
      entries_.erase(it);
    }
    const std::uint64_t c = clock_++;
    if (built) {
      for (const auto& w : waiting) {
        const std::shared_ptr<InstrumentSlot> slot = w.lock();
        // Skips players that are gone or have since chosen another instrument, so a late load
        // cannot replace a newer choice.
        if (!slot || slot->load_key.load(std::memory_order_acquire) != key) continue;
        released.push_back(slot->instrument.exchange(built));
        delivered.push_back(slot);
      }
      entries_.insert_or_assign(key, Loaded{built, c + 1});
    } else {
      entries_.insert_or_assign(key, Failed{failure});
    }
  }
  changed_.notify_all();
  for (const auto& slot : delivered) slot->released.drain();
}

std::size_t InstrumentCache::size() const {
  std::lock_guard held(mutex_);
  return entries_.size();
}

InstrumentCache& instrument_cache() {
  // As it is never destroyed, a detached loader still running at exit does not reach a dead cache.
  static InstrumentCache& c = *new InstrumentCache;
  return c;
}

LoadStatus spawn_instrument_loader(const InstrumentSelection& s, const std::shared_ptr<InstrumentSlot>& slot) {
  return instrument_cache().spawn(s, slot);
}

LoadStatus instrument_load_status(std::uint64_t key) { return instrument_cache().status(key); }

LoadStatus poll_instrument_load(std::uint64_t key, std::uint64_t seconds, std::uint32_t nanoseconds) {
  // 2^32 seconds is about 4.3e18 ns, within the 9.2e18 a signed 64-bit count holds, so neither the
  // sum nor the deadline overflows.
  const auto capped = std::min<std::uint64_t>(seconds, std::uint64_t{1} << 32);
  return instrument_cache().poll(key, std::chrono::seconds(capped) + std::chrono::nanoseconds(nanoseconds));
}

}  // namespace brovane::sampled
