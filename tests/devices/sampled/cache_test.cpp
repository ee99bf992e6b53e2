/*
 * Checks which key an instrument's folder, rate and manifest time give, and what a cache does with
 * loads under that key. Several tests hand the cache a launcher that only queues its tasks, so the
 * states before and after a load can be read in a fixed order. A player is a slot whose load_key
 * is set before it goes to spawn; when the load ends, the instrument reaches the slots that still
 * carry that key. The last two tests run loads on real threads and use poll to wait for them.
 */
#include "engine/devices/sampled/load/instrument_cache.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include "tests/devices/sampled/instrument_fixtures.hpp"

namespace brovane::sampled::cache_test {

using instrument_fixtures::one_layer_manifest;
using instrument_fixtures::TempFolder;
using instrument_fixtures::write_sine;
using State = LoadStatus::State;
namespace fs = std::filesystem;

// A cache whose loader threads are tasks the test runs when it chooses.
struct HeldLoads {
  // Declared before the cache, as is refuse, because the launcher writes here: members go in
  // reverse order, so both outlive the cache that calls it.
  std::deque<InstrumentCache::LoadTask> tasks;
  std::optional<std::string> refuse;
  // The launcher's answer is an error text, or nullopt when the task was accepted. It captures
  // this, so a HeldLoads has to stay where it was built.
  InstrumentCache cache{[this](InstrumentCache::LoadTask t) -> std::optional<std::string> {
    if (refuse) return refuse;
    tasks.push_back(std::move(t));
    return std::nullopt;
  }};
  // Each task leaves the queue before it runs, so the queue is consistent even if a task were to
  // add another, which this loop would then run too.
  void run_all() {
    while (!tasks.empty()) {
      auto t = std::move(tasks.front());
      tasks.pop_front();
      t();
    }
  }
};

std::shared_ptr<InstrumentSlot> slot_for(const InstrumentSelection& s) {
  // The key has to match the selection before spawn sees the slot: a finished load is not stored
  // in a slot whose key differs.
  auto slot = std::make_shared<InstrumentSlot>();
  slot->load_key = instrument_identity(s);
  return slot;
}

fs::path small_instrument(const TempFolder& t, const std::string& name) {
  // The manifest refers to a.wav, which is written next, before any task can read the folder.
  const fs::path f = t.instrument(name, one_layer_manifest(R"({"files":{"main":"a.wav"}})"));
  write_sine(f / "a.wav", 440, 48000, 480);
  return f;
}

TEST(InstrumentIdentity, FolderRateAndManifestTimeMakeTheKey) {
  TempFolder t;
  const fs::path f = small_instrument(t, "I");
  const std::uint64_t k = instrument_identity({f, 48000.0});
  EXPECT_NE(k, 0u);
  // The folder is compared in a normalised form, and the rate as a whole number: 48000.4 rounds to
  // 48000 and keeps the key, while 48000.5 below already gives another.
  EXPECT_EQ(instrument_identity({f.string() + "//./", 48000.4}), k);
  EXPECT_NE(instrument_identity({f, 44100.0}), k);
  EXPECT_NE(instrument_identity({f, 48000.5}), k);
  EXPECT_NE(instrument_identity({t.root() / "other", 48000.0}), k);
  // A negative rate counts as 0. The folder was never created, so a key can be formed without a
  // manifest to take the time from.
  EXPECT_EQ(instrument_identity({t.root() / "other", -5.0}), instrument_identity({t.root() / "other", 0.0}));
  // Only the time stamp moves, not the contents, which shows that the key follows the time;
  // setting it directly also avoids waiting for the clock.
  fs::last_write_time(f / "instrument.json", fs::last_write_time(f / "instrument.json") + std::chrono::seconds(3));
  EXPECT_NE(instrument_identity({f, 48000.0}), k);
}

TEST(InstrumentCache, PlayersShareOneLoadAndOnlyWaitingOnesReceiveIt) {
  TempFolder t;
  HeldLoads h;
  const InstrumentSelection s{small_instrument(t, "I"), 48000.0};
  auto a = slot_for(s), b = slot_for(s), moved = slot_for(s), gone = slot_for(s);
  EXPECT_EQ(h.cache.spawn(s, a).state, State::loading);
  EXPECT_EQ(h.cache.spawn(s, b).state, State::loading);
  EXPECT_EQ(h.cache.spawn(s, moved).state, State::loading);
  EXPECT_EQ(h.cache.spawn(s, gone).state, State::loading);
  // Four spawns under one key queue one task; the later three join the load already under way.
  ASSERT_EQ(h.tasks.size(), 1u);
  // This player has turned to another instrument and the next one is gone altogether. Neither may
  // receive the load, and neither may stop it from reaching a and b.
  moved->load_key = 12345;
  gone.reset();
  // A zero timeout is needed here: the task runs on this same thread, so a longer wait could not
  // see it finish.
  EXPECT_EQ(h.cache.poll(instrument_identity(s), std::chrono::seconds(0)).state, State::loading);
  h.run_all();
  const SharedInstrument got = a->instrument.load();
  ASSERT_TRUE(got);
  EXPECT_EQ(b->instrument.load(), got);
  EXPECT_FALSE(moved->instrument.load());
  EXPECT_EQ(got->load_key, instrument_identity(s));
  // With no slot to fill, spawn still reports the state, and for a finished load it hands back the
  // same shared instrument without queueing a task.
  const LoadStatus ready = h.cache.spawn(s, nullptr);
  EXPECT_EQ(ready.state, State::ready);
  EXPECT_EQ(ready.instrument, got);
  EXPECT_TRUE(h.tasks.empty());
  // Setting a slot's key to 12345 did not create a cache entry; asking about an unknown key
  // neither waits nor starts a load.
  EXPECT_EQ(h.cache.status(12345).state, State::not_cached);
  EXPECT_EQ(h.cache.poll(12345, std::chrono::seconds(0)).state, State::not_cached);
}

TEST(InstrumentCache, EachRateIsAnInstrumentAndAnEditedManifestLoadsAgain) {
  TempFolder t;
  HeldLoads h;
  const fs::path f = small_instrument(t, "I");
  h.cache.spawn({f, 44100.0}, nullptr);
  h.cache.spawn({f, 48000.0}, nullptr);
  h.cache.spawn({f, 48000.4}, nullptr);
  // Three spawns but two tasks, since 48000.4 rounds to the key of 48000.
  EXPECT_EQ(h.tasks.size(), 2u);
  h.run_all();
  // Looked up before the manifest time changes, because instrument_identity reads that time and
  // would afterwards give a key the cache has not seen.
  EXPECT_EQ(h.cache.status(instrument_identity({f, 44100.0})).instrument->sample_rate, 44100.0f);
  fs::last_write_time(f / "instrument.json", fs::last_write_time(f / "instrument.json") + std::chrono::seconds(3));
  EXPECT_EQ(h.cache.spawn({f, 48000.0}, nullptr).state, State::loading);
  EXPECT_EQ(h.tasks.size(), 1u);
}

TEST(InstrumentCache, NewLoadsKeepTheTwoLatestIdleInstruments) {
  TempFolder t;
  HeldLoads h;
  std::vector<InstrumentSelection> s;
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) s.push_back({small_instrument(t, name), 48000.0});
  for (int i = 0; i < 3; ++i) {
    h.cache.spawn(s[i], nullptr);
    h.run_all();
  }
  // Starting a load is what evicts. A, B and C are idle at this point, so the oldest, A, goes, and
  // D itself is loading and does not count.
  h.cache.spawn(s[3], nullptr);
  EXPECT_EQ(h.cache.status(instrument_identity(s[0])).state, State::not_cached);
  EXPECT_EQ(h.cache.status(instrument_identity(s[1])).state, State::ready);
  EXPECT_EQ(h.cache.status(instrument_identity(s[2])).state, State::ready);
  EXPECT_EQ(h.cache.status(instrument_identity(s[3])).state, State::loading);
  // A held instrument and a load are never dropped: B stays while C, older than D and E, goes.
  const SharedInstrument held = h.cache.spawn(s[1], nullptr).instrument;
  ASSERT_TRUE(held);
  // D finishes, which leaves C and D idle while B is held; E can then start without an eviction.
  h.run_all();
  h.cache.spawn(s[4], nullptr);
  EXPECT_EQ(h.cache.size(), 4u);  // B, C, D, E: two idle ones besides B
  h.run_all();
  // C, D and E are now idle, one too many, so C goes. B is older but still referenced by held.
  h.cache.spawn(s[5], nullptr);
  EXPECT_EQ(h.cache.status(instrument_identity(s[1])).state, State::ready);
  EXPECT_EQ(h.cache.status(instrument_identity(s[2])).state, State::not_cached);
  EXPECT_EQ(h.cache.status(instrument_identity(s[3])).state, State::ready);
  EXPECT_EQ(h.cache.status(instrument_identity(s[4])).state, State::ready);
  EXPECT_EQ(h.cache.status(instrument_identity(s[5])).state, State::loading);
}

