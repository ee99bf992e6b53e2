// Thrumel playing kits the tests write: levels and routing, notes (fallbacks, layers, round
// robins, chokes, stealing, kit changes, controllers, humanize), the voices' envelopes and
// pad chain, the kit bus and the processor's state handling, measured on rendered audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <set>

#include "engine/devices/thrumel/sampler/sampler.hpp"
#include "engine/dsp/tap.hpp"
#include "tests/devices/thrumel/sampler_fixtures.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::thrumel {
namespace {

using namespace sampler_fixtures;
using sample_fixtures::kit_json;
using sample_fixtures::write_tone;

// 10^(-3/20). Expected levels below carry this factor because a Rig leaves level_db at its default
// unless a test sets it.
constexpr float kMinus3 = 0.70794578f;  // the default kit level, -3 dB

class SamplerTest : public ::testing::Test {
 protected:
  // A kit of the given pads; every file a pad names is written as `tone` unless `files`
  // gives it its own.
  std::filesystem::path kit(const std::string& name, const std::vector<PadFiles>& pads,
                            const std::vector<std::pair<std::string, Tone>>& files,
                            const std::vector<std::string>& mics = {"main"}) {
    const auto folder = folders.kit(name, kit_json(name, mics, pads));
    // Writes just the files listed here, so each name must match one used in the pads' hits.
    for (const auto& [file, tone] : files) write_tone(folder / file, tone);
    return folder;
  }
  std::filesystem::path one_pad_kit(const std::string& name, Tone tone, int note = 36) {
    PadFiles p;
    p.note = note;
    // One layer over the full velocity range with a single hit, so layer and round robin choices
    // cannot affect the result.
    p.layers = {LayerFiles{1, 127, {HitFiles{{{"main", "hit.wav"}}}}}};
    return kit(name, {p}, {{"hit.wav", tone}});
  }
  kit_fixtures::TempFolder folders{"sampler"};
};

// A constant 0.5 hit, long enough to outlast each render.
Tone constant(double seconds = 0.5) { return Tone{.hz = 0.0, .amplitude = 0.5, .seconds = seconds}; }

// A constant input makes each output sample equal to the product of the gains on its path, so
// levels can be checked frame by frame.
TEST_F(SamplerTest, LevelsAndRoutingOfAConstantHit) {
  const auto folder = one_pad_kit("Flat", constant());
  // About 0.540, the velocity gain at 64; the check near the end of the test pins it at -5.357 dB.
  const float vel64 = std::pow(64.0f / 127.0f, 0.9f);
  struct Case {
    const char* what;
    State state;
    std::uint8_t velocity;
    float left, right;
  };
  State mic_right, mic_muted;
  mic_right.mics["main"]["pan"] = 1.0;
  mic_muted.mics["main"]["mute"] = 1.0;
  State bad_mic;
  bad_mic.mics["main"]["level_db"] = 1e300;  // limited to the row's 12 dB
  // A hard pan silences one side and raises the other by the square root of 2, so 0.354 becomes
  // about 0.501. 3.9810717 is 10^(12/20), the gain at the 12 dB limit; the expected 1.41 also
  // shows that samples above 1 are not clipped here.
  const Case cases[] = {
      {"defaults", {}, 127, 0.5f * kMinus3, 0.5f * kMinus3},
      {"velocity 64", {}, 64, 0.5f * kMinus3 * vel64, 0.5f * kMinus3 * vel64},
      {"pad pan -1", with_pad({}, 36, "pan", -1.0), 127, 0.5f * kMinus3 * std::numbers::sqrt2_v<float>, 0.0f},
      {"mic pan 1", mic_right, 127, 0.0f, 0.5f * kMinus3 * std::numbers::sqrt2_v<float>},
      {"mic muted", mic_muted, 127, 0.0f, 0.0f},
      {"mic level out of range", bad_mic, 127, 0.5f * kMinus3 * 3.9810717f, 0.5f * kMinus3 * 3.9810717f},
      {"pad level out of range", with_pad({}, 36, "level_db", 1e300), 127, 0.5f * kMinus3 * 3.9810717f,
       0.5f * kMinus3 * 3.9810717f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Rig for each case, so no voice or gliding gain carries over.
    Rig rig(folder, c.state);
    const Audio a = rig.render(4096, {note(1000, 36, c.velocity)});
    // Exact zeros before frame 1000 and the full level from it on: the note starts on its own
    // frame, without a fade-in.
    for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(a.left[i], 0.0f) << i;
    for (std::size_t i = 1000; i < 4096; ++i) {
      ASSERT_NEAR(a.left[i], c.left, 2e-5) << i;
      ASSERT_NEAR(a.right[i], c.right, 2e-5) << i;
    }
  }
  // An edit reaches the voice already sounding: the pan glides to -1 within 0.1 s.
  {
    Rig rig(folder);
    // Starts the voice at centre pan, so that the edit below meets it while it sounds.
    rig.render(2048, {note(0, 36)});
    State panned = with_pad({}, 36, "pan", -1.0);
    // load() does not add the kit, and without it the state would no longer name this one.
    panned.kit = folder.string();
    rig.load(panned);
    const Audio a = rig.render(9600);
    // Checked from 4800 frames, 0.1 s at 48 kHz, when the glide must be over. The 0.5 s hit lasts
    // 24000 frames, well past the 11648 rendered.
    for (std::size_t i = 4800; i < 9600; ++i) {
      ASSERT_NEAR(a.left[i], 0.5f * kMinus3 * std::numbers::sqrt2_v<float>, 2e-5) << i;
      ASSERT_NEAR(a.right[i], 0.0f, 2e-5) << i;
    }
  }
  EXPECT_NEAR(db(vel64), -5.357, 0.001);
  // Values that are not numbers take their row's default.
  PadValues nan_values = pad_defaults();
  // One NaN and one infinity: the gain must come out as 1 and the pan as it does from untouched
  // defaults.
  nan_values[0] = NAN;
  nan_values[1] = INFINITY;
  EXPECT_EQ(build_pad_strip(nan_values).gain, 1.0f);
  EXPECT_EQ(build_pad_strip(nan_values).pan_left, build_pad_strip(pad_defaults()).pan_left);
}

// Played frame for frame at 48 kHz, the 44.1 kHz file would sound at about 1088 Hz, far outside
// the 0.05 Hz allowed. Both file formats go through the same check.
TEST_F(SamplerTest, AFileAtALowerRatePlaysAtItsOwnRate) {
  for (const bool flac : {false, true}) {
    const auto folder = one_pad_kit(flac ? "Low44f" : "Low44", Tone{.hz = 1000.0, .seconds = 0.5, .rate = 44100, .flac = flac});
    Rig rig(folder);
    const Audio a = rig.render(19200, {note(0, 36)});
    // The window skips the first 10 ms and stops before the hit ends, so neither edge disturbs the
    // measurement.
    EXPECT_NEAR(tone_hz(a.left, 480, 19000, 48000.0), 1000.0, 0.05);
    // The RMS of a sine is its amplitude divided by the square root of 2.
    EXPECT_NEAR(rms(a.left, 480, 19000), 0.5 / std::sqrt(2.0) * kMinus3, 2e-3);
  }
}

// Hits that tell their layer and round robin apart by frequency.
struct Hits {
  std::vector<PadFiles> pads;
  std::vector<std::pair<std::string, Tone>> files;
};

// Builds one pad whose hits are sines at 200 Hz per layer plus 50 Hz per round robin: the third
// hit of the second layer is at 500 Hz. A fifth round robin would reach the next layer's 400 Hz,
// so use at most four. The note is part of the file name, so pads built separately can be merged
// into one kit.
Hits layered_pad(int note, std::vector<std::pair<int, int>> ranges, int round_robins, double seconds = 0.5) {
  Hits h;
  PadFiles p;
  p.note = note;
  for (std::size_t l = 0; l < ranges.size(); ++l) {
    LayerFiles layer{ranges[l].first, ranges[l].second, {}};
    for (int r = 0; r < round_robins; ++r) {
      const std::string file = "n" + std::to_string(note) + "l" + std::to_string(l) + "r" + std::to_string(r) + ".wav";
      layer.hits.push_back(HitFiles{{{"main", file}}});
      h.files.emplace_back(file, Tone{.hz = 200.0 * (l + 1) + 50.0 * r, .amplitude = 0.5, .seconds = seconds});
    }
    p.layers.push_back(layer);
  }
  h.pads.push_back(p);
  return h;
}

TEST_F(SamplerTest, NotesFindTheirPadsWithOneGeneralMidiStep) {
  const Hits h = layered_pad(36, {{1, 127}}, 1);
  Rig rig(kit("Fallback", h.pads, h.files));
  // The kit has no pad on 35, yet the note must sound, and meter slot 5 must name pad 36 as the
  // one that played.
  EXPECT_GT(rms(rig.render(2048, {note(0, 35)}).left, 0, 2048), 0.1);
  EXPECT_EQ(rig.meter(5), 36.0f);
  // A second of rendering lets the 0.5 s hit run out, so its tail cannot hide in the silence
  // checked next.
  rig.render(48000);
  // Neither 52 nor 37 may reach the pad on 36, so the output is exactly zero.
  EXPECT_EQ(rms(rig.render(2048, {note(0, 52), note(10, 37)}).left, 0, 2048), 0.0);
}

TEST_F(SamplerTest, VelocityCrossfadesBetweenLayers) {
  const Hits h = layered_pad(36, {{1, 63}, {64, 127}}, 1);
  const auto folder = kit("Xfade", h.pads, h.files);
  struct Case {
    std::uint8_t velocity;
    float gain_low, gain_high;  // 200 Hz layer 0, 400 Hz layer 1
  };
  // With a width of 8 around the 63/64 border, the upper gain is (velocity - 58) / 8, limited to
  // 1: 0.75 at 64, 0.25 at 60 and 1 at 70. The lower gain is the square root of one minus its
  // square, so the power stays constant.
  const Case cases[] = {{64, std::sqrt(0.4375f), 0.75f}, {60, std::sqrt(0.9375f), 0.25f}, {70, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.velocity);
    // Velocity sensitivity 0 takes the velocity gain away, leaving only the crossfade gains to
    // measure.
    Rig rig(folder, with_pad({}, 36, "vel_sens", 0.0));
    rig.set("layer_xfade", 8.0);
    const Audio a = rig.render(9600, {note(0, c.velocity == 70 ? 36 : 36, c.velocity)});
    // Single-bin correlations at the two layer frequencies over 0.2 s.
    auto amplitude = [&](double hz) {
      double re = 0.0, im = 0.0;
      for (std::size_t i = 0; i < 9600; ++i) {
        re += a.left[i] * std::cos(2 * std::numbers::pi * hz * i / 48000.0);
        im += a.left[i] * std::sin(2 * std::numbers::pi * hz * i / 48000.0);
      }
      return 2.0 * std::hypot(re, im) / 9600.0 / (0.5 * kMinus3);
    };
    EXPECT_NEAR(amplitude(200.0), c.gain_low, 2e-3);
    EXPECT_NEAR(amplitude(400.0), c.gain_high, 2e-3);
  }
}

TEST_F(SamplerTest, RoundRobinsCycleRandomiseOrStayOnOneHit) {
  const Hits three = layered_pad(36, {{1, 127}}, 3, 0.01);
  const auto folder = kit("Robins", three.pads, three.files);
  // Plays hits one at a time and reads the index of the hit chosen from meter slot 7. The hits
  // last 480 frames, so each has ended before the next 1024-frame render.
  auto played = [&](Rig& rig, int hits) {
    std::vector<int> out;
    for (int i = 0; i < hits; ++i) {
      rig.render(1024, {note(0, 36)});
      out.push_back(static_cast<int>(rig.meter(7)));
    }
    return out;
  };
  {
    Rig rig(folder);
    EXPECT_EQ(played(rig, 4), (std::vector<int>{0, 1, 2, 0}));
  }
  {
    // The pad has hits 0 to 2; asking for 5 must settle on index 2 and stay there.
    Rig rig(folder, with_pad({}, 36, "hit", 5));
    EXPECT_EQ(played(rig, 3), (std::vector<int>{2, 2, 2}));
  }
  {
    Rig rig(folder);
    rig.set("rr_mode", 1.0);
    // Random mode must not play a hit twice in a row, and over 200 notes all three must turn up.
    const std::vector<int> seq = played(rig, 200);
    for (std::size_t i = 1; i < seq.size(); ++i) ASSERT_NE(seq[i], seq[i - 1]) << i;
    EXPECT_EQ(std::set<int>(seq.begin(), seq.end()).size(), 3u);
  }
  const Hits two = layered_pad(36, {{1, 127}}, 2, 0.01);
  Rig rig(kit("Two", two.pads, two.files));
  rig.set("rr_mode", 1.0);
  // With two hits, never repeating forces them to alternate, so even the random mode has one exact
  // sequence to check.
  EXPECT_EQ(played(rig, 4), (std::vector<int>{0, 1, 0, 1}));
}

// Frames from `from` until the left channel stays at or below `floor`.
std::size_t frames_to_silence(const std::vector<float>& x, std::size_t from, float floor = 1e-7f) {
  std::size_t last = from;
  for (std::size_t i = from; i < x.size(); ++i) {
    if (std::fabs(x[i]) > floor) last = i + 1;
  }
  return last - from;
}

TEST_F(SamplerTest, VoicesFadeAsTheyAreCutStolenOrSilenced) {
  // The hits last 2 s, far longer than the renders, so silence can only come from a fade and not
  // from the end of a file.
  Hits h = layered_pad(36, {{1, 127}}, 1, 2.0);
  const Hits hat = layered_pad(42, {{1, 127}}, 1, 2.0);
  const Hits open = layered_pad(46, {{1, 127}}, 1, 2.0);
  const Hits snare = layered_pad(38, {{1, 127}}, 1, 2.0);
  const Hits tom = layered_pad(45, {{1, 127}}, 1, 2.0);
  // Appended in this order, the pads sit at index 1 (note 42), 2 (46), 3 (38) and 4 (45), which
  // the choke groups below rely on.
  for (const Hits* x : {&hat, &open, &snare, &tom}) {
    h.pads.push_back(x->pads[0]);
    h.files.insert(h.files.end(), x->files.begin(), x->files.end());
  }
  h.pads[1].choke = 1;
  h.pads[2].choke = 1;
  h.pads[3].choke = 0;  // the kit's group 0 counts as 100
  h.pads[4].choke = 0;
  const auto folder = kit("Cuts", h.pads, h.files);
  {  // A closed hat cuts the open hat over 2.5 ms (120 frames).
    // Pad 42 is muted but still chokes: it adds nothing to the output, so what is left after frame
    // 2000 is the tail of the open hat alone.
    Rig rig(folder, with_pad(with_pad({}, 42, "mute", 1), 42, "mute", 1));
    const Audio a = rig.render(4800, {note(0, 46), note(2000, 42)});
    EXPECT_NEAR(frames_to_silence(a.left, 2000), 120.0, 1.0);
  }
  {  // Group 0 pads cut each other too.
    // Pad 45 is muted for the same reason, leaving the tail of pad 38 to measure.
    Rig rig(folder, with_pad({}, 45, "mute", 1));
    EXPECT_NEAR(frames_to_silence(rig.render(4800, {note(0, 38), note(2000, 45)}).left, 2000), 120.0, 1.0);
  }
  {  // Repeated open hats do not cut each other; a fourth hit fades the oldest only.
    Rig rig(folder);
    // The render ends 34 frames after the fourth note, before a fade has finished, so the fading
    // voice is still active and can be counted.
    rig.render(64, {note(0, 46), note(10, 46), note(20, 46), note(30, 46)});
    int unfaded = 0, fading = 0;
    for (const DrumVoice& v : rig.record().voices) {
      // A fade_step of 0 means the voice is not being faded out.
      if (v.active) (v.fade_step == 0.0f ? unfaded : fading)++;
    }
    EXPECT_EQ(unfaded, 3);
    EXPECT_EQ(fading, 1);
  }
  {  // Polyphony 4: the fifth hit fades the quietest voice over 4 ms (192 frames).
    Hits plain = layered_pad(36, {{1, 127}}, 1, 2.0);
    const Hits second = layered_pad(38, {{1, 127}}, 1, 2.0);
    plain.pads.push_back(second.pads[0]);
    plain.files.insert(plain.files.end(), second.files.begin(), second.files.end());
    // Full velocity sensitivity makes the velocity 20 hit on pad 38 clearly the quietest voice.
    Rig rig(kit("Poly", plain.pads, plain.files), with_pad({}, 38, "vel_sens", 1.0));
    rig.set("polyphony", 4.0);
    // Three hits on 36 stay within the limit for one pad, so these four just fill the polyphony.
    // The quiet one is not the oldest, which separates choosing by loudness from choosing by age.
    rig.render(64, {note(0, 36), note(1, 38, 20), note(2, 36), note(3, 36)});
    // A single frame is enough to start the fifth note and leaves the stolen voice at the very
    // start of its fade.
    rig.render(1, {note(0, 38)});
    const auto& v = rig.record().voices;
    // The new voice is on note 38 too; the search takes the first in slot order, which has to be
    // the old one for the fade check to hold.
    const auto quiet = std::find_if(v.begin(), v.end(), [](const DrumVoice& d) { return d.active && d.note == 38; });
    ASSERT_NE(quiet, v.end());
    EXPECT_FLOAT_EQ(quiet->fade_step, 1.0f / 192.0f);
    // Exactly one voice may be fading, so the steal must not touch the others.
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const DrumVoice& d) { return d.active && d.fade_step > 0.0f; }), 1);
  }
  {  // All sound off: silent 192 frames later.
    Rig rig(folder);
    EXPECT_NEAR(frames_to_silence(rig.render(4800, {note(0, 36), note(0, 38), cc(2000, 120)}).left, 2000), 192.0, 1.0);
  }
  {  // All notes off releases gated pads only.
    Rig rig(folder, with_pad({}, 38, "gated", 1));
    // Controller 123 arrives while both hits sound. Stage 3 is the released state, which pad 38
    // must be in and pad 36 must not.
    rig.render(64, {note(0, 36), note(0, 38), cc(32, 123)});
    for (const DrumVoice& v : rig.record().voices) {
      if (v.active) {
        EXPECT_EQ(v.stage == 3, v.note == 38) << int(v.note);
      }
    }
  }
}

