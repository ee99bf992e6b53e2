// Zarv's patch vocabulary: the 495 rows, name lookup, value kinds and choice lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::zarv {
namespace {

using Names = std::vector<std::string_view>;

// Copies the views into a vector because std::span has no operator==, while two vectors can be
// compared whole and printed by a failing check. The characters are not copied, so the views stay
// tied to the text the span's elements point at.
Names to_names(std::span<const std::string_view> s) { return Names(s.begin(), s.end()); }

// Folds three outcomes into one comparable value: a marker entry for an unknown name, an empty
// vector for a row without a list, and otherwise the list itself. A row without a list and a row
// with an empty list look the same here, so a test that cares about the difference has to call
// enum_choices directly.
Names choices_of(std::string_view param) {
  const std::optional<std::size_t> row = param_index(param);
  // The marker keeps a mistyped name from passing as a row without choices. Two unknown names
  // still compare equal to each other, so a test that compares two results should first pin one of
  // them down, for instance by its size.
  if (!row) return {"<no such row>"};
  const auto list = enum_choices(*row);
  if (!list) return {};
  return to_names(*list);
}

// The size check is an ASSERT because front() and back() on an empty span are undefined. A failure
// there ends the test before either is called.
TEST(ZarvRows, TableHas495RowsInOrder) {
  ASSERT_EQ(param_rows().size(), 495u);
  EXPECT_EQ(param_rows().front().id, "level_db");
  EXPECT_EQ(param_rows().back().id, "fx_pump_trigger");
}

// Expected content of one table row, filled in by position in the initialisers below, so the order
// of the members matters: swapping min, max and def would still compile. The row member is the
// index in param_rows(), which ties each case to a place in the table as well as to a name.
struct RowCase {
  std::size_t row;
  std::string_view id;
  std::string_view unit;
  double min;
  double max;
  double def;
  std::string_view help;
};

// First and last rows, the edges of every repeated section and the rows whose defaults or
// help differ between instances.
const RowCase kRowCases[] = {
    {0, "level_db", "dB", -36, 24, -6,
     "output level, after the effects. Above -3 dBFS the output is soft-clipped, never hard"},
    {1, "voices", "voices", 1, 32, 12, "polyphony limit (poly mode)"},
    {8, "velocity_amp", "", 0, 1, 0.6,
     "how much velocity controls loudness: 0 = every note full level"},
    {10, "filter_balance", "", 0, 1, 0.5,
     "parallel: 0 = filter1 only, 0.5 = both, 1 = filter2 only. serial: below 0.5 mixes "
     "filter1's own output back in"},
    {11, "macro1", "", 0, 1, 0,
     "macro knob 1, a modulation source; presets map it to their most useful control"},
    {14, "macro4", "", 0, 1, 0, "macro knob 4"},
    {15, "chaos_rate", "Hz", 0.02, 30, 1,
     "speed of the chaos source: a smooth, never-repeating wander between -1 and 1"},
    {16, "mpe_bend_range", "st", 0, 96, 48,
     "per-note pitch-bend range for notes arriving on their own MIDI channel"},
    {18, "soft_clip", "bool", 0, 1, 1,
     "output safety: above -3 dBFS the signal eases into full scale instead of going over. Off "
     "= plain output that can exceed 0 dBFS"},
    {19, "osc1_on", "bool", 0, 1, 1, "oscillator on/off"},
    {20, "osc1_table", "enum", 0, 162, 0, "wavetable by name or index (synth_tables lists them)"},
    {22, "osc1_octave", "oct", -4, 4, 0, "octave shift"},
    {32, "osc1_width", "", 0, 2, 0.8,
     "stereo spread of the unison copies: up to 1 they fan out from the centre, 2 = every "
     "detuned copy hard left or right (the widest stack)"},
    {35, "osc1_warp_src", "enum", 0, 3, 1,
     "modulator for fm and ring warp: osc1, osc2, osc3, sub (it need not be switched on)"},
    {36, "osc1_route", "enum", 0, 3, 0, "filter1, filter2, both, direct (skips the filters)"},
    {37, "osc2_on", "bool", 0, 1, 0, "oscillator on/off"},
    {47, "osc2_unison", "voices", 1, 16, 1, "stacked detuned copies"},
    {53, "osc2_warp_src", "enum", 0, 3, 0,
     "modulator for fm and ring warp: osc1, osc2, osc3, sub (it need not be switched on)"},
    {55, "osc3_on", "bool", 0, 1, 0, "oscillator on/off"},
    {72, "osc3_route", "enum", 0, 3, 0, "filter1, filter2, both, direct (skips the filters)"},
    {73, "sub_on", "bool", 0, 1, 0, "sub oscillator on/off"},
    {75, "sub_octave", "oct", -3, 0, -1, "octaves below the note"},
    {78, "sub_route", "enum", 0, 3, 3, "filter1, filter2, both, direct"},
    {79, "noise_on", "bool", 0, 1, 0, "noise source on/off"},
    {84, "noise_color", "", -1, 1, 0,
     "tone: negative darkens (low-pass), positive thins (high-pass)"},
    {85, "noise_route", "enum", 0, 3, 0, "filter1, filter2, both, direct"},
    {86, "filter1_on", "bool", 0, 1, 0, "filter on/off"},
    {88, "filter1_cutoff", "Hz", 20, 20000, 20000,
     "cutoff (comb: pitch of the comb; formant: 1000 = natural vowel, higher = smaller mouth)"},
    {94, "filter2_on", "bool", 0, 1, 0, "filter on/off"},
    {101, "filter2_mix", "", 0, 1, 1, "dry/wet"},
    {102, "env1_attack_ms", "ms", 0, 10000, 2, "amp envelope: attack"},
    {104, "env1_decay_ms", "ms", 1, 15000, 300, "decay time to the sustain level"},
    {105, "env1_sustain", "", 0, 1, 1, "sustain level"},
    {106, "env1_release_ms", "ms", 1, 15000, 120, "release time to silence"},
    {109, "env1_release_curve", "", -1, 1, 0.5, "release shape, as decay"},
    {110, "env2_attack_ms", "ms", 0, 10000, 2, "modulation envelope 2: attack"},
    {112, "env2_decay_ms", "ms", 1, 15000, 400, "decay time to the sustain level"},
    {113, "env2_sustain", "", 0, 1, 0, "sustain level"},
    {114, "env2_release_ms", "ms", 1, 15000, 200, "release time to silence"},
    {126, "env4_attack_ms", "ms", 0, 10000, 2, "modulation envelope 4: attack"},
    {132, "env4_decay_curve", "", -1, 1, 0.5,
     "decay shape: positive drops fast then eases (natural), 0 linear, negative holds then "
     "falls"},
    {133, "env4_release_curve", "", -1, 1, 0.5, "release shape, as decay"},
    {134, "lfo1_shape", "enum", 0, 7, 0,
     "sine, triangle, saw_up, saw_down, square, sample_hold, smooth_random, steps (drawn: "
     "lfo1_s1..s16)"},
    {135, "lfo1_rate", "Hz", 0.01, 100, 2, "rate when sync is off"},
    {136, "lfo1_sync", "enum", 0, 15, 0,
     "tempo-synced cycle length: off, 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, "
     "1/8t, 1/16d, 1/16, 1/16t, 1/32"},
    {137, "lfo1_retrig", "bool", 0, 1, 1,
     "restart on each note; 0 = free running (follows the song position when synced)"},
    {142, "lfo1_steps", "steps", 2, 16, 8, "how many of s1..s16 make one cycle"},
    {143, "lfo1_s1", "", -1, 1, 0, "step/point value for the steps shape"},
    {158, "lfo1_s16", "", -1, 1, 0, "step/point value for the steps shape"},
    {159, "lfo2_shape", "enum", 0, 7, 0,
     "sine, triangle, saw_up, saw_down, square, sample_hold, smooth_random, steps (drawn: "
     "lfo2_s1..s16)"},
    {209, "lfo4_shape", "enum", 0, 7, 0,
     "sine, triangle, saw_up, saw_down, square, sample_hold, smooth_random, steps (drawn: "
     "lfo4_s1..s16)"},
    {233, "lfo4_s16", "", -1, 1, 0, "step/point value for the steps shape"},
    {234, "mod1_src", "enum", 0, 22, 0,
     "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, "
     "random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide"},
    {235, "mod1_dst", "enum", 0, 255, 0,
     "destination: any continuous parameter by name (fx_params lists them), or none"},
    {236, "mod1_amt", "", -1, 1, 0, "depth: 1 moves the destination across its whole range"},
    {237, "mod1_via", "enum", 0, 22, 0,
     "optional second source that scales the depth (e.g. modwheel for vibrato amount)"},
    {262, "mod8_src", "enum", 0, 22, 0,
     "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, "
     "random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide"},
    {358, "mod32_src", "enum", 0, 22, 0,
     "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, "
     "random, macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide"},
    {361, "mod32_via", "enum", 0, 22, 0,
     "optional second source that scales the depth (e.g. modwheel for vibrato amount)"},
    {362, "fx_dist_on", "bool", 0, 1, 0, "distortion on/off"},
    {363, "fx_dist_pos", "slot", 1, 17, 1, "place in the effects chain, 1 = first"},
    {364, "fx_dist_type", "enum", 0, 9, 0,
     "soft (tape), tube, hard clip, fuzz, fold, bitcrush, diode, sinefold, downsample, asym"},
    {369, "fx_dist_dynamics", "", 0, 1, 0,
     "1 = output follows the input's level exactly, so drive changes tone and not loudness"},
    {370, "fx_filter_on", "bool", 0, 1, 0,
     "effects-rack filter (after the voices, shared by all notes) on/off"},
    {381, "fx_chorus_feedback", "", 0, 0.9, 0, "feedback"},
    {390, "fx_phaser_stages", "steps", 2, 8, 6,
     "all-pass stages: 4 = classic two-notch swirl, 8 = dense"},
    {396, "fx_flanger_feedback", "", -0.95, 0.95, 0.5, "feedback (negative = hollow)"},
    {404, "fx_eq_mid_q", "Q", 0.2, 8, 0.8, "mid bell width"},
    {409, "fx_comp_mode", "enum", 0, 1, 0,
     "compressor (one band) or multiband (three bands, squeezes loud parts down and lifts quiet "
     "detail up: the aggressive, hyped sound on basses and leads)"},
    {412, "fx_comp_ratio", ":1", 1, 20, 3, "compressor: ratio"},
    {413, "fx_comp_attack_ms", "ms", 0.1, 200, 10, "attack"},
    {420, "fx_delay_sync", "enum", 0, 15, 0,
     "tempo-synced time: off, 4/1 ... 1/4, 1/8d, 1/8, 1/8t, 1/16 ... 1/32"},
    {427, "fx_delay_duck", "", 0, 1, 0,
     "turn the repeats down while notes are playing, so they bloom in the gaps"},
    {435, "fx_reverb_mix", "", 0, 1, 0.2, "dry/wet"},
    {438, "fx_shimmer_decay_s", "s", 0.3, 40, 6, "time for the tail to die away"},
    {444, "fx_shimmer_freeze", "bool", 0, 1, 0,
     "hold the current tail forever and stop taking new sound"},
    {446, "fx_shimmer_low_cut", "Hz", 20, 1000, 180, "high-pass on the wet signal"},
    {452, "fx_dimension_mix", "", 0, 1, 0.6, "amount added"},
    {455, "fx_shifter_hz", "Hz", -2000, 2000, 20,
     "shift every partial by this many Hz (not a pitch shift: harmonics go inharmonic). Small "
     "values = endless phasing"},
    {463, "fx_resonator_chord", "enum", 0, 5, 2,
     "how the five strings are tuned: unison, octaves, fifths, major, minor, sus"},
    {469, "fx_gate_rate", "enum", 1, 15, 13,
     "cycle length: 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, "
     "1/16t, 1/32"},
    {475, "fx_tape_pos", "slot", 1, 17, 15, "place in the effects chain, 1 = first"},
    {476, "fx_tape_stop", "", 0, 1, 0,
     "0 = running, 1 = stopped. Sweep it up (macro, envelope, automation) for a tape-stop or "
     "pitch dive; back to 0 resumes"},
    {480, "fx_wah_range", "", 0, 5, 2.5, "octaves the filter travels at full level"},
    {485, "fx_wah_speed_ms", "ms", 5, 1000, 120, "how fast it falls back"},
    {487, "fx_pump_on", "bool", 0, 1, 0, "pump (tempo-synced volume shaper) on/off"},
    {488, "fx_pump_pos", "slot", 1, 17, 17, "place in the effects chain, 1 = first"},
    {489, "fx_pump_rate", "enum", 1, 15, 7,
     "cycle length: 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, "
     "1/16t, 1/32"},
    {494, "fx_pump_trigger", "enum", 0, 1, 0,
     "tempo (the shape, on the beat) or sidechain (ducks when the key signal plays; needs a "
     "sidechain source, otherwise it stays on tempo)"},
};

// Compares the listed rows field by field with literals written out here, so a changed default,
// range or help text shows up even when the table stays consistent with itself. Inserting a row in
// the table shifts the later ones, and the cases behind it then fail on their id first.
TEST(ZarvRows, SpotRowsMatchTheVocabulary) {
  const auto rows = param_rows();
  for (const RowCase& c : kRowCases) {
    SCOPED_TRACE(c.id);
    // Stops the test before an index past the end of the table is used.
    ASSERT_LT(c.row, rows.size());
    const ParamSpec& p = rows[c.row];
    EXPECT_EQ(p.id, c.id);
    EXPECT_EQ(p.unit, c.unit);
    // The numbers are compared exactly, without a tolerance. A default such as 0.6 or a minimum
    // such as 0.02 must therefore be the same double as the literal; a value rounded through float
    // on the way would not match.
    EXPECT_EQ(p.min, c.min);
    EXPECT_EQ(p.max, c.max);
    EXPECT_EQ(p.default_value, c.def);
    EXPECT_EQ(p.help, c.help);
  }
}

// Every effect slice starts with its `_on` switch and its `_pos` slot, whose default puts the
// units in unit order.
TEST(ZarvRows, EffectSlicesStartWithSwitchAndSlot) {
  const auto rows = param_rows();
  // Unit k owns the rows from bound k up to, but not including, bound k + 1, counted from
  // kFxFirstRow. The bounds array therefore needs one entry more than there are units. For
  // example, the pump slice starts at row 487 and ends before 495.
  for (std::size_t k = 0; k < kFxUnitCount; ++k) {
    // The trailing underscore belongs to the prefix, so a row has to carry the whole unit name and
    // not merely begin with the same letters.
    const std::string prefix = "fx_" + std::string(FX_UNITS[k]) + "_";
    const std::size_t first = kFxFirstRow + kFxUnitBounds[k];
    SCOPED_TRACE(prefix);
    EXPECT_EQ(rows[first].id, prefix + "on");
    EXPECT_EQ(rows[first].unit, "bool");
    EXPECT_EQ(rows[first].default_value, 0);
    EXPECT_EQ(rows[first + 1].id, prefix + "pos");
    EXPECT_EQ(rows[first + 1].unit, "slot");
    EXPECT_EQ(rows[first + 1].min, 1);
    EXPECT_EQ(rows[first + 1].max, 17);
    // Slots count from 1 and units from 0. The first unit, dist, defaults to slot 1, and pump with
    // k = 16 defaults to slot 17. Reordering FX_UNITS therefore means changing these defaults too.
    EXPECT_EQ(rows[first + 1].default_value, static_cast<double>(k + 1));
    EXPECT_EQ(rows[first + 1].help, "place in the effects chain, 1 = first");
    // Starts at first + 2 because the switch and the slot have been checked by exact name above.
    // The remaining rows need only carry the unit's prefix, which catches a bound that is off by a
    // row and lets a neighbour's parameter into the slice.
    for (std::size_t r = first + 2; r < kFxFirstRow + kFxUnitBounds[k + 1]; ++r) {
      EXPECT_TRUE(rows[r].id.starts_with(prefix)) << rows[r].id;
    }
  }
  // The last bound closes the table: no row may follow the last effect slice. Adding an effect
  // parameter means moving the bounds behind it as well as the row count.
  EXPECT_EQ(kFxFirstRow + kFxUnitBounds.back(), 495u);
}

// Uses instance 1 of each section as the template and finds the same field of instance n by
// arithmetic. This proves the layout that lets a row be computed as first + (n - 1) * size +
// field.
TEST(ZarvRows, RepeatedSectionsFollowTheirPattern) {
  const auto rows = param_rows();
  // Every instance of a section repeats the first one's fields under its own number, except
  // the rows whose defaults or help are instance-specific.
  struct Section {
    std::string_view word;
    // Here first is the row of instance 1's first field, size the number of rows per instance, and
    // count the number of instances.
    std::size_t first, size, count;
  };
  // The numbers can be checked against each other. Oscillators cover 19 + 3 * 18, ending before
  // sub_on at 73. Filters end before 102, where the envelopes start; those end before 134, the
  // LFOs before 234, and the 32 modulation slots before 362, the first effect row.
  const Section sections[] = {{"osc", 19, 18, 3},
                              {"filter", 86, 8, 2},
                              {"env", 102, 8, 4},
                              {"lfo", 134, 25, 4},
                              {"mod", 234, 4, 32}};
  for (const Section& s : sections) {
    const std::string one = std::string(s.word) + "1_";
    for (std::size_t n = 1; n <= s.count; ++n) {
      const std::string mine = std::string(s.word) + std::to_string(n) + "_";
      for (std::size_t f = 0; f < s.size; ++f) {
        const ParamSpec& base = rows[s.first + f];
        // For lfo4_shape this is 134 + 3 * 25 + 0 = 209. With n = 1 the middle term is zero and p
        // is the template row itself.
        const ParamSpec& p = rows[s.first + (n - 1) * s.size + f];
        SCOPED_TRACE(p.id);
        // Must hold before the substr calls below, which cut off the prefix by length. On an id
        // shorter than the prefix substr would throw, and on a different prefix it would yield a
        // meaningless field name.
        ASSERT_TRUE(base.id.starts_with(one));
        EXPECT_EQ(p.id, mine + std::string(base.id.substr(one.size())));
        EXPECT_EQ(p.unit, base.unit);
        EXPECT_EQ(p.min, base.min);
        EXPECT_EQ(p.max, base.max);
        // Instance 1 would be compared with itself from here on, which proves nothing.
        if (n == 1) continue;
        const std::string_view field = base.id.substr(one.size());
        // Fields whose default may differ from instance 1. osc1_on is 1 while osc2_on is 0, and
        // env1 has decay 300, sustain 1 and release 120 where env2 has 400, 0 and 200. Those
        // values are pinned in kRowCases; here they are merely excused, so a new exception needs
        // an entry in both places.
        const bool own_default = (s.word == "osc" && (field == "on" || field == "warp_src")) ||
                                 (s.word == "env" && (field == "decay_ms" || field == "sustain" ||
                                                      field == "release_ms"));
        if (!own_default) {
          EXPECT_EQ(p.default_value, base.default_value);
        }
        // These help texts name their own instance: the attack text says which envelope it is, and
        // the shape text refers to that LFO's own step rows, such as lfo4_s1..s16.
        const bool own_help = (s.word == "env" && field == "attack_ms") ||
                              (s.word == "lfo" && field == "shape");
        if (!own_help) {
          EXPECT_EQ(p.help, base.help);
        }
      }
    }
  }
}

TEST(ZarvRows, EveryRowIsWellFormed) {
  std::set<std::string_view> ids;
  for (const ParamSpec& p : param_rows()) {
    SCOPED_TRACE(p.id);
    // insert reports false in second when the id is already in the set. A repeated id would leave
    // one of its rows out of reach by name.
    EXPECT_TRUE(ids.insert(p.id).second) << "duplicate id";
    EXPECT_FALSE(p.help.empty());
    // The order checks below would accept an infinite minimum or maximum, so finiteness is tested
    // separately.
    EXPECT_TRUE(std::isfinite(p.min) && std::isfinite(p.max) && std::isfinite(p.default_value));
    EXPECT_LE(p.min, p.default_value);
    EXPECT_LE(p.default_value, p.max);
    // Whole-number kinds have whole ranges and defaults.
    if (p.unit == "bool" || p.unit == "enum" || p.unit == "slot" || p.unit == "steps" ||
        p.unit == "voices" || p.unit == "oct") {
      // Rounding leaves a whole number unchanged, so equality with the rounded value means there
      // is no fraction. Negative limits such as the -4 of osc1_octave pass as well.
      EXPECT_EQ(p.min, std::round(p.min));
      EXPECT_EQ(p.max, std::round(p.max));
      EXPECT_EQ(p.default_value, std::round(p.default_value));
    }
  }
}

// The host bridge sends the whole map for these rows and finds them by position.
TEST(ZarvRows, FullMapRowsSitAtFixedPositions) {
  // Two runs of five neighbouring rows, 411 to 415 and 430 to 434. The same ten rows are kept out
  // of the modulation destinations, which the ZarvModDestinations test checks by number, so both
  // lists have to move together if the table shifts.
  const std::pair<std::size_t, std::string_view> cases[] = {
      {411, "fx_comp_threshold_db"}, {412, "fx_comp_ratio"},       {413, "fx_comp_attack_ms"},
      {414, "fx_comp_release_ms"},   {415, "fx_comp_makeup_db"},   {430, "fx_reverb_size"},
      {431, "fx_reverb_damping"},    {432, "fx_reverb_predelay_ms"}, {433, "fx_reverb_low_cut"},
      {434, "fx_reverb_width"}};
  for (const auto& [row, id] : cases) EXPECT_EQ(param_rows()[row].id, id) << row;
}

TEST(ZarvParamIndex, FindsEveryRowByItsExactName) {
  const auto rows = param_rows();
  // Goes from row to name and back. If two rows shared an id, the lookup could give just one of
  // their indexes and the other would fail here.
  for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(param_index(rows[r].id), r);

  // The loop above takes both name and index from the table, so it would still pass after a
  // reordering. These fixed pairs would not.
  const std::pair<std::string_view, std::size_t> known[] = {
      {"macro1", 11}, {"osc2_on", 37}, {"mod1_src", 234}, {"mod32_via", 361}, {"fx_pump_mix", 493}};
  for (const auto& [name, row] : known) EXPECT_EQ(param_index(name), row) << name;
}

// Near misses rather than random text: wrong case, a trailing space, a bare prefix, the empty
// string, and numbers one past the end of a section such as osc4, mod33 and s17. A lookup that
// trims, folds case or matches prefixes would fail here.
TEST(ZarvParamIndex, UnknownNamesGiveNothing) {
  const std::string_view unknown[] = {"",         "Level_db", "LEVEL_DB",  "level",
                                      "level_db ", "osc4_on", "mod33_src", "lfo1_s17",
                                      "filter3_on", "fx_dist"};
  for (std::string_view name : unknown) EXPECT_FALSE(param_index(name).has_value()) << name;
}

// The audio thread may look names up once the map exists.
TEST(ZarvParamIndex, LookupAfterFirstUseDoesNotAllocate) {
  // This lookup runs before counting begins, so whatever is built on first use does not show up in
  // the counts.
  ASSERT_TRUE(param_index("macro1").has_value());
  // Declared outside the scope so the results outlive it. The checks then run after counting has
  // ended, as a test macro may itself allocate.
  std::optional<std::size_t> found, missing;
  testing::AllocationCounts counts;
  {
    testing::AllocationScope scope;
    found = param_index("fx_reverb_width");
    // The miss matters as much as the hit. At 34 characters this name exceeds the inline buffer of
    // the common std::string implementations, so a lookup that builds a string key would allocate
    // here, while the 15 characters of fx_reverb_width could still fit without doing so.
    missing = param_index("no_such_parameter_with_a_long_name");
    counts = scope.counts();
  }
  EXPECT_EQ(found, 434u);
  EXPECT_FALSE(missing.has_value());
  EXPECT_EQ(counts.allocations, 0u);
  EXPECT_EQ(counts.frees, 0u);
}

// The codes, as the cases show: 0 for continuous values, 1 for whole-number counts and positions
// (voices, oct, steps, slot), 2 for bool and 3 for enum. A new unit needs a case here, since the
// unit decides the code. Semitone rows are 0 although their unit sounds like a count.
TEST(ZarvParamKind, FollowsTheUnitText) {
  const std::pair<std::string_view, std::uint8_t> cases[] = {
      {"level_db", 0},         // dB
      {"glide_ms", 0},         // ms
      {"velocity_amp", 0},     // empty unit
      {"pitch", 0},            // st: continuous here, unlike the monophonic synthesizer
      {"osc1_semi", 0},        // st
      {"osc1_fine", 0},        // cents
      {"fx_eq_mid_q", 0},      // Q
      {"fx_comp_ratio", 0},    // :1
      {"fx_shimmer_decay_s", 0},
      {"voices", 1},
      {"osc3_unison", 1},
      {"osc1_octave", 1},
      {"sub_octave", 1},
      {"lfo2_steps", 1},
      {"fx_phaser_stages", 1},
      {"fx_dist_pos", 1},
      {"fx_pump_pos", 1},
      {"soft_clip", 2},
      {"glide_legato", 2},
      {"fx_shimmer_freeze", 2},
      {"mode", 3},
      {"osc1_table", 3},
      {"mod32_dst", 3},
      {"fx_pump_trigger", 3},
  };
  for (const auto& [name, kind] : cases) {
    const std::optional<std::size_t> row = param_index(name);
    // Dereferencing an empty optional is undefined, so a mistyped name has to end the test here.
    ASSERT_TRUE(row.has_value()) << name;
    EXPECT_EQ(param_kind(*row), kind) << name;
  }
}

// The suite name ends in DeathTest so that googletest runs it ahead of the ordinary suites. The
// empty pattern accepts whatever is printed; what counts is that the process dies.
TEST(ZarvParamKindDeathTest, RowPastTheTableAborts) {
  EXPECT_DEATH(param_kind(495), "");
  // The largest index catches a bounds check that adds to the row before comparing: max + 1 wraps
  // to 0 and would look valid.
  EXPECT_DEATH(param_kind(std::numeric_limits<std::uint64_t>::max()), "");
}

TEST(ZarvEnumChoices, ExactlyTheChoiceRowsHaveLists) {
  const auto rows = param_rows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(rows[r].id);
    const auto list = enum_choices(r);
    // Checks both directions at once: a choice row without a list fails, and so does a list on a
    // row of another kind. As an ASSERT it also ends the loop at the first such row.
    ASSERT_EQ(list.has_value(), param_kind(r) == 3);
    if (!list) continue;
    // Every value in range has a name, except the destination rows' spare room.
    if (rows[r].id.ends_with("_dst")) {
      // The range of these rows runs to 255, but names exist for values 0 to 142: none and 142
      // destinations. The formula in the other branch would demand 256 names.
      EXPECT_EQ(list->size(), 143u);
    } else {
      // Names are counted from value 0 even where the minimum is higher. osc1_table has maximum
      // 162 and so 163 names; fx_gate_rate runs from 1 to 15 and still has 16 names, with entry 0
      // outside its range.
      EXPECT_EQ(static_cast<double>(list->size()), rows[r].max + 1);
    }
  }
  // Unlike param_kind, which aborts on the same rows, enum_choices answers a row past the table
  // with an empty optional.
  EXPECT_FALSE(enum_choices(495).has_value());
  EXPECT_FALSE(enum_choices(std::numeric_limits<std::uint64_t>::max()).has_value());
}

