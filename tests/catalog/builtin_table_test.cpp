// Checks over the whole spec table: every device of every family, against the
// expected ids, names, instrument flags and row counts, plus rules every row obeys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/catalog/spec_families.hpp"

namespace brovane {
namespace {

using Family = std::span<const BuiltinSpec> (*)();

constexpr Family kDynamics = &specs::dynamics_and_tone_specs;
constexpr Family kTimeVoice = &specs::time_and_voice_specs;
constexpr Family kWavetable = &specs::wavetable_synth_specs;
constexpr Family kInstrument = &specs::instrument_and_tool_specs;

struct DeviceRow {
  std::string_view id;
  std::string_view name;
  bool instrument;
  std::size_t rows;
  Family family;
};

// The 38 table rows in table order, then the 8 rows kept apart in lookup order.
constexpr DeviceRow kDevices[] = {
    {"eq", "EQ", false, 244, kDynamics},
    {"compressor", "Compressor", false, 10, kDynamics},
    {"gate", "Gate", false, 5, kDynamics},
    {"deesser", "De-esser", false, 3, kDynamics},
    {"saturator", "Saturator", false, 10, kDynamics},
    {"limiter", "Limiter", false, 3, kDynamics},
    {"delay", "Delay", false, 14, kTimeVoice},
    {"reverb", "Reverb", false, 14, kTimeVoice},
    {"amp", "Amp", false, 8, kDynamics},
    {"dolvek", "Dolvek", false, 10, kInstrument},
    {"multiband", "Multiband Compressor", false, 13, kDynamics},
    {"imager", "Stereo Imager", false, 3, kDynamics},
    {"transient", "Transient Shaper", false, 2, kDynamics},
    {"chorus", "Chorus", false, 5, kDynamics},
    {"tune", "Vocal Tune", false, 37, kTimeVoice},
    {"synth", "Basic Synth", true, 8, kTimeVoice},
    {"zarv", "Zarv", true, 495, kWavetable},
    {"drums", "Drum Kit", true, 12, kTimeVoice},
    {"thrumel", "Thrumel", true, 16, kInstrument},
    {"snib", "Snib", true, 30, kInstrument},
    {"sampled", "Kesh", true, 12, kInstrument},
    {"glorn", "Glorn", true, 195, kInstrument},
    {"click", "Click", true, 5, kTimeVoice},
    {"fet", "FET Compressor", false, 7, kDynamics},
    {"opto", "Opto Compressor", false, 5, kDynamics},
    {"buscomp", "Bus Compressor", false, 8, kDynamics},
    {"clipper", "Clipper", false, 5, kDynamics},
    {"tubeeq", "Tube EQ", false, 10, kDynamics},
    {"retro", "Retro", false, 14, kDynamics},
    {"bassenh", "Bass Enhancer", false, 4, kDynamics},
    {"voice", "Voice Shifter", false, 13, kTimeVoice},
    {"resonance", "Resonance Suppressor", false, 11, kTimeVoice},
    {"rider", "Vocal Rider", false, 6, kTimeVoice},
    {"halftime", "Halftime / Stutter", false, 7, kTimeVoice},
    {"vocoder", "Quile", false, 28, kTimeVoice},
    {"phaser", "Phaser", false, 8, kTimeVoice},
    {"flanger", "Flanger", false, 8, kTimeVoice},
    {"tremolo", "Tremolo / Auto-pan", false, 7, kTimeVoice},
    // kept apart, in lookup order
    {"ott", "Multiband Squash", false, 5, kWavetable},
    {"pump", "Pump", false, 6, kWavetable},
    {"gater", "Gater", false, 5, kWavetable},
    {"shimmer", "Shimmer Reverb", false, 10, kWavetable},
    {"shifter", "Frequency Shifter", false, 5, kWavetable},
    {"autowah", "Auto-Wah", false, 8, kWavetable},
    {"tamrisk", "Tamrisk", false, 27, kInstrument},
    {"distortion", "Distortion", false, 6, kWavetable},
};
constexpr std::size_t kTableRows = 38;
constexpr std::size_t kKeptApartRows = 8;
static_assert(std::size(kDevices) == kTableRows + kKeptApartRows);

// A family another change has not filled yet; ours is never pending.
bool pending(const DeviceRow& row) { return row.family != kDynamics && row.family().empty(); }

// 32-bit FNV-1a with bit 31 cleared: the host-visible parameter id.
std::uint32_t param_hash(std::string_view id) {
  std::uint32_t h = 0x811c9dc5u;
  for (unsigned char c : id) {
    h ^= c;
    h *= 16777619u;
  }
  return h & 0x7fffffffu;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// What hosts show: up to and including the first ". ", trimmed; else the whole text.
std::string_view first_sentence(std::string_view text) {
  if (auto cut = text.find(". "); cut != std::string_view::npos) text = text.substr(0, cut + 1);
  return trim(text);
}

bool is_snake_case(std::string_view id) {
  if (id.empty() || id.front() < 'a' || id.front() > 'z') return false;
  for (char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Every unit text a row may carry.
const std::set<std::string_view> kKnownUnits = {
    "",      "dB",    "Hz",    "ms",     "s",      "us",    ":1",   "Q",    "dB/oct", "st",
    "cents", "oct",   "oct.",  "note",   "notes",  "beats", "deg",  "%",    "vel",    "bits",
    "voices", "stages", "bands", "band", "slot",   "steps", "bool", "enum"};

// Units whose rows take whole values only (switches, choices and stepped rows).
bool whole_valued(std::string_view device, std::string_view unit) {
  if (unit == "bool" || unit == "enum" || unit == "oct" || unit == "steps") return true;
  if (device == "glorn") return unit == "st";
  if (device == "zarv") return unit == "slot" || unit == "voices";
  return unit == "band" || unit == "slot" || unit == "notes" || unit == "voices";
}

std::vector<std::string_view> ids_of(std::span<const BuiltinSpec* const> specs) {
  std::vector<std::string_view> ids;
  for (const BuiltinSpec* s : specs) ids.push_back(s->id);
  return ids;
}

std::string pending_families() {
  std::string names;
  const std::pair<Family, const char*> families[] = {{kTimeVoice, "time_and_voice"},
                                                     {kWavetable, "wavetable_synth"},
                                                     {kInstrument, "instrument_and_tool"}};
  for (auto [family, name] : families) {
    if (family().empty()) names += std::string(names.empty() ? "" : ", ") + name;
  }
  return names;
}

TEST(BuiltinTable, HashMatchesTheReservedId) {
  // The host-only sidechain switch owns this hash; device rows must avoid it.
  EXPECT_EQ(param_hash("sc_external"), 9333635u);
}

TEST(BuiltinTable, TableAndKeptApartAreInOrder) {
  std::vector<std::string_view> table, kept_apart;
  for (std::size_t i = 0; i < std::size(kDevices); ++i) {
    if (pending(kDevices[i])) continue;
    (i < kTableRows ? table : kept_apart).push_back(kDevices[i].id);
  }
  EXPECT_EQ(ids_of(builtin_spec_table()), table);
  EXPECT_EQ(ids_of(builtin_specs_kept_apart()), kept_apart);
  if (std::string names = pending_families(); !names.empty()) {
    GTEST_SKIP() << "families not filled yet: " << names;
  }
  EXPECT_EQ(builtin_spec_table().size(), kTableRows);
  EXPECT_EQ(builtin_specs_kept_apart().size(), kKeptApartRows);
}

TEST(BuiltinTable, FamiliesHoldEachDeviceOnce) {
  std::map<std::string_view, int> seen;
  for (Family family : {kDynamics, kTimeVoice, kWavetable, kInstrument}) {
    for (const BuiltinSpec& spec : family()) ++seen[spec.id];
  }
  for (auto [id, count] : seen) {
    EXPECT_EQ(count, 1) << id << " is defined more than once";
    bool known = false;
    for (const DeviceRow& row : kDevices) known = known || row.id == id;
    EXPECT_TRUE(known) << id << " is no device of the table";
  }
}

void PrintTo(const DeviceRow& row, std::ostream* os) { *os << row.id; }

class DeviceSpec : public ::testing::TestWithParam<DeviceRow> {};

TEST_P(DeviceSpec, MatchesTheTable) {
  const DeviceRow& row = GetParam();
  const BuiltinSpec* spec = find_builtin_spec(row.id);
  if (spec == nullptr && pending(row)) GTEST_SKIP() << "family of " << row.id << " not filled yet";
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->id, row.id);
  EXPECT_EQ(spec->name, row.name);
  EXPECT_EQ(spec->instrument, row.instrument);
  EXPECT_EQ(spec->params.size(), row.rows);
}

TEST_P(DeviceSpec, DescriptionIsOneParagraph) {
  const DeviceRow& row = GetParam();
  const BuiltinSpec* spec = find_builtin_spec(row.id);
  if (spec == nullptr && pending(row)) GTEST_SKIP() << "family of " << row.id << " not filled yet";
  ASSERT_NE(spec, nullptr);
  const std::string_view text = spec->description;
  EXPECT_GE(text.size(), 69u);
  EXPECT_LE(text.size(), 954u);
  EXPECT_EQ(text.find('\n'), std::string_view::npos);
  EXPECT_EQ(trim(text), text);
  EXPECT_FALSE(first_sentence(text).empty());
}

TEST_P(DeviceSpec, RowsAreWellFormed) {
  const DeviceRow& row = GetParam();
  const BuiltinSpec* spec = find_builtin_spec(row.id);
  if (spec == nullptr && pending(row)) GTEST_SKIP() << "family of " << row.id << " not filled yet";
  ASSERT_NE(spec, nullptr);
  std::set<std::string_view> ids;
  std::map<std::uint32_t, std::string_view> hashes;
  for (std::size_t i = 0; i < spec->params.size(); ++i) {
    const ParamSpec& p = spec->params[i];
    SCOPED_TRACE(std::string(row.id) + " row " + std::to_string(i) + " " + std::string(p.id));
    EXPECT_TRUE(is_snake_case(p.id));
    EXPECT_TRUE(kKnownUnits.count(p.unit)) << "unit \"" << p.unit << "\"";
    EXPECT_FALSE(p.help.empty());
    EXPECT_EQ(p.help.find('\n'), std::string_view::npos);
    EXPECT_TRUE(std::isfinite(p.min) && std::isfinite(p.max) && std::isfinite(p.default_value));
    EXPECT_LE(p.min, p.default_value);
    EXPECT_LE(p.default_value, p.max);
    if (whole_valued(row.id, p.unit)) {
      EXPECT_EQ(p.min, std::round(p.min));
      EXPECT_EQ(p.max, std::round(p.max));
      EXPECT_EQ(p.default_value, std::round(p.default_value));
    }
    if (p.unit == "bool") {
      EXPECT_EQ(p.min, 0.0);
      EXPECT_EQ(p.max, 1.0);
    }
    EXPECT_TRUE(ids.insert(p.id).second) << "duplicate id";
    const std::uint32_t h = param_hash(p.id);
    EXPECT_NE(h, param_hash("sc_external")) << "takes the sidechain switch's id";
    auto [it, fresh] = hashes.emplace(h, p.id);
    EXPECT_TRUE(fresh) << "hash collides with " << it->second;
  }
}

INSTANTIATE_TEST_SUITE_P(AllDevices, DeviceSpec, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<DeviceRow>& info) {
                           return std::string(info.param.id);
                         });

struct LookupCase {
  std::string_view query;
  std::string_view found;  // empty: none
  const DeviceRow* device;  // the row it must find, for the pending guard
};

const DeviceRow* device(std::string_view id) {
  for (const DeviceRow& row : kDevices) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

TEST(BuiltinTable, LookupRules) {
  const LookupCase cases[] = {
      {"quorbin", "glorn", device("glorn")},    // the older id
      {"QuOrBiN", "glorn", device("glorn")},    // ... in any ASCII case
      {"QUORBIN", "glorn", device("glorn")},
      {"glorn", "glorn", device("glorn")},
      {"Glorn", "", nullptr},                   // ordinary ids are case-sensitive
      {"Compressor", "", nullptr},
      {"compressor ", "", nullptr},
      {"quorbin ", "", nullptr},
      {"quorbi", "", nullptr},
      {"", "", nullptr},
      {"compressor", "compressor", device("compressor")},
      {"click", "click", device("click")},      // no plug-in, but a spec row
      {"tamrisk", "tamrisk", device("tamrisk")},  // kept apart
      {"distortion", "distortion", device("distortion")},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(std::string("query \"") + std::string(c.query) + "\"");
    const BuiltinSpec* spec = find_builtin_spec(c.query);
    if (c.found.empty()) {
      EXPECT_EQ(spec, nullptr);
      continue;
    }
    if (spec == nullptr && pending(*c.device)) continue;
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->id, c.found);
    EXPECT_EQ(spec, find_builtin_spec(c.found)) << "one row per device";
  }
}

TEST(BuiltinTable, ChordToolIsKeptApartAndNoInstrument) {
  const BuiltinSpec* spec = find_builtin_spec("tamrisk");
  if (spec == nullptr && pending(*device("tamrisk"))) GTEST_SKIP() << "tamrisk not filled yet";
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->params.size(), 27u);
  EXPECT_FALSE(spec->instrument);
  bool in_table = false, kept_apart = false;
  for (const BuiltinSpec* s : builtin_spec_table()) in_table = in_table || s == spec;
  for (const BuiltinSpec* s : builtin_specs_kept_apart()) kept_apart = kept_apart || s == spec;
  EXPECT_FALSE(in_table);
  EXPECT_TRUE(kept_apart);
}

}  // namespace
}  // namespace brovane
