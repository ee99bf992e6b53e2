/*
 * Installs packs from the index into the kits folder and keeps a list of how far each install has
 * got. start_pack_install marks a row and starts a detached thread; its job finds the pack with
 * install_pack, and install_found then downloads, verifies, unpacks and swaps it in. Installs of
 * one pack id queue behind a process-wide set of busy ids, because they share a staging folder and
 * a target. A pack may be asked for by its display name, so progress can go to two rows, one under
 * the requested text and one under the pack id. Interrupted swaps are repaired by recover_swap,
 * which has to run before the next swap of the same target.
 */
#include "engine/devices/thrumel/library/pack_install.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/devices/device_services.hpp"
#include "engine/devices/thrumel/kit/manifest.hpp"
#include "engine/devices/thrumel/library/fetch_url.hpp"
#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/devices/thrumel/library/pack_index.hpp"
#include "engine/devices/thrumel/unzip/unzip.hpp"
#include "engine/text/ascii.hpp"
#include "engine/text/unicode.hpp"
#include "platform/files.hpp"
#include "platform/os/threads.hpp"

namespace brovane::thrumel {
namespace pack_install_detail {

namespace fs = std::filesystem;
using PathOr = OrMessage<fs::path>;

// The mutex guards the rows and their contents, so a reference from row_of may be used only while
// it is held.
struct ProgressList {
  std::mutex mutex;
  std::map<std::string, InstallProgress> rows;
};

// Not destroyed at exit, since detached install threads may still be writing rows then.
ProgressList& progress_list() {
  static ProgressList& l = *new ProgressList;
  return l;
}

// The row of `id` under the list's lock, made when absent.
InstallProgress& row_of(ProgressList& l, const std::string& id) {
  auto it = l.rows.find(id);
  if (it == l.rows.end()) {
    InstallProgress fresh;
    fresh.id = id;
    // A readable name made from the id, used until the index entry supplies the pack's own.
    fresh.name = id_to_words(id);
    it = l.rows.emplace(id, std::move(fresh)).first;
  }
  return it->second;
}

// The change runs with the list locked, so it must not call update_row or anything else that locks
// the list: the mutex is not recursive.
template <class F>
void update_row(const std::string& id, F&& change) {
  ProgressList& l = progress_list();
  std::lock_guard lock(l.mutex);
  change(row_of(l, id));
}

// This has a mutex apart from the progress list's, and enter_stage has released the list before it
// calls the hook. A hook may therefore read the progress rows, but it must not call
// set_install_stage_hook, which would wait for itself.
struct StageHook {
  std::mutex mutex;
  InstallStageHook hook;
};

StageHook& stage_hook() {
  static StageHook& h = *new StageHook;
  return h;
}

// Shows the stage in the pack's row, then tells the test hook, if any.
void enter_stage(const std::string& id, std::string_view stage) {
  update_row(id, [&](InstallProgress& r) { r.stage = std::string(stage); });
  // Called under the lock, so that clearing the hook waits for a call under way: what the
  // hook refers to may go as soon as it is cleared.
  StageHook& h = stage_hook();
  std::lock_guard lock(h.mutex);
  if (h.hook) h.hook(id, stage);
}

// Rows outlive an install, so a success also has to clear the error of an earlier attempt.
void record_outcome(const std::string& id, const PathOr& outcome) {
  update_row(id, [&](InstallProgress& r) {
    if (outcome) {
      r.stage = "done";
      r.path = outcome.value();
      r.error.reset();
    } else {
      r.stage = "failed";
      r.error = outcome.message();
    }
  });
}

// One install per pack id at a time: a second waits for the first to end.
struct Busy {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> ids;
};

Busy& busy() {
  static Busy& b = *new Busy;
  return b;
}

// Holds a pack id for as long as the object lives: the constructor blocks until the id is free,
// and the destructor frees it on every way out, exceptions included. It cannot be copied, because
// the first copy to go would free an id still in use.
class BusyId {
 public:
  explicit BusyId(std::string id) : id_(std::move(id)) {
    Busy& b = busy();
    std::unique_lock lock(b.mutex);
    b.changed.wait(lock, [&] { return !b.ids.contains(id_); });
    b.ids.insert(id_);
  }
  ~BusyId() {
    Busy& b = busy();
    {
      std::lock_guard lock(b.mutex);
      b.ids.erase(id_);
    }
    // Waiters may be waiting for different ids. Waking just one could pick a thread whose id is
    // still busy and leave the right one asleep.
    b.changed.notify_all();
  }
  BusyId(const BusyId&) = delete;
  BusyId& operator=(const BusyId&) = delete;