// An entry's position in its list is the parameter's value, so order matters as much as spelling.
// Inserting a name anywhere but at the end changes the meaning of the values behind it, including
// defaults held in the table.
TEST(ZarvEnumChoices, ListsNameTheValuesOfEachFamily) {
  // The defaults can be read off this list: fx_gate_rate starts at 13, which is 1/16, and
  // fx_pump_rate at 7, which is 1/4.
  const Names sync = {"off", "4/1",  "2/1", "1/1",  "1/2",   "1/2t", "1/4d",  "1/4",
                      "1/4t", "1/8d", "1/8", "1/8t", "1/16d", "1/16", "1/16t", "1/32"};
  // 23 names for values 0 to 22, shared by the src and via rows of a slot. In this order macro1 is
  // 15 and note_slide is 22; 0 means no source, which is the default.
  const Names sources = {"none",     "env1",     "env2",     "env3",          "env4",
                         "lfo1",     "lfo2",     "lfo3",     "lfo4",          "velocity",
                         "keytrack", "aftertouch", "modwheel", "pitchbend",   "random",
                         "macro1",   "macro2",   "macro3",   "macro4",        "chaos",
                         "follower", "note_pressure", "note_slide"};
  const Names warps = {"off", "sync", "bend_plus", "bend_minus", "pwm",
                       "mirror", "fm", "ring", "phase_dist", "quantize"};
  // sub_route defaults to 3, direct, whereas the oscillator and noise routes default to 0,
  // filter1.
  const Names routes = {"filter1", "filter2", "both", "direct"};
  // These ten types belong to the two voice filters. The effects-rack filter has its own shorter
  // list further down, although its row name also ends in filter_type.
  const Names filter_types = {"lp12", "lp24", "hp12",   "hp24", "bp",
                              "notch", "peak", "ladder", "comb", "formant"};
  const Names lfo_shapes = {"sine",   "triangle",    "saw_up",        "saw_down",
                            "square", "sample_hold", "smooth_random", "steps"};
  const std::pair<std::string_view, Names> cases[] = {
      {"mode", {"poly", "mono", "legato"}},
      {"routing", {"serial", "parallel"}},
      // The warp source rows must not fall into the warp mode rule.
      {"osc1_warp_src", {"osc1", "osc2", "osc3", "sub"}},
      {"osc2_warp_src", {"osc1", "osc2", "osc3", "sub"}},
      {"osc1_warp", warps},
      {"osc3_warp", warps},
      {"osc2_route", routes},
      {"sub_route", routes},
      {"noise_route", routes},
      {"sub_shape", {"sine", "triangle", "saw", "square"}},
      {"noise_type", {"white", "pink", "brown", "digital"}},
      {"filter1_type", filter_types},
      {"filter2_type", filter_types},
      {"lfo1_shape", lfo_shapes},
      {"lfo4_shape", lfo_shapes},
      {"lfo3_sync", sync},
      {"fx_delay_sync", sync},
      // Their range starts at 1, yet value k still names entry k.
      {"fx_gate_rate", sync},
      {"fx_pump_rate", sync},
      {"mod1_src", sources},
      {"mod7_via", sources},
      {"mod32_src", sources},
      {"fx_dist_type",
       {"soft", "tube", "hard", "fuzz", "fold", "bitcrush", "diode", "sinefold", "downsample",
        "asym"}},
      {"fx_filter_type", {"lp", "hp", "bp", "notch"}},
      {"fx_comp_mode", {"compressor", "multiband"}},
      {"fx_shimmer_pitch", {"octave", "fifth", "two_octaves", "octave_down"}},
      {"fx_shifter_mode", {"shift", "ring"}},
      {"fx_resonator_chord", {"unison", "octaves", "fifths", "major", "minor", "sus"}},
      {"fx_gate_pattern",
       {"eighths", "sixteenths", "offbeat", "gallop", "tresillo", "syncopated", "broken",
        "rolling"}},
      {"fx_wah_direction", {"up", "down"}},
      {"fx_wah_type", {"bp", "lp"}},
      {"fx_pump_shape", {"sidechain", "hard", "swell", "reverse", "offbeat", "chop", "tremolo"}},
      {"fx_pump_trigger", {"tempo", "sidechain"}},
  };
  // A misspelt name in the cases yields the marker from choices_of and fails, instead of quietly
  // matching something.
  for (const auto& [name, expected] : cases) EXPECT_EQ(choices_of(name), expected) << name;
}

