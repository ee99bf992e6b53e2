// A rig around a capture: its level measured over the performance, the cabinet choice by
// gear type and by request, and the fields taken from the capture.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/devices/dolvek/neural/nam_rig.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"

namespace brovane::dolvek::nam_rig_test {
namespace {

Capture linear_taps(const std::vector<float>& taps, std::string gear_type = "") {
  Capture c = nam_fixture::make_capture("Linear", nam_fixture::Json{{"receptive_field", taps.size()}}, taps);
  c.name = "Plexi DI";
  c.gear_type = std::move(gear_type);
  return c;
}

TEST(RigFromCapture, LevelFromThePerformance) {
  const Rig unit = rig_from_nam_capture(linear_taps({1.0f}), RigInstrument::guitar, false);
  // -24 dB in, through the 15 Hz tight high-pass only.
  EXPECT_NEAR(unit.level_db, 4.0, 0.05);
  const Rig half = rig_from_nam_capture(linear_taps({0.5f}), RigInstrument::guitar, false);
  EXPECT_NEAR(half.level_db - unit.level_db, 20.0 * std::log10(2.0), 0.01);
  // A difference of neighbours: the performance's highs only.
  const Rig diff = rig_from_nam_capture(linear_taps({1.0f, -1.0f}), RigInstrument::guitar, false);
  EXPECT_NEAR(diff.level_db, 21.86, 0.15);
  // Silence measures -200 dB: the level stops at its top.
  EXPECT_EQ(rig_from_nam_capture(linear_taps({0.0f}), RigInstrument::guitar, false).level_db, 36.0);
}

TEST(RigFromCapture, CabinetByGearTypeAndRequest) {
  const std::vector<float> flat(kCabBands, 0.0f);
  const std::vector<float> guitar = starting_rig(RigInstrument::guitar, "clean").cab_db;
  const std::vector<float> bass = starting_rig(RigInstrument::bass, "clean").cab_db;
  ASSERT_NE(guitar, bass);
  struct Case {
    const char* gear_type;
    RigInstrument instrument;
    std::optional<bool> with_cab;
    const std::vector<float>* want;
  };
  const RigInstrument g = RigInstrument::guitar, b = RigInstrument::bass;
  const Case cases[] = {
      {"amp", g, std::nullopt, &guitar},   {"", g, std::nullopt, &guitar},
      {"full_rig", g, std::nullopt, &flat}, {"amp_cab", g, std::nullopt, &flat},
      {"CABINET", g, std::nullopt, &flat}, {"amp", g, false, &flat},
      {"full_rig", g, true, &guitar},      {"amp", b, std::nullopt, &bass},
      {"amp_cab", b, true, &bass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gear_type) + " " + std::string(instrument_word(c.instrument)));
    const Rig rig = rig_from_nam_capture(linear_taps({1.0f}, c.gear_type), c.instrument, c.with_cab);
    EXPECT_EQ(rig.cab_db, *c.want);
    EXPECT_EQ(rig.instrument, c.instrument);
  }
}

TEST(RigFromCapture, FieldsOfTheRig) {
  const Capture capture = linear_taps({0.7f, 0.2f}, "amp");
  const Rig rig = rig_from_nam_capture(capture, RigInstrument::bass, std::nullopt);
  EXPECT_EQ(rig.name, "Plexi DI");
  EXPECT_EQ(rig.voicing, "linear");
  EXPECT_EQ(rig.format, 1u);
  EXPECT_EQ(rig.gain_db, 0.0);
  EXPECT_EQ(rig.tight_hz, 15.0);
  EXPECT_EQ(rig.push_db, 0.0);
  EXPECT_EQ(rig.sag, 0.0);
  EXPECT_EQ(rig.low_clean, 0.0);
  EXPECT_FALSE(rig.report.has_value());
  EXPECT_FALSE(rig.target.has_value());
  EXPECT_FALSE(rig.learned.has_value());
  ASSERT_TRUE(rig.nam.has_value());
  EXPECT_EQ(*rig.nam, capture);
  EXPECT_TRUE(rig_usable(rig));
  // The text it is kept as reads back to the same rig.
  const auto back = parse_rig(serialize_rig(rig));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), rig);
}

}  // namespace
}  // namespace brovane::dolvek::nam_rig_test
