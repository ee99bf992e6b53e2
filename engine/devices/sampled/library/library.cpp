/*
 * Finds instrument folders on disk, reads their manifests and describes each as an entry for
 * listing and search. Reading a manifest fills in missing names, normalises the order of zones and
 * layers, and only then checks its size limits. Listing skips folders whose manifest fails to
 * read, measures the rest in one batch and sorts them by lower-cased name. Lookup by query tries a
 * folder path first, then falls back to that listing. No state is kept between calls, so each
 * listing reads the disk again.
 */
#include "engine/devices/sampled/library/library.hpp"

#include <algorithm>
#include <system_error>

#include "engine/devices/sampled/manifest/checks.hpp"
#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/text/unicode.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace brovane::sampled {
namespace library_detail {

namespace fs = std::filesystem;

// The folder's sub-folders (entries whose type cannot be read skipped), by path.
std::vector<fs::path> sub_folders(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A folder that is missing or can't be opened gives an empty list, not an error.
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->is_directory(type_ec) && !type_ec) out.push_back(it->path());
  }
  // Directory iteration has no specified order; sorting makes listings repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// An entry's sizes count no folder reached through a link.
inline constexpr thrumel::FolderLinks kEntryLinks = thrumel::FolderLinks::skip;

// Everything of the entry but its bytes.
InstrumentEntry entry_without_bytes(const fs::path& folder, const Manifest& m) {
  // The bytes field is left for the caller: read_entries fills it for a whole batch,
  // make_instrument_entry for a single folder.
  InstrumentEntry e;
  e.id = m.id;
  e.name = m.name;
  e.family = m.family;
  e.profile = m.profile;
  e.about = m.about;
  e.tags = m.tags;
  e.license = m.license;
  e.credit = m.credit;
  e.outputs = m.outputs;
  e.articulations = switch_articulation_ids(m.articulations);
  if (m.fretted) {
    for (const StringDef& s : m.fretted->strings) e.strings.push_back(s.name);
  }
  e.folder = folder;
  // The thumbnail path is set only when the file is there, so a manifest naming a missing picture
  // gives an entry without one.
  if (m.art && !m.art->thumb.empty()) {
    const fs::path thumb = folder / m.art->thumb;
    std::error_code ec;
    if (fs::is_regular_file(thumb, ec)) e.thumb = thumb;
  }
  // Counts the rr items over the whole manifest: two zones of three layers with four items each
  // add 24.
  for (const Articulation& a : m.articulations) {
    for (const Zone& z : a.zones) {
      for (const Layer& l : z.layers) e.samples += l.rr.size();
    }
  }
  e.problems = check_instrument_manifest(m).size();
  e.range = m.range;
  return e;
}

// Instrument folders directly inside `dir` or one group folder down, in path order.
std::vector<fs::path> instrument_folders(const fs::path& dir) {
  std::vector<fs::path> out;
  for (fs::path& f : sub_folders(dir)) {
    // A folder that is itself an instrument is not searched further, so an instrument nested
    // inside another is not listed.
    if (has_instrument_json(f)) {
      out.push_back(std::move(f));
      continue;
    }
    for (fs::path& inner : sub_folders(f)) {
      if (has_instrument_json(inner)) out.push_back(std::move(inner));
    }
  }
  return out;
}

// The entries of the folders whose manifests read, in order.
std::vector<InstrumentEntry> read_entries(const std::vector<fs::path>& folders, std::size_t workers) {
  std::vector<InstrumentEntry> out;
  for (const fs::path& f : folders) {
    OrMessage<Manifest> m = read_instrument_manifest(f);
    if (m) out.push_back(entry_without_bytes(f, m.value()));
  }
  // Sizes are taken only for entries that were read, and `sized` follows the order of `out`, so
  // index i means the same folder in both.
  std::vector<fs::path> sized;
  sized.reserve(out.size());
  for (const InstrumentEntry& e : out) sized.push_back(e.folder);
  const std::vector<std::uint64_t> bytes = thrumel::dir_sizes_bytes(sized, kEntryLinks, workers);
  for (std::size_t i = 0; i < out.size(); ++i) out[i].bytes = bytes[i];
  return out;
}

std::string folder_name(const fs::path& folder) {
  fs::path last = folder.filename();
  if (last.empty()) last = folder.parent_path().filename();  // "Instruments/Keys/" names Keys
  return utf8_lossy(last.string());
}

// Zones stay in place when they compare equal: root, then position string (none first).
bool zone_before(const Zone& a, const Zone& b) {
  if (a.root != b.root) return a.root < b.root;
  const int sa = a.position ? a.position->string : -1;
  const int sb = b.position ? b.position->string : -1;
  return sa < sb;
}

}  // namespace library_detail

std::filesystem::path instruments_dir() {
  // The environment variable wins and is used as given. Otherwise the music folder serves as the
  // base if it is known and valid UTF-8, else the temporary folder.
  if (const auto set = platform::env_value("BROVANE_INSTRUMENTS_DIR")) return std::filesystem::path(*set);
  const auto music = platform::music_dir();
  const bool usable = music && is_valid_utf8(music->string());
  return (usable ? *music : platform::temp_dir()) / "Brovane" / "Instruments";
}

