// Glorn's description: the whole object of the initial sound in key order, the number,
// time and frequency texts at their edges, the matrix and LFO lines, and "changed".
#include <gtest/gtest.h>

#include <string>

#include "engine/devices/glorn/glorn_description.hpp"

namespace brovane::glorn_description_test {
namespace {

using nlohmann::ordered_json;

// Feeds parameter maps to describe_glorn_patch and compares the JSON it returns. One test pins the
// complete object for an empty map, which fixes the default texts, and the other changes a few
// settings at a time and looks at a single section. The second builds on the first: whatever a
// case does not set shows up with the default wording.
TEST(GlornDescription, TheInitialSound) {
  // Sections with nothing to report stay in the object as empty values ("mixer", "output",
  // "changed"), and lfo1 is listed because the default matrix row uses it. A change to a parameter
  // default or to a number format shows up here first.
  const ordered_json expected = ordered_json::parse(R"({
    "age": 0.2,
    "amp_env": "A 1 ms D 300 ms S 1.00 R 110 ms, velocity 0.30",
    "changed": {},
    "filter": "ladder 24 dB, cutoff 1.20 kHz, resonance 0.15, drive 0.15, keytrack third, envelope +0.40",
    "filter_env": "A 1 ms D 320 ms S 0.25 R 220 ms, velocity 0.30",
    "glide": "off",
    "instrument": "Glorn",
    "level_db": -6,
    "lfos": ["lfo1 triangle 5.50 Hz"],
    "mixer": [],
    "mods": ["lfo1 -> pitch +0.48 st x mod wheel"],
    "oscillators": ["osc1 saw 8', level 0.80", "osc2 saw 8' +6 ct, level 0.80", "osc3 triangle 8' -5 ct, level 0.00"],
    "output": [],
    "preset": null,
    "voicing": "mono, last note priority, envelopes retrigger"
  })");
  const ordered_json described = describe_glorn_patch({}, std::nullopt);
  EXPECT_EQ(described, expected);  // ordered: the key order counts
}

// Several cases sit on an edge. Cutoff 1000 reads "1.00 kHz" but 999.6 reads "1000 Hz", so the
// unit is picked before rounding. Resonance 0.89 and 0.889 print alike, yet only the first is
// called self-oscillating. Setting mod1_amount to 0 silences the default lfo1 row, leaving the row
// under test alone. A row with source 0 is not listed, and an LFO appears only while a listed row
// uses it. Cutoff 1200 equals the default and osc2_fine is off by 1e-12, so "changed" reports
// neither. A NaN level becomes null.
TEST(GlornDescription, SectionsAndTheirTexts) {
  struct Case {
    ParamMap params;
    const char* key;
    ordered_json expect;
  } cases[] = {
      {{{"cutoff", 1000}}, "filter", "ladder 24 dB, cutoff 1.00 kHz, resonance 0.15, drive 0.15, keytrack third, envelope +0.40"},
      {{{"cutoff", 999.6}, {"resonance", 0.89}, {"bass_comp", 1}, {"slope", 1}, {"env_amount", -0.25}},
       "filter", "ladder 12 dB, cutoff 1000 Hz, resonance 0.89 (self-oscillating), drive 0.15, keytrack third, envelope -0.25, bass kept"},
      {{{"resonance", 0.889}}, "filter", "ladder 24 dB, cutoff 1.20 kHz, resonance 0.89, drive 0.15, keytrack third, envelope +0.40"},
      {{{"fenv_attack_ms", 1000}, {"fenv_loop", 1}, {"fenv_velocity", 0}}, "filter_env", "A 1.00 s D 320 ms S 0.25 R 220 ms, looping"},
      {{{"mod1_amount", 0}, {"mod2_src", 0}, {"mod2_dst", 3}, {"mod2_amount", 0.5}}, "mods", ordered_json::array()},
      {{{"mod1_amount", 0}, {"mod2_src", 0}, {"mod2_dst", 3}, {"mod2_amount", 0.5}}, "lfos", ordered_json::array()},
      {{{"mod1_amount", 0}, {"lfo2_rate", 3}, {"mod2_src", 2}, {"mod2_dst", 8}, {"mod2_amount", -0.5}, {"lfo2_sync", 6},
        {"lfo2_retrig", 1}},
       "mods", {"lfo2 -> drive -0.50"}},
      {{{"mod1_amount", 0}, {"mod2_src", 2}, {"mod2_dst", 8}, {"mod2_amount", -0.5}, {"lfo2_sync", 6}, {"lfo2_retrig", 1}},
       "lfos", {"lfo2 triangle 1/4, restarts per note"}},
      {{{"mod1_amount", 0}, {"lfo2_shape", 1}, {"mod2_src", 4}, {"mod2_dst", 3}, {"mod2_amount", 0.2}}, "mods", {"filter_env -> cutoff +1.00 oct"}},
      {{{"mod1_amount", 0}, {"lfo2_shape", 1}, {"mod2_src", 4}, {"mod2_dst", 3}, {"mod2_amount", 0.2}}, "lfos", ordered_json::array()},
      {{{"osc1_wave", 4}, {"osc1_semi", -12}, {"osc1_octave", 0}}, "oscillators",
       {"osc1 wide_pulse 32' shape 0.50 -12 st, level 0.80", "osc2 saw 8' +6 ct, level 0.80", "osc3 triangle 8' -5 ct, level 0.00"}},
      {{{"osc2_sync", 1}, {"osc2_semi", 7}, {"osc3_lfo", 1}, {"osc3_keytrack", 0}, {"osc3_fine", 0}, {"mix_osc3", 0.5}},
       "oscillators",
       {"osc1 saw 8', level 0.80", "osc2 saw 8' +7 st +6 ct, hard-synced to osc1, level 0.80",
        "osc3 triangle 8', low range (modulator), keyboard off, level 0.50"}},
      {{{"mix_sub", 0.5}, {"sub_octave", 1}, {"sub_wave", 1}, {"mix_noise", 0.25}, {"noise_type", 1}, {"feedback", 0.3}},
       "mixer", {"sub -2 oct sine 0.50", "pink noise 0.25", "feedback (overdrive loop) 0.30"}},
      {{{"glide_ms", 120}, {"glide_mode", 1}}, "glide", "120 ms exponential, legato"},
      {{{"voicing", 1}}, "voicing", "duo (two notes: low on osc1/osc3/sub, high on osc2)"},
      {{{"priority", 1}, {"env_trigger", 1}}, "voicing", "mono, low note priority, envelopes legato"},
      {{{"out_drive", 0.3}, {"delay_on", 1}, {"spring_on", 1}}, "output",
       {"output drive 0.30", "tape delay 1/8 feedback 0.35 mix 0.22", "spring decay 0.50 mix 0.20"}},
      {{{"delay_on", 1}, {"delay_sync", 0}, {"delay_ms", 1500}}, "output", {"tape delay 1.50 s feedback 0.35 mix 0.22"}},
      {{{"arp_on", 1}, {"arp_mode", 2}, {"arp_octaves", 2}, {"arp_swing", 0.17}, {"arp_latch", 1}}, "arp",
       "up_down 2 oct, 1/16 gate 0.50 swing 0.17, latched"},
      {{{"seq_on", 1}, {"seq_length", 3}, {"seq_s2_note", 12}, {"seq_s2_accent", 1}, {"seq_s3_on", 0}}, "seq",
       "3 steps of 1/16, gate 0.50: 0 12! r"},
      {{{"cutoff", 1200}, {"drive", 0.5}, {"osc2_fine", 6 + 1e-12}}, "changed", {{"drive", 0.5}}},
      {{{"level_db", std::nan("")}}, "level_db", nullptr},
  };
  // Each case needs at least one parameter, because the failure text reads the map's first key.
  // That is the first in map order, not necessarily the one written first.
  for (const Case& c : cases) {
    const ordered_json d = describe_glorn_patch(c.params, "Some Preset");
    // Lookup with at() throws when the section is absent, so the "arp" and "seq" cases also prove
    // that switching them on adds the section.
    EXPECT_EQ(d.at(c.key), c.expect) << c.key << " " << c.params.begin()->first;
    EXPECT_EQ(d.at("preset"), "Some Preset");
  }
  // Unlike the mixer and output sections, these two are left out entirely while switched off, so a
  // reader of the object must test for the key before using it.
  EXPECT_FALSE(describe_glorn_patch({}, std::nullopt).contains("arp"));
  EXPECT_FALSE(describe_glorn_patch({}, std::nullopt).contains("seq"));
}

}  // namespace
}  // namespace brovane::glorn_description_test