// Both hits are constants, so the output is the sum of a falling line and a fixed level, and each
// frame has one right value.
TEST_F(SamplerTest, AKitChangeFadesTheOldVoicesWhileTheNewKitPlays) {
  const auto a = one_pad_kit("First", constant(2.0));
  const auto b = one_pad_kit("Second", Tone{.hz = 0.0, .amplitude = 0.25, .seconds = 2.0});
  Rig rig(a);
  rig.render(1024, {note(0, 36)});
  State next;
  next.kit = b.string();
  rig.load(next);
  const Audio out = rig.render(1024, {note(0, 36)});
  // The old voice falls by 1/384 a frame; the new one plays 0.25 from the first frame.
  for (std::size_t i = 0; i < 600; ++i) {
    // 384 frames are 8 ms at 48 kHz. The old voice has lost one step by frame 0 and reaches zero
    // at frame 383, so the loop to 600 also covers the stretch with the new voice alone.
    const float old = 0.5f * std::max(0.0f, 1.0f - (i + 1) / 384.0f);
    ASSERT_NEAR(out.left[i], (old + 0.25f) * kMinus3, 1e-4) << i;
  }
  EXPECT_EQ(rig.meter(4), 1.0f);
}

TEST_F(SamplerTest, KitsTheAudioThreadLetsGoOfAreFreedElsewhere) {
  const auto folder = one_pad_kit("Owned", constant());
  Rig rig(folder);
  std::vector<float> l(64), r(64);
  ProcessContext c;
  // Hands the processor an empty kit, with no note mapped to a pad, and returns a weak pointer
  // that shows when the kit is freed without keeping it alive.
  auto publish = [&] {
    auto kit = std::make_shared<LoadedKit>();
    kit->note_map.fill(kNoPad);
    std::weak_ptr<const LoadedKit> seen = kit;
    rig.record().slot->kit.exchange(std::move(kit));  // the slot and then the player hold it alone
    return seen;
  };
  const auto first = publish();
  // A processed block between two publishes lets the player take up each kit before the next one
  // replaces it in the slot.
  rig.processor().process(l.data(), r.data(), 64, c);
  const auto second = publish();
  rig.processor().process(l.data(), r.data(), 64, c);
  publish();
  {
    testing::AllocationScope scope;
    rig.processor().process(l.data(), r.data(), 64, c);  // lets go of `first`, its last holder
    rig.processor().process(l.data(), r.data(), 64, c);
    // Dropping the last reference inside process() would free memory on the audio thread, and the
    // count would show it.
    EXPECT_EQ(scope.counts().frees, 0u);
  }
  EXPECT_FALSE(first.expired());  // held by the ring
  State s;
  s.kit = folder.string();
  // Makes this text differ from the one already loaded; an unchanged state would not be resolved
  // again.
  s.raw = true;
  rig.load(s);  // a new state empties the ring
  EXPECT_TRUE(first.expired());
  // Draining finds nothing left, so load() itself has emptied the ring.
  EXPECT_EQ(rig.record().slot->retired.drain(), 0u);
  EXPECT_TRUE(second.expired());
}

