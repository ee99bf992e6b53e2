/*
 * Holds fixed tables of voicings, starting settings and cabinet bands, and builds a complete rig
 * from them. An id first goes through find_voicing, which yields a row for any string; the id of
 * that row, not the caller's, then picks the starting settings, while the instrument alone picks
 * the cabinet bands that are sampled into the rig's curve. State text that gives no usable rig
 * ends in the same path with a fixed id. The tables are constant and static, so the spans and
 * references handed out stay valid.
 */
#include "engine/devices/dolvek/rig/rig_voicings.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace brovane::dolvek {
namespace {

using K = BiquadKind;

// The shares of the stages in use sum to 1 in each row here and in the bass table, as in 0.4 +
// 0.35 + 0.25 for three stages; entries past the stage count are zero. Row order matters, because
// an unknown id falls back to the third row.
constexpr RigVoicing kGuitarVoicings[] = {
    {"clean", "Clean", "one soft stage; headroom, a little warmth when hit", 1, {1.0f, 0.0f, 0.0f},
     {0.1f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 30.0f, 12000.0f, 0.5f},
    {"edge", "Edge", "one stage on the edge of breakup; cleans up when played softly", 1, {1.0f, 0.0f, 0.0f},
     {0.22f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f}, 40.0f, 10000.0f, 1.0f},
    {"crunch", "Crunch", "two stages; chords stay readable, single notes sing", 2, {0.6f, 0.4f, 0.0f},
     {0.15f, -0.1f, 0.0f}, {0.1f, 0.25f, 0.0f}, 120.0f, 7500.0f, 1.0f},
    {"high_gain", "High gain", "three cascaded stages with tight coupling; saturated and compressed", 3,
     {0.4f, 0.35f, 0.25f}, {0.1f, -0.1f, 0.05f}, {0.1f, 0.3f, 0.5f}, 180.0f, 6500.0f, 0.8f},
    {"fuzz", "Fuzz", "two hard, lopsided stages; squared-off and buzzy", 2, {0.55f, 0.45f, 0.0f},
     {0.35f, 0.3f, 0.0f}, {0.6f, 0.9f, 0.0f}, 40.0f, 9000.0f, 0.6f},
};

constexpr RigVoicing kBassVoicings[] = {
    {"clean", "Clean", "one soft stage; full lows, gentle levelling", 1, {1.0f, 0.0f, 0.0f}, {0.08f, 0.0f, 0.0f},
     {0.0f, 0.0f, 0.0f}, 20.0f, 9000.0f, 0.6f},
    {"grit", "Grit", "one stage breaking up; growl on the attack", 1, {1.0f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f},
     {0.25f, 0.0f, 0.0f}, 25.0f, 7000.0f, 1.0f},
    {"driven", "Driven", "two stages; sustained, harmonically dense", 2, {0.6f, 0.4f, 0.0f},
     {0.15f, -0.12f, 0.0f}, {0.15f, 0.4f, 0.0f}, 60.0f, 6000.0f, 1.0f},
};

// Sits outside both tables, so a caller listing the voicings does not see it and find_voicing has
// to test for its id first.
constexpr RigVoicing kLinear = {"linear", "EQ only", "no gain stages", 0, {}, {}, {}, 20.0f, 20000.0f, 0.0f};

constexpr CabBand kGuitarCab[] = {
    {85.0f, 0.9f, K::HighPass, 0.0f},  {115.0f, 1.2f, K::Peak, 3.0f},   {420.0f, 1.0f, K::Peak, -3.5f},
    {2700.0f, 1.3f, K::Peak, 4.0f},    {5200.0f, 0.8f, K::LowPass, 0.0f}, {6000.0f, 0.6f, K::LowPass, 0.0f},
};

constexpr CabBand kBassCab[] = {
    {38.0f, 0.8f, K::HighPass, 0.0f},  {75.0f, 1.0f, K::Peak, 2.5f},    {350.0f, 0.8f, K::Peak, -3.0f},
    {1800.0f, 1.0f, K::Peak, 2.0f},    {3800.0f, 0.7f, K::LowPass, 0.0f}, {5000.0f, 0.7f, K::LowPass, 0.0f},
};

// The per-voicing settings of a starting rig, by the id of the row found.
struct StartSettings {
  std::string_view id;
  double gain_db, tight_hz, push_db, sag, low_clean, level_db;
};

// A voicing id without a line in its instrument's table silently gets the last line's settings.
constexpr StartSettings kGuitarStart[] = {
    {"clean", 10, 70, 1, 0.15, 0, 6},     {"edge", 18, 80, 3, 0.3, 0, 0},
    {"crunch", 30, 95, 5, 0.3, 0, -4},    {"high_gain", 46, 130, 7, 0.2, 0, -4},
    {"fuzz", 40, 60, 2, 0.1, 0, -4},
};
constexpr StartSettings kBassStart[] = {
    {"clean", 8, 30, 0, 0.3, 0, 6},
    {"grit", 18, 35, 2, 0.3, 0.5, 0},
    {"driven", 28, 40, 3, 0.25, 0.5, -4},
};

const StartSettings& start_settings(RigInstrument instrument, std::string_view row_id) {
  const std::span<const StartSettings> table =
      instrument == RigInstrument::guitar ? std::span<const StartSettings>(kGuitarStart) : kBassStart;
  for (const StartSettings& s : table) {
    if (s.id == row_id) return s;
  }
  return table.back();  // "linear" takes the last line
}

}  // namespace

std::span<const RigVoicing> guitar_voicings() { return kGuitarVoicings; }
std::span<const RigVoicing> bass_voicings() { return kBassVoicings; }
const RigVoicing& linear_voicing() { return kLinear; }

std::span<const CabBand> cab_bands(RigInstrument instrument) {
  return instrument == RigInstrument::guitar ? std::span<const CabBand>(kGuitarCab) : kBassCab;
}

const RigVoicing& find_voicing(RigInstrument instrument, std::string_view id) {
  if (id == "linear") return kLinear;
  const std::span<const RigVoicing> table = instrument == RigInstrument::guitar ? guitar_voicings() : bass_voicings();
  for (const RigVoicing& v : table) {
    if (v.id == id) return v;
  }
  // Needs at least three rows in each table; the bass table has exactly three.
  return table[2];
}

Rig starting_rig(RigInstrument instrument, std::string_view id) {
  const RigVoicing& row = find_voicing(instrument, id);
  const StartSettings& s = start_settings(instrument, row.id);
  Rig rig;
  rig.format = 1;
  rig.name = std::string(row.display_name) + " " + std::string(instrument_word(instrument));
  rig.instrument = instrument;
  // Stores the id of the row found, so an unknown guitar id is recorded as "crunch".
  rig.voicing = std::string(row.id);
  rig.gain_db = s.gain_db;
  rig.tight_hz = s.tight_hz;
  rig.push_db = s.push_db;
  rig.sag = s.sag;
  rig.low_clean = s.low_clean;
  rig.level_db = s.level_db;
  rig.cab_db.resize(kCabBands);
  const std::span<const CabBand> bands = cab_bands(instrument);
  for (std::size_t i = 0; i < kCabBands; ++i) {
    // The frequency doubles every six steps: i = 0 gives 25 Hz and i = 6 gives 50 Hz.
    const float f = 25.0f * std::exp2(static_cast<float>(i) / 6.0f);
    rig.cab_db[i] = std::clamp(eq_curve_gain_at(bands, f), -60.0f, 12.0f);
  }
  rig.target_rms = 0.0;
  return rig;
}

Rig rig_from_state_text(std::optional<std::string_view> text) {
  if (text) {
    json::Result<Rig> rig = parse_rig(*text);
    // The parse result is tested before it is dereferenced; absent, unreadable and unusable text
    // all fall through to the default.
    if (rig && rig_usable(*rig)) return std::move(rig).value();
  }
  return starting_rig(RigInstrument::guitar, "crunch");
}

}  // namespace brovane::dolvek
