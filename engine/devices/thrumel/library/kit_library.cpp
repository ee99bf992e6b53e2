/*
 * Finds the kits on disk, describes each as a row, and turns a loose reference or a saved State
 * into a kit folder. A folder counts as a kit when it holds kit.json; KitWalk yields such folders
 * one by one, scan_kit_folder sizes and sorts them, and lookups by id or name walk the disk again
 * and search that list. Sizes come from a process-wide cache of folder listings, shared by the
 * worker threads under one mutex. A second shared set remembers the installs already requested.
 */
#include "engine/devices/thrumel/library/kit_library.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/build_config.hpp"
#include "engine/devices/thrumel/kit/manifest.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "engine/text/unicode.hpp"
#include "platform/folders.hpp"
#include "platform/os/threads.hpp"

namespace brovane::thrumel {
namespace kit_library_detail {

namespace fs = std::filesystem;

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// What one folder holds, as of its modification time: the bytes of its own files and its
// sub-folders. A folder's time moves when entries come or go, so a listing that runs
// twice a second stats only folders, not every sample again. File systems keep coarse
// times, so a folder changed shortly before it was listed is listed again next time.
inline constexpr auto kSettledFolderAge = std::chrono::seconds(2);

struct FolderSizes {
  fs::file_time_type::rep stamp = 0;
  bool settled = false;  // the folder was older than kSettledFolderAge when listed
  std::uint64_t own_bytes = 0;
  std::vector<std::pair<fs::path, bool>> subfolders;  // name, reached through a link
};

// Keyed by resolved path, so a folder reached through several links has one entry. size_under
// holds the mutex for lookups and stores, not while it reads the disk.
struct SizeCache {
  std::mutex mutex;
  std::map<fs::path, FolderSizes> folders;
};

// Allocated and never freed, so a thread still running while the process exits can't meet a
// destroyed cache.
SizeCache& size_cache() {
  static SizeCache& c = *new SizeCache;
  return c;
}

// Counts folders, not bytes: a store that finds this many drops the whole map first, which costs
// fresh listings but no wrong sizes.
inline constexpr std::size_t kSizeCacheLimit = 8192;

// Entries are stat-ed relative to the open folder, not by their whole path: a folder of a
// thousand samples costs a thousand one-name lookups.
std::optional<FolderSizes> list_folder(const fs::path& folder, fs::file_time_type time) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  // fdopendir takes over the descriptor only when it succeeds, and closedir then closes it; on
  // failure it must be closed by hand.
  if (dir == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  FolderSizes out;
  out.stamp = time.time_since_epoch().count();
  // A folder changed 1 second ago is stored with settled false, so size_under lists it again; one
  // changed 10 seconds ago is reused while its time stays the same.
  out.settled = fs::file_time_type::clock::now() - time > kSettledFolderAge;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    struct stat st {};
    // Some file systems don't fill in d_type. The type is then read without following links, so
    // that a link is still told apart from a folder.
    if (type == DT_UNKNOWN) {
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_DIR) {
      out.subfolders.emplace_back(fs::path(name), false);
      continue;
    }
    // Sizes and folders through links are those of their targets.
    if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;
    // Whether to follow a linked folder is decided in size_under, not here, so one cached listing
    // serves both FolderLinks modes.
    if (S_ISDIR(st.st_mode)) {
      out.subfolders.emplace_back(fs::path(name), type == DT_LNK);
    } else if (S_ISREG(st.st_mode)) {
      out.own_bytes += static_cast<std::uint64_t>(st.st_size);
    }
  }
  ::closedir(dir);
  return out;
}

// `real` is the folder's path with every link resolved; each real folder counts once. With
// `known_only`, none as soon as a folder is not known from an earlier listing.
std::optional<std::uint64_t> size_under(const fs::path& folder, const fs::path& real, std::set<fs::path>& seen,
                                        FolderLinks links, bool known_only) {
  // A folder already counted adds 0, which also ends link loops: a folder with 300 own bytes, a
  // 200-byte sub-folder and a link back to itself totals 500.
  if (!seen.insert(real).second) return 0;
  std::error_code ec;
  // Read before the listing: an entry added while list_folder runs gives the folder a newer time
  // than the stored stamp, so the next call lists it again.
  const auto time = fs::last_write_time(folder, ec);
  // A folder whose time can't be read counts as 0, not as unknown, even with known_only.
  if (ec) return 0;
  const auto stamp = time.time_since_epoch().count();
  SizeCache& cache = size_cache();
  std::optional<FolderSizes> sizes;
  {
    std::lock_guard lock(cache.mutex);
    const auto it = cache.folders.find(real);
    // Copied out so that the lock is released before the recursion below takes it again; one
    // thread must not lock a std::mutex twice.
    if (it != cache.folders.end() && it->second.settled && it->second.stamp == stamp) sizes = it->second;
  }
  if (!sizes) {
    if (known_only) return std::nullopt;
    sizes = list_folder(folder, time);
    if (!sizes) return 0;
    std::lock_guard lock(cache.mutex);
    if (cache.folders.size() >= kSizeCacheLimit) cache.folders.clear();
    cache.folders.insert_or_assign(real, *sizes);
  }
  std::uint64_t total = sizes->own_bytes;
  for (const auto& [name, link] : sizes->subfolders) {
    const fs::path child = folder / name;
    std::optional<std::uint64_t> part = 0;
    // A plain sub-folder of a resolved path is itself resolved, so appending the name is enough. A
    // link needs canonical to find the path that `seen` and the cache know it by.
    if (!link) {
      part = size_under(child, real / name, seen, links, known_only);
    } else if (links == FolderLinks::follow) {
      std::error_code link_ec;
      const fs::path target = fs::canonical(child, link_ec);
      if (!link_ec) part = size_under(child, target, seen, links, known_only);
    }
    if (!part) return std::nullopt;
    total += *part;
  }
  return total;
}

std::optional<std::uint64_t> dir_size(const fs::path& folder, FolderLinks links, bool known_only) {
  std::error_code ec;
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return 0;
  std::set<fs::path> seen;
  return size_under(folder, real, seen, links, known_only);
}

// Whether `folder` lies inside `parent`, component by component.
bool lies_inside(const fs::path& folder, const fs::path& parent) {
  auto components = [](const fs::path& p) {
    std::vector<fs::path> out;
    for (const fs::path& c : p.lexically_normal()) {
      if (!c.empty()) out.push_back(c);
    }
    return out;
  };
  const auto f = components(folder);
  const auto p = components(parent);
  // Strictly inside: a folder isn't inside itself. Comparing components keeps "/kits/user2/a" out
  // of "/kits/user", which a text prefix would let in. Links aren't resolved.
  return f.size() > p.size() && std::equal(p.begin(), p.end(), f.begin());
}

bool holds_kit(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "kit.json", ec);
}