TEST(ZarvEnumChoices, NonChoiceRowsHaveNone) {
  // Covers the kinds other than enum: continuous rows with and without a unit, a switch, and the
  // voices, slot and steps counts.
  for (std::string_view name : {"osc1_level", "level_db", "soft_clip", "voices", "fx_dist_pos",
                                "mod1_amt", "lfo1_steps", "fx_tape_stop"}) {
    const std::optional<std::size_t> row = param_index(name);
    ASSERT_TRUE(row.has_value()) << name;
    // Asks enum_choices itself, because choices_of would also give an empty vector for a list that
    // exists but has no entries.
    EXPECT_FALSE(enum_choices(*row).has_value()) << name;
  }
}

TEST(ZarvEnumChoices, TableRowsListEveryWavetable) {
  const Names osc1 = choices_of("osc1_table");
  // Has to come first: the spot checks index up to 162, and the size also rules out the one-entry
  // marker, which would make the two comparisons below pass for unknown names.
  ASSERT_EQ(osc1.size(), 163u);
  EXPECT_EQ(choices_of("osc2_table"), osc1);
  EXPECT_EQ(choices_of("osc3_table"), osc1);
  const std::pair<std::size_t, std::string_view> spots[] = {
      {0, "Basic Shapes"},    {1, "Saw"},          {27, "FM 1:1"},         {35, "Drawbar Organ"},
      {51, "Metal Clusters"}, {52, "Soft Saw Stack"}, {60, "Soft Sync Saw"}, {97, "Slow Zarv"},
      {115, "FM 1:3 Stack"},  {127, "Growl A"},    {147, "Flute to Full"}, {148, "Jazz Organ"},    {155, "Rumble"},
      {159, "Shift Register"}, {160, "User 1"},    {161, "User 2"},        {162, "User 3"}};
  for (const auto& [i, name] : spots) EXPECT_EQ(osc1[i], name) << i;
  // A set drops repeats, so a size of 163 means that no two wavetables share a name and a name
  // leads to a single value.
  EXPECT_EQ(std::set<std::string_view>(osc1.begin(), osc1.end()).size(), 163u) << "duplicates";
}