 private:
  std::string id_;
};

// Where the old kit is parked during a swap by renames: "kits/boom-room" goes to
// "kits/.replaced-boom-room". recover_swap finds it again by the same rule, so the two must not
// drift apart.
fs::path aside_path(const fs::path& target) { return target.parent_path() / (".replaced-" + target.filename().string()); }

// Links are not followed, so a link whose target is gone still counts as something in the way. A
// status that cannot be read counts as absent.
bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Errors are dropped, as a leftover that cannot be deleted should not by itself fail the caller.
void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

// The root prefix of the kit inside the archive: "" for a root kit.json, "X/" for one
// folder down; none without either.
std::optional<std::string> kit_root(const std::vector<ZipEntry>& entries) {
  // A kit.json at the root wins wherever it stands in the archive, so all entries are checked for
  // it first.
  for (const ZipEntry& e : entries) {
    if (e.name == "kit.json") return std::string();
  }
  for (const ZipEntry& e : entries) {
    const std::string& n = e.name;
    // "Room/kit.json" has 13 characters and one slash; cutting the 8 of "kit.json" leaves "Room/",
    // with the slash kept. "a/b/kit.json" has two slashes and is passed over.
    if (n.size() >= 9 && n.ends_with("/kit.json") && std::count(n.begin(), n.end(), '/') == 1) {
      return n.substr(0, n.size() - 8);
    }
  }
  return std::nullopt;
}

// Every sample file a kit names must be a plain path inside its folder.
std::optional<std::string> unsafe_kit_file(const Manifest& m) {
  // These names come from inside kit.json, so the check on archive entry names in unpack_into has
  // not covered them.
  for (const PadDef& p : m.pads) {
    for (const LayerDef& l : p.layers) {
      for (const RrDef& rr : l.rr) {
        for (const auto& [mic, file] : rr.files) {
          if (!safe_relative_path(file)) return file;
        }
      }
    }
  }
  return std::nullopt;
}

// Writes the entries below root into staging with that prefix cut off. The first failure ends the
// work and leaves the files written so far; the next install of the pack that gets as far as
// unpacking clears them.
PathOr unpack_into(const fs::path& staging, const std::vector<ZipEntry>& entries, const std::string& root) {
  for (const ZipEntry& e : entries) {
    // With the root "Room/", "Room/samples/a.flac" becomes "samples/a.flac" and a "readme.txt"
    // beside the folder is left out. An empty root lets every entry through.
    if (!e.name.starts_with(root)) continue;
    const std::string_view rel = std::string_view(e.name).substr(root.size());
    // macOS adds a "__MACOSX" folder and "._" companion files to archives; neither belongs to the
    // kit. They are skipped before the path check, so they cannot fail the install.
    if (rel.starts_with("__MACOSX")) continue;
    const std::size_t slash = rel.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
    if (last.size() >= 2 && last.starts_with("._")) continue;
    const std::optional<fs::path> safe = safe_relative_path(rel);
    if (!safe) return PathOr::failure("unsafe path in pack: " + e.name);
    const fs::path target = staging / *safe;
    std::error_code ec;
    // Made for each file, so the archive's entries may come in any order and need not list their
    // folders.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return PathOr::failure(ec.message());
    if (const auto why = platform::write_file_no_follow(target, e.data)) {
      return PathOr::failure("cannot write " + target.string() + ": " + *why);
    }
  }
  return PathOr::success(staging);
}

// Steps from the download on; `pack` is the index entry.
PathOr install_found(const fs::path& kits_dir, std::string_view address, const std::string& id, const PackInfo& pack) {
  update_row(pack.id, [&](InstallProgress& r) {
    // Starts the row afresh, or the error, path and byte count of an earlier install would still
    // show.
    r = InstallProgress{};
    r.id = pack.id;
    r.name = pack.name;
    r.total = pack.bytes;
  });
  enter_stage(pack.id, "downloading");
  FetchLimits limits;
  limits.max_bytes = pack.bytes;
  OrMessage<std::string> download = fetch_url(
      std::string(address) + pack.id + ".zip",
      [&](std::uint64_t got, std::uint64_t total) {
        // When the pack was asked for by its display name, the two keys differ and both rows move.
        // When they are equal, the same row is written twice with the same values.
        for (const std::string* key : {&pack.id, &id}) {
          update_row(*key, [&](InstallProgress& r) {
            r.bytes = got;
            // A total of 0 leaves the index's size in place.
            if (total != 0) r.total = total;
          });
        }
      },
      limits);
  if (!download) return PathOr::failure(download.message());
  const std::string& bytes = download.value();
  enter_stage(pack.id, "verifying");
  // A size of 0 in the index means unknown, and the comparison is then left out, as it is below
  // for an empty digest.
  if (pack.bytes != 0 && pack.bytes != bytes.size()) return PathOr::failure(download_size_message(bytes.size(), pack.bytes));
  const std::string digest = sha256_hex(bytes);
  if (!pack.sha256.empty()) {
    const std::string_view want = trim_unicode_whitespace(pack.sha256);
    // Hex digits may be in either case, and white space around the index's digest has been
    // trimmed.
    if (!equals_ascii_nocase(want, digest)) {
      return PathOr::failure("checksum mismatch: the download is damaged or not the published pack (got " + digest + ")");
    }
  }
  enter_stage(pack.id, "unpacking");
  OrMessage<std::vector<ZipEntry>> entries = unzip_pack(bytes);
  if (!entries) return PathOr::failure(entries.message());
  const std::optional<std::string> root = kit_root(entries.value());
  if (!root) return PathOr::failure("the pack has no kit.json");

  const fs::path kit = kits_dir / pack.id;
  const fs::path staging = kits_dir / (".installing-" + pack.id);
  // A process killed between the two renames of a swap leaves the installed kit parked aside. It
  // goes back first, so that it is in place even if this install fails.
  recover_swap(kit);
  // Files of an interrupted install would otherwise end up in the new kit.
  remove_quietly(staging);
  std::error_code ec;
  fs::create_directories(staging, ec);
  if (ec) return PathOr::failure(ec.message());
  if (PathOr written = unpack_into(staging, entries.value(), *root); !written) return written;
  // Read from the staged files, so what is checked is what gets swapped in. Up to the swap, a
  // failure leaves the installed kit alone.
  json::Result<Manifest> manifest = read_kit_manifest(staging);
  if (!manifest) return PathOr::failure(manifest.error_text());
  if (const auto bad = unsafe_kit_file(*manifest)) return PathOr::failure("unsafe path in pack: " + *bad);
  if (const auto why = swap_into_place(staging, kit)) return PathOr::failure("cannot move the kit into place: " + *why);
  return PathOr::success(kit);
}

}  // namespace pack_install_detail

OrMessage<nlohmann::json> serialize_install_progress(const InstallProgress& row) {
  using Out = OrMessage<nlohmann::json>;
  try {
    nlohmann::json j = nlohmann::json::object();
    j["id"] = row.id;
    j["stage"] = row.stage;
    j["bytes"] = row.bytes;
    j["total"] = row.total;
    j["error"] = row.error ? nlohmann::json(*row.error) : nlohmann::json(nullptr);
    if (row.path) {
      const std::string text = row.path->string();
      // The JSON library by default throws on invalid UTF-8 when it writes text, so such a path is
      // turned into a message here.
      if (!is_valid_utf8(text)) return Out::failure("path contains invalid UTF-8 characters");
      j["path"] = text;
    } else {
      j["path"] = nullptr;
    }
    j["name"] = row.name;
    j["missing"] = row.missing;
    return Out::success(std::move(j));
  } catch (const std::exception& e) {
    return Out::failure(e.what());
  }
}

std::map<std::string, InstallProgress> install_progress_rows() {
  auto& l = pack_install_detail::progress_list();
  std::lock_guard lock(l.mutex);
  return l.rows;
}

std::optional<InstallProgress> install_progress_of(std::string_view id) {
  auto& l = pack_install_detail::progress_list();
  std::lock_guard lock(l.mutex);
  const auto it = l.rows.find(std::string(id));
  if (it == l.rows.end()) return std::nullopt;
  return it->second;
}

std::string id_to_words(std::string_view id) {
  std::string out;
  std::size_t i = 0;
  // Separators in a row make empty pieces, which are skipped: "boom--room" gives "Boom Room" with
  // a single blank.
  while (i < id.size()) {
    const std::size_t end = std::min(id.find_first_of("-_", i), id.size());
    if (end > i) {
      if (!out.empty()) out += ' ';
      out += upper_first_character(id.substr(i, end - i));
    }
    i = end + 1;
  }
  return out;
}

std::optional<std::filesystem::path> safe_relative_path(std::string_view text) {
  if (text.empty() || text.front() == '/' || text.front() == '\\') return std::nullopt;
  std::filesystem::path out;
  std::size_t i = 0;
  // Runs up to and including the text's end, where a trailing separator leaves an empty last part
  // that is skipped. "a/./b//c" gives a, b, c, while "a/../b" is refused although it would stay
  // inside.
  while (i <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("/\\", i), text.size());
    const std::string_view part = text.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    for (char c : part) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7f || c == ':') return std::nullopt;  // controls, NUL, drives and streams
    }
    out /= std::string(part);
  }
  // Text such as "./" has no real part left.
  if (out.empty()) return std::nullopt;
  return out;
}