// Repeats one hit 200 times with both controls up and checks the spread of delays and levels: the
// limits must hold, and the values must really vary.
TEST_F(SamplerTest, HumanizeStaysWithinItsRanges) {
  const auto folder = one_pad_kit("Loose", constant(0.05));
  Rig rig(folder);
  rig.set("humanize_ms", 10.0);
  rig.set("humanize_vel", 1.0);
  std::set<std::size_t> delays;
  float quietest = 1.0f, loudest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    // The 2400-frame hit plus the longest delay ends well inside 4800 frames, so each render
    // starts from silence.
    const Audio a = rig.render(4800, {note(0, 36, 120)});
    const std::size_t d = onset(a.left);
    // 10 ms are 480 frames, so 479 is the latest start allowed.
    ASSERT_LE(d, 479u);
    delays.insert(d);
    // Read one frame after the onset and divided by the plain level, which leaves the velocity
    // gain.
    const float v = a.left[d + 1] / (0.5f * kMinus3);
    quietest = std::min(quietest, v);
    loudest = std::max(loudest, v);
  }
  EXPECT_GT(delays.size(), 50u);
  // Velocity gain (v / 127)^0.9 for v from 96 to 127.
  EXPECT_GE(quietest, std::pow(96.0f / 127.0f, 0.9f) - 1e-4f);
  // The spread must come near its lower end: at least one of the 200 hits has to be as soft as
  // velocity 100, a gain of about 0.806, where 96 would give 0.777.
  EXPECT_LE(quietest, std::pow(100.0f / 127.0f, 0.9f));
  // Velocity 120 shifted upwards stops at 127, so the loudest hit has a gain of 1.
  EXPECT_NEAR(loudest, 1.0f, 1e-4f);
}

