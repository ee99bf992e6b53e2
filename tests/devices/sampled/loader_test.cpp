/*
 * Checks how a manifest and its sample files become a playable instrument in memory. Each test
 * writes a folder, passes it through build(), which reads the manifest and then loads the samples,
 * and inspects the result: shared buffers, listed problems, limited values, converted rates and
 * the tables that link articulations. A sample that can't be used is dropped from its layer, so
 * positions in the loaded layer can differ from positions in the manifest.
 */
#include "engine/devices/sampled/load/loaded_instrument.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/devices/sampled/library/library.hpp"
#include "tests/assets/audio_fixtures.hpp"
#include "tests/devices/sampled/instrument_fixtures.hpp"

namespace brovane::sampled::loader_test {

using instrument_fixtures::one_layer_manifest;
using instrument_fixtures::TempFolder;
using instrument_fixtures::write_sine;
namespace fs = std::filesystem;

// The progress is kept beside the instrument because the counter itself ends with build().
struct Built {
  LoadedInstrument instrument;
  float progress = 0.0f;
};

// A manifest that can't be read fails the test but does not stop it: an empty one is loaded in its
// place. The 7 is an arbitrary load key that must come back in the instrument.
Built build(const fs::path& folder, double rate = 48000.0, BuildOptions options = {}) {
  const auto m = read_instrument_manifest(folder);
  EXPECT_TRUE(m) << m.message();
  LoadProgress progress{0.0f};
  Built b{build_loaded_instrument(folder, m ? m.value() : Manifest{}, 7, rate, progress, options), 0.0f};
  b.progress = progress.load();
  return b;
}

// The at() calls throw when a level is empty, which ends the test instead of reading past a
// vector. The result points into `li`, which must outlive it.
const LoadedLayer& first_layer(const LoadedInstrument& li) {
  return li.articulations.at(0).zones.at(0).layers.at(0);
}

// Runs its tests once per worker count, so that results and the order of problems are shown not to
// depend on how decoding is shared out.
class Workers : public ::testing::TestWithParam<std::size_t> {
 protected:
  BuildOptions options() const {
    BuildOptions o;
    o.workers = GetParam();
    return o;
  }
};

TEST_P(Workers, FilesAreDecodedOnceAndTheirFaultsListedPerReference) {
  TempFolder t;
  // The paths spell the same file in different ways, with a backslash, with dot segments, and one
  // leads out of the folder. three.wav is never written, yet must cause no problem, because the
  // third output is not loaded.
  const fs::path f = t.instrument("I", R"({"outputs":["main","amp","third"],"articulations":[
    {"id":"a","kind":"sustain","zones":[{"root":60,"layers":[{"vel":[1,127],"rr":[
      {"files":{"main":"s/one.wav","amp":"s\\two.wav","third":"three.wav"}},
      {"files":{"main":"./s/../s/one.wav"}},
      {"files":{"main":"gone.wav"}},{"files":{"main":"gone.wav"}},{"files":{"amp":"gone.wav"}},
      {"files":{"main":"../escape.wav"}}]}]}]}]})");
  write_sine(f / "s" / "one.wav", 440, 48000, 4800);
  write_sine(f / "s" / "two.wav", 440, 48000, 9600, 2);
  const Built b = build(f, 48000.0, options());
  const LoadedInstrument& li = b.instrument;
  const LoadedLayer& l = first_layer(li);
  ASSERT_EQ(l.samples.size(), 2u);
  EXPECT_EQ(l.samples[0].audio[0], l.samples[1].audio[0]);  // one buffer for both texts
  ASSERT_TRUE(l.samples[0].audio[1]);
  EXPECT_EQ(l.samples[0].audio[1]->channels, 1u);  // two equal channels fold
  // The longer of the two outputs' files decides the end: 9600 frames against 4800.
  EXPECT_EQ(l.samples[0].end_frame, 9600.0);
  // The buffer shared by both samples is counted once.
  EXPECT_EQ(li.sample_bytes, pcm_buffer_bytes(*l.samples[0].audio[0]) + pcm_buffer_bytes(*l.samples[0].audio[1]));
  EXPECT_EQ(li.output_count, 2u);
  const std::string gone = "gone.wav: cannot open " + (f / "gone.wav").string() + ": No such file or directory";
  // The missing file is listed once for each of its three references, in manifest order, the one
  // on the second output included.
  EXPECT_EQ(li.sample_problems,
            (std::vector<std::string>{gone, gone, gone, "../escape.wav: outside the instrument folder"}));
  EXPECT_EQ(b.progress, 1.0f);
  EXPECT_EQ(li.load_key, 7u);
  EXPECT_EQ(li.sample_rate, 48000.0f);
}

