// The seven standalone effects built on Zarv's effect units: device rows and parameter rows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/zarv/zarv_params.hpp"

namespace brovane::fx_unit_rows_test {
namespace {

// Compares the catalogue entries of seven effect devices with expected values written out here.
// The tests fetch a BuiltinSpec by id through find_builtin_spec, so the id ties both tables to the
// catalogue. kDevices holds names and row counts, kRows the contents of the rows in the order of
// the spec's params. The two tables check each other, since the counts must add up to the length
// of kRows. The last test has no table of numbers: it takes ranges and defaults from the rack's
// own rows.
struct DeviceCase {
  std::string_view id;
  std::string_view name;
  std::size_t rows;
};

const DeviceCase kDevices[] = {
    {"shimmer", "Shimmer Reverb", 10}, {"ott", "Multiband Squash", 5},
    {"distortion", "Distortion", 6},   {"shifter", "Frequency Shifter", 5},
    {"gater", "Gater", 5},             {"autowah", "Auto-Wah", 8},
    {"pump", "Pump", 6}};

TEST(FxUnitDevices, DeviceRowsNameCountAndFlag) {
  for (const DeviceCase& c : kDevices) {
    SCOPED_TRACE(c.id);
    const BuiltinSpec* spec = find_builtin_spec(c.id);
    // ASSERT_NE leaves the whole test function, not just this pass, so after an unknown id the
    // remaining devices are not checked. It has to come before the first use of spec.
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->id, c.id);
    EXPECT_EQ(spec->name, c.name);
    EXPECT_FALSE(spec->instrument);
    EXPECT_EQ(spec->params.size(), c.rows);
  }
}

TEST(FxUnitDevices, DescriptionsAreOneParagraphWithAShortFirstSentence) {
  for (const DeviceCase& c : kDevices) {
    SCOPED_TRACE(c.id);
    const BuiltinSpec* spec = find_builtin_spec(c.id);
    ASSERT_NE(spec, nullptr);
    const std::string_view d = spec->description;
    EXPECT_GE(d.size(), 69u);
    EXPECT_LE(d.size(), 954u);
    EXPECT_EQ(d.find('\n'), std::string_view::npos);
    EXPECT_EQ(d.back(), '.');
    // Hosts show the text up to the first full stop followed by a blank.
    const std::size_t stop = d.find(". ");
    // Without this stop, npos + 1 would wrap to 0 and pass the length check below. Given the
    // closing full stop checked above, a match also means that a second sentence follows.
    ASSERT_NE(stop, std::string_view::npos);
    // stop is the zero-based position of the full stop, so stop + 1 is the sentence's length
    // including it: a stop at position 159 gives 160 and just passes.
    EXPECT_LE(stop + 1, 160u);
  }
}

// One expected row. Its position is not stored but follows from how many rows of the same device
// come before it, so a device's rows must stay together and in the order of its params.
struct FxRowCase {
  std::string_view device;
  std::string_view id;
  std::string_view unit;
  double min;
  double max;
  double def;
  std::string_view help;
};

// Every row of every device, in table order.
const FxRowCase kRows[] = {
    {"ott", "amount", "", 0, 1, 0.5, "depth of both the downward and the upward compression"},
    {"ott", "attack_ms", "ms", 0.1, 200, 10,
     "attack (the low band is slower, the high band faster)"},
    {"ott", "release_ms", "ms", 10, 2000, 120, "release"},
    {"ott", "makeup_db", "dB", -12, 24, 0, "output gain"},
    {"ott", "mix", "", 0, 1, 1, "dry/wet"},
    {"pump", "rate", "enum", 1, 15, 7,
     "cycle length: 1 = 4 bars, 2 = 2 bars, 3 = 1 bar, 4 = 1/2, 5 = 1/2t, 6 = 1/4d, 7 = 1/4, 8 = "
     "1/4t, 9 = 1/8d, 10 = 1/8, 11 = 1/8t, 12 = 1/16d, 13 = 1/16, 14 = 1/16t, 15 = 1/32"},
    {"pump", "shape", "enum", 0, 6, 0,
     "0 sidechain (duck on the beat), 1 hard duck, 2 swell, 3 reverse, 4 offbeat, 5 chop, 6 "
     "tremolo"},
    {"pump", "depth", "", 0, 1, 0.8, "how far it ducks"},
    {"pump", "smooth", "", 0, 1, 0.2, "edge softness"},
    {"pump", "mix", "", 0, 1, 1, "dry/wet"},
    {"pump", "trigger", "enum", 0, 1, 0,
     "0 tempo, 1 sidechain (ducks when its sidechain source plays, e.g. the kick, instead of on "
     "the beat)"},
    {"gater", "rate", "enum", 1, 15, 13,
     "cycle length: 1 = 4 bars, 2 = 2 bars, 3 = 1 bar, 4 = 1/2, 5 = 1/2t, 6 = 1/4d, 7 = 1/4, 8 = "
     "1/4t, 9 = 1/8d, 10 = 1/8, 11 = 1/8t, 12 = 1/16d, 13 = 1/16, 14 = 1/16t, 15 = 1/32"},
    {"gater", "pattern", "enum", 0, 7, 3,
     "16-step pattern: 0 eighths, 1 sixteenths, 2 offbeat, 3 gallop, 4 tresillo, 5 syncopated, 6 "
     "broken, 7 rolling"},
    {"gater", "depth", "", 0, 1, 1, "how far closed steps are turned down"},
    {"gater", "smooth", "", 0, 1, 0.1, "edge softness"},
    {"gater", "mix", "", 0, 1, 1, "dry/wet"},
    {"shimmer", "decay_s", "s", 0.3, 40, 6, "time for the tail to die away"},
    {"shimmer", "size", "", 0, 1, 0.8, "size of the space"},
    {"shimmer", "damping", "", 0, 1, 0.3, "high-frequency damping"},
    {"shimmer", "shimmer", "", 0, 1, 0.4,
     "how much of the tail is fed back pitch-shifted: the rising halo"},
    {"shimmer", "pitch", "enum", 0, 3, 0,
     "0 octave up, 1 fifth up, 2 two octaves up, 3 octave down"},
    {"shimmer", "mod", "", 0, 1, 0.3, "slow movement inside the tail"},
    {"shimmer", "freeze", "bool", 0, 1, 0, "hold the current tail and stop taking new sound"},
    {"shimmer", "predelay_ms", "ms", 0, 250, 20, "pre-delay"},
    {"shimmer", "low_cut", "Hz", 20, 1000, 180, "high-pass on the wet signal"},
    {"shimmer", "mix", "", 0, 1, 0.3, "dry/wet (use 1.0 on a bus)"},
    {"shifter", "shift_hz", "Hz", -2000, 2000, 20,
     "shift every partial by this many Hz (not a pitch shift). Small values = endless phasing"},
    {"shifter", "mode", "enum", 0, 1, 0, "0 frequency shift, 1 ring modulator"},
    {"shifter", "feedback", "", 0, 0.9, 0, "feedback"},
    {"shifter", "spread", "", 0, 1, 0, "1 = the right channel shifts the opposite way"},
    {"shifter", "mix", "", 0, 1, 0.5, "dry/wet"},
    {"autowah", "low_hz", "Hz", 100, 2000, 350, "where the filter sits with no signal"},
    {"autowah", "range", "oct.", 0, 5, 2.5, "octaves the filter travels at full level"},
    {"autowah", "sensitivity", "", 0, 1, 0.5, "how easily playing opens it"},
    {"autowah", "res", "", 0, 1, 0.55, "resonance: the quack"},
    {"autowah", "direction", "enum", 0, 1, 0, "0 up (opens when you play hard), 1 down"},
    {"autowah", "type", "enum", 0, 1, 0,
     "0 band-pass (classic wah), 1 low-pass (keeps the low end)"},
    {"autowah", "speed_ms", "ms", 5, 1000, 120, "how fast it falls back"},
    {"autowah", "mix", "", 0, 1, 1, "dry/wet"},
    {"distortion", "type", "enum", 0, 9, 1,
     "0 soft (tape), 1 tube, 2 hard clip, 3 fuzz, 4 fold, 5 bitcrush, 6 diode, 7 sine fold, 8 "
     "downsample, 9 asymmetric"},
    {"distortion", "drive_db", "dB", 0, 36, 12, "drive; the output is level-compensated"},
    {"distortion", "tone_hz", "Hz", 500, 20000, 20000, "low-pass after the shaper"},
    {"distortion", "mix", "", 0, 1, 1, "dry/wet"},
    {"distortion", "pre_hz", "Hz", 20, 2000, 20, "high-pass before the shaper"},
    {"distortion", "dynamics", "", 0, 1, 0,
     "1 = output follows the input's level, so drive changes tone and not loudness"},
};

TEST(FxUnitDevices, EveryRowMatchesItsTable) {
  std::size_t next = 0;
  std::string_view device;
  for (const FxRowCase& c : kRows) {
    // device starts empty, so the first row already counts as a change. From then on next counts
    // rows inside the current device: for ott, amount is 0, attack_ms 1 and mix 4. A device split
    // into two runs would restart at 0 and be compared with the wrong rows.
    if (c.device != device) {
      device = c.device;
      next = 0;
    }
    SCOPED_TRACE(std::string(c.device) + "." + std::string(c.id));
    const BuiltinSpec* spec = find_builtin_spec(c.device);
    ASSERT_NE(spec, nullptr);
    // Stops before reading past the end when the table lists more rows for a device than the spec
    // has.
    ASSERT_LT(next, spec->params.size());
    const ParamSpec& p = spec->params[next++];
    EXPECT_EQ(p.id, c.id);
    EXPECT_EQ(p.unit, c.unit);
    EXPECT_EQ(p.min, c.min);
    EXPECT_EQ(p.max, c.max);
    EXPECT_EQ(p.default_value, c.def);
    EXPECT_EQ(p.help, c.help);
  }
  // The loop can't notice rows missing from the end of a device's run, or a device missing
  // altogether. The sum can: 10 + 5 + 6 + 5 + 5 + 8 + 6 = 45 must match the number of entries in
  // kRows.
  std::size_t total = 0;
  for (const DeviceCase& c : kDevices) total += c.rows;
  EXPECT_EQ(std::size(kRows), total);
}

// A standalone device hands its values to the unit as the unit's settings slice, so its rows
// line up one for one with the rack rows after `_on` and `_pos`, with the same ranges and
// defaults. The distortion alone starts on another type (tube) than the rack (soft).
TEST(FxUnitDevices, RowsLineUpWithTheRackSlice) {
  // Links a device id to the rack's name for the unit, as the two can differ: gater is gate there
  // and autowah is wah. ott has no entry, so this test does not cover it.
  struct Pairing {
    std::string_view device;
    std::string_view unit;
  };
  const Pairing pairings[] = {{"distortion", "dist"}, {"shifter", "shifter"},
                              {"gater", "gate"},      {"shimmer", "shimmer"},
                              {"autowah", "wah"},     {"pump", "pump"}};
  const auto rack = zarv::param_rows();
  for (const Pairing& pair : pairings) {
    SCOPED_TRACE(pair.device);
    const BuiltinSpec* spec = find_builtin_spec(pair.device);
    ASSERT_NE(spec, nullptr);
    std::size_t k = 0;
    while (k < zarv::kFxUnitCount && zarv::FX_UNITS[k] != pair.unit) ++k;
    // k equal to kFxUnitCount means that the search ran out. The lines below also read
    // kFxUnitBounds[k + 1], which needs k to be a real unit.
    ASSERT_LT(k, zarv::kFxUnitCount);
    const std::size_t first = zarv::kFxFirstRow + zarv::kFxUnitBounds[k] + 2;
    // Neighbouring bounds give the unit's full row count, and two of those rows have no
    // counterpart on the device. For the six rows of distortion the bounds must lie 8 apart.
    const std::size_t count = zarv::kFxUnitBounds[k + 1] - zarv::kFxUnitBounds[k] - 2;
    ASSERT_EQ(spec->params.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      const ParamSpec& mine = spec->params[i];
      const ParamSpec& slice = rack[first + i];
      SCOPED_TRACE(std::string(mine.id) + " / " + std::string(slice.id));
      EXPECT_EQ(mine.min, slice.min);
      EXPECT_EQ(mine.max, slice.max);
      // The device is tested as well as the id because autowah has a type row too, and that one
      // must agree with the rack.
      if (pair.device == "distortion" && mine.id == "type") {
        EXPECT_EQ(mine.default_value, 1);
        EXPECT_EQ(slice.default_value, 0);
      } else {
        EXPECT_EQ(mine.default_value, slice.default_value);
      }
    }
  }
}

}  // namespace
}  // namespace brovane::fx_unit_rows_test
