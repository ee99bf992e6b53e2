#pragma once
// kit.json: the kit manifest records, their reader and writer, the clean-up every read
// manifest goes through, and the user's sample assignments laid over a kit's pads.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/record.hpp"

namespace brovane::thrumel {

// Setting key to value; microphone or pad reference to such a map.
using ValueMap = std::map<std::string, double>;
using NestedValueMap = std::map<std::string, ValueMap>;

struct MixDef {
  std::string name;
  std::string about;
  NestedValueMap pads;
  NestedValueMap mics;
  ValueMap bus;
  bool operator==(const MixDef&) const = default;
};

struct RrDef {
  std::map<std::string, std::string> files;  // microphone name to sample file text
  float gain_db = 0.0f;
  bool operator==(const RrDef&) const = default;
};

struct LayerDef {
  std::array<std::uint8_t, 2> vel{};  // low, high
  std::vector<RrDef> rr;
  bool operator==(const LayerDef&) const = default;
};

struct PadDef {
  std::uint8_t note = 0;
  std::string name;
  std::string group;
  std::optional<std::int64_t> choke;
  std::vector<LayerDef> layers;
  ValueMap settings;
  bool operator==(const PadDef&) const = default;
};

std::vector<std::string> default_mics();

struct Manifest {
  std::uint32_t format = 1;
  std::string id;
  std::string name;
  std::string category;
  std::vector<std::string> tags;
  std::string about;
  std::string license;
  std::string credit;
  std::string source;
  std::vector<std::string> mics = default_mics();
  float level_db = 0.0f;
  std::vector<PadDef> pads;
  NestedValueMap mix;
  std::vector<MixDef> mixes;
  bool operator==(const Manifest&) const = default;
};

// One user sample assignment, kept in the project state.
struct Assign {
  std::uint8_t note = 0;
  std::string file;
  std::string mode = "replace";
  std::optional<std::uint64_t> layer;
  std::optional<std::array<std::uint8_t, 2>> vel;
  std::optional<std::string> mic;
  std::optional<std::string> name;
  bool operator==(const Assign&) const = default;
};

std::string_view default_assign_mode();

const json::Record<MixDef>& json_shape(std::type_identity<MixDef>);
const json::Record<RrDef>& json_shape(std::type_identity<RrDef>);
const json::Record<LayerDef>& json_shape(std::type_identity<LayerDef>);
const json::Record<PadDef>& json_shape(std::type_identity<PadDef>);
const json::Record<Manifest>& json_shape(std::type_identity<Manifest>);
const json::Record<Assign>& json_shape(std::type_identity<Assign>);

// Larger kit.json files are refused unread.
inline constexpr std::size_t kMaxManifestBytes = 16u << 20;

// The text of one kit.json as a record, or the reader's message with its place.
json::Result<Manifest> parse_kit_manifest(std::string_view text);

// The folder's kit.json read, completed (id, name, microphones) and normalised; or
// "cannot read {file}: {why}" / "{file} is not a valid kit: {message}".
json::Result<Manifest> read_kit_manifest(const std::filesystem::path& folder);

// Pads above note 127 dropped, pads in note order and one per note, layers with hits only,
// velocities within 1..127 and ordered, every pad named.
void normalize_manifest(Manifest& m);

// The assignments applied in order to a copy of the manifest, then normalised.
Manifest edit_kit_pads(const Manifest& m, const std::vector<Assign>& assigns);

// Two-space pretty kit.json text.
std::string serialize_manifest(const Manifest& m);
void write_assign(json::Writer& w, const Assign& a);
// One compact array, every record with its seven keys.
std::string serialize_assign_list(const std::vector<Assign>& assigns);

// A file text of a kit ("\" read as "/") as a path: absolute texts as they are, relative
// ones inside the kit folder; "{file}: outside the kit folder" when one leaves it.
json::Result<std::filesystem::path> resolve_kit_file(const std::filesystem::path& folder, std::string_view file);

// The file name of a sample path without its last extension ("Sample" when it has none).
std::string sample_stem(std::string_view file);

}  // namespace brovane::thrumel