// The name is not used: one counter stands for the whole library.
void announce_kit_installed(std::string_view) { kit_library_generation().fetch_add(1, std::memory_order_acq_rel); }

// Tries three ways in turn: a plain rename when nothing is at the target, an exchange of the two
// folders, and two renames with the old kit parked aside. Returns nothing on success, otherwise
// the reason.
std::optional<std::string> swap_into_place(const std::filesystem::path& staging, const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  using namespace pack_install_detail;
  std::error_code ec;
  if (!exists_no_follow(target)) {
    fs::rename(staging, target, ec);
    if (ec) return ec.message();
    return std::nullopt;
  }
  const std::optional<platform::ExchangeFailure> swap = platform::exchange_paths(staging, target);
  if (!swap) {
    remove_quietly(staging);  // now the old kit
    return std::nullopt;
  }
  // Only an exchange marked as refused goes on to the renames below; another failure ends here.
  if (!swap->refused) return swap->reason;
  const fs::path aside = aside_path(target);
  // A full folder left at this place would make the next rename fail.
  remove_quietly(aside);
  // From here until the second rename there is no kit at the target. If the process dies in
  // between, recover_swap puts the old one back.
  fs::rename(target, aside, ec);
  if (ec) return ec.message();
  fs::rename(staging, target, ec);
  if (ec) {
    // The move back has its own error code, so the message returned is still that of the move that
    // failed.
    std::error_code back;
    fs::rename(aside, target, back);
    return ec.message();
  }
  remove_quietly(aside);
  return std::nullopt;
}