TEST(InstrumentLoader, LaterFilesPastTheMemoryCapBecomeProblems) {
  TempFolder t;
  const fs::path f = t.instrument("I", one_layer_manifest(R"({"files":{"main":"a.wav"}},{"files":{"main":"b.wav"}},
    {"files":{"main":"a.wav"}})"));
  write_sine(f / "a.wav", 440, 48000, 400000);
  write_sine(f / "b.wav", 440, 48000, 400000);
  BuildOptions o;
  o.workers = 1;  // the order of the files decides which one passes
  // 1,048,576 bytes: room for one of the two files but not for both.
  o.max_sample_bytes = std::uint64_t{1} << 20;
  const LoadedInstrument li = build(f, 48000.0, o).instrument;
  EXPECT_EQ(li.sample_problems, std::vector<std::string>{"b.wav: the instrument's samples pass 1 MB"});
  // Both references to a.wav remain, since the second reuses the loaded buffer and adds nothing to
  // the total.
  EXPECT_EQ(first_layer(li).samples.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(OneAndFour, Workers, ::testing::Values(std::size_t{1}, std::size_t{4}));

TEST(InstrumentLoader, WorkerCountFollowsTheProcessors) {
  EXPECT_EQ(decoding_workers(1), 1u);
  EXPECT_EQ(decoding_workers(3), 3u);
  EXPECT_EQ(decoding_workers(16), 4u);
  // Zero is what the standard library reports when the number of processors is unknown; it gives
  // the maximum of four.
  EXPECT_EQ(decoding_workers(0), 4u);
}

TEST(InstrumentLoader, SampleValuesAreLimitedAndConvertedToTheEngineRate) {
  TempFolder t;
  // Each entry sits on or beyond a limit: 48 dB for the instrument's level and for a sample's
  // gain, 100 cents of tuning, and 64 engine frames for the shortest loop. The gain of 1e39 is
  // also larger than a float can hold.
  const fs::path f = t.instrument("I", R"({"level_db":60,"articulations":[{"id":"a","kind":"sustain","zones":[
    {"root":62,"layers":[{"vel":[1,127],"rr":[
      {"files":{"main":"r48.wav"},"loop_frames":[100,164],"tune_cents":250,"root":60},
      {"files":{"main":"r48.wav"},"loop_frames":[100,163],"gain_db":-48,"offset":10,"end":1000},
      {"files":{"main":"r44.wav"},"loop_frames":[0,59],"gain_db":1e30},
      {"files":{"main":"r44.wav"},"loop_frames":[0,58],"gain_db":1e39,"tune_cents":-250},
      {"files":{"main":"r48.wav"},"offset":4800},
      {"files":{"main":"r48.wav"},"loop_frames":[4000,9000]}]}]}]}]})");
  write_sine(f / "r48.wav", 440, 48000, 4800);
  write_sine(f / "r44.wav", 440, 44100, 4410);
  const LoadedInstrument li = build(f).instrument;
  const auto& s = first_layer(li).samples;
  ASSERT_EQ(s.size(), 5u);  // the offset past the end is left out
  const double level = std::pow(10.0, 48.0 / 20.0);
  EXPECT_TRUE(s[0].looped);
  // The sample's root is two semitones under the zone's, which raises the pitch by 2, and the
  // tuning of 250 cents, limited to 100, lowers it by 1.
  EXPECT_NEAR(s[0].pitch, std::exp2(2.0 / 12.0) * std::exp2(-100.0 / 1200.0), 1e-12);
  EXPECT_FLOAT_EQ(s[0].gain, static_cast<float>(level));
  // This loop runs from 100 to 163, 63 frames and one short of the minimum; the entry before has
  // exactly 64.
  EXPECT_FALSE(s[1].looped);
  EXPECT_EQ(s[1].start_frame, 10.0);
  EXPECT_EQ(s[1].end_frame, 1000.0);
  // The sample's -48 dB cancels the instrument's level, limited from 60 to 48.
  EXPECT_FLOAT_EQ(s[1].gain, 1.0f);
  const double ratio = 48000.0 / 44100.0;
  EXPECT_TRUE(s[2].looped);  // 64.2 engine frames
  EXPECT_DOUBLE_EQ(s[2].loop_end, 59 * ratio);
  EXPECT_FLOAT_EQ(s[2].gain, static_cast<float>(level * level));
  // Loop length is measured after conversion: 58 * 48000 / 44100 = 63.1 frames is too short, while
  // 59 gives 64.2.
  EXPECT_FALSE(s[3].looped);  // 63.1
  EXPECT_FLOAT_EQ(s[3].gain, static_cast<float>(level * level));
  EXPECT_NEAR(s[3].pitch, std::exp2(100.0 / 1200.0), 1e-12);
  EXPECT_EQ(s[2].end_frame, 4800.0);
  EXPECT_TRUE(s[4].looped);
  // This is the manifest's sixth entry, moved up by the dropped one. Its loop end of 9000 is
  // pulled back to the last frame, 4799.
  EXPECT_EQ(s[4].loop_end, 4799.0);
}

