/*
 * Builds a kit's samples into shared, read-only buffers and keeps finished kits under a hash of
 * the request. A request either finds its entry or adds a loading one and starts a thread, which
 * reads the manifest, decodes the files on a few workers, assembles pads, layers and hits, and
 * measures their outlines. The result then replaces the loading entry and goes to the slots still
 * asking for it. Beneath the kits, a second cache of weak pointers lets kits that use the same
 * file at the same rate share one decoded buffer. The kit entries and the decoded files have
 * separate locks, and neither is held while decoding.
 */
#include "engine/devices/thrumel/kit/kit_cache.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/pcm/pcm_decode.hpp"
#include "engine/assets/random.hpp"
#include "engine/assets/resample.hpp"
#include "engine/devices/thrumel/mod/controls.hpp"
#include "engine/numeric.hpp"
#include "engine/text/ascii.hpp"
#include "platform/os/threads.hpp"

namespace brovane::thrumel {
namespace kit_cache_detail {

// Fixed width, lowest byte first, so the hash input is the same on any byte order: 258 becomes 02
// 01 and six zero bytes.
void hash_u64(std::string& bytes, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The closing 0xFF, a byte UTF-8 text never contains, keeps "ab","c" apart from "a","bc".
void hash_text(std::string& bytes, std::string_view text) {
  bytes += text;
  bytes.push_back(static_cast<char>(0xFF));
}

// The folder component by component, so separators and "." components do not count.
void hash_folder(std::string& bytes, const std::filesystem::path& folder) {
  std::string text = folder.string();
  // Backslashes become slashes before the path is split, so "a\b/./c/" gives a, b and c on every
  // platform. The empty component after a trailing slash is dropped below.
  std::replace(text.begin(), text.end(), '\\', '/');
  for (const std::filesystem::path& c : std::filesystem::path(text).lexically_normal()) {
    const std::string part = c.string();
    if (part.empty() || part == ".") continue;
    bytes += part;
    bytes.push_back('\0');
  }
}

// 44100.4 and 44100 give the same key. Zero, negative and NaN rates all give 0, since NaN fails
// the comparison.
std::uint64_t whole_hertz(double rate) {
  return rate > 0.0 ? saturating_cast<std::uint64_t>(std::round(rate)) : 0;
}

bool is_muted(const std::vector<std::string>& muted, std::string_view mic) {
  return std::any_of(muted.begin(), muted.end(), [&](const std::string& m) { return equals_ascii_nocase(m, mic); });
}

// The decoded-file cache: (path, whole hertz) to a buffer while some kit holds it; and the
// outlines of hits made of one buffer, kept while that buffer lives, so a reload does not
// measure them again.
struct Outline {
  // Weak, so a stored outline does not keep sample memory alive. The map's key is a bare address,
  // and this pointer is what proves the buffer there is still the one measured.
  std::weak_ptr<const PcmBuffer> buffer;
  std::vector<std::pair<float, float>> points;
  float peak = 0.0f;
};
// One lock guards both maps. It is taken for lookups and inserts only, so decoding and measuring
// run in parallel.
struct DecodedFiles {
  std::mutex lock;
  std::map<std::pair<std::string, std::uint64_t>, std::weak_ptr<const PcmBuffer>> files;
  std::map<const PcmBuffer*, Outline> outlines;
};

// Allocated once and never deleted, so a loader thread still running at process exit finds the
// lock and the maps alive.
DecodedFiles& decoded_files() {
  static DecodedFiles& d = *new DecodedFiles;
  return d;
}

// The state shared by the workers of one load. The file list and the progress value are held by
// reference and must outlive the workers. Results has one place per file from the start, so it
// never grows while they run.
struct DecodeShare {
  DecodeShare(const std::vector<std::filesystem::path>& f, double r, std::uint64_t cap, std::atomic<float>& p)
      : files(f), rate(r), max_bytes(cap), progress(p), results(f.size()) {}
  const std::vector<std::filesystem::path>& files;
  double rate;
  std::uint64_t max_bytes;
  std::atomic<float>& progress;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<bool> over{false};
  std::mutex results_lock;
  // Stays empty for a file skipped after the memory limit was passed.
  std::vector<std::optional<OrMessage<SharedPcm>>> results;
};

// Workers claim indexes from one counter until it runs past the list, so a slow file holds up only
// its own worker.
void kit_load_worker(DecodeShare& s) {
  const std::size_t total = s.files.size();
  for (;;) {
    const std::size_t i = s.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= total) return;
    // Past the limit the remaining indexes are used up without decoding, so the workers finish
    // quickly.
    if (s.over.load(std::memory_order_relaxed)) continue;
    OrMessage<SharedPcm> r = decode_kit_sample(s.files[i], s.rate);
    if (r) {
      const std::uint64_t n = pcm_buffer_bytes(*r.value());
      // fetch_add returns the sum before this file, so n is added again to get the new total. With
      // a limit of 100, going from 90 to 100 is still allowed; one byte more sets the flag.
      if (s.bytes.fetch_add(n, std::memory_order_relaxed) + n > s.max_bytes) s.over.store(true);
    }
    {
      std::lock_guard held(s.results_lock);
      s.results[i].emplace(std::move(r));
    }
    const std::size_t done = s.done.fetch_add(1, std::memory_order_relaxed) + 1;
    s.progress.store(std::min(static_cast<float>(done) / static_cast<float>(std::max<std::size_t>(total, 1)), 1.0f),
                     std::memory_order_relaxed);
  }
}

// The hit's outline: `points` (min, max) pairs over its buffers summed at the highest rate.
void measure_overview(LoadedHit& h, const std::vector<SharedPcm>& present) {
  double r = 0.0;
  for (const SharedPcm& b : present) r = std::max(r, static_cast<double>(b->sample_rate));
  const double d = h.duration_s;
  const std::size_t p = h.overview.size();
  auto value_at = [&](std::uint64_t j) {
    float v = 0.0f;
    for (const SharedPcm& b : present) {
      // Takes the frame at or before the same moment in each buffer: with 48000 as the highest
      // rate, position 101 reads frame 50 of a 24000 Hz buffer. Buffers that have already ended
      // add nothing.
      const auto f = saturating_cast<std::uint64_t>(std::trunc(static_cast<double>(j) / r * b->sample_rate));
      if (f >= b->frames) continue;
      // Stereo is averaged to one value; channels past the second are not read.
      v += b->channels >= 2 ? (b->value(0, f) + b->value(1, f)) * 0.5f : b->value(0, f);
    }
    return v;
  };
  for (std::size_t k = 0; k < p; ++k) {
    // Slice k covers frames s up to but not including e. For 2 seconds at 48000 Hz and 1024 points
    // a slice is 93.75 frames, so k = 1 covers 93 to 186.
    const auto s = saturating_cast<std::uint64_t>(std::trunc(static_cast<double>(k) / p * d * r));
    auto e = saturating_cast<std::uint64_t>(std::trunc(static_cast<double>(k + 1) / p * d * r));
    // With fewer frames than points some slices would be empty; each reads at least one frame.
    e = std::max(e, s + 1);
    // Starting from zero keeps the minimum at or below 0 and the maximum at or above it, even for
    // a slice that stays on one side.
    std::pair<float, float> pt{0.0f, 0.0f};
    for (std::uint64_t j = s; j < e; ++j) {
      const float v = value_at(j);
      pt.first = std::min(pt.first, v);
      pt.second = std::max(pt.second, v);
    }
    h.overview[k] = pt;
    h.peak = std::max({h.peak, pt.second, -pt.first});
  }
}

// Only a hit made of a single buffer uses the stored outlines, as a sum of several depends on the
// whole set and not on one address.
void fill_overview(LoadedHit& h, const std::vector<SharedPcm>& present) {
  if (present.size() != 1) return measure_overview(h, present);
  DecodedFiles& d = decoded_files();
  const PcmBuffer* key = present[0].get();
  {
    std::lock_guard held(d.lock);
    if (const auto it = d.outlines.find(key); it != d.outlines.end()) {
      // The stored outline counts only if its buffer is alive, is this very buffer and was
      // measured with the same number of points.
      if (it->second.buffer.lock() == present[0] && it->second.points.size() == h.overview.size()) {
        h.overview = it->second.points;
        h.peak = it->second.peak;
        return;
      }
    }
  }
  // Measured without the lock. Two threads may measure the same buffer at once; the later insert
  // replaces an equal outline.
  measure_overview(h, present);
  std::lock_guard held(d.lock);
  // Outlines of freed buffers are removed here, so the map does not grow with every kit ever
  // loaded.
  std::erase_if(d.outlines, [](const auto& e) { return e.second.buffer.expired(); });
  d.outlines.insert_or_assign(key, Outline{present[0], h.overview, h.peak});
}

// Each hit is claimed by one thread, which alone writes to it. The calling thread works too, so 4
// workers and 10 hits start 3 threads. The pool is declared last and joins before the counter and
// the lambda go away.
void outline_hits(const std::vector<LoadedHit*>& hits, std::size_t workers) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < hits.size(); i = next.fetch_add(1)) {
      std::vector<SharedPcm> present;
      for (const SharedPcm& b : hits[i]->buffers) {
        if (b) present.push_back(b);
      }
      fill_overview(*hits[i], present);
    }
  };
  std::vector<std::jthread> pool;
  for (std::size_t w = 1; w < std::min(workers, hits.size()); ++w) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // this thread measures the rest
    }
  }
  work();
}

