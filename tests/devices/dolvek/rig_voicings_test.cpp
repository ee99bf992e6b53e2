// The starting rigs: their settings by voicing, the voicing lookup, their cabinet curves
// against the cookbook in 64 bits, and the rule that turns a state text into a rig.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "tests/devices/dolvek/dolvek_fixture.hpp"

namespace brovane::dolvek::rig_voicings_test {
namespace {

using dolvek_test::bands_db;

TEST(StartingRigs, SettingsByTheRowFound) {
  struct Case {
    RigInstrument instrument;
    const char* asked;
    const char* name;
    const char* voicing;
    double gain, tight, push, sag, low_clean, level;
  };
  const RigInstrument g = RigInstrument::guitar, b = RigInstrument::bass;
  // An id without a row for its instrument falls back to crunch on guitar and driven on bass, and
  // voicing then holds the row found, not the id asked for. The match is case sensitive, so Crunch
  // gets there by the fallback. The linear rows repeat the numbers of fuzz and driven under their
  // own name.
  const Case cases[] = {
      {g, "clean", "Clean guitar", "clean", 10, 70, 1, 0.15, 0, 6},
      {g, "edge", "Edge guitar", "edge", 18, 80, 3, 0.3, 0, 0},
      {g, "crunch", "Crunch guitar", "crunch", 30, 95, 5, 0.3, 0, -4},
      {g, "high_gain", "High gain guitar", "high_gain", 46, 130, 7, 0.2, 0, -4},
      {g, "fuzz", "Fuzz guitar", "fuzz", 40, 60, 2, 0.1, 0, -4},
      {g, "linear", "EQ only guitar", "linear", 40, 60, 2, 0.1, 0, -4},
      {g, "metal", "Crunch guitar", "crunch", 30, 95, 5, 0.3, 0, -4},
      {g, "Crunch", "Crunch guitar", "crunch", 30, 95, 5, 0.3, 0, -4},
      {g, "grit", "Crunch guitar", "crunch", 30, 95, 5, 0.3, 0, -4},
      {b, "clean", "Clean bass", "clean", 8, 30, 0, 0.3, 0, 6},
      {b, "grit", "Grit bass", "grit", 18, 35, 2, 0.3, 0.5, 0},
      {b, "driven", "Driven bass", "driven", 28, 40, 3, 0.25, 0.5, -4},
      {b, "linear", "EQ only bass", "linear", 28, 40, 3, 0.25, 0.5, -4},
      {b, "crunch", "Driven bass", "driven", 28, 40, 3, 0.25, 0.5, -4},
  };
  for (const Case& c : cases) {
    const Rig r = starting_rig(c.instrument, c.asked);
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(r.format, 1u);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.instrument, c.instrument);
    EXPECT_EQ(r.voicing, c.voicing);
    EXPECT_EQ(r.gain_db, c.gain);
    EXPECT_EQ(r.tight_hz, c.tight);
    EXPECT_EQ(r.push_db, c.push);
    EXPECT_EQ(r.sag, c.sag);
    EXPECT_EQ(r.low_clean, c.low_clean);
    EXPECT_EQ(r.level_db, c.level);
    EXPECT_EQ(r.cab_db.size(), kCabBands);
    EXPECT_EQ(r.target_rms, 0.0);
    EXPECT_FALSE(r.report || r.target || r.learned || r.nam);
  }
  // The number of stages is not compared in the loop, so it is read from the voicing itself. Zero
  // stages set bass linear apart from driven, whose settings it shares.
  EXPECT_EQ(find_voicing(RigInstrument::bass, "linear").stages, 0u);
  EXPECT_EQ(find_voicing(RigInstrument::guitar, "high_gain").stages, 3u);
}

TEST(StartingRigs, CabinetCurvesFollowTheCookbook) {
  for (RigInstrument inst : {RigInstrument::guitar, RigInstrument::bass}) {
    const Rig rig = starting_rig(inst, "clean");
    for (std::size_t i = 0; i < kCabBands; ++i) {
      // Six bands to the octave from 25 Hz: band 6 is 50 Hz and band 59 about 22.8 kHz, still
      // below half of the 96 kHz rate used for the reference.
      const double f = 25.0 * std::exp2(static_cast<double>(i) / 6.0);
      // The reference is clamped as well, because the stored curve stops at -60 and 12 dB; an
      // unclamped value beyond them would never match.
      const double want = std::clamp(bands_db(cab_bands(inst), 96000.0, f), -60.0, 12.0);
      EXPECT_NEAR(rig.cab_db[i], want, 0.02) << i;
      // The limits are tested without tolerance, since a band at -60.01 would still pass the
      // comparison above.
      EXPECT_GE(rig.cab_db[i], -60.0f);
      EXPECT_LE(rig.cab_db[i], 12.0f);
    }
  }
  // Points of the two curves (band 13 is 112 Hz, 40 is 2.54 kHz, 9 is 70.7 Hz).
  const Rig guitar = starting_rig(RigInstrument::guitar, "crunch");
  const Rig bass = starting_rig(RigInstrument::bass, "driven");
  // Fixed numbers catch a change in cab_bands, which the loop above would follow on both sides.
  // They also use other voicings than clean.
  EXPECT_NEAR(guitar.cab_db[0], -20.90, 0.02);
  EXPECT_NEAR(guitar.cab_db[13], 3.23, 0.02);
  EXPECT_NEAR(guitar.cab_db[40], 3.35, 0.02);
  EXPECT_NEAR(guitar.cab_db[59], -56.01, 0.02);
  EXPECT_NEAR(bass.cab_db[0], -6.98, 0.02);
  EXPECT_NEAR(bass.cab_db[9], 2.46, 0.02);
  // Exact, because this band sits on the lower clamp.
  EXPECT_EQ(bass.cab_db[59], -60.0f);
}

TEST(StartingRigs, StateTextsAndTheirFallback) {
  const Rig crunch = starting_rig(RigInstrument::guitar, "crunch");
  const Rig grit = starting_rig(RigInstrument::bass, "grit");
  // A text that parses but holds one cabinet band too few, so it has to fail on usability and not
  // on reading.
  Rig short_cab = grit;
  short_cab.cab_db.pop_back();
  const std::string texts[] = {"", "not json", serialize_rig(short_cab), "{\"format\":1}"};
  EXPECT_EQ(rig_from_state_text(std::nullopt), crunch);
  // The fallback is the guitar crunch rig even for the text made from a bass rig: nothing of a
  // refused text is kept.
  for (const std::string& t : texts) EXPECT_EQ(rig_from_state_text(t), crunch) << t;
  EXPECT_EQ(rig_from_state_text(serialize_rig(grit)), grit);
}

}  // namespace
}  // namespace brovane::dolvek::rig_voicings_test