void recover_swap(const std::filesystem::path& target) {
  using namespace pack_install_detail;
  const std::filesystem::path aside = aside_path(target);
  if (!exists_no_follow(aside)) return;
  std::error_code ec;
  // With the target empty, the swap stopped between its renames and the parked folder is the only
  // installed copy. With both present, the new kit had arrived and just the clean-up was left.
  if (!exists_no_follow(target)) {
    std::filesystem::rename(aside, target, ec);
  } else {
    remove_quietly(aside);
  }
}

OrMessage<std::filesystem::path> install_pack(const std::filesystem::path& kits_dir, std::string_view address,
                                              std::string_view id_text) {
  using namespace pack_install_detail;
  const std::string id(id_text);
  auto has_id = [&](const std::vector<PackInfo>& packs) {
    return std::any_of(packs.begin(), packs.end(), [&](const PackInfo& p) { return p.id == id; });
  };
  // The kept list is enough when it has the exact id, which saves a download. A display name does
  // not count here, so asking by name fetches the index again.
  OrMessage<std::vector<PackInfo>> offline = load_pack_index(kits_dir, address, false);
  std::vector<PackInfo> packs;
  if (offline && has_id(offline.value())) {
    packs = std::move(offline).value();
  } else {
    OrMessage<std::vector<PackInfo>> online = load_pack_index(kits_dir, address, true);
    if (!online) return PathOr::failure(online.message());
    packs = std::move(online).value();
  }
  // The first entry that matches by id or by name wins, in index order.
  const auto found = std::find_if(packs.begin(), packs.end(),
                                  [&](const PackInfo& p) { return p.id == id || equals_ascii_nocase(p.name, id); });
  if (found == packs.end()) {
    update_row(id, [](InstallProgress& r) { r.missing = true; });
    std::string ids;
    for (const PackInfo& p : packs) {
      if (!ids.empty()) ids += ", ";
      ids += p.id;
    }
    return PathOr::failure("no pack '" + id + "' in the index. Packs: " + ids);
  }
  const PackInfo pack = *found;
  update_row(id, [&](InstallProgress& r) {
    r.name = pack.name;
    r.total = pack.bytes;
    r.missing = false;
  });
  // Pack ids come from a download: only a slug names a folder, and never the saved kits'.
  const std::optional<std::filesystem::path> folder = safe_relative_path(pack.id);
  // "boom/room" has two parts and fails the count. This has to pass before the id is used in the
  // kit and staging paths.
  if (!folder || std::distance(folder->begin(), folder->end()) != 1 || slugify(pack.id) != pack.id || pack.id == "user") {
    return PathOr::failure("pack id '" + pack.id + "' is not a folder name");
  }
  PathOr outcome = PathOr::failure("");
  {
    BusyId hold(pack.id);
    // bad_alloc is caught first because it is itself a std::exception. The download and its
    // unpacked entries are held in memory, so a large pack can run into it.
    try {
      outcome = install_found(kits_dir, address, id, pack);
    } catch (const std::bad_alloc&) {
      outcome = PathOr::failure("out of memory while installing " + pack.id);
    } catch (const std::exception& e) {
      outcome = PathOr::failure(e.what());
    }
  }
  // Covers the second row only; the one under the requested text is finished by
  // run_pack_install_job.
  if (pack.id != id) record_outcome(pack.id, outcome);
  return outcome;
}