TEST_F(SamplerTest, EnvelopesStartsAndDirections) {
  const auto folder = one_pad_kit("Env", constant(2.0));
  // Compares two samples half a second apart and doubles the difference to get dB per second. The
  // constant input leaves the envelope as the only thing that changes.
  auto level_db_per_s = [&](const State& s) {
    Rig rig(folder, s);
    const Audio a = rig.render(48000, {note(0, 36)});
    return db(a.left[47999] / a.left[24000]) * 2.0;
  };
  // The top setting of 10000 ms means no decay at all. One step below, the level falls 60 dB in
  // 9.999 s, or 6.0006 dB a second, so the setting is the time taken to fall by 60 dB.
  EXPECT_NEAR(level_db_per_s(with_pad({}, 36, "decay_ms", 10000)), 0.0, 1e-4);
  EXPECT_NEAR(level_db_per_s(with_pad({}, 36, "decay_ms", 9999)), -6.0006, 0.01);
  EXPECT_NEAR(level_db_per_s(with_pad({}, 36, "decay_ms", 1000)), -60.0, 0.05);
  {  // 20 ms into the sample, faded in over 1 ms.
    Rig rig(folder, with_pad({}, 36, "start_ms", 20));
    const Audio a = rig.render(256, {note(0, 36)});
    for (std::size_t i = 0; i < 48; ++i) ASSERT_NEAR(a.left[i], 0.5f * kMinus3 * i / 48.0f, 1e-5) << i;
    EXPECT_NEAR(a.left[60], 0.5f * kMinus3, 1e-5);
  }
  {  // Reversed: the ramp read from its end, one frame earlier than the mirror.
    const auto ramp = folders.kit("Ramp", kit_json("Ramp", {"main"}, {PadFiles{36, "R", {}, {}, {LayerFiles{1, 127, {HitFiles{{{"main", "r.wav"}}}}}}}}));
    std::vector<std::vector<float>> ch(1, std::vector<float>(4800));
    // Each sample's value is its own position, so the output tells which frame was read.
    for (std::size_t i = 0; i < 4800; ++i) ch[0][i] = static_cast<float>(i) / 4800.0f;
    ASSERT_TRUE(write_wav_file((ramp / "r.wav").string(), ch, 1, 48000, 32));
    Rig rig(ramp, with_pad({}, 36, "reverse", 1));
    const Audio a = rig.render(64, {note(0, 36)});
    // Frame 0 must read the last sample, 4799/4800, at full level, with no fade-in.
    for (std::size_t i = 0; i < 64; ++i) ASSERT_NEAR(a.left[i], (4799.0f - i) / 4800.0f * kMinus3, 1e-4) << i;
  }
  // Solo and mute: silent, envelopes still running.
  const Hits h = layered_pad(36, {{1, 127}}, 1, 1.0);
  Hits both = h;
  const Hits other = layered_pad(38, {{1, 127}}, 1, 1.0);
  both.pads.push_back(other.pads[0]);
  both.files.insert(both.files.end(), other.files.begin(), other.files.end());
  const auto duo = kit("Duo", both.pads, both.files);
  // Two ways to silence pad 36: a solo on the other pad, or its own mute.
  for (const State& s : {with_pad({}, 38, "solo", 1), with_pad({}, 36, "mute", 1)}) {
    Rig rig(duo, with_pad(s, 36, "decay_ms", 100));
    const Audio a = rig.render(4800, {note(0, 36)});
    EXPECT_EQ(rms(a.left, 0, 4800), 0.0);
    // A 100 ms decay has run its full length after 4800 frames. A level still near 1 would mean
    // that the silent voice had stopped its envelope.
    EXPECT_LT(rig.record().voices[0].level, 0.1f);
  }
}