// "none", then every row a modulation slot can drive, in matrix order.
const Names kDestinationChoices = {
    "none",
    "osc1_pos", "osc1_semi", "osc1_fine", "osc1_level", "osc1_pan", "osc1_detune", "osc1_blend",
    "osc1_width", "osc1_warp_amt",
    "osc2_pos", "osc2_semi", "osc2_fine", "osc2_level", "osc2_pan", "osc2_detune", "osc2_blend",
    "osc2_width", "osc2_warp_amt",
    "osc3_pos", "osc3_semi", "osc3_fine", "osc3_level", "osc3_pan", "osc3_detune", "osc3_blend",
    "osc3_width", "osc3_warp_amt",
    "sub_level", "sub_pan", "noise_level", "noise_pan", "noise_color",
    "filter1_cutoff", "filter1_res", "filter1_drive", "filter1_morph", "filter1_mix",
    "filter2_cutoff", "filter2_res", "filter2_drive", "filter2_morph", "filter2_mix",
    "filter_balance", "pitch", "fine", "level_db", "glide_ms",
    "env1_attack_ms", "env1_hold_ms", "env1_decay_ms", "env1_sustain", "env1_release_ms",
    "env2_attack_ms", "env2_hold_ms", "env2_decay_ms", "env2_sustain", "env2_release_ms",
    "env3_attack_ms", "env3_hold_ms", "env3_decay_ms", "env3_sustain", "env3_release_ms",
    "env4_attack_ms", "env4_hold_ms", "env4_decay_ms", "env4_sustain", "env4_release_ms",
    "lfo1_rate", "lfo2_rate", "lfo3_rate", "lfo4_rate",
    "fx_dist_drive_db", "fx_dist_tone_hz", "fx_dist_mix", "fx_dist_pre_hz", "fx_dist_dynamics",
    "fx_filter_cutoff", "fx_filter_res", "fx_filter_mix",
    "fx_chorus_rate_hz", "fx_chorus_depth_ms", "fx_chorus_delay_ms", "fx_chorus_feedback",
    "fx_chorus_mix",
    "fx_phaser_rate_hz", "fx_phaser_depth", "fx_phaser_center_hz", "fx_phaser_feedback",
    "fx_phaser_mix",
    "fx_flanger_rate_hz", "fx_flanger_depth_ms", "fx_flanger_delay_ms", "fx_flanger_feedback",
    "fx_flanger_mix",
    "fx_eq_low_hz", "fx_eq_low_db", "fx_eq_mid_hz", "fx_eq_mid_db", "fx_eq_mid_q",
    "fx_eq_high_hz", "fx_eq_high_db",
    "fx_comp_amount", "fx_comp_mix",
    "fx_delay_time_ms", "fx_delay_feedback", "fx_delay_low_cut", "fx_delay_high_cut",
    "fx_delay_mix", "fx_delay_diffusion", "fx_delay_duck",
    "fx_reverb_mix",
    "fx_shimmer_decay_s", "fx_shimmer_size", "fx_shimmer_damping", "fx_shimmer_amount",
    "fx_shimmer_mod", "fx_shimmer_predelay_ms", "fx_shimmer_mix",
    "fx_dimension_amount", "fx_dimension_rate_hz", "fx_dimension_mix",
    "fx_shifter_hz", "fx_shifter_feedback", "fx_shifter_spread", "fx_shifter_mix",
    "fx_resonator_tune", "fx_resonator_decay", "fx_resonator_damping", "fx_resonator_mix",
    "fx_gate_depth", "fx_gate_smooth", "fx_gate_mix",
    "fx_tape_stop",
    "fx_wah_low_hz", "fx_wah_range", "fx_wah_sensitivity", "fx_wah_res", "fx_wah_speed_ms",
    "fx_wah_mix",
    "fx_pump_depth", "fx_pump_smooth", "fx_pump_mix",
};