std::string folder_name(const std::filesystem::path& folder) {
  std::filesystem::path f = folder;
  // A trailing slash leaves no file name, so "kits/rock/" steps up to "kits/rock" and gives
  // "rock".
  if (!f.has_filename()) f = f.parent_path();
  return f.filename().string();
}

}  // namespace kit_cache_detail

std::uint64_t kit_identity(const KitRequest& r) {
  using namespace kit_cache_detail;
  std::string bytes;
  hash_folder(bytes, r.folder);
  hash_text(bytes, serialize_assign_list(r.samples));
  hash_u64(bytes, whole_hertz(r.sample_rate));
  std::vector<std::string> muted = r.muted_mics;
  // Sorted on a copy, so the order in which microphones were muted does not matter. The count
  // written next marks where the list ends.
  std::sort(muted.begin(), muted.end());
  hash_u64(bytes, muted.size());
  for (const std::string& m : muted) hash_text(bytes, m);
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(r.folder / "kit.json", ec);
  // A flag comes before the time, so an unreadable time cannot look like a real one.
  hash_u64(bytes, ec ? 0 : 1);
  if (!ec) hash_u64(bytes, static_cast<std::uint64_t>(time.time_since_epoch().count()));
  const std::uint64_t h = siphash13(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // 0 is never returned as an identity; a hash of 0 becomes 1.
  return h == 0 ? 1 : h;
}

// Lower-cased first, so names that differ only in case share an id.
std::uint64_t mic_id(std::string_view name) {
  std::string bytes = lower_text(name);
  bytes.push_back(static_cast<char>(0xFF));
  return siphash13(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// A count of 0 means the system could not tell, and 4 is used. Otherwise 2 processors give 2
// workers and 16 give 6.
std::size_t kit_load_workers(std::size_t processors) { return processors == 0 ? 4 : std::min<std::size_t>(processors, 6); }

OrMessage<SharedPcm> decode_kit_sample(const std::filesystem::path& file, double sample_rate) {
  using Result = OrMessage<SharedPcm>;
  using kit_cache_detail::decoded_files;
  // Keyed by the requested rate, not the file's own, which is unknown until it is decoded.
  const auto key = std::make_pair(file.string(), kit_cache_detail::whole_hertz(sample_rate));
  {
    std::lock_guard held(decoded_files().lock);
    if (const auto it = decoded_files().files.find(key); it != decoded_files().files.end()) {
      // An entry whose last holder has gone yields null here, and the file is decoded again.
      if (SharedPcm live = it->second.lock()) return Result::success(std::move(live));
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return Result::failure("not a regular file");
  OrMessage<DecodedAudio> decoded = decode_audio_file(key.first);
  if (!decoded) return Result::failure(decoded.message());
  SharedPcm buffer;
  try {
    DecodedAudio& a = decoded.value();
    double rate = a.sample_rate;
    // Files are only ever brought down in rate: 96000 is resampled for a 48000 request, while
    // 44100 stays as it is and the buffer records 44100. The half hertz keeps a mere rounding
    // difference from causing a resample.
    if (rate > sample_rate + 0.5) {
      a.channels = resample_channels(a.channels, a.sample_rate, sample_rate);
      rate = sample_rate;
    }
    buffer = std::make_shared<const PcmBuffer>(pcm_from_channels(a.channels, static_cast<float>(rate)));
  } catch (const std::bad_alloc&) {
    return Result::failure("not enough memory to hold the audio file");
  }
  std::lock_guard held(decoded_files().lock);
  // Expired entries are dropped before the insert. If two loads decoded the same file at once, the
  // later buffer takes the entry and both stay valid for their holders.
  std::erase_if(decoded_files().files, [](const auto& e) { return e.second.expired(); });
  decoded_files().files.insert_or_assign(key, buffer);
  return Result::success(std::move(buffer));
}

// Returns one place per microphone, in the order of mics, with null where it is muted, unassigned
// or failed. Failures are collected as text and do not stop the kit from loading.
std::vector<SharedPcm> collect_mic_samples(const std::vector<std::string>& mics, const std::vector<std::string>& muted,
                                           const RrDef& hit, const std::filesystem::path& folder,
                                           const DecodedTable& decoded, std::vector<const PcmBuffer*>& counted,
                                           std::uint64_t& bytes, std::vector<std::string>& failures) {
  std::vector<SharedPcm> out(mics.size());
  for (std::size_t m = 0; m < mics.size(); ++m) {
    if (kit_cache_detail::is_muted(muted, mics[m])) continue;
    const auto file = hit.files.find(mics[m]);
    if (file == hit.files.end()) continue;
    const auto path = resolve_kit_file(folder, file->second);
    if (!path) {
      failures.push_back(path.error_text());
      continue;
    }
    const auto it = decoded.find(path->string());
    if (it == decoded.end()) continue;
    if (!it->second) {
      failures.push_back(file->second + ": " + it->second.message());
      continue;
    }
    out[m] = it->second.value();
    // A buffer used by several hits adds to the kit's size once; counted remembers those already
    // added.
    if (std::find(counted.begin(), counted.end(), out[m].get()) == counted.end()) {
      counted.push_back(out[m].get());
      bytes += pcm_buffer_bytes(*out[m]);
    }
  }
  return out;
}

// Works in stages: list the files, decode them all, assemble the pads from the decoded table, then
// measure outlines. Passing the memory limit fails the whole load, while single bad files only add
// to the kit's failures.
OrMessage<LoadedKit> load_kit_job(std::uint64_t identity, const std::filesystem::path& folder, const Manifest& m,
                                  const std::vector<std::string>& muted, double sample_rate,
                                  std::atomic<float>& progress, const KitLoadOptions& options) {
  using namespace kit_cache_detail;
  const auto started = std::chrono::steady_clock::now();
  // Every file once, in pad, layer, hit and microphone-name order.
  std::vector<std::filesystem::path> files;
  std::set<std::string> listed;
  for (const PadDef& p : m.pads) {
    for (const LayerDef& l : p.layers) {
      for (const RrDef& h : l.rr) {
        for (const auto& [mic, file] : h.files) {
          if (is_muted(muted, mic)) continue;
          const auto path = resolve_kit_file(folder, file);
          // Paths that do not resolve are passed over silently here; collect_mic_samples resolves
          // them again and reports them.
          if (path && listed.insert(path->string()).second) files.push_back(*path);
        }
      }
    }
  }
  DecodeShare share(files, sample_rate, options.max_bytes, progress);
  {
    const std::size_t workers =
        kit_load_workers(options.processors ? options.processors() : std::thread::hardware_concurrency());
    // The inner block ends by joining every worker, so the flag and results below are read when no
    // one writes them.
    std::vector<std::jthread> pool;
    bool short_handed = false;
    for (std::size_t w = 0; w < workers; ++w) {
      try {
        pool.emplace_back([&share] { kit_load_worker(share); });
      } catch (const std::system_error&) {
        short_handed = true;  // this thread takes the share left over
        break;
      }
    }
    if (short_handed || pool.empty()) kit_load_worker(share);
  }
  if (share.over.load()) {
    // The shift turns bytes into units of 1048576: 536870912 reads as 512.
    const std::string name = m.name.empty() ? folder_name(folder) : m.name;
    return OrMessage<LoadedKit>::failure(name + ": more than " + std::to_string(options.max_bytes >> 20) +
                                         " MB of samples");
  }
  DecodedTable decoded;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (share.results[i]) decoded.emplace(files[i].string(), std::move(*share.results[i]));
  }

  LoadedKit kit;
  kit.note_map.fill(kNoPad);
  // Decibels to a factor: 6 dB gives about 2.0, and the clamp holds it between about 0.004 and
  // 251.
  const double g = std::pow(10.0, std::clamp(static_cast<double>(m.level_db), -48.0, 48.0) / 20.0);
  std::vector<const PcmBuffer*> counted;
  for (const PadDef& p : m.pads) {
    LoadedPad pad;
    for (const LayerDef& l : p.layers) {
      LoadedLayer layer;
      layer.vel = l.vel;
      for (const RrDef& h : l.rr) {
        LoadedHit hit;
        hit.buffers = collect_mic_samples(m.mics, muted, h, folder, decoded, counted, kit.bytes, kit.failures);
        std::vector<SharedPcm> present;
        for (const SharedPcm& b : hit.buffers) {
          if (!b) continue;
          present.push_back(b);
          // The longest buffer sets the length: 44100 frames at 44100 Hz beside 24000 at 48000 Hz
          // gives 1 second.
          if (b->sample_rate > 0.0f) hit.duration_s = std::max(hit.duration_s, b->frames / static_cast<double>(b->sample_rate));
        }
        if (hit.duration_s <= 0.0) {
          // A hit without sound is dropped, unless muting is the only reason. A fully muted hit
          // keeps its place among the layer's hits and stays silent; one with no files at all also
          // passes this test.
          const bool all_muted = std::all_of(h.files.begin(), h.files.end(),
                                             [&](const auto& f) { return is_muted(muted, f.first); });
          if (!all_muted) continue;
        }
        // One point per millisecond within limits: 5 ms gives 16 points, 250 ms gives 250 and 3 s
        // gives 1024.
        const auto points = std::clamp<std::uint64_t>(saturating_cast<std::uint64_t>(std::trunc(hit.duration_s * 1000.0)), 16, 1024);
        hit.overview.assign(points, {0.0f, 0.0f});
        kit.bytes += points * 8;
        // Each hit level limited like the kit level, so no value becomes infinite.
        hit.gain = static_cast<float>(std::pow(10.0, std::clamp(static_cast<double>(h.gain_db), -48.0, 48.0) / 20.0) * g);
        layer.hits.push_back(std::move(hit));
      }
      if (!layer.hits.empty()) pad.layers.push_back(std::move(layer));
    }
    if (pad.layers.empty()) continue;
    pad.choke = p.choke;
    pad.name = p.name;
    pad.group = p.group;
    pad.note = p.note;
    // The index is taken before the pad is appended, so the first kept pad maps to 0. The mask
    // keeps the note within 0 to 127, and a later pad on the same note takes it over.
    kit.note_map[p.note & 0x7F] = static_cast<std::uint16_t>(kit.pads.size());
    kit.pads.push_back(std::move(pad));
  }
  // The audible hits' outlines, measured on the decoding workers' count of threads.
  std::vector<LoadedHit*> audible;
  // Pointers are taken only now, as appending pads earlier could have moved the hits.
  for (LoadedPad& pad : kit.pads) {
    for (LoadedLayer& layer : pad.layers) {
      for (LoadedHit& hit : layer.hits) {
        if (hit.duration_s > 0.0) audible.push_back(&hit);
      }
    }
  }
  outline_hits(audible, kit_load_workers(options.processors ? options.processors() : std::thread::hardware_concurrency()));
  // Same order as the manifest's microphones, and so as each hit's buffers.
  for (const std::string& mic : m.mics) kit.mic_ids.push_back(mic_id(mic));
  kit.folder = folder;
  kit.manifest = m;
  kit.identity = identity;
  kit.sample_rate = static_cast<float>(sample_rate);
  kit.load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return OrMessage<LoadedKit>::success(std::move(kit));
}

KitCache::KitCache(Starter start, KitLoadOptions options) : start_(std::move(start)), options_(std::move(options)) {
  if (!start_) {
    // A starter returns nothing on success and the reason as text when it refuses.
    start_ = [](LoadTask task) { return platform::start_detached_thread("thrumel-kitload", std::move(task)); };
  }
}

// Call with mutex_ held. Copying the kit into the status makes the caller a holder, which protects
// it from evict_idle. A failed entry keeps its message in name.
KitLoadStatus KitCache::status_of(const Entry& e) {
  KitLoadStatus s;
  switch (e.kind) {
    case Entry::Kind::loading:
      s.state = KitLoadStatus::State::loading;
      s.progress = e.progress->load(std::memory_order_relaxed);
      break;
    case Entry::Kind::ready:
      s.state = KitLoadStatus::State::ready;
      s.kit = e.kit;
      break;
    case Entry::Kind::failed:
      s.state = KitLoadStatus::State::failed;
      s.message = e.name;
      break;
  }
  return s;
}

// Call with mutex_ held. Loading entries and kits held elsewhere are never candidates. Failed
// entries rank 0 and ticks start at 1, so ranks 0, 9 and 4 sort to 9, 4, 0: the newest kits stay
// and failures go first.
void KitCache::evict_idle() {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> candidates;  // identity, rank
  for (const auto& [id, e] : entries_) {
    if (e.kind == Entry::Kind::failed) candidates.emplace_back(id, 0);
    // A count of 1 is the cache's own reference.
    if (e.kind == Entry::Kind::ready && e.kit.use_count() == 1) candidates.emplace_back(id, e.last_used);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  for (std::size_t i = kKeptIdle; i < candidates.size(); ++i) entries_.erase(candidates[i].first);
}

// Returns at once. A ready kit comes back in the status and the slot is not touched; a slot is
// filled later only if it was passed while the kit was loading. A failed identity returns its old
// failure until the entry is evicted.
KitLoadStatus KitCache::start_kit_load(const KitRequest& r, const std::shared_ptr<KitSlot>& slot) {
  const std::uint64_t identity = kit_identity(r);
  auto progress = std::make_shared<std::atomic<float>>(0.0f);
  {
    std::lock_guard held(mutex_);
    const std::uint64_t tick = ++uses_;
    if (const auto it = entries_.find(identity); it != entries_.end()) {
      Entry& e = it->second;
      if (e.kind == Entry::Kind::ready) e.last_used = tick;
      if (e.kind == Entry::Kind::loading && slot) e.waiting.push_back(slot);
      return status_of(e);
    }
    evict_idle();
    Entry e;
    if (slot) e.waiting.push_back(slot);
    e.name = kit_cache_detail::folder_name(r.folder);
    e.progress = progress;
    entries_.emplace(identity, std::move(e));
  }
  // Called without the lock, because a starter may run the task at once and kit_load_thread takes
  // mutex_. The request is copied into the task, but the cache itself must outlive it.
  const std::optional<std::string> refused =
      start_([this, r, identity, progress] { kit_load_thread(r, identity, progress); });
  KitLoadStatus out;
  if (!refused) {
    out.state = KitLoadStatus::State::loading;
    return out;
  }
  out.state = KitLoadStatus::State::failed;
  out.message = "could not start the kit loader: " + *refused;
  {
    std::lock_guard held(mutex_);
    Entry failed;
    failed.kind = Entry::Kind::failed;
    failed.name = out.message;
    // Replaces the loading entry, so that waiting callers wake to a failure and not to a load that
    // never ends.
    entries_.insert_or_assign(identity, std::move(failed));
    changed_.notify_all();
  }
  return out;
}

void KitCache::kit_load_thread(const KitRequest& r, std::uint64_t identity,
                               const std::shared_ptr<std::atomic<float>>& progress) {
  SharedKit built;
  std::string failure;
  // Nothing may escape: an exception leaving a thread ends the process, and the entry would
  // otherwise stay loading.
  try {
    json::Result<Manifest> m = read_kit_manifest(r.folder);
    if (!m) {
      failure = m.error_text();
    } else {
      OrMessage<LoadedKit> kit = load_kit_job(identity, r.folder, edit_kit_pads(*m, r.samples), r.muted_mics,
                                              r.sample_rate, *progress, options_);
      if (kit) {
        built = std::make_shared<const LoadedKit>(std::move(kit).value());
      } else {
        failure = kit.message();
      }
    }
  } catch (const std::bad_alloc&) {
    failure = "not enough memory to load the kit";
  } catch (...) {
    failure = "the kit could not be loaded";
  }
  std::vector<SharedKit> released;  // what the slots held, let go after unlocking
  std::vector<std::shared_ptr<KitSlot>> handed;
  {
    std::lock_guard held(mutex_);
    std::vector<std::weak_ptr<KitSlot>> waiting;
    if (const auto it = entries_.find(identity); it != entries_.end()) {
      if (it->second.kind == Entry::Kind::loading) waiting = std::move(it->second.waiting);
      entries_.erase(it);
    }
    const std::uint64_t tick = ++uses_;
    Entry e;
    if (built) {
      for (const auto& w : waiting) {
        std::shared_ptr<KitSlot> slot = w.lock();
        // The slot may be gone or may have asked for another kit since; a late result must not
        // overwrite the newer choice.
        if (!slot || slot->requested.load(std::memory_order_acquire) != identity) continue;
        // The slot's former kit is kept in released, so if this was its last holder, its buffers
        // are freed after the lock is dropped.
        released.push_back(slot->kit.exchange(built));
        handed.push_back(std::move(slot));
      }
      e.kind = Entry::Kind::ready;
      e.kit = built;
      e.last_used = tick;
    } else {
      e.kind = Entry::Kind::failed;
      e.name = failure;
    }
    entries_.insert_or_assign(identity, std::move(e));
    changed_.notify_all();
  }
  // Kits the audio threads of these slots let go of are freed here too.
  for (const auto& slot : handed) slot->retired.drain();
}

KitLoadStatus KitCache::kit_load_status(std::uint64_t identity) const {
  std::lock_guard held(mutex_);
  const auto it = entries_.find(identity);
  return it == entries_.end() ? KitLoadStatus{} : status_of(it->second);
}

KitLoadStatus KitCache::wait_kit_load(std::uint64_t identity, std::chrono::nanoseconds wait) const {
  // Fixed once, so wake-ups caused by other kits do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::unique_lock held(mutex_);
  for (;;) {
    // Looked up again on every round, since entries can be replaced or erased while the wait has
    // the lock released.
    const auto it = entries_.find(identity);
    if (it == entries_.end()) return KitLoadStatus{};
    if (it->second.kind != Entry::Kind::loading) return status_of(it->second);
    if (changed_.wait_until(held, deadline) == std::cv_status::timeout) {
      // One more look after the timeout, so a load that finished right at the deadline is reported
      // as finished.
      const auto again = entries_.find(identity);
      if (again == entries_.end()) return KitLoadStatus{};
      if (again->second.kind != Entry::Kind::loading) return status_of(again->second);
      KitLoadStatus late;
      late.state = KitLoadStatus::State::loading;
      late.progress = again->second.progress->load(std::memory_order_relaxed);
      return late;
    }
  }
}

std::vector<KitMemoryRow> KitCache::kits_in_memory() const {
  std::lock_guard held(mutex_);
  std::vector<KitMemoryRow> rows;
  for (const auto& [id, e] : entries_) {
    if (e.kind == Entry::Kind::loading) rows.push_back({e.name + " (loading)", 0, 0});
    if (e.kind == Entry::Kind::ready) {
      // The cache's own reference is subtracted, leaving the holders outside it. Failed entries
      // hold no samples and get no row.
      rows.push_back({e.kit->manifest.name, e.kit->bytes, static_cast<std::uint64_t>(e.kit.use_count() - 1)});
    }
  }
  return rows;
}

KitCache& kit_cache() {
  static KitCache& c = *new KitCache;
  return c;
}

KitLoadStatus start_kit_load(const KitRequest& r, const std::shared_ptr<KitSlot>& slot) {
  return kit_cache().start_kit_load(r, slot);
}

KitLoadStatus kit_load_status(std::uint64_t identity) { return kit_cache().kit_load_status(identity); }

KitLoadStatus wait_kit_load(std::uint64_t identity, std::uint64_t seconds, std::uint32_t nanoseconds) {
  // Capped so the sum fits in 64-bit nanoseconds: 2^32 seconds is about 4.3e18, below the limit of
  // about 9.2e18.
  const auto capped = std::min<std::uint64_t>(seconds, std::uint64_t{1} << 32);
  return kit_cache().wait_kit_load(identity, std::chrono::seconds(capped) + std::chrono::nanoseconds(nanoseconds));
}

std::vector<KitMemoryRow> kits_in_memory() { return kit_cache().kits_in_memory(); }

}  // namespace brovane::thrumel