// The gain of a sine through one pad of the kit, in dB, over the second half of 0.2 s.
double sine_gain_db(const std::filesystem::path& folder, const State& s, double amplitude) {
  Rig rig(folder, s);
  const Audio a = rig.render(9600, {note(0, 36)});
  return db(rms(a.left, 4800, 9600) / (amplitude / std::sqrt(2.0) * kMinus3));
}

TEST_F(SamplerTest, PadChainDriveEqualiserAndRawMode) {
  // At an amplitude of 0.001 a drive curve is practically straight, so the checks see its
  // small-signal gain and no distortion. The 4800 frames measured hold 10 whole cycles, which
  // keeps the RMS exact.
  const auto small = one_pad_kit("Small", Tone{.hz = 100.0, .amplitude = 0.001, .seconds = 0.5});
  EXPECT_NEAR(sine_gain_db(small, with_pad({}, 36, "drive", 0.0004), 0.001), 0.0, 0.01);
  // Full drive raises a small signal by 9.03 dB, a factor of 2.83. Raw mode below has the same
  // drive setting and must bypass it.
  EXPECT_NEAR(sine_gain_db(small, with_pad({}, 36, "drive", 1.0), 0.001), 9.03, 0.05);
  State raw = with_pad({}, 36, "drive", 1.0);
  raw.raw = true;
  EXPECT_NEAR(sine_gain_db(small, raw, 0.001), 0.0, 0.01);
  {  // Tape on silence stays silent.
    const auto quiet = one_pad_kit("Silence", Tone{.hz = 0.0, .amplitude = 0.0, .seconds = 0.5});
    Rig rig(quiet, with_pad(with_pad({}, 36, "drive", 1.0), 36, "sat_type", 1));
    const Audio a = rig.render(9600, {note(0, 36)});
    EXPECT_LT(*std::max_element(a.left.begin(), a.left.end()), 1e-6f);
  }
  {  // The equaliser glides out after its gains return to 0.
    const auto folder = one_pad_kit("Eq", Tone{.hz = 100.0, .amplitude = 0.25, .seconds = 2.0});
    Rig rig(folder, with_pad({}, 36, "eq_low_db", 12));
    rig.render(4800, {note(0, 36)});
    rig.load({});  // the edits gone, the kit kept by folder below
    State back;
    back.kit = folder.string();
    rig.load(back);
    const ThrumelSampler& t = rig.record();
    // The filter still runs just after the gain returns to 0, since stopping it at once would make
    // a jump in the sound.
    EXPECT_TRUE(t.pad_dsp[36].eq_running);
    int chunks = 0;
    // The limit of 100 keeps the test from hanging if the filter never stops.
    while (t.pad_dsp[36].eq_running && chunks < 100) {
      rig.render(256);
      ++chunks;
    }
    // Bounds the glide to between 4 and 39 blocks of 256 frames, about 21 to 208 ms.
    EXPECT_GT(chunks, 3);
    EXPECT_LT(chunks, 40);
  }
}

TEST_F(SamplerTest, BusSettingsFollowTheirControls) {
  const auto folder = one_pad_kit("Bus", constant());
  Rig rig(folder);
  struct Case {
    double glue, threshold, ratio, makeup;
  };
  // The threshold follows -2 - 22 * glue and the make-up gain 5 * glue: 0.6 gives -15.2 and 3. The
  // ratio does not glide but changes from 2 to 4 just above 0.6, hence the case at 0.61.
  for (const Case& c : {Case{0.6, -15.2, 2, 3}, Case{0.61, -15.42, 4, 3.05}, Case{1, -24, 4, 5}}) {
    rig.set("glue", c.glue);
    const ParamMap& g = rig.record().glue_settings;
    EXPECT_NEAR(g.at("threshold_db"), c.threshold, 1e-9);
    EXPECT_EQ(g.at("ratio"), c.ratio);
    EXPECT_NEAR(g.at("makeup_db"), c.makeup, 1e-9);
  }
  // The pre-delay is 4 + 16 * size in milliseconds, so 0.35 gives 9.6.
  for (const auto& [size, predelay] : {std::pair{0.35, 9.6}, std::pair{0.0, 4.0}, std::pair{1.0, 20.0}}) {
    rig.set("room_size", size);
    EXPECT_NEAR(rig.record().room_settings.at("predelay_ms"), predelay, 1e-9);
  }
}