TEST(InstrumentCache, FailuresStayUntilEvicted) {
  TempFolder t;
  HeldLoads h;
  const InstrumentSelection broken{t.instrument("Broken", "{"), 48000.0};
  auto slot = slot_for(broken);
  h.cache.spawn(broken, slot);
  h.run_all();
  // The failure is an entry like a finished load: asking again returns it at once and queues
  // nothing, so a broken folder is not read on every request.
  const LoadStatus failed = h.cache.spawn(broken, slot);
  EXPECT_EQ(failed.state, State::failed);
  // Finding the text at position 0 makes this a prefix check; the parser's own words after the
  // colon are left open.
  EXPECT_EQ(failed.message.rfind((broken.folder / "instrument.json").string() + " is not a valid instrument: ", 0), 0u);
  EXPECT_TRUE(h.tasks.empty());
  EXPECT_FALSE(slot->instrument.load());
  // From here the launcher returns this text instead of taking the task, so spawn itself has to
  // report the failure, and the entry has to keep the message for later status calls.
  h.refuse = "Resource temporarily unavailable";
  const InstrumentSelection other{small_instrument(t, "Other"), 48000.0};
  const LoadStatus refused = h.cache.spawn(other, nullptr);
  EXPECT_EQ(refused.state, State::failed);
  EXPECT_EQ(refused.message, "could not start the instrument loader: Resource temporarily unavailable");
  EXPECT_EQ(h.cache.status(instrument_identity(other)).message, refused.message);
}

