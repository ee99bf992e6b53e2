// Glorn's 195-row table: spot rows with all six fields, the index arithmetic of its
// repeated sections, the name index and the option names of its choice rows.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/glorn/glorn_params.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::glorn_rows_test {
namespace {

// Pins the parameter table GLORN_PARAMS and two lookups: glorn_param_row turns a name into a row
// index, glorn_enum_names turns a row index into option names. Row indices are written as
// literals, so a row inserted in the table shifts the later ones and fails tests here. A sample of
// rows is compared in full, while the repeated sections are checked by arithmetic from their first
// copy. The option tests chain the lookups: a name gives a row, and that row gives its list.
struct RowCase {
  std::size_t index;
  std::string_view id;
  std::string_view unit;
  double min;
  double max;
  double default_value;
  std::string_view help;
};

// First and last rows, the rows on both sides of every section border, and the rows
// whose values stand out (quotes in the help, per-row defaults inside a section).
const RowCase kRows[] = {
    {0, "level_db", "dB", -36, 12, -6,
     "output level after the effects; above -3 dBFS it eases into full scale instead of "
     "clipping"},
    {1, "voicing", "enum", 0, 1, 0,
     "mono (one note, every oscillator) or duo (two notes held: the lower on osc 1, osc 3 and "
     "the sub, the higher on osc 2, through one filter)"},
    {5, "glide_curve", "enum", 0, 1, 1,
     "linear (constant time, straight in pitch) or exponential (fast then settling, the classic "
     "RC slide)"},
    {6, "bend_range", "st", 0, 24, 2, "pitch-bend range"},
    {7, "modwheel", "", 0, 1, 0,
     "the panel's mod wheel; the played wheel (CC1) is added. Matrix rows marked wheel scale "
     "with it"},
    {10, "tune", "cents", -100, 100, 0, "master tune"},
    {11, "env_trigger", "enum", 0, 1, 0,
     "retrigger (every new note restarts both envelopes from where they are) or legato (only a "
     "note after silence does)"},
    {12, "osc1_wave", "enum", 0, 6, 2,
     "triangle, sharktooth, saw, square, wide_pulse, narrow_pulse, variable (osc 1 and 2: a "
     "continuous sweep set by shape)"},
    {14, "osc1_octave", "enum", 0, 4, 2,
     "footage: 32, 16, 8, 4, 2 (8 = the played note). glorn_patch takes the footage (8 or "
     "\"8\"); fx_set takes it by name or as the index 0-4"},
    {21, "osc2_fine", "cents", -100, 100, 6,
     "fine detune; a few cents between oscillators is the fat, beating sound"},
    {22, "osc3_wave", "enum", 0, 5, 0,
     "triangle, sharktooth, saw, square, wide_pulse, narrow_pulse, variable (osc 1 and 2: a "
     "continuous sweep set by shape)"},
    {26, "osc3_fine", "cents", -100, 100, -5,
     "fine detune; a few cents between oscillators is the fat, beating sound"},
    {27, "osc2_sync", "bool", 0, 1, 0,
     "hard-sync osc 2 to osc 1: sweep osc 2's pitch for the tearing sync lead"},
    {29, "osc3_keytrack", "bool", 0, 1, 1,
     "osc 3 follows the keyboard; off = it stays on one pitch (drones, fixed-rate modulation)"},
    {32, "noise_type", "enum", 0, 1, 0, "white or pink noise"},
    {33, "mix_osc1", "", 0, 1, 0.8, "osc 1 level in the mixer"},
    {38, "feedback", "", 0, 1, 0,
     "the overdrive loop: the filtered output fed back into the mixer. Low = thicker and "
     "warmer, high = growl and grit"},
    {39, "cutoff", "Hz", 20, 20000, 1200, "ladder filter cutoff"},
    {41, "slope", "enum", 0, 3, 3,
     "6, 12, 18 or 24 dB per octave (the ladder's four taps); glorn_patch takes the dB, fx_set "
     "the name or index 0-3"},
    {44, "env_amount", "", -1, 1, 0.4,
     "filter envelope depth, bipolar: 1 = +6 octaves at the envelope's peak"},
    {46, "filter_velocity", "", 0, 1, 0.2,
     "velocity opens the cutoff: 1 = an octave either side of a medium touch"},
    {47, "fenv_attack_ms", "ms", 0, 10000, 1, "filter envelope: attack, the time to the peak"},
    {48, "fenv_decay_ms", "ms", 1, 10000, 320,
     "decay: time to fall 40 dB of the way to the sustain level (exponential)"},
    {53, "aenv_attack_ms", "ms", 0, 10000, 1, "amp envelope: attack, the time to the peak"},
    {55, "aenv_sustain", "", 0, 1, 1, "sustain level"},
    {56, "aenv_release_ms", "ms", 1, 10000, 110,
     "release: time to fall 40 dB after the key is let go"},
    {58, "aenv_velocity", "", 0, 1, 0.3, "how much velocity scales this envelope"},
    {59, "lfo1_shape", "enum", 0, 6, 0,
     "triangle, square, saw_up, saw_down, sine, sample_hold, smooth_random"},
    {60, "lfo1_rate", "Hz", 0.02, 50, 5.5, "rate when sync is off"},
    {64, "lfo2_rate", "Hz", 0.02, 50, 0.4, "rate when sync is off"},
    {66, "lfo2_retrig", "bool", 0, 1, 0, "restart the cycle on each new note"},
    {67, "mod1_src", "enum", 0, 10, 1,
     "source: none, lfo1, lfo2, osc3, filter_env, amp_env, noise, velocity, keytrack, "
     "modwheel, aftertouch"},
    {68, "mod1_dst", "enum", 0, 8, 1,
     "destination: none, pitch, osc2_pitch, cutoff, resonance, wave, pwm, amp, drive"},
    {69, "mod1_amount", "", -1, 1, 0.02,
     "depth. pitch: 1 = 24 st (0.02 = a gentle vibrato); cutoff: 1 = 5 octaves; "
     "wave/pwm/resonance/drive: 1 = the whole range"},
    {70, "mod1_wheel", "bool", 0, 1, 1,
     "depth follows the mod wheel (the classic: wheel up for vibrato or filter wobble)"},
    {71, "mod2_src", "enum", 0, 10, 0,
     "source: none, lfo1, lfo2, osc3, filter_env, amp_env, noise, velocity, keytrack, "
     "modwheel, aftertouch"},
    {90, "mod6_wheel", "bool", 0, 1, 0,
     "depth follows the mod wheel (the classic: wheel up for vibrato or filter wobble)"},
    {91, "arp_on", "bool", 0, 1, 0,
     "arpeggiator on: held notes play one at a time, locked to the tempo"},
    {93, "arp_octaves", "oct", 1, 4, 1, "octave range"},
    {94, "arp_rate", "enum", 0, 6, 4, "step length: 1/4, 1/8d, 1/8, 1/8t, 1/16, 1/16t, 1/32"},
    {95, "arp_gate", "", 0.05, 1, 0.5,
     "note length as a fraction of a step; 1 = legato (with glide, notes slide)"},
    {96, "arp_swing", "", 0, 0.5, 0,
     "delay of every second step, as a fraction of a step (0.17 = a light shuffle, 0.33 = "
     "triplet swing)"},
    {100, "seq_length", "steps", 1, 16, 16, "steps in the pattern"},
    {103, "seq_latch", "bool", 0, 1, 0,
     "keep running after the key is let go (the next key transposes it)"},
    {104, "seq_s1_note", "st", -24, 24, 0, "step pitch in semitones from the held key"},
    {105, "seq_s1_on", "bool", 0, 1, 1, "step plays (0 = rest)"},
    {152, "seq_s10_accent", "bool", 0, 1, 0, "accent: louder with more filter envelope"},
    {183, "seq_s16_glide", "bool", 0, 1, 0, "slide from this step into the next"},
    {184, "out_drive", "", 0, 1, 0,
     "output saturation after the filter and amp (oversampled): weight and glue, then grit"},
    {186, "delay_sync", "enum", 0, 13, 9,
     "tempo-locked time: off, 4/1, 2/1, 1/1, 1/2, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16, "
     "1/16t, 1/32"},
    {187, "delay_ms", "ms", 10, 2000, 350, "delay time when sync is off"},
    {188, "delay_feedback", "", 0, 0.95, 0.35, "repeats; each one a little darker and dirtier"},
    {190, "delay_tone", "Hz", 500, 12000, 3500, "low-pass inside the echo loop"},
    {194, "spring_tone", "", 0, 1, 0.5, "darker to brighter, more drip"},
};

// Uses EXPECT throughout, so one bad row reports each field that differs. A failure points into
// this helper, and the caller's SCOPED_TRACE tells which row it was.
void expect_row(const ParamSpec& p, const RowCase& c) {
  EXPECT_EQ(p.id, c.id);
  EXPECT_EQ(p.unit, c.unit);
  EXPECT_EQ(p.min, c.min);
  EXPECT_EQ(p.max, c.max);
  EXPECT_EQ(p.default_value, c.default_value);
  EXPECT_EQ(p.help, c.help);
}

TEST(GlornRows, SpotRowsMatchAllSixFields) {
  // The loop below indexes without a check of its own, and the highest index in kRows is 194, so
  // the size has to be settled first.
  ASSERT_EQ(GLORN_PARAMS.size(), kGlornParamCount);
  for (const RowCase& c : kRows) {
    SCOPED_TRACE("row " + std::to_string(c.index) + " " + std::string(c.id));
    expect_row(GLORN_PARAMS[c.index], c);
  }
}

TEST(GlornRows, DeviceSpecUsesTheSameRows) {
  const BuiltinSpec* spec = find_builtin_spec("glorn");
  ASSERT_NE(spec, nullptr);
  // Comparing data pointers proves that the device exposes the table itself; a copy with equal
  // values would fail. The same goes for kGlornParamRows below.
  EXPECT_EQ(spec->params.data(), GLORN_PARAMS.data());
  EXPECT_EQ(spec->params.size(), kGlornParamCount);
  EXPECT_EQ(GLORN_PARAMS.data(), kGlornParamRows.data());
  // A second id that must lead to the very same spec object. It is a device id only:
  // glorn_param_row has to return nothing for it.
  EXPECT_EQ(find_builtin_spec("quorbin"), spec);
}

// One section repeated: `count` copies of `fields`, copy n (1-based) at
// first + stride * (n - 1) + k, named prefix + n + "_" + fields[k].
struct Section {
  std::string_view prefix;
  std::size_t first;
  std::size_t count;
  // In table order. The length doubles as the stride between copies, so leaving out a field would
  // shift the expected index of copies 2 and up.
  std::vector<std::string_view> fields;
};

// Writes the number without leading zeros: prefix seq_s, n 10 and field accent give
// seq_s10_accent.
std::string section_name(const Section& s, std::size_t n, std::string_view field) {
  return std::string(s.prefix) + std::to_string(n) + "_" + std::string(field);
}

TEST(GlornRows, RepeatedSectionsFollowTheirPattern) {
  // A section ends at first + count * number of fields - 1, so osc fills rows 12 to 26, lfo 59 to
  // 66, mod 67 to 90 and seq_s 104 to 183.
  const Section sections[] = {
      {"osc", 12, 3, {"wave", "shape", "octave", "semi", "fine"}},
      {"lfo", 59, 2, {"shape", "rate", "sync", "retrig"}},
      {"mod", 67, 6, {"src", "dst", "amount", "wheel"}},
      {"seq_s", 104, 16, {"note", "on", "tie", "accent", "glide"}},
  };
  for (const Section& s : sections) {
    const std::size_t stride = s.fields.size();
    for (std::size_t n = 1; n <= s.count; ++n) {
      for (std::size_t k = 0; k < stride; ++k) {
        // For the accent of step 10 this gives 104 + 5 * (10 - 1) + 3 = 152, the index kRows has
        // for seq_s10_accent.
        const std::size_t index = s.first + stride * (n - 1) + k;
        const std::string name = section_name(s, n, s.fields[k]);
        SCOPED_TRACE("row " + std::to_string(index) + " " + name);
        ASSERT_LT(index, kGlornParamCount);
        const ParamSpec& row = GLORN_PARAMS[index];
        const ParamSpec& first_copy = GLORN_PARAMS[s.first + k];
        EXPECT_EQ(row.id, name);
        // Every copy shares the unit, range floor and help of the first one.
        EXPECT_EQ(row.unit, first_copy.unit);
        // Upper bounds and defaults are not compared because they can differ between copies:
        // osc3_wave ends at 5 but osc1_wave at 6, and lfo1_rate starts at 5.5 but lfo2_rate at
        // 0.4.
        EXPECT_EQ(row.min, first_copy.min);
        EXPECT_EQ(row.help, first_copy.help);
      }
    }
  }
  // The two envelopes: the same six rows, filter envelope first.
  const std::string_view env_fields[] = {"attack_ms",  "decay_ms", "sustain",
                                         "release_ms", "loop",     "velocity"};
  for (std::size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(env_fields[k]);
    const ParamSpec& filter_env = GLORN_PARAMS[47 + k];
    const ParamSpec& amp_env = GLORN_PARAMS[53 + k];
    EXPECT_EQ(filter_env.id, "fenv_" + std::string(env_fields[k]));
    EXPECT_EQ(amp_env.id, "aenv_" + std::string(env_fields[k]));
    EXPECT_EQ(filter_env.unit, amp_env.unit);
    EXPECT_EQ(filter_env.min, amp_env.min);
    // Unlike in the sections above, the upper bounds must agree here too. Defaults are not
    // compared.
    EXPECT_EQ(filter_env.max, amp_env.max);
    if (k > 0) {
      EXPECT_EQ(filter_env.help, amp_env.help);  // only the attack help differs
    }
  }
}

TEST(GlornRows, StepsAndMatrixDefaults) {
  // Every step starts on, untied, unaccented, without glide, at the held note; only the
  // first matrix row is set up (a wheel vibrato), the other five are empty.
  for (std::size_t step = 0; step < 16; ++step) {
    SCOPED_TRACE("step " + std::to_string(step + 1));
    const double expected[] = {0, 1, 0, 0, 0};  // note, on, tie, accent, glide
    for (std::size_t k = 0; k < 5; ++k) {
      // step counts from 0, unlike n in Section, so no 1 is subtracted: step 15 with k 4 gives 104
      // + 75 + 4 = 183, the last glide row.
      const ParamSpec& row = GLORN_PARAMS[104 + 5 * step + k];
      EXPECT_EQ(row.default_value, expected[k]) << row.id;
      EXPECT_EQ(row.max, k == 0 ? 24.0 : 1.0) << row.id;
    }
  }
  // Starts at 2 because the first matrix row has defaults of its own, such as source 1 and amount
  // 0.02.
  for (std::size_t n = 2; n <= 6; ++n) {
    for (std::size_t k = 0; k < 4; ++k) {
      const ParamSpec& row = GLORN_PARAMS[67 + 4 * (n - 1) + k];
      EXPECT_EQ(row.default_value, 0.0) << row.id;
      // The four fields have different upper bounds (10, 8, 1 and 1), so the first matrix row
      // serves as the reference.
      EXPECT_EQ(row.max, GLORN_PARAMS[67 + k].max) << row.id;
    }
  }
}

// Asks for each row by its own id and expects its own index back. This also proves the ids unique:
// if two rows shared one, the lookup could return just one index and the other row would fail.
TEST(GlornParamRow, FindsEveryRowByItsName) {
  for (std::size_t row = 0; row < GLORN_PARAMS.size(); ++row) {
    EXPECT_EQ(glorn_param_row(GLORN_PARAMS[row].id), std::optional<std::size_t>(row))
        << GLORN_PARAMS[row].id;
  }
}

TEST(GlornParamRow, NamedAndUnknownLookups) {
  // The entries keytrack (43) and osc3_keytrack (29) show that a name does not match inside a
  // longer one. The entry with the embedded zero passes its length, 7, explicitly: built from the
  // pointer alone, the view would end at the zero, equal cutoff and find row 39.
  const std::pair<std::string_view, std::optional<std::size_t>> cases[] = {
      {"cutoff", 39},
      {"level_db", 0},
      {"spring_tone", 194},
      {"seq_s1_note", 104},
      {"seq_s16_glide", 183},
      {"mod6_wheel", 90},
      {"keytrack", 43},
      {"osc3_keytrack", 29},
      {"", std::nullopt},
      {"Cutoff", std::nullopt},  // exact case only
      {"CUTOFF", std::nullopt},
      {"cutoff ", std::nullopt},
      {" cutoff", std::nullopt},
      {"cutof", std::nullopt},
      {"cutoff_hz", std::nullopt},
      {std::string_view("cutoff\0", 7), std::nullopt},  // the whole view is the name
      {"seq_s0_note", std::nullopt},
      {"seq_s17_note", std::nullopt},
      {"seq_s01_note", std::nullopt},
      {"osc4_wave", std::nullopt},
      {"mod7_src", std::nullopt},
      {"quorbin", std::nullopt},
  };
  for (const auto& [name, row] : cases) {
    EXPECT_EQ(glorn_param_row(name), row) << "\"" << std::string(name) << "\"";
  }
}

TEST(GlornParamRow, LookupAfterFirstUseDoesNotAllocate) {
  // Makes the first call outside the measured block, so setup done on first use is not counted.
  ASSERT_EQ(glorn_param_row("cutoff"), std::optional<std::size_t>(39));
  std::optional<std::size_t> found, missing;
  testing::AllocationCounts counts;
  {
    testing::AllocationScope scope;
    found = glorn_param_row("seq_s16_accent");
    // These 41 characters exceed the inline buffer of std::string in the common standard
    // libraries, so a lookup that copied its argument into a string would show up as an
    // allocation.
    missing = glorn_param_row("no_such_parameter_with_a_rather_long_name");
    // Taken before any EXPECT runs, since the macros may allocate memory themselves.
    counts = scope.counts();
  }
  // 104 + 5 * 15 + 3, the accent row of step 16.
  EXPECT_EQ(found, std::optional<std::size_t>(182));
  EXPECT_FALSE(missing.has_value());
  EXPECT_EQ(counts.allocations, 0u);
  EXPECT_EQ(counts.frees, 0u);
}

// Turns a missing list into an empty vector, so a test that expects names fails with a plain
// mismatch. The result holds views and not text, so the characters they point to must outlive it.
std::vector<std::string_view> names_of(std::uint64_t row) {
  const auto names = glorn_enum_names(row);
  if (!names) return {};
  return {names->begin(), names->end()};
}

TEST(GlornEnumNames, ExactlyTheChoiceRowsHaveOneNamePerValue) {
  std::size_t choice_rows = 0;
  for (std::size_t row = 0; row < GLORN_PARAMS.size(); ++row) {
    const ParamSpec& p = GLORN_PARAMS[row];
    SCOPED_TRACE(p.id);
    const auto names = glorn_enum_names(row);
    // Works in both directions: an enum row without names fails, and so does a row of another unit
    // that has them. ASSERT ends the test at the first such row.
    ASSERT_EQ(names.has_value(), p.unit == "enum");
    if (!names) continue;
    ++choice_rows;
    EXPECT_EQ(p.min, 0.0);
    // With a lower bound of 0, a row's value is a position in its list, and the last position is
    // size - 1: osc1_wave runs to 6 and so needs 7 names.
    EXPECT_EQ(static_cast<double>(names->size()), p.max + 1.0);
    for (std::string_view name : *names) EXPECT_FALSE(name.empty());
  }
  // Catches what the loop can't: a row that lost both its enum unit and its names would pass
  // there. The sum is 5 for voicing to env_trigger, 6 for oscillator waves and octaves, 2 for sub,
  // 1 for noise, 2 for slope and keytrack, 5 for LFOs and delay, 12 for the matrix and 3 for arp
  // and seq.
  EXPECT_EQ(choice_rows, 36u);
}

TEST(GlornEnumNames, ListsOfEveryChoiceFamily) {
  using Names = std::vector<std::string_view>;
  // Order matters in these lists, as a name's position is its value: saw is at 2, the default
  // kRows gives for osc1_wave.
  const Names waves = {"triangle",   "sharktooth",   "saw",     "square",
                       "wide_pulse", "narrow_pulse", "variable"};
  const Names footages = {"32", "16", "8", "4", "2"};
  const Names lfo_shapes = {"triangle", "square",      "saw_up",       "saw_down",
                            "sine",     "sample_hold", "smooth_random"};
  // Fourteen names for the values 0 to 13. The default 9 of delay_sync lands on 1/8, whereas
  // step_rates has 1/8 at 2, so the two lists are not interchangeable.
  const Names syncs = {"off",  "4/1",  "2/1", "1/1",  "1/2",  "1/4d",  "1/4",
                       "1/4t", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};
  const Names sources = {"none",  "lfo1",     "lfo2",     "osc3",     "filter_env", "amp_env",
                         "noise", "velocity", "keytrack", "modwheel", "aftertouch"};
  const Names destinations = {"none", "pitch", "osc2_pitch", "cutoff", "resonance",
                              "wave", "pwm",   "amp",        "drive"};
  const Names step_rates = {"1/4", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};
  // Names 30 of the 36 choice rows. The six left out are source and destination rows of the
  // matrix, whose two lists are sampled here through other copies.
  const std::pair<std::string_view, Names> cases[] = {
      {"voicing", {"mono", "duo"}},
      {"priority", {"last", "low", "high"}},
      {"glide_mode", {"always", "legato"}},
      {"glide_curve", {"linear", "exponential"}},
      {"env_trigger", {"retrigger", "legato"}},
      {"osc1_wave", waves},
      {"osc2_wave", waves},
      {"osc3_wave", Names(waves.begin(), waves.begin() + 6)},  // no variable
      {"osc1_octave", footages},
      {"osc2_octave", footages},
      {"osc3_octave", footages},
      {"sub_octave", {"-1", "-2"}},      // not the footages
      {"sub_wave", {"square", "sine"}},  // not the oscillator waves
      {"noise_type", {"white", "pink"}},
      {"slope", {"6", "12", "18", "24"}},
      {"keytrack", {"off", "third", "two_thirds", "full"}},
      {"lfo1_shape", lfo_shapes},
      {"lfo2_shape", lfo_shapes},
      {"lfo1_sync", syncs},
      {"lfo2_sync", syncs},
      {"delay_sync", syncs},
      {"mod1_src", sources},
      {"mod4_src", sources},
      {"mod6_src", sources},
      {"mod1_dst", destinations},
      {"mod3_dst", destinations},
      {"mod6_dst", destinations},
      {"arp_mode", {"up", "down", "up_down", "order", "random"}},
      {"arp_rate", step_rates},
      {"seq_rate", step_rates},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(std::string(name));
    const auto row = glorn_param_row(name);
    // row is dereferenced next, which is undefined for an empty optional.
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(names_of(*row), expected);
  }
}

TEST(GlornEnumNames, NoneForOtherRowsAndPastTheTable) {
  // Names that end like a choice family but are no choice rows get nothing either.
  for (std::string_view name : {"cutoff", "arp_on", "osc1_shape", "osc3_keytrack", "osc2_sync",
                                "lfo1_rate", "seq_length", "seq_s3_note", "mod2_amount"}) {
    const auto row = glorn_param_row(name);
    ASSERT_TRUE(row.has_value()) << name;
    EXPECT_FALSE(glorn_enum_names(*row).has_value()) << name;
  }
  // 195 is the first index past the table. The largest 64-bit value covers a bounds check that
  // adds to the row and wraps round to a small number.
  for (std::uint64_t row :
       {std::uint64_t{195}, std::uint64_t{1000}, std::numeric_limits<std::uint64_t>::max()}) {
    EXPECT_FALSE(glorn_enum_names(row).has_value()) << row;
  }
}

}  // namespace
}  // namespace brovane::glorn_rows_test