// With a constant hit, the output divided by 0.5 is the bus gain itself, so its path can be
// checked frame by frame.
TEST_F(SamplerTest, BusLevelRampsAndTheRoomStopsAtOnce) {
  const auto folder = one_pad_kit("Ramp", constant(2.0));
  Rig rig(folder);
  rig.render(256, {note(0, 36)});
  rig.set("level_db", 0.0);
  const Audio a = rig.render(256);
  for (std::size_t i = 0; i < 256; ++i) {
    // The gain moves in a straight line over one 256-frame block. It has taken its first step by
    // frame 0 (0.70909) and reaches 1 on the last frame.
    ASSERT_NEAR(a.left[i], 0.5f * (kMinus3 + (i + 1) * (1.0f - kMinus3) / 256.0f), 2e-6) << i;
  }
  EXPECT_NEAR(a.left[0] / 0.5f, 0.70909f, 1e-5);
  // Room 0.5 on, then 0: the dry signal alone from the next block.
  Rig wet(folder);
  wet.set("room", 0.5);
  wet.render(9600, {note(0, 36)});
  wet.set("room", 0.0);
  // Any reverb tail left over would add to the constant and show at once in the comparison.
  const Audio dry = wet.render(256);
  for (std::size_t i = 0; i < 256; ++i) ASSERT_NEAR(dry.left[i], 0.5f * kMinus3, 2e-5) << i;
}

// The cookbook magnitude of a low shelf (kind 3) or peak (kind 2), in dB.
double rbj_db(int kind, double f0, double q, double gain_db, double f, double sr = 48000.0) {
  const double a = std::pow(10.0, gain_db / 40.0), w0 = 2 * std::numbers::pi * f0 / sr;
  const double alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
  double b0, b1, b2, a0, a1, a2;
  if (kind == 2) {
    b0 = 1 + alpha * a, b1 = -2 * c, b2 = 1 - alpha * a, a0 = 1 + alpha / a, a1 = -2 * c, a2 = 1 - alpha / a;
  } else {
    const double s = 2 * std::sqrt(a) * alpha;
    b0 = a * ((a + 1) - (a - 1) * c + s), b1 = 2 * a * ((a - 1) - (a + 1) * c), b2 = a * ((a + 1) - (a - 1) * c - s);
    a0 = (a + 1) + (a - 1) * c + s, a1 = -2 * ((a - 1) + (a + 1) * c), a2 = (a + 1) + (a - 1) * c - s;
  }
  // This is z to the power of -1 on the unit circle, so the polynomials below are written in
  // rising powers of it.
  const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * f / sr);
  return 20 * std::log10(std::abs((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z)));
}

// The amplitude of `hz` in x[from, to) by correlation.
double amplitude_at(const std::vector<float>& x, std::size_t from, std::size_t to, double hz, double sr = 48000.0) {
  double re = 0.0, im = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    re += x[i] * std::cos(2 * std::numbers::pi * hz * i / sr);
    im += x[i] * std::sin(2 * std::numbers::pi * hz * i / sr);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(to - from);
}

TEST_F(SamplerTest, BusEqualiserFollowsTheCookbookOnceGlided) {
  // Two independent checks: the rendered level against the formula, and the formula against
  // figures written out in the table, so a slip in rbj_db() cannot hide a matching one in the
  // engine.
  struct Case {
    const char* control;
    double gain_db, hz, f0, q;
    int kind;
    double quoted;
  };
  // At its corner frequency a shelf reaches half its gain in dB, so 6 dB at 90 Hz gives 3.00.
  const Case cases[] = {{"bus_low_db", 6, 60, 90, 0.7, 3, 4.94}, {"bus_low_db", 6, 90, 90, 0.7, 3, 3.00},
                        {"bus_presence_db", -6, 1750, 3500, 0.8, 2, -2.42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " at " + std::to_string(c.hz));
    // The frequency is part of the kit's name, so each case gets its own folder.
    const auto folder = one_pad_kit("BusEq" + std::to_string(static_cast<int>(c.hz)),
                                    Tone{.hz = c.hz, .amplitude = 0.25, .seconds = 1.0});
    Rig rig(folder);
    rig.set(c.control, c.gain_db);
    const Audio a = rig.render(48000, {note(0, 36)});
    // Uses the last half second, long after the gain has glided to its value, with whole cycles of
    // each test tone.
    const double measured = db(amplitude_at(a.left, 24000, 48000, c.hz) / (0.25 * kMinus3));
    EXPECT_NEAR(measured, rbj_db(c.kind, c.f0, c.q, c.gain_db, c.hz), 0.05);
    EXPECT_NEAR(rbj_db(c.kind, c.f0, c.q, c.gain_db, c.hz), c.quoted, 0.01);
  }
}

// Compares the rendered fundamental with one computed from the curve itself. A hit of 0.5 reaches
// the curve as 2 sin t; had the -3 dB level come first, it would be about 1.42 sin t and the two
// would not match.
TEST_F(SamplerTest, BusDriveShapesBeforeTheLevel) {
  const auto folder = one_pad_kit("Drive", Tone{.hz = 1000.0, .amplitude = 0.5, .seconds = 1.0});
  Rig rig(folder);
  rig.set("bus_drive", 1.0);
  const Audio a = rig.render(24000, {note(0, 36)});
  // The fundamental of tanh(2 sin t) / 4 over one period.
  double fundamental = 0.0;
  for (int i = 0; i < 100000; ++i) {
    const double t = 2 * std::numbers::pi * i / 100000.0;
    fundamental += std::tanh(2 * std::sin(t)) / 4 * std::sin(t);
  }
  // Twice the mean of the product with sin t is the amplitude of the fundamental. The curve is
  // odd, so there is no cosine part to add.
  fundamental *= 2.0 / 100000.0;
  // The level is divided out here because it acts after the curve.
  EXPECT_NEAR(db(amplitude_at(a.left, 4800, 24000, 1000.0) / kMinus3), db(fundamental), 0.05);
}