TEST(ZarvEnumChoices, DestinationRowsListNoneThenTheModulatableRows) {
  // Guards the expected list itself, so that an edit to it which loses or gains a name is reported
  // as a wrong count and not just as a long mismatch. The constant also has to agree with the size
  // tested for the destination rows earlier.
  ASSERT_EQ(kDestinationChoices.size(), 143u);
  // The first and the last slot stand for all 32. The order is not the table's: filter_balance is
  // row 10, yet it comes after the filter parameters, so a destination value cannot be turned into
  // a row by arithmetic.
  EXPECT_EQ(choices_of("mod1_dst"), kDestinationChoices);
  EXPECT_EQ(choices_of("mod32_dst"), kDestinationChoices);
  // A typed "cutoff" resolves to value 33.
  EXPECT_EQ(choices_of("mod3_dst")[33], "filter1_cutoff");
}

// mod_destinations gives row numbers without an entry for none, so its index k belongs to choice
// value k + 1. Index 32, for example, is value 33, filter1_cutoff, at row 88.
TEST(ZarvModDestinations, RowsMatchTheirChoiceNames) {
  const auto rows = mod_destinations();
  ASSERT_EQ(rows.size(), kModDestinationCount);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Protects the table access below and the param_kind call, which would abort the whole test
    // program on a row past the end.
    ASSERT_LT(rows[k], 495u);
    // The expected list must grow together with kModDestinationCount, since k + 1 is used to index
    // it without a check of its own.
    EXPECT_EQ(param_rows()[rows[k]].id, kDestinationChoices[k + 1]) << k;
    // Destinations must be continuous. Switches, choices and whole-number rows such as the unison
    // counts are left out of the list.
    EXPECT_EQ(param_kind(rows[k]), 0) << kDestinationChoices[k + 1];
  }
  // The rows that change only through the whole map are never modulated.
  for (std::size_t held : {411u, 412u, 413u, 414u, 415u, 430u, 431u, 432u, 433u, 434u}) {
    // Counts by row number, so a held row is found wherever it stands in the list and whatever its
    // name is.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), held), 0) << held;
  }
}