// A kit folder's row with its bytes left 0; none when its manifest does not read.
std::optional<KitRow> row_without_bytes(const fs::path& folder, bool user) {
  json::Result<Manifest> m = read_kit_manifest(folder);
  if (!m) return std::nullopt;
  KitRow row;
  row.id = std::move(m->id);
  row.name = std::move(m->name);
  row.category = to_lower_full(m->category);
  if (row.category.empty()) row.category = user ? "user" : "electronic";
  row.tags = std::move(m->tags);
  row.about = std::move(m->about);
  row.license = std::move(m->license);
  row.credit = std::move(m->credit);
  row.source = std::move(m->source);
  row.mics = std::move(m->mics);
  row.path = folder;
  row.pads = m->pads.size();
  row.user = user;
  return row;
}

struct InstallRequests {
  std::mutex mutex;
  std::set<KitInstallRequest> requested;
};

InstallRequests& install_requests() {
  static InstallRequests& r = *new InstallRequests;
  return r;
}

}  // namespace kit_library_detail

std::filesystem::path thrumel_kits_dir() {
  if (const auto set = platform::env_value("BROVANE_KITS_DIR")) return std::filesystem::path(*set);
  return platform::music_dir().value_or(platform::temp_dir()) / "Brovane" / "Kits";
}

std::string thrumel_packs_url() {
  std::string url;
  const auto set = platform::env_value("BROVANE_PACKS_URL");
  if (set && is_valid_utf8(*set)) {
    url = *set;
  } else {
    url = std::string("https://") + build_config::kPacksHost + "/packs/";
  }
  if (!url.ends_with('/')) url += '/';
  return url;
}

std::string expand_home_path(std::string_view text) {
  if (!text.starts_with("~/")) return std::string(text);
  const auto home = platform::home_dir();
  if (!home) return std::string(text);
  std::string out = home->string();
  if (!out.ends_with('/')) out += '/';
  out += text.substr(2);
  return out;
}