TEST_F(SamplerTest, TheRoomIsSilentBeforeItsPreDelay) {
  const auto folder = one_pad_kit("Click", Tone{.hz = 0.0, .amplitude = 0.5, .seconds = 0.002});
  for (const auto& [size, predelay_ms] : {std::pair{0.35, 9.6}, std::pair{0.0, 4.0}, std::pair{1.0, 20.0}}) {
    SCOPED_TRACE(size);
    // Two Rigs play the same click, so subtracting one output from the other leaves just what the
    // room adds.
    Rig dry(folder), wet(folder);
    wet.set("room", 1.0);
    wet.set("room_size", size);
    const Audio d = dry.render(4800, {note(0, 36)}), w = wet.render(4800, {note(0, 36)});
    std::vector<float> diff(4800);
    for (std::size_t i = 0; i < 4800; ++i) diff[i] = w.left[i] - d.left[i];
    const std::size_t first = onset(diff, 1e-7f);
    // 9.6 ms are 460.8 frames, rounded down to 460; the other two sizes give 192 and 960.
    EXPECT_GE(first, static_cast<std::size_t>(std::floor(predelay_ms * 48.0)));
    // onset() returns the length when it finds nothing, so this also proves that the room sounds
    // at all.
    EXPECT_LT(first, 4800u);
  }
}

// The equaliser, low-pass, compressor, drive and room carry state from one block to the next, so
// work tied to block borders would show as a difference.
TEST_F(SamplerTest, BlockSizesGiveTheSameAudio) {
  const Hits h = layered_pad(36, {{1, 63}, {64, 127}}, 2, 0.3);
  const auto folder = kit("Blocks", h.pads, h.files);
  State s = with_pad(with_pad({}, 36, "eq_mid1_db", 6), 36, "lowpass_hz", 3000);
  s = with_pad(with_pad(s, 36, "comp_ratio", 4), 36, "drive", 0.5);
  const std::vector<MidiEvent> events = {note(3, 36, 100), note(500, 36, 40), note(2000, 36), off(2100, 36)};
  Audio ref;
  // 256 comes first because it makes the reference; 0 stands for the mixed cycle in render().
  for (const std::size_t block : {std::size_t{256}, std::size_t{1}, std::size_t{7}, std::size_t{0}}) {
    Rig rig(folder, s);
    rig.set("room", 0.3);
    const Audio a = rig.render(6000, events, block);
    if (block == 256) {
      ref = a;
      // Guards against comparing silence with silence.
      EXPECT_GT(rms(a.left, 0, 6000), 0.01);
      continue;
    }
    SCOPED_TRACE(block);
    // Exact equality, with no tolerance: the split into blocks must not change even the rounding.
    EXPECT_EQ(a.left, ref.left);
    EXPECT_EQ(a.right, ref.right);
  }
}

TEST_F(SamplerTest, VectorPassesMatchTheirScalarTwins) {
  // Pad 36: two stereo layers, crossfaded at velocity 64 (a voice reading two hits).
  Hits h = layered_pad(36, {{1, 63}, {64, 127}}, 1, 0.3);
  for (auto& [file, tone] : h.files) {
    tone.channels = 2;
    tone.right_hz = tone.hz * 1.5;  // two channels of their own, not folded to one
    tone.decay = 8.0;               // each block of samples scaled by a gain of its own
  }
  const Hits mono = layered_pad(38, {{1, 127}}, 1, 0.3);
  h.pads.push_back(mono.pads[0]);
  // At 44.1 kHz, pad 38 is read at fractional positions, beside the 48 kHz files of pad 36.
  h.files.push_back({mono.files[0].first, Tone{.hz = 330.0, .amplitude = 0.4, .seconds = 0.3, .rate = 44100}});
  const auto folder = kit("Lanes", h.pads, h.files);
  // Reads and pans; reversed and pitched (10 cents: reads a frame apart with fractions of
  // their own); both drive curves in lanes and the bus drive;
  // envelopes that hold, decay away and release, a gliding pan, filters and chokes, so
  // voices leave the lanes mid-stretch (ends, fades, decays) and go on one by one.
  const State driven = with_pad(with_pad(with_pad({}, 36, "drive", 0.8), 38, "drive", 0.5), 38, "sat_type", 1);
  State shaped = with_pad(with_pad(with_pad({}, 36, "decay_ms", 120), 36, "hold_ms", 20), 38, "gated", 1);
  shaped = with_pad(with_pad(with_pad(shaped, 38, "release_ms", 40), 38, "lowpass_hz", 2000), 38, "pan", -0.5);
  const State choked = with_pad(with_pad(with_pad({}, 36, "choke", 1), 38, "choke", 1), 36, "start_ms", 20);
  const std::vector<std::pair<State, double>> cases = {{State{}, 0.0},
                                                       {with_pad(with_pad({}, 36, "reverse", 1), 38, "tune_st", 7), 0.0},
                                                       {with_pad({}, 36, "cents", 10), 0.0},
                                                       {driven, 0.6},
                                                       {shaped, 0.0},
                                                       {choked, 0.0}};
  // Up to six voices at once: a pad's fourth voice fades its oldest; CC 120 fades all.
  const std::vector<MidiEvent> events = {note(5, 36),    note(301, 38, 90), note(7000, 36, 64), note(7300, 36),
                                         note(7301, 38), note(7500, 36, 110), off(9000, 38),     note(9100, 38, 70),
                                         note(11000, 36), cc(14000, 120)};
  // Renders one case with lane reads on or off. Block size 0 gives lengths of 1, 7, 256 and 100,
  // so the lanes also meet stretches shorter than a vector and ones that leave a remainder.
  auto render = [&](const State& s, double bus_drive, bool lanes) {
    Rig rig(folder, s);
    rig.processor().mutable_record().lane_reads = lanes;
    rig.set("bus_drive", bus_drive);
    rig.set("layer_xfade", 8.0);
    return rig.render(16000, events, 0);
  };
  for (const auto& [s, bus_drive] : cases) {
    Audio twin;
    {
      // The reference uses the scalar path and no lane reads, so the comparisons below cover both
      // switches at once.
      const testing::SimdPathScope scalar(SimdPath::Scalar);
      twin = render(s, bus_drive, false);
    }
    EXPECT_GT(rms(twin.left, 0, 16000), 0.01);
    for (const SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
      SCOPED_TRACE(simd_path_name(path));
      const testing::SimdPathScope scope(path);
      const Audio a = render(s, bus_drive, true);
      // Compared bit by bit, so the vector code must do its arithmetic in the same order and
      // rounding as the scalar code.
      EXPECT_EQ(a.left, twin.left);
      EXPECT_EQ(a.right, twin.right);
    }
  }
  // A pan edit: pad 38's voice glides beside pad 36's held one and ends within a block,
  // pad 36's going on to the block's end with its gains held. The pads' peak meters too.
  auto edited = [&](bool lanes) {
    Rig rig(folder);
    rig.processor().mutable_record().lane_reads = lanes;
    // Pad 38's 0.3 s hit lasts 14400 frames and ends 1900 frames into the second render, 108
    // frames into a block. Pad 36 started 1000 frames later and still sounds when that render
    // stops at 15100.
    Audio a = rig.render(12500, {note(0, 38), note(1000, 36)});
    State panned = with_pad({}, 38, "pan", -0.5);
    panned.kit = folder.string();
    rig.load(panned);
    const Audio b = rig.render(2600);
    a.left.insert(a.left.end(), b.left.begin(), b.left.end());
    a.right.insert(a.right.end(), b.right.begin(), b.right.end());
    const MeterRing& peaks = rig.processor().meter_tap()->lane(0);
    // Copies the peak history out, so the meters can be compared after the Rig is gone.
    std::vector<float> meters(peaks.length());
    for (std::size_t i = 0; i < meters.size(); ++i) meters[i] = peaks.at(i);
    return std::pair{a, meters};
  };
  std::pair<Audio, std::vector<float>> twin;
  {
    const testing::SimdPathScope scalar(SimdPath::Scalar);
    twin = edited(false);
  }
  // Makes sure the meters saw a signal, since two empty histories would be equal too.
  EXPECT_GT(*std::max_element(twin.second.begin(), twin.second.end()), 0.1f);
  for (const SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
    SCOPED_TRACE(simd_path_name(path));
    const testing::SimdPathScope scope(path);
    const auto [a, meters] = edited(true);
    EXPECT_EQ(a.left, twin.first.left);
    EXPECT_EQ(a.right, twin.first.right);
    EXPECT_EQ(meters, twin.second);
  }
}

