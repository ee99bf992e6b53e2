// The carrier synthesizer: chord shapes, snapping, the notes it plays (measured on the
// output of a noise voice) and its unison.
#include <gtest/gtest.h>

#include "engine/devices/voice/vocoder/vocoder_chords.hpp"
#include "tests/devices/vocoder/vocoder_fixture.hpp"

namespace brovane {
namespace {

using namespace vocoder_test;

// Key 0 is C and 2 is D; scale 0 gives the major mask and 2 the chromatic one.
VocoderMask mask_of(std::uint32_t key, std::uint32_t scale) { return vocoder_note_mask(key, scale); }

TEST(VocoderChords, ShapesOnDiatonicAndChromaticMasks) {
  const VocoderMask major = mask_of(0, 0), chromatic = mask_of(0, 2);
  struct Case {
    const char* name;
    std::int32_t root;
    ChordShape shape;
    const VocoderMask* mask;
    std::vector<std::int32_t> notes;
  };
  // On the major mask, chord notes are counted in scale steps above the root: two for the third,
  // four for the fifth, six for the seventh. From 61, outside the scale, the steps are 62, 64, 65
  // and 67, so the triad is 61, 64, 67. The chromatic mask gives 4, 7 and 11 semitones instead.
  // Open moves the third up an octave, from 52 to 64.
  const Case cases[] = {
      {"chromatic triad", 50, ChordShape::Triad, &chromatic, {50, 54, 57}},
      {"chromatic seventh", 50, ChordShape::Seventh, &chromatic, {50, 54, 57, 61}},
      {"major triad on E", 64, ChordShape::Triad, &major, {64, 67, 71}},
      {"major seventh on D", 62, ChordShape::Seventh, &major, {62, 65, 69, 72}},
      {"open on C, major", 48, ChordShape::Open, &major, {48, 55, 64}},
      {"open on C, chromatic", 48, ChordShape::Open, &chromatic, {48, 55, 64}},
      {"triad on a note outside the scale", 61, ChordShape::Triad, &major, {61, 64, 67}},
      {"unison", 48, ChordShape::Unison, &major, {48}},
      {"octave", 48, ChordShape::Octave, &major, {48, 60}},
      {"fifth", 48, ChordShape::Fifth, &major, {48, 55, 60}},
  };
  for (const Case& c : cases) {
    const ChordNotes got = build_chord(c.root, static_cast<std::uint32_t>(c.shape), *c.mask);
    EXPECT_EQ(std::vector<std::int32_t>(got.notes.begin(), got.notes.begin() + got.count), c.notes)
        << c.name;
  }
  EXPECT_EQ(build_chord(48, 9, major).count, 1u);  // any shape above open is unison
  // Open on D in D major is D, A and F# an octave up (a + 16 only on C).
  EXPECT_EQ(build_chord(50, 5, mask_of(2, 0)).notes[2], 66);
}

TEST(VocoderChords, SnapTakesTheNearestScaleNoteAndTheLowerOnATie) {
  const VocoderMask major = mask_of(0, 0);
  struct Case {
    float pitch;
    std::int32_t note;
  };
  // 61.0 and 66.0 are the ties. 62.9 is 0.9 from D and 1.1 from E, so it goes to 62 although 63 is
  // the nearest semitone.
  for (const Case c : {Case{61.0f, 60}, Case{61.5f, 62}, Case{60.4f, 60}, Case{66.0f, 65}, Case{62.9f, 62},
                       Case{59.4f, 59}, Case{60.0f, 60}}) {
    EXPECT_EQ(snap_to_scale(c.pitch, major), c.note) << c.pitch;
  }
  const VocoderMask empty{};
  // With no note in the mask, the pitch is rounded to the nearest semitone.
  EXPECT_EQ(snap_to_scale(61.6f, empty), 62);
}

// The partials of the held chord in the output of a noise voice.
std::vector<double> partials(const ParamMap& params, const std::vector<double>& expected) {
  auto v = settled_vocoder(params);
  const Stereo out = run(*v, noise(ms(700), 0.3, 41));
  std::vector<double> found;
  // The first 200 ms are left out of the measurement. The 3 Hz either side is about 39 cents at
  // 130.8 Hz, wide enough to show an error well beyond the 2 cents allowed.
  for (double f : expected) found.push_back(partial_hz(out.l, ms(200), ms(700), f - 3.0, f + 3.0));
  return found;
}

TEST(VocoderSynth, ChordModePlaysTheTriadInTune) {
  // Wave 0 with no detune plays one copy of each note, so each expected partial is a single line.
  const ParamMap chord = {{"notes", 1.0}, {"root", 48.0}, {"chord", 3.0}, {"wave", 0.0},
                          {"detune", 0.0}, {"clarity", 0.0}, {"consonants", 0.0}, {"noise", 0.0},
                          {"attack_ms", 100.0}, {"release_ms", 2000.0}};  // steady envelopes
  const std::vector<double> notes = {130.8128, 164.8138, 195.9977};
  const std::vector<double> found = partials(chord, notes);
  for (std::size_t k = 0; k < notes.size(); ++k) EXPECT_NEAR(cents(found[k], notes[k]), 0.0, 2.0) << k;

  ParamMap up = chord;
  up["octave"] = 1.0;
  const std::vector<double> doubled = {2 * notes[0], 2 * notes[1], 2 * notes[2]};
  const std::vector<double> found_up = partials(up, doubled);
  for (std::size_t k = 0; k < notes.size(); ++k) EXPECT_NEAR(cents(found_up[k], doubled[k]), 0.0, 2.0) << k;
}

TEST(VocoderSynth, UnisonCountsAndSpread) {
  struct Case {
    double wave, detune;
    std::uint32_t unison;
  };
  // Wave 3 has five copies even without detune, while wave 0 goes from one to three when detune is
  // turned up.
  for (const Case c : {Case{0, 0.0, 1}, Case{0, 0.5, 3}, Case{1, 0.0, 1}, Case{3, 0.0, 5}, Case{3, 1.0, 5}}) {
    auto v = settled_vocoder({{"notes", 1.0}, {"wave", c.wave}, {"detune", c.detune}});
    EXPECT_EQ(v->unison, c.unison) << c.wave << " " << c.detune;
    if (c.unison == 5) {
      // Copies 0 and 4 are the outermost, at -D and +D. With detune 0, D is 6 and the spread 12
      // cents; with detune 1, D is 50 and the spread 100.
      const double spread = cents(v->voices.increment[4][0], v->voices.increment[0][0]);
      EXPECT_GE(spread, 12.0 - 0.01);  // -D .. +D with D at least 6 cents
      EXPECT_NEAR(spread, 2.0 * (44.0 * c.detune + 6.0), 0.05);
    }
  }
}

TEST(VocoderSynth, IncrementsNeverExceedTheLimit) {
  // Root 84 raised two octaves is 108, and an open chord with a major third tops out at 124, about
  // 10548 Hz. At 22.05 kHz that is 0.478 cycles per sample, past the limit even before detune.
  auto v = settled_vocoder({{"notes", 1.0}, {"root", 84.0}, {"octave", 2.0}, {"chord", 5.0},
                            {"wave", 3.0}, {"detune", 1.0}},
                           22050.0f, 100.0);
  float largest = 0.0f;
  for (const auto& column : v->voices.increment) {
    for (float inc : column) largest = std::max(largest, inc);
  }
  // Equality shows that the limit was really reached, not only that nothing went over it.
  EXPECT_EQ(largest, 0.45f);
  const Stereo out = run(*v, noise(ms(100, 22050), 0.3, 42));
  for (float s : out.l) ASSERT_TRUE(std::isfinite(s));
}

}  // namespace
}  // namespace brovane