// Each run of other characters becomes one "-", with none at either end: the folded text "808 &
// kit!" gives "808-kit". Text without ASCII letters or digits gives an empty string, which the kit
// save refuses as a name.
std::string slugify(std::string_view text) {
  const std::string lower = fold_reference(text);
  std::string out;
  for (std::size_t i = 0; i < lower.size();) {
    const Utf8Decoded d = decode_utf8(lower, i);
    // A length of 0 marks a byte that doesn't decode; stepping over it by 1 keeps the loop moving.
    // Characters longer than one byte count as separators.
    const std::size_t step = d.length == 0 ? 1 : d.length;
    if (step == 1 && kit_library_detail::is_ascii_alnum(lower[i])) {
      out += lower[i];
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
    i += step;
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

std::uint64_t dir_size_bytes(const std::filesystem::path& folder, FolderLinks links) {
  return kit_library_detail::dir_size(folder, links, false).value_or(0);
}

std::optional<std::uint64_t> known_dir_size_bytes(const std::filesystem::path& folder, FolderLinks links) {
  return kit_library_detail::dir_size(folder, links, true);
}

std::size_t folder_size_workers(std::size_t processors) {
  return processors == 0 ? kMaxFolderSizeWorkers : std::min(processors, kMaxFolderSizeWorkers);
}

// Known sizes are answered first on the calling thread, and just the rest go to workers. With 10
// folders of which 7 are known, at most 3 workers are asked for even if 4 are allowed.
std::vector<std::uint64_t> dir_sizes_bytes(const std::vector<std::filesystem::path>& folders, FolderLinks links,
                                           std::size_t workers) {
  if (workers == 0) workers = folder_size_workers(std::thread::hardware_concurrency());
  std::vector<std::uint64_t> out(folders.size());
  std::vector<std::size_t> unknown;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (const auto known = known_dir_size_bytes(folders[i], links)) {
      out[i] = *known;
    } else {
      unknown.push_back(i);
    }
  }
  std::atomic<std::size_t> next{0};
  std::mutex fault_lock;
  std::exception_ptr fault;
  platform::run_on_workers(std::min(workers, unknown.size()), [&] {
    // fetch_add hands each index to one worker, so each writes its own slot of `out` and the slots
    // need no lock.
    for (std::size_t k = next.fetch_add(1); k < unknown.size(); k = next.fetch_add(1)) {
      // The first exception is kept for the calling thread; the loop goes on, so the remaining
      // folders are still measured before it is thrown.
      try {
        out[unknown[k]] = dir_size_bytes(folders[unknown[k]], links);
      } catch (...) {
        std::lock_guard held(fault_lock);
        if (!fault) fault = std::current_exception();
      }
    }
  });
  if (fault) std::rethrow_exception(fault);
  return out;
}

std::optional<KitRow> kit_row_from_dir(const std::filesystem::path& folder, bool user) {
  std::optional<KitRow> row = kit_library_detail::row_without_bytes(folder, user);
  if (row) row->bytes = dir_size_bytes(folder / "samples");
  return row;
}

KitWalk::KitWalk(const std::filesystem::path& folder, bool user, bool sized) : user_(user), sized_(sized) {
  std::error_code ec;
  it_ = std::filesystem::directory_iterator(folder, ec);
  open_ = !ec;
}

std::optional<KitRow> KitWalk::next_kit_row() {
  while (open_ && it_ != std::filesystem::directory_iterator()) {
    // Copied before the step forward, which would change the entry it refers to.
    const std::filesystem::path path = it_->path();
    std::error_code ec;
    it_.increment(ec);
    if (ec) open_ = false;
    std::error_code dir_ec;
    if (!std::filesystem::is_directory(path, dir_ec) || !kit_library_detail::holds_kit(path)) continue;
    // A kit save builds its copy in a dot folder such as ".saving-boom-room", which may already
    // hold kit.json but isn't finished.
    if (path.filename().string().starts_with('.')) continue;
    auto row = sized_ ? kit_row_from_dir(path, user_) : kit_library_detail::row_without_bytes(path, user_);
    if (row) return row;
  }
  open_ = false;
  it_ = std::filesystem::directory_iterator();
  return std::nullopt;
}

void scan_kit_folder(std::vector<KitRow>& rows, const std::filesystem::path& folder, bool user) {
  KitWalk walk(folder, user, false);
  std::vector<std::pair<std::string, KitRow>> found;
  std::vector<std::filesystem::path> samples;
  while (auto row = walk.next_kit_row()) {
    std::string key = to_lower_full(row->name);
    // Both lists grow in step, so bytes[i] below belongs to found[i]; the sizes must be filled in
    // before the sort breaks that pairing.
    samples.push_back(row->path / "samples");
    found.emplace_back(std::move(key), std::move(*row));
  }
  const std::vector<std::uint64_t> bytes = dir_sizes_bytes(samples, FolderLinks::follow);
  for (std::size_t i = 0; i < found.size(); ++i) found[i].second.bytes = bytes[i];
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, row] : found) rows.push_back(std::move(row));
}