TEST_F(SamplerTest, ProcessAndParameterChangesDoNotAllocate) {
  const Hits h = layered_pad(36, {{1, 127}}, 3, 0.2);
  Rig rig(kit("Quiet", h.pads, h.files), with_pad(with_pad({}, 36, "comp_ratio", 3), 36, "drive", 0.4));
  rig.set("glue", 0.5);
  rig.set("room", 0.4);
  rig.set("bus_drive", 0.5);
  // Starts a voice first, so the measured block begins with a hit already sounding.
  rig.render(512, {note(0, 36)});
  ParamMap params;
  // The map and the buffers are built before the scope opens, because building them allocates.
  for (const ParamSpec& row : bus_controls()) params.emplace(std::string(row.id), row.default_value);
  params["glue"] = 0.7;
  std::vector<float> l(256), r(256);
  // A loud hit, a soft one and an all-sound-off, so starting voices and fading them both fall
  // inside the measured block.
  std::vector<MidiEvent> events = {note(0, 36), note(100, 36, 30), cc(200, 120)};
  ProcessContext c;
  c.events = events;
  // From here on, allocations and frees are counted across the parameter change, the block and the
  // reset.
  testing::AllocationScope scope;
  rig.processor().set_params(params);
  rig.processor().process(l.data(), r.data(), 256, c);
  rig.processor().reset();
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

TEST_F(SamplerTest, StateTextsAreResolvedOnlyWhenTheyChange) {
  const auto folder = one_pad_kit("States", constant());
  State s;
  s.kit = folder.string();
  Rig rig(folder);
  const std::uint64_t requested = rig.record().slot->requested.load();
  EXPECT_NE(requested, 0u);
  // Names the same folder as the constructor did, so the text is identical and no new request may
  // be made.
  rig.load(s);
  EXPECT_EQ(rig.record().slot->requested.load(), requested);
  // A rate 0.4 Hz away keeps the kit; 44100 asks for it again.
  rig.processor().prepare(48000.4f, 1024);
  EXPECT_EQ(rig.record().slot->requested.load(), requested);
  rig.processor().prepare(44100.0f, 1024);
  // The request must change here, as the kit was asked for at the earlier rate.
  EXPECT_NE(rig.record().slot->requested.load(), requested);
  // A state with no kit ends the request.
  State none;
  none.kit_id = "no-such-kit-here";
  rig.processor().load_state(thrumel_state_to_json(none));
  // A request of 0 means that no kit is wanted.
  EXPECT_EQ(rig.record().slot->requested.load(), 0u);
  // The compressor is configured once for one set of values.
  Rig comp(folder, with_pad({}, 36, "comp_ratio", 2));
  EXPECT_EQ(comp.record().pad_dsp[36].comp_applied[1], 2.0f);
  // NaN marks a compressor that has not been configured. It equals no value, so a first comparison
  // against it always finds a change.
  EXPECT_TRUE(std::isnan(comp.record().pad_dsp[38].comp_applied[1]));
  // Solo on one pad makes the flag.
  Rig solo(folder, with_pad({}, 40, "solo", 1));
  // The kit has no pad on 40, so the flag comes from the state alone and not from what the kit
  // holds.
  EXPECT_TRUE(solo.record().any_solo);
}

}  // namespace
}  // namespace brovane::thrumel
