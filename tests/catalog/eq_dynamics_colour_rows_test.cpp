// Spot checks of the eq, dynamics and colour devices' rows (and chorus and imager) and
// descriptions: the first, the last and some inner rows of each device with all six fields.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/builtin_spec.hpp"
#include "engine/catalog/eq_params.hpp"

namespace brovane::eq_dynamics_colour_rows_test {
namespace {

// Pairs a device id and a position with the whole row expected there. The position is part of what
// is checked: a row inserted ahead of it shifts the ones after, and their entries then fail
// although their texts are unchanged.
struct SpotRow {
  std::string_view device;
  // Counts from 0 within the spec's params. For eq, field f of band b sits at 4 + (b - 1) * 10 +
  // f, with f from 0 to 9: b12_freq is 4 + 110 + 2 = 116 and b24_bypass is 4 + 230 + 9 = 243.
  std::size_t index;
  // The braces fill id, unit, help, min, max and default in that order. The numbers -60, 0, -18 of
  // the compressor's threshold therefore mean a range from -60 to 0 with -18 as the default, not a
  // default of 0.
  ParamSpec row;
};

// Each entry is looked up on its own, so the order of entries has no effect and gaps between
// indexes are fine. Skipped rows are still covered by the rules in the whole-table test, though
// not by exact text. A change to the text, limits or default of a catalog row listed here has to
// be repeated here.
const SpotRow kSpotRows[] = {
    // eq: the global rows, then bands 1, 12 and 24
    {"eq", 0, {"output_db", "dB", "output trim", -24, 24, 0}},
    {"eq", 1, {"auto_gain", "bool", "compensate the loudness change the curve causes", 0, 1, 0}},
    {"eq", 2, {"scale", "", "scales every band's gain and dynamic range: 0 = flat, 1 = as set, 2 = doubled", 0, 2, 1}},
    {"eq", 3, {"solo_band", "band", "listen to only what band N affects; 0 = off", 0, 24, 0}},
    {"eq", 4, {"b1_on", "bool", "band 1 on/off", 0, 1, 0}},
    {"eq", 5, {"b1_type", "enum", "0 bell, 1 low shelf, 2 high shelf, 3 low cut, 4 high cut, 5 notch, 6 band-pass, 7 tilt", 0, 7, 0}},
    {"eq", 6, {"b1_freq", "Hz", "frequency", 10, 30000, 300}},
    {"eq", 114, {"b12_on", "bool", "band 12 on/off", 0, 1, 0}},
    {"eq", 116, {"b12_freq", "Hz", "frequency", 10, 30000, 12000}},
    {"eq", 117, {"b12_gain", "dB", "gain (bell, shelves, tilt)", -30, 30, 0}},
    {"eq", 121, {"b12_dyn_thresh", "dB", "dynamic: level inside this band where its gain starts to move", -90, 0, -30}},
    {"eq", 122, {"b12_dyn_range", "dB", "dynamic: most the gain moves above the threshold. Negative compresses, positive expands, 0 = static band", -30, 30, 0}},
    {"eq", 234, {"b24_on", "bool", "band 24 on/off", 0, 1, 0}},
    {"eq", 236, {"b24_freq", "Hz", "frequency", 10, 30000, 100}},
    {"eq", 238, {"b24_q", "Q", "width / resonance", 0.05, 40, 1}},
    {"eq", 239, {"b24_slope", "dB/oct", "cut steepness: 6, 12, 18, 24, 36, 48, 72 or 96", 6, 96, 12}},
    {"eq", 240, {"b24_place", "enum", "0 stereo, 1 left, 2 right, 3 mid, 4 side", 0, 4, 0}},
    {"eq", 243, {"b24_bypass", "bool", "keep the band's settings but take it out of the signal", 0, 1, 0}},

    {"compressor", 0, {"threshold_db", "dB", "level above which gain reduction starts", -60, 0, -18}},
    {"compressor", 2, {"attack_ms", "ms", "attack time", 0.1, 200, 10}},
    {"compressor", 6, {"mix", "", "dry/wet (parallel compression below 1)", 0, 1, 1}},
    {"compressor", 7, {"range_db", "dB", "most gain reduction allowed; 60 = no limit. With a sidechain key and a low threshold this is the ducking depth", 0, 60, 60}},
    {"compressor", 8, {"key_hpf_hz", "Hz", "high-pass on what the detector hears (its own input or the sidechain key); 20 = off", 20, 2000, 20}},
    {"compressor", 9, {"key_listen", "bool", "hear the detector signal (the filtered key) instead of the compressed audio, for setting the key filter", 0, 1, 0}},

    {"gate", 0, {"threshold_db", "dB", "opens above this level", -80, 0, -45}},
    {"gate", 2, {"attack_ms", "ms", "opening time", 0.1, 50, 1}},
    {"gate", 3, {"hold_ms", "ms", "hold before closing", 0, 500, 60}},
    {"gate", 4, {"release_ms", "ms", "closing time", 5, 1000, 120}},

    {"deesser", 0, {"freq", "Hz", "split frequency", 2000, 12000, 6000}},
    {"deesser", 1, {"threshold_db", "dB", "sibilance threshold", -60, 0, -30}},
    {"deesser", 2, {"amount_db", "dB", "maximum reduction", 0, 24, 8}},

    {"saturator", 0, {"drive_db", "dB", "input drive into the curve", 0, 36, 6}},
    {"saturator", 1, {"mode", "enum", "0 soft, 1 warm, 2 hard clip, 3 fuzz, 4 tube preamp, 5 console, 6 tape, 7 pentode, 8 transistor", 0, 8, 4}},
    {"saturator", 2, {"tone_hz", "Hz", "high cut on the saturated signal", 500, 20000, 20000}},
    {"saturator", 5, {"tilt_db", "dB", "tone tilt around 700 Hz on the saturated signal: negative darker, positive brighter", -6, 6, 0}},
    {"saturator", 8, {"auto_gain", "bool", "keep the output about as loud as the input whatever the drive", 0, 1, 1}},
    {"saturator", 9, {"oversample", "enum", "0 = 2x, 1 = 4x (cleaner top end on hard modes, more CPU)", 0, 1, 0}},

    {"limiter", 0, {"gain_db", "dB", "input gain", -12, 24, 0}},
    {"limiter", 1, {"ceiling_db", "dB", "output ceiling", -12, 0, -1}},
    {"limiter", 2, {"release_ms", "ms", "release time", 10, 1000, 120}},

    {"amp", 0, {"model", "enum", "0 clean, 1 crunch, 2 high gain", 0, 2, 1}},
    {"amp", 1, {"gain_db", "dB", "preamp gain", 0, 48, 24}},
    {"amp", 5, {"presence", "dB", "presence (4 kHz)", -12, 12, 0}},
    {"amp", 6, {"cab", "bool", "speaker cabinet on/off", 0, 1, 1}},
    {"amp", 7, {"level_db", "dB", "output level", -36, 12, -10}},

    {"multiband", 0, {"low_freq", "Hz", "low/mid crossover", 40, 500, 150}},
    {"multiband", 1, {"high_freq", "Hz", "mid/high crossover", 800, 10000, 3000}},
    {"multiband", 3, {"low_ratio", ":1", "low band ratio", 1, 10, 2}},
    {"multiband", 8, {"high_threshold_db", "dB", "high band threshold", -60, 0, -20}},
    {"multiband", 11, {"attack_ms", "ms", "attack (all bands)", 0.5, 200, 15}},
    {"multiband", 12, {"release_ms", "ms", "release (all bands)", 20, 1000, 150}},

    {"imager", 0, {"width", "", "side level multiplier", 0, 2, 1}},
    {"imager", 1, {"mono_below", "Hz", "make everything below this mono; 0 = off", 0, 400, 0}},
    {"imager", 2, {"output_db", "dB", "output trim", -12, 12, 0}},

    {"transient", 0, {"attack_db", "dB", "boost or soften the hit", -12, 12, 0}},
    {"transient", 1, {"sustain_db", "dB", "lengthen or shorten the tail", -12, 12, 0}},

    {"chorus", 0, {"rate_hz", "Hz", "modulation rate", 0.05, 8, 0.8}},
    {"chorus", 2, {"delay_ms", "ms", "base delay", 1, 40, 12}},
    {"chorus", 3, {"feedback", "", "feedback", 0, 0.9, 0}},
    {"chorus", 4, {"mix", "", "wet level", 0, 1, 0.4}},

    {"fet", 0, {"input_db", "dB", "drive into the fixed threshold: more input means more compression and more colour", -12, 36, 6}},
    {"fet", 2, {"attack_us", "us", "attack in microseconds: 20 grabs the very front of a transient, 800 lets some snap through", 20, 800, 200}},
    {"fet", 4, {"ratio", ":1", "4, 8, 12 or 20 (snaps to the nearest)", 4, 20, 4}},
    {"fet", 5, {"all", "bool", "all ratios at once: harder than 20:1 with an odd knee that over-compresses loud hits, slower attack, faster release, more distortion and pumping (drum smash)", 0, 1, 0}},
    {"fet", 6, {"mix", "", "dry/wet; below 1 is parallel compression", 0, 1, 1}},

    {"opto", 0, {"peak_reduction", "", "how hard the light cell is driven; the only compression control (0 = none)", 0, 1, 0.4}},
    {"opto", 1, {"gain_db", "dB", "make-up gain", -12, 30, 0}},
    {"opto", 2, {"limit", "bool", "0 compress (gentle ratio, wide knee), 1 limit (higher ratio, firmer knee)", 0, 1, 0}},
    {"opto", 4, {"mix", "", "dry/wet", 0, 1, 1}},

    {"buscomp", 0, {"threshold_db", "dB", "level above which gain reduction starts", -40, 0, -10}},
    {"buscomp", 2, {"attack_ms", "ms", "0.1, 0.3, 1, 3, 10 or 30 ms (snaps to the nearest); 10-30 keeps the punch on a mix", 0.1, 30, 10}},
    {"buscomp", 3, {"release_s", "s", "0.1, 0.3, 0.6 or 1.2 s (snaps to the nearest); ignored while auto_release is on", 0.1, 1.2, 0.6}},
    {"buscomp", 4, {"auto_release", "bool", "program-dependent release: fast after single hits, slow under sustained compression (the usual mix-bus setting)", 0, 1, 1}},
    {"buscomp", 7, {"sc_hpf_hz", "Hz", "high-pass on what the detector hears (its input or the sidechain key); 20 = off, 60-150 stops kick and bass pumping the mix", 20, 500, 20}},

    {"clipper", 0, {"input_db", "dB", "drive into the clipper", -12, 24, 0}},
    {"clipper", 1, {"ceiling_db", "dB", "nothing comes out above this (before the output trim)", -24, 0, -1}},
    {"clipper", 2, {"shape", "", "0 hard clip, up to 1 soft: the width of the knee below the ceiling", 0, 1, 0.3}},
    {"clipper", 4, {"delta", "bool", "hear only what is being clipped off (input minus output), to set the drive by ear", 0, 1, 0}},

    {"tubeeq", 0, {"low_freq", "enum", "low section frequency: 0 = 20 Hz, 1 = 30 Hz, 2 = 60 Hz, 3 = 100 Hz", 0, 3, 2}},
    {"tubeeq", 2, {"low_atten_db", "dB", "cut shelf above low_freq (on its own a 10 dB setting cuts about 6 dB); with the boost it tightens the low end: bottom up, mud down", 0, 12, 2}},
    {"tubeeq", 3, {"high_freq", "enum", "high boost frequency: 0 = 3k, 1 = 4k, 2 = 5k, 3 = 8k, 4 = 10k, 5 = 12k, 6 = 16k", 0, 6, 4}},
    {"tubeeq", 5, {"high_bw", "", "high boost width: 0 sharp, 1 broad", 0, 1, 0.6}},
    {"tubeeq", 6, {"high_atten_freq", "enum", "high cut shelf frequency: 0 = 5k, 1 = 10k, 2 = 20k", 0, 2, 2}},
    {"tubeeq", 8, {"drive", "", "tube warmth: subtle even harmonics, more on louder signals", 0, 1, 0.25}},
    {"tubeeq", 9, {"output_db", "dB", "output level", -12, 12, 0}},

    {"retro", 0, {"noise", "", "noise level (crackle, hiss or hum)", 0, 1, 0.15}},
    {"retro", 1, {"noise_type", "enum", "0 vinyl crackle, 1 tape hiss, 2 hum 50 Hz, 3 hum 60 Hz", 0, 3, 0}},
    {"retro", 3, {"wobble_rate_hz", "Hz", "speed of the slow pitch drift (wow); flutter stays fast", 0.1, 6, 0.6}},
    {"retro", 6, {"bits", "bits", "bit depth of the digital module", 4, 16, 10}},
    {"retro", 7, {"rate_hz", "Hz", "sample rate of the digital module", 1000, 48000, 12000}},
    {"retro", 10, {"tone", "", "master tone: negative darker, positive thinner", -1, 1, -0.15}},
    {"retro", 13, {"output_db", "dB", "output level", -12, 12, 0}},

    {"bassenh", 0, {"freq", "Hz", "crossover: harmonics are generated from everything below it", 40, 250, 100}},
    {"bassenh", 1, {"harmonics", "", "amount of generated harmonics", 0, 1, 0.5}},
    {"bassenh", 2, {"bass_db", "dB", "level of the original band below freq", -24, 6, 0}},
    {"bassenh", 3, {"output_db", "dB", "output level", -12, 12, 0}},
};

// Finds each device by id, then compares the row at the given position field by field. The field
// checks are not fatal, so one run reports every field of a row that differs and goes on to the
// next entry.
TEST(EqDynamicsColourRows, SpotRowsMatch) {
  for (const SpotRow& spot : kSpotRows) {
    // Adds the device and index to each failure in this pass. Without it a message would show two
    // differing values but not which of the many entries they belong to.
    SCOPED_TRACE(std::string(spot.device) + " row " + std::to_string(spot.index));
    const BuiltinSpec* spec = find_builtin_spec(spot.device);
    // Fatal, because the next line reads through the pointer. It leaves the whole test, not just
    // this pass, so entries after an unknown device stay unchecked in that run.
    ASSERT_NE(spec, nullptr);
    // Indexing at or past the end is undefined, so the position is tested first. It must be
    // strictly below the size: compressor has 10 rows, so 9 is its last valid index and 10 would
    // already stop here.
    ASSERT_LT(spot.index, spec->params.size());
    const ParamSpec& got = spec->params[spot.index];
    EXPECT_EQ(got.id, spot.row.id);
    EXPECT_EQ(got.unit, spot.row.unit);
    // Help is compared in full, so even a change in punctuation or spacing fails here.
    EXPECT_EQ(got.help, spot.row.help);
    // Numbers are compared exactly, with no tolerance. Values such as 0.05 or 0.8 match as long as
    // both sides come from the same decimal; a limit or default worked out by arithmetic could
    // differ in its last bit and fail.
    EXPECT_EQ(got.min, spot.row.min);
    EXPECT_EQ(got.max, spot.row.max);
    EXPECT_EQ(got.default_value, spot.row.default_value);
  }
}

// Every band repeats the same ten rows; only the number and the default frequency change.
TEST(EqDynamicsColourRows, EqBandsFollowOnePattern) {
  // Indexed by band from 0, so the entry for band 12 is the twelfth, 12000, and the last, 100,
  // belongs to band 24. The spot rows above expect the same two values. If kEqBandCount grew
  // without new entries here, the rest would be filled with 0, which lies below the 10 Hz minimum
  // of a frequency row.
  constexpr double kDefaultFreq[kEqBandCount] = {300,  1000, 3500, 80,   120,   8000,  18000, 200,
                                                 500,  2000, 5000, 12000, 60,   150,   400,   800,
                                                 1500, 2500, 4500, 6500, 10000, 15000, 40,    100};
  const BuiltinSpec* spec = find_builtin_spec("eq");
  ASSERT_NE(spec, nullptr);
  // Has to hold before the loop, which indexes rows by calculation and does no bounds check of its
  // own.
  ASSERT_EQ(spec->params.size(), kEqParamCount);
  // Compares addresses: the spec must refer to the EQ_PARAMS array itself. An equal copy elsewhere
  // would fail, even with every row the same.
  ASSERT_EQ(spec->params.data(), EQ_PARAMS);
  // Bands count from 0 here and from 1 in the ids, hence the band + 1 in the prefix: band 0 gives
  // "b1_" and band 23 gives "b24_".
  for (std::size_t band = 0; band < kEqBandCount; ++band) {
    const std::string n = "b" + std::to_string(band + 1) + "_";
    // The ten rows of one band in their fixed order, with ids still lacking the band prefix. The
    // array is built anew on each pass because the default frequency depends on the band. The help
    // of the first row is left blank, since its text carries the band number and is put together
    // further down.
    const ParamSpec expected[kEqRowsPerBand] = {
        {"on", "bool", "", 0, 1, 0},
        {"type", "enum", "0 bell, 1 low shelf, 2 high shelf, 3 low cut, 4 high cut, 5 notch, 6 band-pass, 7 tilt", 0, 7, 0},
        {"freq", "Hz", "frequency", 10, 30000, kDefaultFreq[band]},
        {"gain", "dB", "gain (bell, shelves, tilt)", -30, 30, 0},
        {"q", "Q", "width / resonance", 0.05, 40, 1},
        {"slope", "dB/oct", "cut steepness: 6, 12, 18, 24, 36, 48, 72 or 96", 6, 96, 12},
        {"place", "enum", "0 stereo, 1 left, 2 right, 3 mid, 4 side", 0, 4, 0},
        {"dyn_thresh", "dB", "dynamic: level inside this band where its gain starts to move", -90, 0, -30},
        {"dyn_range", "dB", "dynamic: most the gain moves above the threshold. Negative compresses, positive expands, 0 = static band", -30, 30, 0},
        {"bypass", "bool", "keep the band's settings but take it out of the signal", 0, 1, 0},
    };
    // The position in expected doubles as the field number passed to eq_band_row, so the rows
    // above must stay in the order of the catalog. Swapping two of them here would compare, say,
    // gain with q.
    for (std::size_t field = 0; field < kEqRowsPerBand; ++field) {
      // For the spot rows to hold as well, band 11 and field 2 must lead to index 116, past the 4
      // global rows and 11 bands of 10.
      const ParamSpec& got = spec->params[eq_band_row(band, field)];
      const ParamSpec& want = expected[field];
      // Labels failures with the full id, such as b12_freq, which tells band and field at once.
      SCOPED_TRACE(n + std::string(want.id));
      // Joins prefix and bare name: for band 11, "b12_" and "freq" must equal the catalog's
      // "b12_freq". This also catches a band whose rows carry another band's number.
      EXPECT_EQ(got.id, n + std::string(want.id));
      EXPECT_EQ(got.unit, want.unit);
      // Only the on row has a help text that differs from band to band, from "band 1 on/off" to
      // "band 24 on/off". The other nine must repeat the same words in each band.
      if (field == 0) {
        EXPECT_EQ(got.help, "band " + std::to_string(band + 1) + " on/off");
      } else {
        EXPECT_EQ(got.help, want.help);
      }
      EXPECT_EQ(got.min, want.min);
      EXPECT_EQ(got.max, want.max);
      // Of the ten defaults only the one for freq changes with the band. The others are fixed, so
      // each band starts switched off, as a bell, with 0 dB of gain and a q of 1.
      EXPECT_EQ(got.default_value, want.default_value);
    }
  }
}

// Pins a description by its opening and its total size, so the long paragraphs need not be
// repeated here. Rewording the opening fails the first check, and adding or dropping text after it
// fails the second.
struct DescriptionCase {
  std::string_view device;
  std::string_view first_sentence;  // what hosts show
  // Bytes, not characters: the ellipsis in the eq summary is one character but takes three bytes
  // in UTF-8. Editing a description usually means updating this number.
  std::size_t length;               // bytes of the whole paragraph
};

// Takes the opening of each description as far as the first full stop followed by a blank, and
// compares it with the expected summary. A colon, a bracket or a stop inside a number does not end
// it, which is why the saturator's list of nine characters belongs to its summary.
TEST(EqDynamicsColourRows, DescriptionsOpenWithTheirSummary) {
  const DescriptionCase cases[] = {
      {"eq", "Parametric EQ with up to 24 bands (b1\u2026b24).", 389},
      {"compressor", "Feed-forward stereo-linked compressor with soft knee and parallel mix.", 256},
      {"gate", "Noise gate / expander.", 117},
      // no ". " at all: hosts show the whole paragraph
      {"deesser", "Split-band de-esser: compresses only the band above `freq` when sibilance crosses the threshold.", 96},
      {"saturator", "Saturation and distortion with nine characters (mode): 0 soft (smooth, the original tape curve), 1 warm (asymmetric, the original tube curve), 2 hard clip, 3 fuzz, 4 tube preamp (even harmonics, rounds the top), 5 console (transformer weight, the lows saturate first), 6 tape (soft top, head bump, glues), 7 pentode (aggressive, bites), 8 transistor (hard, buzzy fuzz).", 707},
      {"limiter", "Look-ahead brickwall limiter (5 ms).", 83},
      {"amp", "Guitar/bass amp simulator with cabinet.", 161},
      {"multiband", "Three-band compressor (crossovers at low_freq and high_freq).", 267},
      {"imager", "Stereo width (mid/side) and bass mono.", 129},
      {"transient", "Level-independent attack and sustain control.", 114},
      {"chorus", "Stereo chorus / doubler.", 133},
      {"fet", "Fast, aggressive character compressor: the first compressor in a vocal chain to catch peaks, and the one that smashes drums.", 490},
      {"opto", "Slow, smooth, program-dependent leveller (light-dependent cell): about 10 ms attack, then a fast ~60 ms release of half the reduction and a slow 1-5 s tail that gets longer the longer and harder it was working.", 404},
      {"buscomp", "VCA mix-bus glue compressor, stereo linked and feed-forward.", 356},
      {"clipper", "4x oversampled soft/hard clipper with a ceiling that is never exceeded.", 310},
      {"tubeeq", "Passive-style program EQ with tube warmth, for weight and air that never sounds harsh.", 686},
      {"retro", "Lo-fi colour box for vintage texture on anything: samples, keys, drums, vocals, the whole beat.", 683},
      {"bassenh", "Psychoacoustic bass: makes kick and bass audible on phones, laptops and small speakers without adding sub energy.", 457},
  };
  for (const DescriptionCase& c : cases) {
    SCOPED_TRACE(std::string(c.device));
    const BuiltinSpec* spec = find_builtin_spec(c.device);
    // Fatal, since the description is read through this pointer next. Cases after an unknown
    // device are not reached in that run.
    ASSERT_NE(spec, nullptr);
    const std::string_view text = spec->description;
    const std::size_t cut = text.find(". ");
    // Keeps the stop and leaves out the blank. For gate the stop is at index 21, so the first 22
    // of 117 bytes are compared. For deesser nothing is found and the whole text is taken, so its
    // summary and its length both cover the same 96 bytes.
    const std::string_view first = cut == std::string_view::npos ? text : text.substr(0, cut + 1);
    // Unlike first_sentence in the table test, nothing is trimmed here, so a blank at the very
    // start of a description would show up as a difference.
    EXPECT_EQ(first, c.first_sentence);
    // Measures the whole paragraph, not the part cut off above, so it also covers the text that
    // the summary check does not see.
    EXPECT_EQ(text.size(), c.length);
  }
}

}  // namespace
}  // namespace brovane::eq_dynamics_colour_rows_test
