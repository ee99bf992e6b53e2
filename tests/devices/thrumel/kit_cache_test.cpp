// The kit cache and loader on kits the tests write: sharing, failures, eviction, the
// decoding workers, overviews, dropped and silent hits, rates, gains and the memory rows.
#include "engine/devices/thrumel/kit/kit_cache.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <thread>

#include "tests/devices/thrumel/sample_fixtures.hpp"

namespace brovane::thrumel {
namespace {

using sample_fixtures::HitFiles;
using sample_fixtures::kit_json;
using sample_fixtures::LayerFiles;
using sample_fixtures::PadFiles;
using sample_fixtures::Tone;
using sample_fixtures::write_tone;
using LoadState = KitLoadStatus::State;

// A cache whose loads run on the calling thread as they start (or wait until run_held).
struct InlineCache {
  // The launcher returns an empty optional to say that the task was taken; a returned string would
  // count as a failure to start. Without hold the load has already run when start_kit_load
  // returns, so a test can ask for its status on the next line.
  explicit InlineCache(bool hold = false, KitLoadOptions options = {})
      : cache([this, hold](KitCache::LoadTask task) -> std::optional<std::string> {
          if (hold) {
            held.push_back(std::move(task));
          } else {
            task();
          }
          return std::nullopt;
        }, std::move(options)) {}
  void run_held() {
    // Moving the list out first leaves held empty, so a second call runs just the tasks held
    // since, and a task that queued another would not disturb this loop.
    auto tasks = std::move(held);
    for (auto& t : tasks) t();
  }
  // Declared before cache because the launcher captures this and pushes into the list: it is built
  // first and outlives the cache.
  std::vector<KitCache::LoadTask> held;
  KitCache cache;
};

// Fills in the folder and the rate alone, so two requests from here differ in identity by those
// and by the state of the folder's kit.json.
KitRequest request(const std::filesystem::path& folder, double rate = 48000.0) {
  KitRequest r;
  r.folder = folder;
  r.sample_rate = rate;
  return r;
}

// One layer over velocities 1 to 127 with one hit on one microphone. Tests that need more add hits
// or layers to layers[0] and layers of the result.
PadFiles one_hit_pad(int note, std::string file, std::string mic = "main") {
  PadFiles p;
  p.note = note;
  p.name = "Pad " + std::to_string(note);
  p.layers = {LayerFiles{1, 127, {HitFiles{{{std::move(mic), std::move(file)}}}}}};
  return p;
}

// Returns the kit whether it was in memory or had to be loaded. The check is an EXPECT because the
// function returns a value, so after a failed load it can hand back a null kit; callers that read
// the kit assert on it first. A cache that holds its tasks would run into the 30 second limit
// here.
SharedKit load_ready(KitCache& cache, const KitRequest& r) {
  const KitLoadStatus s = cache.start_kit_load(r);
  if (s.state == LoadState::ready) return s.kit;
  const KitLoadStatus done = cache.wait_kit_load(kit_identity(r), std::chrono::seconds(30));
  EXPECT_EQ(done.state, LoadState::ready) << done.message;
  return done.kit;
}

class KitCacheTest : public ::testing::Test {
 protected:
  // Writes kit.json and no samples. A test writes the sample files it wants itself, and a file it
  // leaves out becomes a failed hit.
  std::filesystem::path kit_with(const std::string& name, const std::vector<PadFiles>& pads,
                                 const std::vector<std::string>& mics = {"main"}, double level_db = 0.0) {
    return folders.kit(name, kit_json(name, mics, pads, level_db));
  }
  kit_fixtures::TempFolder folders{"kitcache"};
};

TEST_F(KitCacheTest, TwoSlotsAskingForOneKitShareOneLoadAndAreBothHandedIt) {
  const auto folder = kit_with("Shared", {one_hit_pad(36, "samples/kick.wav")});
  write_tone(folder / "samples/kick.wav", Tone{});
  // Holding the task keeps the first load unfinished, so the second start meets a load under way
  // rather than a finished kit.
  InlineCache c(true);
  const KitRequest r = request(folder);
  auto a = std::make_shared<KitSlot>(), b = std::make_shared<KitSlot>();
  // A finished load goes into a slot just when the slot's requested identity is that of the load,
  // so both are set before the starts.
  a->requested = b->requested = kit_identity(r);
  EXPECT_EQ(c.cache.start_kit_load(r, a).state, LoadState::loading);
  EXPECT_EQ(c.cache.start_kit_load(r, b).state, LoadState::loading);
  // Two starts and one task: the second start joined the first load.
  ASSERT_EQ(c.held.size(), 1u);
  c.run_held();
  ASSERT_TRUE(a->kit.load());
  EXPECT_EQ(a->kit.load(), b->kit.load());
  EXPECT_EQ(c.cache.start_kit_load(r).kit, a->kit.load());
  // A slot that moved on to another kit is left alone.
  auto moved = std::make_shared<KitSlot>();
  KitRequest other = r;
  other.sample_rate = 44100.0;
  // Any number other than the identity of the load will do here. The 44.1 kHz kit still loads, but
  // the slot must stay empty.
  moved->requested = 7;
  c.cache.start_kit_load(other, moved);
  c.run_held();
  EXPECT_FALSE(moved->kit.load());
}

TEST_F(KitCacheTest, FailuresStayUntilKitJsonChanges) {
  // The text is valid JSON, but pads is a number where a list belongs, so the load fails on the
  // content and not on a missing file.
  const auto folder = folders.kit("Broken", "{\"pads\": 3}");
  InlineCache c;
  const KitRequest r = request(folder);
  c.cache.start_kit_load(r);
  const KitLoadStatus first = c.cache.kit_load_status(kit_identity(r));
  ASSERT_EQ(first.state, LoadState::failed);
  EXPECT_NE(first.message.find("is not a valid kit"), std::string::npos) << first.message;
  // Mended in place with its old time: still the same identity, so the failure stands.
  const auto time = std::filesystem::last_write_time(folder / "kit.json");
  testing::write_file(folder / "kit.json", kit_json("Broken", {"main"}, {}));
  // Writing moved the file's time, so the old one is put back. The identity takes in that time,
  // not the text, which is why the mended kit goes unnoticed.
  std::filesystem::last_write_time(folder / "kit.json", time);
  EXPECT_EQ(c.cache.start_kit_load(r).message, first.message);  // the same identity: not read again
  // Five seconds are added to the time, rather than the file written again, so the change shows
  // even where file times are coarse.
  const auto later = std::filesystem::last_write_time(folder / "kit.json") + std::chrono::seconds(5);
  std::filesystem::last_write_time(folder / "kit.json", later);
  c.cache.start_kit_load(r);
  EXPECT_EQ(c.cache.kit_load_status(kit_identity(r)).state, LoadState::ready);
}

TEST_F(KitCacheTest, AMissEvictsFailuresAndAllButTheTwoLatestIdleKits) {
  InlineCache c;
  std::vector<KitRequest> kits;
  for (const char* name : {"A", "B", "C"}) {
    const auto folder = kit_with(name, {one_hit_pad(36, "k.wav")});
    write_tone(folder / "k.wav", Tone{.seconds = 0.01});
    kits.push_back(request(folder));
    // The returned kit is dropped at once, which leaves it idle: the cache is its one holder, so
    // it may be evicted.
    load_ready(c.cache, kits.back());
  }
  // An unfinished list is not JSON, so this leaves a failed entry in the cache for the next miss
  // to clear.
  c.cache.start_kit_load(request(folders.kit("Bad", "[")));
  // Uses: A, then C, then B most recently; A and the failure go when D misses.
  load_ready(c.cache, kits[2]);
  load_ready(c.cache, kits[1]);
  const auto d = kit_with("D", {one_hit_pad(36, "k.wav")});
  write_tone(d / "k.wav", Tone{.seconds = 0.01});
  // Kept until the end of the test. This pointer is what makes D a kit in use during the three
  // misses further down.
  const SharedKit held = load_ready(c.cache, request(d));
  std::vector<std::string> names;
  for (const KitMemoryRow& row : c.cache.kits_in_memory()) names.push_back(row.name);
  // The order of the rows is not part of what is tested, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "D"}));
  // Eviction forgets the kit altogether: its state is unknown, not failed, and a later start would
  // load it afresh.
  EXPECT_EQ(c.cache.kit_load_status(kit_identity(kits[0])).state, LoadState::unknown);
  // A kit a holder still uses is never evicted.
  for (const char* name : {"E", "F", "G"}) {
    const auto f = kit_with(name, {one_hit_pad(36, "k.wav")});
    write_tone(f / "k.wav", Tone{.seconds = 0.01});
    // Each of these misses leaves one more idle kit. When G misses, E and F are the two latest, so
    // D would have gone by then if it counted as idle.
    load_ready(c.cache, request(f));
  }
  EXPECT_EQ(c.cache.kit_load_status(kit_identity(request(d))).state, LoadState::ready);
  for (const KitMemoryRow& row : c.cache.kits_in_memory()) {
    if (row.name == "D") {
      // The cache's own reference is not counted, so the pointer in held makes one user.
      EXPECT_EQ(row.users, 1u);
    }
  }
}

TEST_F(KitCacheTest, WorkersFollowTheProcessorCount) {
  // Many processors are capped at 6 workers and 3 give 3. A count of 0, the standard library's
  // answer when it cannot tell, gives 4.
  EXPECT_EQ(kit_load_workers(16), 6u);
  EXPECT_EQ(kit_load_workers(0), 4u);
  EXPECT_EQ(kit_load_workers(3), 3u);
  const auto folder = kit_with("Two", {one_hit_pad(36, "a.wav"), one_hit_pad(38, "b.wav")});
  write_tone(folder / "a.wav", Tone{});
  write_tone(folder / "b.wav", Tone{.hz = 500});
  for (const std::size_t cores : {std::size_t{16}, std::size_t{0}, std::size_t{1}}) {
    // The processor count comes from the options, so the outcome does not hang on the machine. Two
    // samples are decoded with far more workers than files and with a single processor, and the
    // kit must come out the same.
    InlineCache c(false, KitLoadOptions{.processors = [cores] { return cores; }});
    const SharedKit kit = load_ready(c.cache, request(folder));
    ASSERT_TRUE(kit);
    EXPECT_EQ(kit->pads.size(), 2u);
    EXPECT_TRUE(kit->failures.empty());
  }
}

TEST_F(KitCacheTest, HitsLayersAndPadsAsBuilt) {
  PadFiles mixed = one_hit_pad(38, "short.wav");
  mixed.layers[0].hits.push_back(HitFiles{{{"main", "missing.wav"}}});  // dropped: its file fails
  // Third in kit.json, but found at hits[1] after the load, because the missing file before it is
  // dropped and the later hits close up.
  mixed.layers[0].hits.push_back(HitFiles{{{"main", "long.wav"}}, -6.0});
  mixed.layers.push_back(LayerFiles{100, 127, {HitFiles{{{"main", "mid.wav"}}, 100.0}}});
  PadFiles lost = one_hit_pad(40, "gone.wav");
  PadFiles room_only = one_hit_pad(42, "room-only.wav", "Room");  // not on disk: must not be decoded
  const auto folder =
      kit_with("Built", {mixed, lost, room_only}, {"main", "Room"}, 60.0);
  write_tone(folder / "short.wav", Tone{.seconds = 0.005});
  write_tone(folder / "long.wav", Tone{.seconds = 3.0, .rate = 96000});
  write_tone(folder / "mid.wav", Tone{.seconds = 0.4, .rate = 44100});
  InlineCache c;
  KitRequest r = request(folder);
  // Written in lower case while the kit says Room: microphones are matched without regard to case.
  r.muted_mics = {"room"};
  const SharedKit kit = load_ready(c.cache, r);
  ASSERT_TRUE(kit);
  ASSERT_EQ(kit->pads.size(), 2u);  // the pad whose every hit failed is gone
  EXPECT_EQ(kit->note_map[40], kNoPad);
  EXPECT_EQ(kit->note_map[38], 0);
  // The map holds places in the loaded pads, not in kit.json. With the pad on note 40 gone, the
  // third pad written takes place 1.
  EXPECT_EQ(kit->note_map[42], 1);
  const LoadedPad& p = kit->pads[0];
  ASSERT_EQ(p.layers.size(), 2u);
  ASSERT_EQ(p.layers[0].hits.size(), 2u);
  // The three sizes fit one point a millisecond, held between 16 and 1024: 5 ms is raised to 16, 3
  // s is cut to 1024 and 0.4 s gives 400.
  EXPECT_EQ(p.layers[0].hits[0].overview.size(), 16u);
  EXPECT_EQ(p.layers[0].hits[1].overview.size(), 1024u);
  EXPECT_EQ(p.layers[1].hits[0].overview.size(), 400u);
  // Kit level 60 counts as 48; a hit at -6 on top; a hit's own gain is limited to 48 too.
  const float g48 = std::pow(10.0f, 48.0f / 20.0f);
  EXPECT_NEAR(p.layers[0].hits[0].gain / g48, 1.0, 1e-6);
  // 10 to the power of -6/20 is 0.501187.
  EXPECT_NEAR(p.layers[0].hits[1].gain / g48, 0.501187, 1e-5);
  // The hit asks for 100 and gets 48, and the kit level gives another 48, so the factor appears
  // twice.
  EXPECT_NEAR(p.layers[1].hits[0].gain / g48 / g48, 1.0, 1e-5);
  // 96 kHz converted to the engine rate, 44.1 kHz kept at its own.
  EXPECT_EQ(p.layers[0].hits[1].buffers[0]->sample_rate, 48000.0f);
  EXPECT_EQ(p.layers[1].hits[0].buffers[0]->sample_rate, 44100.0f);
  // 0.4 s at 44100 frames a second is 17640 frames, which shows that no conversion took place.
  EXPECT_EQ(p.layers[1].hits[0].buffers[0]->frames, 17640u);
  EXPECT_NEAR(p.layers[0].hits[1].duration_s, 3.0, 1e-3);
  // The peak is that of the sample itself: it reads 0.5 although the hit's gain is about 251.
  EXPECT_NEAR(p.layers[0].hits[0].peak, 0.5, 0.01);
  // The muted Room hit stays as a silent hit, its file never opened.
  ASSERT_EQ(kit->pads[1].layers[0].hits.size(), 1u);
  EXPECT_EQ(kit->pads[1].layers[0].hits[0].duration_s, 0.0);
  ASSERT_EQ(kit->failures.size(), 2u);
  // Searching backwards from position 0 finds the text at the very start or nowhere, so this tests
  // a prefix and leaves the decoder's own wording open. The failures follow the order of the pads.
  EXPECT_EQ(kit->failures[0].rfind("missing.wav: ", 0), 0u) << kit->failures[0];
  EXPECT_EQ(kit->failures[1].rfind("gone.wav: ", 0), 0u) << kit->failures[1];
  EXPECT_EQ(kit->mic_ids, (std::vector<std::uint64_t>{mic_id("MAIN"), mic_id("room")}));
  // Buffers counted once each, plus 8 bytes per overview point.
  std::uint64_t expect = 8 * (16 + 1024 + 400 + 16);
  for (const auto* b : {p.layers[0].hits[0].buffers[0].get(), p.layers[0].hits[1].buffers[0].get(),
                        p.layers[1].hits[0].buffers[0].get()}) {
    expect += 2 * b->samples.size() + 4 * b->gains.size();
  }
  EXPECT_EQ(kit->bytes, expect);
}

TEST_F(KitCacheTest, OnlyRegularFilesInsideTheKitAreDecoded) {
  const auto folder = kit_with("Odd", {one_hit_pad(36, "fifo.wav"), one_hit_pad(38, "../outside.wav"),
                                       one_hit_pad(40, "ok.wav")});
  // Opening a pipe for reading waits until somebody writes to it, so the loader has to look at the
  // kind of file before it opens it, or this load would hang.
  ASSERT_EQ(::mkfifo((folder / "fifo.wav").c_str(), 0600), 0);
  // The file does exist and can be decoded, so the failure expected for it comes from where it
  // lies.
  write_tone(folders.root() / "outside.wav", Tone{});
  write_tone(folder / "ok.wav", Tone{});
  InlineCache c;
  const SharedKit kit = load_ready(c.cache, request(folder));
  ASSERT_TRUE(kit);
  EXPECT_EQ(kit->pads.size(), 1u);
  ASSERT_EQ(kit->failures.size(), 2u);
  EXPECT_EQ(kit->failures[0], "fifo.wav: not a regular file");
  EXPECT_EQ(kit->failures[1], "../outside.wav: outside the kit folder");
}

TEST_F(KitCacheTest, AKitOverItsSampleCapFails) {
  std::vector<PadFiles> pads;
  for (int i = 0; i < 4; ++i) {
    pads.push_back(one_hit_pad(36 + i, "s" + std::to_string(i) + ".wav"));
  }
  const auto folder = kit_with("Heavy", pads);
  for (int i = 0; i < 4; ++i) write_tone(folder / ("s" + std::to_string(i) + ".wav"), Tone{.seconds = 4.0});
  // The cap is 1048576 bytes, which the message calls 1 MB. Going over it fails the whole kit,
  // unlike a file that cannot be decoded, which costs just its hit.
  InlineCache c(false, KitLoadOptions{.max_bytes = std::uint64_t{1} << 20});
  c.cache.start_kit_load(request(folder));
  EXPECT_EQ(c.cache.kit_load_status(kit_identity(request(folder))).message, "Heavy: more than 1 MB of samples");
}

TEST_F(KitCacheTest, StatusRowsAndStartFailures) {
  const auto folder = kit_with("Vintage", {one_hit_pad(36, "k.wav")});
  write_tone(folder / "k.wav", Tone{});
  InlineCache c(true);
  const KitRequest r = request(folder);
  // Nothing was started for this identity, so the wait must return at once; the limit of an hour
  // would make a mistake here plain.
  EXPECT_EQ(c.cache.wait_kit_load(kit_identity(r), std::chrono::hours(1)).state, LoadState::unknown);
  c.cache.start_kit_load(r);
  const auto rows = c.cache.kits_in_memory();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Vintage (loading)");
  EXPECT_EQ(rows[0].bytes, 0u);
  // The task is still held, so the limit runs out, and the answer is the present state rather than
  // a failure.
  EXPECT_EQ(c.cache.wait_kit_load(kit_identity(r), std::chrono::milliseconds(1)).state, LoadState::loading);
  c.run_held();
  EXPECT_EQ(c.cache.kit_load_status(kit_identity(r)).state, LoadState::ready);

  // This launcher drops the task and returns a reason. The start fails with that reason in its
  // message, and the failure is remembered like that of a load.
  KitCache refusing([](KitCache::LoadTask) { return std::optional<std::string>("no threads left"); });
  const KitLoadStatus s = refusing.start_kit_load(r);
  EXPECT_EQ(s.state, LoadState::failed);
  EXPECT_EQ(s.message, "could not start the kit loader: no threads left");
  EXPECT_EQ(refusing.kit_load_status(kit_identity(r)).message, s.message);
}

TEST_F(KitCacheTest, IdentityFollowsTheRequest) {
  const auto folder = kit_with("Id", {});
  KitRequest r = request(folder);
  const std::uint64_t base = kit_identity(r);
  // The folder is brought to a plain form before it counts, so a trailing /./ changes nothing.
  EXPECT_EQ(kit_identity(request(folder.string() + "/./")), base);
  std::vector<std::function<void(KitRequest&)>> changes = {
      [](KitRequest& q) { q.sample_rate = 44100.0; },
      [](KitRequest& q) { q.muted_mics = {"room"}; },
      [](KitRequest& q) { q.samples.push_back(kit_fixtures::assign(36, "x.wav")); },
      [&](KitRequest& q) { q.folder = folders.root(); },
  };
  for (auto& change : changes) {
    // Each change is made to a fresh copy, so that one difference cannot cover for another that
    // has no effect.
    KitRequest q = r;
    change(q);
    EXPECT_NE(kit_identity(q), base);
  }
  KitRequest half = r;
  // A difference of 0.4 Hz is too small to make another kit.
  half.sample_rate = 48000.4;
  EXPECT_EQ(kit_identity(half), base);
  KitRequest two = r, swapped = r;
  two.muted_mics = {"a", "b"};
  swapped.muted_mics = {"b", "a"};
  EXPECT_EQ(kit_identity(two), kit_identity(swapped));
  // Case is folded beyond ASCII: the two names differ in Ü and ü.
  EXPECT_EQ(mic_id("Ümlaut Room"), mic_id("ümlaut room"));
  EXPECT_NE(mic_id("room"), mic_id("room2"));
}

TEST_F(KitCacheTest, RetiredKitsWaitInTheRingUntilDrained) {
  ReleaseRing<const LoadedKit> ring(kKitRetirePlaces);
  // Watches the first kit without keeping it alive, so it tells when the ring lets go.
  std::weak_ptr<const LoadedKit> first;
  for (std::size_t i = 0; i < kKitRetirePlaces; ++i) {
    SharedKit k = std::make_shared<const LoadedKit>();
    if (i == 0) first = k;
    EXPECT_TRUE(ring.push(k));
    // A push that succeeds takes the reference and leaves the caller's pointer empty, so the ring
    // is now the kit's one holder.
    EXPECT_FALSE(k);
  }
  SharedKit extra = std::make_shared<const LoadedKit>();
  EXPECT_FALSE(ring.push(extra));
  EXPECT_TRUE(extra);  // a full ring leaves the kit with its holder
  EXPECT_FALSE(first.expired());
  // The last references are dropped here, so a retired kit is freed by the thread that drains and
  // not by the one that pushed it.
  ring.drain();
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(ring.push(extra));
}

// Loads, evictions and slot swaps from several threads at once (run under the thread
// sanitizer too).
TEST_F(KitCacheTest, ConcurrentLoadsEvictionsAndSwaps) {
  std::vector<KitRequest> kits;
  for (int i = 0; i < 4; ++i) {
    const auto folder = kit_with("K" + std::to_string(i), {one_hit_pad(36, "k.wav")});
    write_tone(folder / "k.wav", Tone{.hz = 200.0 + 100 * i, .seconds = 0.05});
    kits.push_back(request(folder));
  }
  KitCache cache;
  auto slot = std::make_shared<KitSlot>();
  std::atomic<bool> stop{false};
  // Takes the slot's current kit again and again and passes its reference to the ring. When the
  // ring is full the push leaves the kit here, and the reader drops it itself.
  std::thread reader([&] {
    while (!stop.load()) {
      SharedKit k = slot->kit.load();
      if (k && !slot->retired.push(k)) k.reset();
    }
  });
  std::vector<std::thread> askers;
  for (int t = 0; t < 3; ++t) {
    askers.emplace_back([&, t] {
      for (int n = 0; n < 12; ++n) {
        // The threads start at kits 0, 1 and 2 and step through all four. More kits are in turn
        // than the two idle ones a miss spares, so loads and evictions keep happening.
        const KitRequest& r = kits[(t + n) % kits.size()];
        slot->requested = kit_identity(r);
        const KitLoadStatus s = cache.start_kit_load(r, slot);
        // A kit already in memory comes back in the status, and the asker puts it into the slot
        // itself.
        if (s.state == LoadState::ready) slot->kit.exchange(s.kit);
        cache.wait_kit_load(kit_identity(r), std::chrono::seconds(30));
        slot->retired.drain();
      }
    });
  }
  for (auto& a : askers) a.join();
  // Set after the askers have ended, so the reader overlaps all of their swaps. The drain below
  // then follows the last push.
  stop = true;
  reader.join();
  slot->retired.drain();
  for (const KitRequest& r : kits) {
    // A kit may be ready or evicted by now, depending on how the threads ran; what must not remain
    // is a load that never ends.
    EXPECT_NE(cache.wait_kit_load(kit_identity(r), std::chrono::seconds(30)).state, LoadState::loading);
  }
  EXPECT_LE(cache.kits_in_memory().size(), kits.size());
}

}  // namespace
}  // namespace brovane::thrumel