std::vector<KitRow> list_installed_kits(const std::filesystem::path& kits_dir) {
  std::vector<KitRow> rows;
  scan_kit_folder(rows, kits_dir, false);
  scan_kit_folder(rows, kits_dir / "user", true);
  return rows;
}

std::optional<KitRow> find_thrumel_kit(const std::filesystem::path& kits_dir, std::string_view reference) {
  const std::string expanded = expand_home_path(reference);
  // A folder path wins over id and name, and may lie outside the kits folder. If its manifest
  // doesn't read, the answer is none; id and name aren't tried.
  if (!expanded.empty() && kit_library_detail::holds_kit(expanded)) {
    return kit_row_from_dir(expanded, kit_library_detail::lies_inside(expanded, kits_dir / "user"));
  }
  const std::vector<KitRow> rows = list_installed_kits(kits_dir);
  const std::string key = fold_reference(reference);
  const std::string slug = slugify(reference);
  auto first = [&](auto matches) -> std::optional<KitRow> {
    for (const KitRow& r : rows) {
      if (matches(r)) return r;
    }
    return std::nullopt;
  };
  // Each pass covers the whole list before a looser one starts, so an exact id late in the list
  // beats a name that merely contains the text. Within a pass the first row wins.
  if (auto r = first([&](const KitRow& r) { return to_lower_full(r.id) == key || r.id == slug; })) return r;
  if (auto r = first([&](const KitRow& r) { return to_lower_full(r.name) == key; })) return r;
  return first([&](const KitRow& r) {
    return to_lower_full(r.name).find(key) != std::string::npos || r.id.find(slug) != std::string::npos;
  });
}

std::optional<std::filesystem::path> resolve_state_kit(const State& s) {
  if (s.kit && !s.kit->empty() && kit_library_detail::holds_kit(*s.kit)) return std::filesystem::path(*s.kit);
  std::string reference;
  // The id, when there is one, settles the search: the last name in the old path is used only for
  // a State without an id.
  if (s.kit_id) {
    reference = *s.kit_id;
  } else if (s.kit) {
    // Kits made on Windows: "C:\old\boom-room" names boom-room.
    std::string path = *s.kit;
    std::replace(path.begin(), path.end(), '\\', '/');
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    const std::string last = std::filesystem::path(path).filename().string();
    if (last.empty() || last == "/" || !is_valid_utf8(last)) return std::nullopt;
    reference = last;
  } else {
    return std::nullopt;
  }
  const auto row = find_thrumel_kit(thrumel_kits_dir(), reference);
  if (!row) return std::nullopt;
  return row->path;
}

std::string thrumel_default_kit() {
  const std::vector<KitRow> rows = list_installed_kits(thrumel_kits_dir());
  const KitRow* chosen = nullptr;
  for (const KitRow& r : rows) {
    if (r.category == "acoustic" && !r.user) {
      chosen = &r;
      break;
    }
  }
  if (!chosen) {
    for (const KitRow& r : rows) {
      if (!r.user) {
        chosen = &r;
        break;
      }
    }
  }
  if (!chosen && !rows.empty()) chosen = &rows.front();
  State s;
  if (chosen) {
    s.kit = chosen->path.string();
    s.kit_id = chosen->id;
  } else {
    // The State then carries just the id, no folder; resolve_state_kit can find the kit by that id
    // once it is installed.
    auto_install_missing_kit(kStarterKitId);
    s.kit_id = std::string(kStarterKitId);
  }
  return thrumel_state_to_json(s).value_or(std::string());
}

void auto_install_missing_kit(std::string_view id) {
  const std::filesystem::path kits = thrumel_kits_dir();
  if (kits.empty()) return;
  const std::string url = thrumel_packs_url();
  if (find_thrumel_kit(kits, id)) return;
  auto& r = kit_library_detail::install_requests();
  {
    std::lock_guard lock(r.mutex);
    // The insert fails when the same request was made before, so two callers at once start one
    // install. The entry is never removed: later calls don't ask again, even if the install didn't
    // succeed.
    if (!r.requested.insert(KitInstallRequest{kits.string(), url, std::string(id)}).second) return;
  }
  start_pack_install(kits, url, id);
}

std::set<KitInstallRequest> requested_kit_installs() {
  auto& r = kit_library_detail::install_requests();
  std::lock_guard lock(r.mutex);
  return r.requested;
}

}  // namespace brovane::thrumel
