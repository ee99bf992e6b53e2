#pragma once
// The instruments folder: finding it, reading and normalising manifests, listing the
// installed instruments and resolving what a saved state names. Nothing is cached: every
// call reads the disk again.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/sampled/manifest/manifest.hpp"
#include "engine/or_message.hpp"

namespace brovane::sampled {

struct InstrumentEntry {
  std::string id;
  std::string name;
  std::string family;
  std::string profile;
  std::string about;
  std::vector<std::string> tags;
  std::string license;
  std::string credit;
  std::vector<std::string> outputs;
  std::vector<std::string> articulations;  // switchable articulation ids
  std::vector<std::string> strings;        // string names of the fretted section
  std::filesystem::path folder;
  std::optional<std::filesystem::path> thumb;
  std::uint64_t samples = 0;   // round robins
  std::uint64_t bytes = 0;     // every file under the folder, links to folders not followed
  std::uint64_t problems = 0;  // warnings of the manifest checks
  NotePair range{0, 127};
  bool operator==(const InstrumentEntry&) const = default;
};

// $BROVANE_INSTRUMENTS_DIR as it is, else Music (or the temporary folder)/Brovane/Instruments.
std::filesystem::path instruments_dir();

// The folder's instrument.json read, completed (id, name, outputs) and normalised; or
// "cannot read {file}: {why}" / "{file} is not a valid instrument: {message}".
OrMessage<Manifest> read_instrument_manifest(const std::filesystem::path& folder);

// Layers without round robins dropped and the rest ordered by low velocity; zones without
// layers dropped and the rest ordered by root, then position string (none first). Stable.
void normalise_manifest(Manifest& m);

// Instrument folders directly inside `dir` or inside its group folders, by lower-cased name.
// Folders' sizes are read by `workers` threads (0: folder_size_workers of the system's
// processors), the list the same for any count.
std::vector<InstrumentEntry> list_instruments(const std::filesystem::path& dir, std::size_t workers = 0);

InstrumentEntry make_instrument_entry(const std::filesystem::path& folder, const Manifest& m);

// Ids of the articulations of kind "sustain" or "oneshot" whose mode is not "stack".
std::vector<std::string> switch_articulation_ids(const std::vector<Articulation>& articulations);

// Lower-cased (full Unicode), letters and digits of any script only.
std::string normalise_query(std::string_view text);

// Whether the entry's normalised id or name contains the normalised key.
bool matches_instrument_query(const InstrumentEntry& e, std::string_view key);

// An instrument folder path, or an id or name typed loosely: exact first, else the one
// entry containing it.
std::optional<InstrumentEntry> find_instrument(const std::filesystem::path& dir, std::string_view query);

// Whether the folder's "instrument.json" is a plain file (not a folder, not a link).
bool has_instrument_json(const std::filesystem::path& folder);

}  // namespace brovane::sampled