// A user's own files: any format the decoder reads, at any rate, mono or stereo.
TEST(InstrumentLoader, FilesOfEveryFormatAndRateLoad) {
  TempFolder t;
  const fs::path f = t.instrument("I", one_layer_manifest(R"({"files":{"main":"a.flac"}},{"files":{"main":"b.mp3"}},
    {"files":{"main":"c.ogg"}},{"files":{"main":"d.aiff"}})"));
  // 22050 frames at 44.1 kHz last half a second, so each converted copy should come to about 24000
  // engine frames. The tolerance of 1200 leaves room for the padding that lossy formats can add.
  write_sine(f / "src.wav", 220, 44100, 22050, 2);
  const std::string src = (f / "src.wav").string();
  ASSERT_TRUE(asset_test::ffmpeg_convert(src, {"-c:a", "flac"}, (f / "a.flac").string()));
  ASSERT_TRUE(asset_test::ffmpeg_convert(src, {"-ar", "32000", "-ac", "1", "-c:a", "libmp3lame"}, (f / "b.mp3").string()));
  ASSERT_TRUE(asset_test::ffmpeg_convert(src, {"-ar", "96000", "-c:a", "libvorbis"}, (f / "c.ogg").string()));
  ASSERT_TRUE(asset_test::ffmpeg_convert(src, {"-ar", "22050", "-c:a", "pcm_s16be"}, (f / "d.aiff").string()));
  const LoadedInstrument li = build(f).instrument;
  EXPECT_EQ(li.sample_problems, std::vector<std::string>{});
  const auto& s = first_layer(li).samples;
  ASSERT_EQ(s.size(), 4u);
  for (const LoadedSample& x : s) EXPECT_NEAR(x.end_frame, 24000.0, 1200.0);  // half a second at 48 kHz
}

TEST(InstrumentLoader, ToneKeepsItsPitchAcrossRates) {
  TempFolder t;
  const fs::path f = t.instrument("I", one_layer_manifest(R"({"files":{"main":"k.wav"}})"));
  write_sine(f / "k.wav", 1000, 44100, 44100);
  const LoadedInstrument li = build(f).instrument;
  const PcmBuffer& b = *first_layer(li).samples.at(0).audio[0];
  EXPECT_EQ(b.frames, 48000u);
  // Rising zero crossings between 0.1 s and 0.9 s, placed by linear interpolation.
  double first = -1, last = -1;
  // The first and last tenth of a second are skipped to keep the edges out of the measurement.
  // Without rate conversion the tone would measure about 1088 Hz.
  int count = 0;
  for (std::size_t i = 4800; i < 43200; ++i) {
    const float a = b.value(0, i - 1), c = b.value(0, i);
    if (a < 0.0f && c >= 0.0f) {
      // With a = -0.25 and c = 0.75 the crossing lies 0.25 frames after i - 1.
      const double at = static_cast<double>(i - 1) + a / (a - c);
      if (first < 0) first = at;
      last = at;
      ++count;
    }
  }
  // `count` crossings enclose count - 1 full periods.
  const double hz = (count - 1) * 48000.0 / (last - first);
  EXPECT_NEAR(hz, 1000.0, 0.05);
}

TEST(InstrumentLoader, TablesLinksAndStrings) {
  TempFolder t;
  const std::string zone = R"("zones":[{"root":60,"layers":[{"vel":[1,127],"rr":[{"files":{"main":"k.wav"}}]}]}])";
  std::string strings;
  // Nine strings with open notes 40 to 48, one more than the loader keeps.
  for (int i = 0; i < 9; ++i) strings += std::string(i ? "," : "") + R"({"name":"s","open":)" + std::to_string(40 + i) + "}";
  const std::string arts = R"("articulations":[
      {"id":"sus","kind":"sustain","keyswitch":24,)" + zone + R"(},
      {"id":"one","kind":"oneshot","keyswitch":152,)" + zone + R"(},
      {"id":"leg","kind":"legato","keyswitch":26,"for":"sus",)" + zone + R"(},
      {"id":"rel","kind":"release","for":"nobody",)" + zone + R"(},
      {"id":"noi","kind":"noise",)" + zone + R"(},
      {"id":"empty","kind":"noise"},
      {"id":"odd","kind":"bowed","mode":"stack","via":"pull","on":"pedal_up",)" + zone + "}]";
  const fs::path f = t.instrument("I", R"({"profile":"fretted","fretted":{"strings":[)" + strings + R"(],"frets":20},)" + arts + "}");
  write_sine(f / "k.wav", 440, 48000, 4800);
  const LoadedInstrument li = build(f).instrument;
  // The unknown kind "bowed" at index 6 is loaded as a sustain and so counts as a main
  // articulation, next to the sustain and the oneshot.
  EXPECT_EQ(li.main_articulations, (std::vector<std::size_t>{0, 1, 6}));
  EXPECT_EQ(li.keyswitch_map[24], 1);  // 152 mod 128: the later one wins
  // A legato articulation's keyswitch is not entered in the map.
  EXPECT_EQ(li.keyswitch_map[26], -1);
  EXPECT_EQ(std::count(li.keyswitch_map.begin(), li.keyswitch_map.end(), -1), 127);
  EXPECT_EQ(li.legato_links[0], std::vector<std::size_t>{2});
  EXPECT_TRUE(li.legato_links[1].empty());
  // The release names an articulation that doesn't exist, so it has no target of its own and is
  // linked here to the oneshot; the legato names "sus" and is linked to that alone.
  EXPECT_EQ(li.release_links[1], std::vector<std::size_t>{3});
  EXPECT_EQ(li.noise_links[6], std::vector<std::size_t>{4});
  const LoadedArticulation& odd = li.articulations[6];
  EXPECT_EQ(odd.kind, ArticulationKind::sustain);
  EXPECT_TRUE(odd.stack);
  EXPECT_EQ(odd.via, LegatoVia::pull);
  EXPECT_EQ(odd.on, TriggerOn::pedal_up);
  EXPECT_EQ(li.articulations[2].for_index, 0u);
  EXPECT_FALSE(li.articulations[3].for_index);
  EXPECT_EQ(li.articulations[5].zones.size(), 0u);
  EXPECT_EQ(li.string_count, 8u);
  EXPECT_EQ(li.string_notes[7], 47);
  EXPECT_EQ(li.frets, 20);
  EXPECT_EQ(li.layer_count, 6u);
  // Layers are numbered across the whole instrument. Six of the seven articulations have one layer
  // each, so the last gets slot 5.
  EXPECT_EQ(li.articulations[6].zones[0].layers[0].rr_slot, 5);

  // The profile name is matched with its case, so "Fretted" gives no strings or frets. With no
  // samples to load, the progress stays at 0.
  const fs::path g = t.instrument("G", R"({"profile":"Fretted","fretted":{"strings":[{"name":"E","open":40}]}})");
  const Built none = build(g);
  EXPECT_EQ(none.instrument.string_count, 0u);
  EXPECT_EQ(none.instrument.frets, 0);
  EXPECT_EQ(none.instrument.layer_count, 0u);
  EXPECT_EQ(std::count(none.instrument.keyswitch_map.begin(), none.instrument.keyswitch_map.end(), -1), 128);
  EXPECT_EQ(none.progress, 0.0f);
}

}  // namespace brovane::sampled::loader_test