TEST(ZarvBuiltinSpec, DeviceRowUsesTheVocabulary) {
  const BuiltinSpec* spec = find_builtin_spec("zarv");
  // The pointer is dereferenced from here on, so a missing device has to end the test.
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->id, "zarv");
  EXPECT_EQ(spec->name, "Zarv");
  EXPECT_TRUE(spec->instrument);
  // Compares addresses, not contents: the spec must refer to the same table that param_rows()
  // returns. A copy with equal rows would fail, and a copy could drift apart from the table used
  // for lookup.
  EXPECT_EQ(spec->params.data(), param_rows().data());
  EXPECT_EQ(spec->params.size(), 495u);
  // Both limits are inclusive and count bytes, so a character outside ASCII takes up more than one
  // of them.
  EXPECT_GE(spec->description.size(), 69u);
  EXPECT_LE(spec->description.size(), 954u);
  EXPECT_NE(spec->description.find("synth_patch"), std::string_view::npos);
  // Hosts show the first sentence: it must be a short summary.
  const std::size_t stop = spec->description.find(". ");
  // The end of the first sentence is taken to be the first full stop followed by a space, so an
  // abbreviation written that way would end it early. The ASSERT is needed because npos + 1 wraps
  // to 0 and would pass the limit below.
  ASSERT_NE(stop, std::string_view::npos);
  // Adding 1 turns the position of the full stop into a length that includes it, so the summary
  // may be up to 160 bytes long.
  EXPECT_LE(stop + 1, 160u);
}

}  // namespace
}  // namespace brovane::zarv