void run_pack_install_job(const std::filesystem::path& kits_dir, const std::string& address, const std::string& id) {
  using namespace pack_install_detail;
  PathOr outcome = PathOr::failure("");
  try {
    // An exception that left the thread's function would end the whole process, so it becomes a
    // failed row instead.
    outcome = install_pack(kits_dir, address, id);
  } catch (const std::exception& e) {
    outcome = PathOr::failure(e.what());
  }
  // The row is finished before the library's generation moves, so a reader that reacts to the new
  // generation already finds "done".
  record_outcome(id, outcome);
  if (!outcome) return;
  const std::filesystem::path last = outcome.value().filename();
  std::string name = last.empty() ? id : last.string();
  announce_kit_installed(name);
  if (name != id) announce_kit_installed(id);
}

void set_install_stage_hook(InstallStageHook hook) {
  pack_install_detail::StageHook& h = pack_install_detail::stage_hook();
  std::lock_guard lock(h.mutex);
  h.hook = std::move(hook);
}

void start_pack_install(const std::filesystem::path& kits_dir, std::string_view address, std::string_view id_text) {
  using namespace pack_install_detail;
  const std::string id(id_text);
  // Done before the thread starts, so that a caller asking for progress right away does not see
  // the end of an earlier install.
  update_row(id, [](InstallProgress& r) {
    r.stage = "downloading";
    r.error.reset();
    r.bytes = 0;
    r.missing = false;
  });
  // Everything is captured by value, the address as a string of its own, because the thread
  // outlives this call and its arguments.
  const auto refused = platform::start_detached_thread("thrumel-install", [kits_dir, address = std::string(address), id] {
    run_pack_install_job(kits_dir, address, id);
  });
  if (refused) {
    // No thread will report an outcome now, and the row would stay at "downloading".
    update_row(id, [&](InstallProgress& r) {
      r.stage = "failed";
      r.error = "could not start the installation: " + *refused;
    });
  }
}

}  // namespace brovane::thrumel
