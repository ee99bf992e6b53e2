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

// Each family is held as a function address, so a row of kDevices can name the family it belongs
// to and a test can call it for its specs. A new family needs a constant here, an entry in
// kFamilies and its devices in kDevices.
constexpr Family kDynamics = &specs::dynamics_specs;
constexpr Family kEq = &specs::eq_specs;
constexpr Family kColour = &specs::colour_specs;
constexpr Family kModulation = &specs::modulation_specs;
constexpr Family kSpace = &specs::space_specs;
constexpr Family kVoice = &specs::voice_specs;
constexpr Family kInstruments = &specs::instruments_specs;
constexpr Family kZarv = &specs::zarv_specs;
constexpr Family kGlorn = &specs::glorn_specs;
constexpr Family kThrumel = &specs::thrumel_specs;
constexpr Family kSnib = &specs::snib_specs;
constexpr Family kSampled = &specs::sampled_specs;
constexpr Family kDolvek = &specs::dolvek_specs;
constexpr Family kTamrisk = &specs::tamrisk_specs;
constexpr Family kVocoder = &specs::vocoder_specs;

// The families walked when definitions are counted. Their order has no effect, but a family left
// out would hide a second definition of a device.
constexpr Family kFamilies[] = {kDynamics, kEq,     kColour,   kModulation, kSpace,
                                kVoice,    kInstruments, kZarv, kGlorn, kThrumel,
                                kSnib,     kSampled, kDolvek,  kTamrisk,    kVocoder};

// Expected facts about one device. The parameterised tests run once per such row, so a new entry
// in kDevices brings its own tests.
struct DeviceRow {
  std::string_view id;
  std::string_view name;
  bool instrument;
  // Exact number of parameter rows. For eq that is 4 global rows plus 24 bands of 10, which gives
  // 244.
  std::size_t rows;
  Family family;
};

// The 38 table rows in table order, then the 8 rows kept apart in lookup order.
constexpr DeviceRow kDevices[] = {
    {"eq", "EQ", false, 244, kEq},
    {"compressor", "Compressor", false, 10, kDynamics},
    {"gate", "Gate", false, 5, kDynamics},
    {"deesser", "De-esser", false, 3, kDynamics},
    {"saturator", "Saturator", false, 10, kColour},
    {"limiter", "Limiter", false, 3, kDynamics},
    {"delay", "Delay", false, 14, kSpace},
    {"reverb", "Reverb", false, 14, kSpace},
    {"amp", "Amp", false, 8, kColour},
    {"dolvek", "Dolvek", false, 10, kDolvek},
    {"multiband", "Multiband Compressor", false, 13, kDynamics},
    {"imager", "Stereo Imager", false, 3, kModulation},
    {"transient", "Transient Shaper", false, 2, kDynamics},
    {"chorus", "Chorus", false, 5, kModulation},
    {"tune", "Vocal Tune", false, 37, kVoice},
    {"synth", "Basic Synth", true, 8, kInstruments},
    {"zarv", "Zarv", true, 495, kZarv},
    {"drums", "Drum Kit", true, 12, kInstruments},
    {"thrumel", "Thrumel", true, 16, kThrumel},
    {"snib", "Snib", true, 30, kSnib},
    {"sampled", "Kesh", true, 12, kSampled},
    {"glorn", "Glorn", true, 195, kGlorn},
    {"click", "Click", true, 5, kInstruments},
    {"fet", "FET Compressor", false, 7, kDynamics},
    {"opto", "Opto Compressor", false, 5, kDynamics},
    {"buscomp", "Bus Compressor", false, 8, kDynamics},
    {"clipper", "Clipper", false, 5, kDynamics},
    {"tubeeq", "Tube EQ", false, 10, kColour},
    {"retro", "Retro", false, 14, kColour},
    {"bassenh", "Bass Enhancer", false, 4, kColour},
    {"voice", "Voice Shifter", false, 13, kVoice},
    {"resonance", "Resonance Suppressor", false, 11, kVoice},
    {"rider", "Vocal Rider", false, 6, kVoice},
    {"halftime", "Halftime / Stutter", false, 7, kVoice},
    {"vocoder", "Quile", false, 28, kVocoder},
    {"phaser", "Phaser", false, 8, kModulation},
    {"flanger", "Flanger", false, 8, kModulation},
    {"tremolo", "Tremolo / Auto-pan", false, 7, kModulation},
    // kept apart, in lookup order
    {"ott", "Multiband Squash", false, 5, kDynamics},
    {"pump", "Pump", false, 6, kDynamics},
    {"gater", "Gater", false, 5, kModulation},
    {"shimmer", "Shimmer Reverb", false, 10, kSpace},
    {"shifter", "Frequency Shifter", false, 5, kModulation},
    {"autowah", "Auto-Wah", false, 8, kModulation},
    {"tamrisk", "Tamrisk", false, 27, kTamrisk},
    {"distortion", "Distortion", false, 6, kColour},
};
// Where kDevices splits: entries 0 to 37 are expected in the table, 38 to 45 among those kept
// apart. Both counts must move with the list.
constexpr std::size_t kTableRows = 38;
constexpr std::size_t kKeptApartRows = 8;
// Stops the build when an entry is added or dropped without changing the counts. Moving a device
// from one side to the other keeps the sum at 46, so that is left to the order test.
static_assert(std::size(kDevices) == kTableRows + kKeptApartRows);