OrMessage<Manifest> read_instrument_manifest(const std::filesystem::path& folder) {
  using Result = OrMessage<Manifest>;
  const std::filesystem::path file = folder / "instrument.json";
  const std::string shown = file.string();
  platform::FileRead read = platform::read_file_capped(file, kMaxInstrumentJsonBytes);
  if (read.fault == platform::FileRead::Fault::too_big) {
    return Result::failure("cannot read " + shown + ": larger than 16 MiB");
  }
  if (read.fault != platform::FileRead::Fault::none) return Result::failure("cannot read " + shown + ": " + read.reason);
  json::Result<Manifest> parsed = parse_instrument_manifest(read.bytes);
  if (!parsed) return Result::failure(shown + " is not a valid instrument: " + parsed.error_text());
  Manifest& m = *parsed;
  // The id must be settled before the name, which borrows it: a manifest with neither, in a folder
  // called Keys, gets Keys for both.
  if (m.id.empty()) m.id = library_detail::folder_name(folder);
  if (m.name.empty()) m.name = m.id;
  if (m.outputs.empty()) m.outputs = Manifest::default_outputs();
  // Normalising comes before the size check, so the limits apply to what remains once empty layers
  // and zones are gone.
  normalise_manifest(m);
  if (const std::string fault = manifest_size_fault(m); !fault.empty()) {
    return Result::failure(shown + " is not a valid instrument: " + fault);
  }
  return Result::success(std::move(m));
}

void normalise_manifest(Manifest& m) {
  // A stable sort takes a buffer even for a list already in order, as lists mostly are.
  auto sort = [](auto& list, auto before) {
    // Stability keeps items that compare equal in their manifest order.
    if (!std::is_sorted(list.begin(), list.end(), before)) std::stable_sort(list.begin(), list.end(), before);
  };
  for (Articulation& a : m.articulations) {
    for (Zone& z : a.zones) {
      // Layers are pruned before zones: a zone whose layers all have an empty rr becomes empty
      // here and is then erased below.
      std::erase_if(z.layers, [](const Layer& l) { return l.rr.empty(); });
      sort(z.layers, [](const Layer& x, const Layer& y) { return x.vel[0] < y.vel[0]; });
    }
    std::erase_if(a.zones, [](const Zone& z) { return z.layers.empty(); });
    sort(a.zones, library_detail::zone_before);
  }
}

std::vector<InstrumentEntry> list_instruments(const std::filesystem::path& dir, std::size_t workers) {
  std::vector<InstrumentEntry> out = library_detail::read_entries(library_detail::instrument_folders(dir), workers);
  // Each name is lower-cased once, not at every comparison, and the index leads back to its entry.
  // Equal names keep their path order because the sort is stable.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(to_lower_full(out[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<InstrumentEntry> sorted;
  sorted.reserve(out.size());
  for (const auto& [key, i] : keys) sorted.push_back(std::move(out[i]));
  return sorted;
}

InstrumentEntry make_instrument_entry(const std::filesystem::path& folder, const Manifest& m) {
  InstrumentEntry e = library_detail::entry_without_bytes(folder, m);
  e.bytes = thrumel::dir_size_bytes(folder, library_detail::kEntryLinks);
  return e;
}

std::vector<std::string> switch_articulation_ids(const std::vector<Articulation>& articulations) {
  std::vector<std::string> out;
  for (const Articulation& a : articulations) {
    if ((a.kind == "sustain" || a.kind == "oneshot") && a.mode != "stack") out.push_back(a.id);
  }
  return out;
}

std::string normalise_query(std::string_view text) {
  const std::string lower = to_lower_full(text);
  std::string out;
  // Invalid bytes, spaces and punctuation are dropped, so "Grand-Piano 2" becomes "grandpiano2"
  // and matches however it was punctuated.
  for (const Utf8Decoded d : Utf8CodePoints(lower)) {
    if (d.valid && is_unicode_alphanumeric(d.code_point)) append_utf8(out, d.code_point);
  }
  return out;
}

// The key must already have been through normalise_query, or capitals and spaces in it would never
// match. An empty key matches every entry.
bool matches_instrument_query(const InstrumentEntry& e, std::string_view key) {
  return normalise_query(e.id).find(key) != std::string::npos ||
         normalise_query(e.name).find(key) != std::string::npos;
}

std::optional<InstrumentEntry> find_instrument(const std::filesystem::path& dir, std::string_view query) {
  const std::filesystem::path as_folder{std::string(query)};
  // A query naming an instrument folder is settled here: if its manifest fails to read, the result
  // is empty and no search by name follows.
  if (!query.empty() && has_instrument_json(as_folder)) {
    OrMessage<Manifest> m = read_instrument_manifest(as_folder);
    if (!m) return std::nullopt;
    return make_instrument_entry(as_folder, m.value());
  }
  const std::string key = normalise_query(query);
  if (key.empty()) return std::nullopt;
  std::vector<InstrumentEntry> entries = list_instruments(dir);
  // Exact matches go first, so "piano" finds Piano even when Piano Two is also listed. Among
  // several exact matches the first in listing order wins.
  for (InstrumentEntry& e : entries) {
    if (normalise_query(e.id) == key || normalise_query(e.name) == key) return std::move(e);
  }
  std::optional<InstrumentEntry> found;
  for (InstrumentEntry& e : entries) {
    if (!matches_instrument_query(e, key)) continue;
    // A partial match counts only if it is the only one: "pia" with both Grand Piano and Piano Two
    // listed finds nothing.
    if (found) return std::nullopt;
    found = std::move(e);
  }
  return found;
}

bool has_instrument_json(const std::filesystem::path& folder) {
  std::error_code ec;
  // symlink_status does not follow links, so an instrument.json that is itself a link does not
  // count.
  const auto st = std::filesystem::symlink_status(folder / "instrument.json", ec);
  return !ec && std::filesystem::is_regular_file(st);
}

}  // namespace brovane::sampled