TEST(InstrumentCache, AWaiterWakesWhenItsLoadEnds) {
  TempFolder t;
  HeldLoads h;
  const InstrumentSelection s{small_instrument(t, "I"), 48000.0};
  h.cache.spawn(s, nullptr);
  LoadStatus seen;
  // The poll may begin before or after the task runs, and either order has to end in ready. seen
  // is written on this thread and read only after the join, so it needs no lock.
  std::thread waiter([&] { seen = h.cache.poll(instrument_identity(s), std::chrono::seconds(600)); });
  h.run_all();
  waiter.join();
  EXPECT_EQ(seen.state, State::ready);
}

TEST(InstrumentCache, TheProcessCacheLoadsOnItsOwnThread) {
  TempFolder t;
  const InstrumentSelection s{small_instrument(t, "Process"), 48000.0};
  auto slot = slot_for(s);
  // The loader may already have finished when spawn returns, so loading and ready are both
  // accepted.
  EXPECT_NE(spawn_instrument_loader(s, slot).state, State::not_cached);
  const LoadStatus done = poll_instrument_load(slot->load_key, 60, 0);
  ASSERT_EQ(done.state, State::ready);
  // Nothing waits between the poll and this read, so the slot has to be filled by the time poll
  // reports ready.
  EXPECT_EQ(slot->instrument.load(), done.instrument);
  EXPECT_EQ(instrument_load_status(slot->load_key).instrument, done.instrument);
  EXPECT_TRUE(done.instrument->sample_problems.empty());
}

// A cache whose loader threads the test joins before the cache goes.
struct JoinedLoads {
  std::mutex lock;
  std::vector<std::thread> threads;
  InstrumentCache cache{[this](InstrumentCache::LoadTask t) -> std::optional<std::string> {
    std::lock_guard held(lock);
    threads.emplace_back(std::move(t));
    return std::nullopt;
  }};
  // The joins run in the destructor's body, before any member is destroyed, so a task still
  // running can use the cache to its end.
  ~JoinedLoads() {
    for (std::thread& t : threads) t.join();
  }
};

// Loads, deliveries, evictions and slot swaps on loader threads while another thread reads
// the slots as the audio side does; the thread checker watches the run. (Which idle
// instruments are evicted depends on the reader's passing references, so only the
// outcome that holds either way is checked.)
TEST(InstrumentCache, SlotsReadWhileLoadsDeliver) {
  TempFolder t;
  JoinedLoads loads;
  std::vector<InstrumentSelection> s;
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) s.push_back({small_instrument(t, name), 48000.0});
  auto slot = std::make_shared<InstrumentSlot>();
  auto other = std::make_shared<InstrumentSlot>();
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> reads{0};
  std::thread audio([&] {
    while (!stop.load()) {
      for (const auto* sl : {slot.get(), other.get()}) {
        const SharedInstrument i = sl->instrument.load();
        // A slot holds the previous instrument between a key change and its delivery, so only
        // matching pairs count. Reading through i also touches the instrument while the loaders
        // may be evicting it.
        if (i && i->load_key == sl->load_key.load()) reads.fetch_add(1);
      }
    }
  });
  for (int round = 0; round < 18; ++round) {
    // Eighteen rounds pass three times over six instruments, and each round's next is the
    // following round's pick: round 5 takes F and A. With few idle ones kept, some have to load
    // again.
    const InstrumentSelection& pick = s[static_cast<std::size_t>(round) % s.size()];
    const InstrumentSelection& next = s[static_cast<std::size_t>(round + 1) % s.size()];
    slot->load_key = instrument_identity(pick);
    other->load_key = instrument_identity(next);
    loads.cache.spawn(pick, slot);
    loads.cache.spawn(next, other);
    const LoadStatus st = loads.cache.poll(slot->load_key, std::chrono::seconds(60));
    ASSERT_EQ(st.state, State::ready);
    ASSERT_EQ(loads.cache.poll(other->load_key, std::chrono::seconds(60)).state, State::ready);
    // Rounds 0, 3, 6 and so on also store from the test thread, so the reader meets swaps from two
    // sides.
    if (round % 3 == 0) slot->instrument.store(st.instrument);
  }
  // The reader uses raw pointers to both slots, so it has to end before they go out of scope.
  stop = true;
  audio.join();
  EXPECT_TRUE(slot->instrument.load());
}

}  // namespace brovane::sampled::cache_test