// 32-bit FNV-1a with bit 31 cleared: the host-visible parameter id.
std::uint32_t param_hash(std::string_view id) {
  std::uint32_t h = 0x811c9dc5u;
  // Reading bytes as unsigned char keeps values above 127 from sign-extending into the upper bits.
  // Xor comes before the multiply; the reverse order would be FNV-1 and give other ids. The
  // multiply relies on unsigned arithmetic wrapping at 32 bits.
  for (unsigned char c : id) {
    h ^= c;
    h *= 16777619u;
  }
  return h & 0x7fffffffu;
}

// Strips spaces and tabs only. A newline stays, which is why the description test looks for one
// separately. Text made up of blanks shrinks to empty, and testing for that first keeps front and
// back from reading an empty view.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// What hosts show: up to and including the first ". ", trimmed; else the whole text.
std::string_view first_sentence(std::string_view text) {
  // cut + 1 keeps the full stop and drops the blank after it. In "Noise gate / expander. " the
  // stop is at index 21, so 22 characters remain. A stop at the very end of the text has no blank
  // after it and does not cut.
  if (auto cut = text.find(". "); cut != std::string_view::npos) text = text.substr(0, cut + 1);
  return trim(text);
}

bool is_snake_case(std::string_view id) {
  // The empty test must come first, since front on an empty view is undefined. A leading digit or
  // underscore is refused, later ones pass.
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
  // These units are whole on any device. "oct" is among them but "oct." is a different unit, so
  // its rows may hold fractions.
  if (unit == "bool" || unit == "enum" || unit == "oct" || unit == "steps") return true;
  // The two early returns replace the general list rather than extend it: on glorn an "st" row
  // must be whole and a "slot" row need not be, while on other devices "st" may be fractional.
  if (device == "glorn") return unit == "st";
  if (device == "zarv") return unit == "slot" || unit == "voices";
  return unit == "band" || unit == "slot" || unit == "notes" || unit == "voices";
}

// Keeps the order of the list, so comparing two results checks order as well as membership.
std::vector<std::string_view> ids_of(std::span<const BuiltinSpec* const> specs) {
  std::vector<std::string_view> ids;
  for (const BuiltinSpec* s : specs) ids.push_back(s->id);
  return ids;
}

// Pins param_hash itself. If the function drifted, the collision checks below would guard against
// the wrong number.
TEST(BuiltinTable, HashMatchesTheReservedId) {
  // The host-only sidechain switch owns this hash; device rows must avoid it.
  EXPECT_EQ(param_hash("sc_external"), 9333635u);
}

TEST(BuiltinTable, TableAndKeptApartAreInOrder) {
  std::vector<std::string_view> table, kept_apart;
  // Index 37, tremolo, is the last to go to the table; index 38, ott, opens the list kept apart.
  for (std::size_t i = 0; i < std::size(kDevices); ++i) {
    (i < kTableRows ? table : kept_apart).push_back(kDevices[i].id);
  }
  EXPECT_EQ(ids_of(builtin_spec_table()), table);
  EXPECT_EQ(ids_of(builtin_specs_kept_apart()), kept_apart);
  EXPECT_EQ(builtin_spec_table().size(), kTableRows);
  EXPECT_EQ(builtin_specs_kept_apart().size(), kKeptApartRows);
}

// Works in both directions. Counting over the families catches a device defined twice or missing
// from kDevices; the last loop catches one that its own family does not define, even if another
// family does.
TEST(BuiltinTable, FamiliesHoldEachDeviceOnce) {
  std::map<std::string_view, int> seen;
  for (Family family : kFamilies) {
    for (const BuiltinSpec& spec : family()) ++seen[spec.id];
  }
  for (auto [id, count] : seen) {
    EXPECT_EQ(count, 1) << id << " is defined more than once";
    bool known = false;
    for (const DeviceRow& row : kDevices) known = known || row.id == id;
    EXPECT_TRUE(known) << id << " is no device of the table";
  }
  for (const DeviceRow& row : kDevices) {
    bool in_family = false;
    for (const BuiltinSpec& spec : row.family()) in_family = in_family || spec.id == row.id;
    EXPECT_TRUE(in_family) << row.id << " is not in its family's file";
  }
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DeviceRow. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const DeviceRow& row, std::ostream* os) { *os << row.id; }

// Holds no state: each test reads its device through GetParam.
class DeviceSpec : public ::testing::TestWithParam<DeviceRow> {};

TEST_P(DeviceSpec, MatchesTheTable) {
  const DeviceRow& row = GetParam();
  const BuiltinSpec* spec = find_builtin_spec(row.id);
  // Fatal, because the lines below read through the pointer. Other devices still run, each being a
  // test of its own.
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->id, row.id);
  EXPECT_EQ(spec->name, row.name);
  EXPECT_EQ(spec->instrument, row.instrument);
  EXPECT_EQ(spec->params.size(), row.rows);
}

TEST_P(DeviceSpec, DescriptionIsOneParagraph) {
  const DeviceRow& row = GetParam();
  const BuiltinSpec* spec = find_builtin_spec(row.id);
  ASSERT_NE(spec, nullptr);
  const std::string_view text = spec->description;
  // Both bounds are inclusive and count bytes, so a non-ASCII character counts more than once in
  // UTF-8. A description outside 69 to 954 bytes means moving them.
  EXPECT_GE(text.size(), 69u);
  EXPECT_LE(text.size(), 954u);
  EXPECT_EQ(text.find('\n'), std::string_view::npos);
  EXPECT_EQ(trim(text), text);
  EXPECT_FALSE(first_sentence(text).empty());
}

TEST_P(DeviceSpec, RowsAreWellFormed) {
  const DeviceRow& row = GetParam();
  const BuiltinSpec* spec = find_builtin_spec(row.id);
  ASSERT_NE(spec, nullptr);
  // Both collections start empty for each device: ids and hashes must be unique within one device,
  // while two devices may share an id, as compressor and fet do with mix.
  std::set<std::string_view> ids;
  std::map<std::uint32_t, std::string_view> hashes;
  for (std::size_t i = 0; i < spec->params.size(); ++i) {
    const ParamSpec& p = spec->params[i];
    SCOPED_TRACE(std::string(row.id) + " row " + std::to_string(i) + " " + std::string(p.id));
    EXPECT_TRUE(is_snake_case(p.id));
    EXPECT_TRUE(kKnownUnits.count(p.unit)) << "unit \"" << p.unit << "\"";
    EXPECT_FALSE(p.help.empty());
    EXPECT_EQ(p.help.find('\n'), std::string_view::npos);
    // An infinite limit would pass the two order checks that follow, so finiteness is tested on
    // its own.
    EXPECT_TRUE(std::isfinite(p.min) && std::isfinite(p.max) && std::isfinite(p.default_value));
    EXPECT_LE(p.min, p.default_value);
    EXPECT_LE(p.default_value, p.max);
    if (whole_valued(row.id, p.unit)) {
      EXPECT_EQ(p.min, std::round(p.min));
      EXPECT_EQ(p.max, std::round(p.max));
      EXPECT_EQ(p.default_value, std::round(p.default_value));
    }
    // With the range and whole-number checks above, this leaves 0 and 1 as the only defaults a
    // switch can have.
    if (p.unit == "bool") {
      EXPECT_EQ(p.min, 0.0);
      EXPECT_EQ(p.max, 1.0);
    }
    EXPECT_TRUE(ids.insert(p.id).second) << "duplicate id";
    const std::uint32_t h = param_hash(p.id);
    EXPECT_NE(h, param_hash("sc_external")) << "takes the sidechain switch's id";
    // emplace keeps the earlier entry on a collision, so it->second names the row that already
    // took the hash. A repeated id trips this check as well as the one before.
    auto [it, fresh] = hashes.emplace(h, p.id);
    EXPECT_TRUE(fresh) << "hash collides with " << it->second;
  }
}

INSTANTIATE_TEST_SUITE_P(AllDevices, DeviceSpec, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<DeviceRow>& info) {
                           // Becomes the last part of the test name, as in
                           // AllDevices/DeviceSpec.RowsAreWellFormed/eq. googletest accepts
                           // letters, digits and underscores here and needs unique names, so an id
                           // with a hyphen would have to be converted first.
                           return std::string(info.param.id);
                         });

struct LookupCase {
  std::string_view query;
  std::string_view found;  // empty: none
};

TEST(BuiltinTable, LookupRules) {
  const LookupCase cases[] = {
      {"quorbin", "glorn"},  // the older id
      {"QuOrBiN", "glorn"},  // ... in any ASCII case
      {"QUORBIN", "glorn"},
      {"glorn", "glorn"},
      {"Glorn", ""},  // ordinary ids are case-sensitive
      {"Compressor", ""},
      {"compressor ", ""},
      {"quorbin ", ""},
      {"quorbi", ""},
      {"", ""},
      {"compressor", "compressor"},
      {"click", "click"},      // no plug-in, but a spec row
      {"tamrisk", "tamrisk"},  // kept apart
      {"distortion", "distortion"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(std::string("query \"") + std::string(c.query) + "\"");
    const BuiltinSpec* spec = find_builtin_spec(c.query);
    if (c.found.empty()) {
      EXPECT_EQ(spec, nullptr);
      // There is no row to inspect, and the assertion below would fail for a query that is meant
      // to find nothing.
      continue;
    }
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->id, c.found);
    // Compares addresses, not contents: "quorbin" has to lead to the very object that "glorn"
    // gives, not to an equal copy.
    EXPECT_EQ(spec, find_builtin_spec(c.found)) << "one row per device";
  }
}

// Membership is tested by address, so the row that lookup returns must be the same object the
// kept-apart list holds. The order test compares ids only and would not notice a second copy.
TEST(BuiltinTable, ChordToolIsKeptApartAndNoInstrument) {
  const BuiltinSpec* spec = find_builtin_spec("tamrisk");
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
