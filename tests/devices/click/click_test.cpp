// The metronome measured on rendered clicks: where they fall in 4/4 and 6/8, from a tempo
// map too, their levels and accents, the repeated noise burst, tails after the transport
// stops, clamped settings, block sizes, allocation and the golden tables.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/devices/instruments/click/click_processor.hpp"
#include "engine/tempo/tempo_map.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/golden.hpp"

namespace brovane {
namespace {

constexpr float kRate = 48000.0f;

// Settings absent from the map keep their defaults, so a test names only what it changes. The rate
// is set before the parameters.
std::unique_ptr<Metronome> make_click(const ParamMap& p) {
  auto m = std::make_unique<Metronome>();
  metronome_prepare(*m, kRate);
  metronome_set_params(*m, p);
  return m;
}

// The song settings that play copies into the context of each block. The map is borrowed and has
// to outlive the call; when it is null, the tempo and time signature given here apply.
struct Transport {
  double bpm = 120.0;
  std::uint32_t num = 4, den = 4;
  bool playing = true;
  const TempoMap* map = nullptr;
};

// `frames` from song position `start`, in blocks of the sizes given in turn; the onset
// frames (relative to the start) of every click are collected from slot 1 changes.
std::vector<float> play(Metronome& m, std::size_t frames, const Transport& t, std::initializer_list<std::size_t> sizes = {256},
                        std::uint64_t start = 0) {
  // The buffers start silent, so what comes back holds only the clicks. The result is the rendered
  // left channel itself; onset frames are found from it by onsets.
  std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
  std::size_t pos = 0;
  while (pos < frames) {
    // The sizes are used in turn and started over until all frames are done: {100, 1, 333} gives
    // 100, 1, 333, 100 and so on. At least one size must be above zero, or the outer loop would
    // never advance.
    for (std::size_t want : sizes) {
      if (pos >= frames) break;
      // The last block is cut to what is left: 100000 frames in blocks of 256 end with one of 160.
      const std::size_t n = std::min(want, frames - pos);
      ProcessContext ctx;
      ctx.tempo_bpm = t.bpm;
      ctx.time_sig_num = t.num;
      ctx.time_sig_den = t.den;
      ctx.playing = t.playing;
      ctx.tempo_map = t.map;
      // The context takes the place in the song, while the buffers are indexed from the start of
      // this call. With start 2400 the second block of 256 is at position 2656 but is written from
      // index 256.
      ctx.position = start + pos;
      metronome_process(m, std::span<float>(l.data() + pos, n), std::span<float>(r.data() + pos, n), ctx);
      pos += n;
    }
  }
  // The click is the same in both channels, and checking it here lets the callers look at the left
  // one alone.
  EXPECT_EQ(l, r);
  return l;
}

// First samples of each run of sound after at least `gap` silent samples.
std::vector<std::size_t> onsets(const std::vector<float>& x, std::size_t gap = 2000) {
  std::vector<std::size_t> out;
  // Starting with a full gap lets a sound on the very first sample count as an onset.
  std::size_t silent = gap;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] != 0.0f) {
      // Zero samples inside a click do not split it, since only a silence of at least `gap`
      // samples makes the next sound a new onset. The gap has to stay shorter than the silence
      // between two clicks.
      if (silent >= gap) out.push_back(i);
      silent = 0;
    } else {
      ++silent;
    }
  }
  return out;
}

TEST(Click, BeatsAndBarsIn44) {
  auto m = make_click({{"sound", 2.0}});  // the tick sounds from its first sample
  const auto out = play(*m, 100000, {});
  // A beat at 120 BPM is half a second, 24000 frames, so 100000 frames hold five beats and the
  // last one opens the second bar.
  EXPECT_EQ(onsets(out), (std::vector<std::size_t>{0, 24000, 48000, 72000, 96000}));
  struct Point {
    std::uint64_t from, at;
    ClickKind kind;
  };
  ProcessContext ctx;  // 120 BPM, 4/4
  // The search includes its starting position: from 0 it finds the bar at 0, from 1 the beat at
  // 24000. From 72001 the fourth beat has just gone by, so the next click is the bar at 4 * 24000
  // = 96000.
  for (const Point& p : {Point{0, 0, ClickKind::Bar}, Point{1, 24000, ClickKind::Beat}, Point{72001, 96000, ClickKind::Bar},
                         Point{47999, 48000, ClickKind::Beat}}) {
    const auto c = next_click(kRate, 1, ctx, p.from);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->position, p.at) << p.from;
    EXPECT_EQ(c->kind, p.kind) << p.from;
  }
}

TEST(Click, EighthsIn68AndTheTempoMap) {
  ProcessContext ctx;
  ctx.time_sig_num = 6;
  ctx.time_sig_den = 8;
  std::uint64_t b = 0;
  // The tempo counts quarter notes, so an eighth lasts 12000 frames and half of one 6000. A 6/8
  // bar is twelve such steps: k = 12 falls at 72000 and is a bar, k = 14 a beat, k = 13 a
  // subdivision. 25 steps reach the third bar.
  for (int k = 0; k < 25; ++k) {
    const auto c = next_click(kRate, 2, ctx, b);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->position, static_cast<std::uint64_t>(k) * 6000u) << k;
    const ClickKind want = k % 12 == 0 ? ClickKind::Bar : k % 2 == 0 ? ClickKind::Beat : ClickKind::Subdivision;
    EXPECT_EQ(c->kind, want) << k;
    // One past the click just found, because a search from its own position would return it again.
    b = c->position + 1;
  }
  // A map at 90 BPM in 3/4 places beats 2/3 s apart, bars every three beats.
  const TempoMap map = build_tempo_map(90.0, 3, 4, {}, {});
  // The context still says 6/8 at its own tempo, and the map has to win over both: a beat is 60 /
  // 90 s, or 32000 frames, and a bar of three is 96000. Without the map the search from 1 would
  // stop at 12000.
  ctx.tempo_map = &map;
  const auto beat = next_click(kRate, 1, ctx, 1);
  ASSERT_TRUE(beat);
  EXPECT_EQ(beat->position, 32000u);
  EXPECT_EQ(beat->kind, ClickKind::Beat);
  const auto bar = next_click(kRate, 1, ctx, 64001);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->position, 96000u);
  EXPECT_EQ(bar->kind, ClickKind::Bar);
}

TEST(Click, LevelsAccentsAndClamps) {
  // One setting and the click to look at: `sub` is the subdivision after clamping, `from` where
  // the search starts (0 finds the bar, 1 the first click after it), and `amplitude` the linear
  // level expected in slot 1.
  struct Case {
    ParamMap params;
    std::uint32_t sub;
    std::uint64_t from;
    float amplitude;
  };
  // The default level of -6 dB is a gain of about 0.501. The 6 dB accent brings a bar back to 1.0,
  // and a subdivision, 8 dB below a beat, comes to about 0.2.
  const float level = std::pow(10.0f, -6.0f / 20.0f);
  const Case cases[] = {
      {{}, 1, 0, level * std::pow(10.0f, 6.0f / 20.0f)},                         // bar, accented
      {{}, 1, 1, level},                                                           // beat
      {{{"subdivision", 2.0}}, 2, 1, level * 0.39810717f},                         // subdivision
      {{{"accent", 0.0}}, 1, 0, level},                                            // bar, accent off
      {{{"level_db", 10.0}, {"accent", 0.0}}, 1, 0, std::pow(10.0f, 6.0f / 20.0f)},  // +10 acts as +6
      {{{"subdivision", 0.0}}, 1, 1, level},                                       // 0 acts as 1
  };
  for (const Case& c : cases) {
    auto m = make_click(c.params);
    EXPECT_EQ(m->subdivision, c.sub);
    ProcessContext ctx;
    const auto at = next_click(kRate, m->subdivision, ctx, c.from);
    ASSERT_TRUE(at);
    // Playing ends with the click's own first frame, so the slots still describe that click. For
    // the subdivision case it is due at 12000 and 12001 frames are played; one fewer would leave
    // the bar's values in the slots.
    play(*m, static_cast<std::size_t>(at->position) + 1, {});
    EXPECT_FLOAT_EQ(m->meter.tap->level(1), c.amplitude);
    EXPECT_EQ(m->meter.tap->level(0), static_cast<float>(at->kind));
  }
  // With accent off a bar sounds exactly as a beat.
  auto plain = make_click({{"accent", 0.0}});
  const auto out = play(*plain, 26000, {});
  // The bar at 0 and the beat at 24000 are compared over their first 1440 frames, or 30 ms, which
  // the 26000 rendered frames cover for both.
  for (std::size_t i = 0; i < 1440; ++i) EXPECT_EQ(out[i], out[24000 + i]) << i;
}

TEST(Click, TicksRepeatTheirNoiseAndTailsOutliveTheTransport) {
  auto m = make_click({{"sound", 2.0}, {"accent", 0.0}});
  const auto out = play(*m, 49000, {});
  // The noise has to start from the same state for each click: a generator that ran on from one
  // tick to the next would give the beat at 24000 other samples than the bar at 0. The accent is
  // off so that their levels match.
  for (std::size_t i = 0; i < 960; ++i) ASSERT_EQ(out[i], out[24000 + i]) << i;

  // Stopped half way through a bell: the tail rings on, nothing new starts.
  auto bell = make_click({{"sound", 3.0}});
  // 2400 frames are the first 50 ms of the bell. The same metronome is then played on from song
  // position 2400, so its sounding voice carries over into the stopped transport.
  const auto playing = play(*bell, 2400, {});
  Transport stopped;
  stopped.playing = false;
  const auto tail = play(*bell, 48000, stopped, {256}, 2400);
  EXPECT_NE(tail[0], 0.0f);
  // The index counts from song frame 2400, so this begins at song frame 12000, 250 ms after the
  // bell was struck. The silence has to last through 24000 and 48000, where a running transport
  // would have started new clicks.
  for (std::size_t i = 12000 - 2400; i < tail.size(); ++i) ASSERT_EQ(tail[i], 0.0f) << i;
  EXPECT_NE(playing[100], 0.0f);
  // Reset cuts it.
  auto cut = make_click({{"sound", 3.0}});
  play(*cut, 2400, {});
  // The same bell was still sounding at this point in the test above, so the silence that follows
  // comes from the reset and not from the bell having ended.
  metronome_reset(*cut);
  for (float v : play(*cut, 1000, stopped, {256}, 2400)) ASSERT_EQ(v, 0.0f);
}

TEST(Click, BlockSizesAndAClickDueBeforeTheBlock) {
  const ParamMap p = {{"sound", 1.0}, {"subdivision", 3.0}};
  auto ref = make_click(p);
  // Three clicks to a beat put them 8000 frames apart. The second starts 64 frames into a
  // 256-frame block, so the exact match requires clicks to start at the right frame inside a
  // block, wherever the block begins.
  const auto want = play(*ref, 60000, {}, {256});
  for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {100, 1, 333}}) {
    auto m = make_click(p);
    EXPECT_EQ(play(*m, 60000, {}, sizes), want);
  }
  // Starting one sample after a beat, that beat is not played late.
  auto late = make_click({{"sound", 2.0}});
  // The blocks cover positions 24001 to 44000, between the beats at 24000 and 48000, so any sound
  // would be a click started late.
  const auto out = play(*late, 20000, {}, {256}, 24001);
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

// Two copies of one voice are rendered by the fast run and by its scalar twin. Each keeps its own
// state between calls, so an error in what one run leaves behind shows up in the next.
TEST(Click, VoiceRunsMatchSampleBySampleRendering) {
  for (std::uint8_t sound = 0; sound < 4; ++sound) {
    ClickVoice a{};
    a.length = a.remaining = 3001;  // not a multiple of four: the run ends in the plain loop
    a.amplitude = 0.7f;
    a.frequency = 1234.5f;
    a.noise = 0x2545F491u;
    a.sound = sound;
    ClickVoice b = a;
    std::vector<float> x(3100), y(3100);
    // Runs of 37 frames leave one over after groups of four and make the voice carry its state
    // across calls. It ends at frame 3001, four frames into a run, and the 99 frames after that
    // have to match as well.
    for (std::size_t at = 0; at < x.size(); at += 37) {
      const std::size_t n = std::min<std::size_t>(37, x.size() - at);
      render_click_run(a, kRate, x.data() + at, n);
      render_click_run_scalar(b, kRate, y.data() + at, n);
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
      // The bit patterns are compared because an ordinary comparison takes 0 and -0 as equal.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(x[i]), std::bit_cast<std::uint32_t>(y[i])) << int(sound) << " " << i;
    }
  }
}

// Every click read from its rendered shape, at rates whose end fade is and is not a whole
// number of samples, against rendering sample by sample; a pitch with no shape renders.
TEST(Click, ShapedClicksMatchSampleBySampleRendering) {
  for (float rate : {48000.0f, 44100.0f, 96000.0f}) {
    Metronome m;
    metronome_prepare(m, rate);
    // Preparing has to fill each slot. A length of 0 would leave the comparison below with only
    // the 50 frames of padding.
    for (const ClickShapes::Slot& slot : m.shapes.slots) {
      ASSERT_GT(slot.length, 0u);
    }
    for (std::uint8_t sound = 0; sound < 4; ++sound) {
      // Each sound has three slots in a row, one for each pitch, so sound 2 with p = 1 reads slot
      // 7. The fourth pass borrows the first slot's length but takes a frequency without a shape,
      // which sends it down the rendering path.
      for (int p = 0; p < 4; ++p) {
        ClickVoice a{};
        a.length = a.remaining = m.shapes.slots[sound * 3u + (p % 3)].length;
        a.frequency = p < 3 ? m.shapes.slots[sound * 3u + p].frequency : 1234.5f;
        a.amplitude = 0.7f;
        a.noise = 0x2545F491u;
        a.sound = sound;
        ClickVoice b = a;
        // The 50 extra frames lie past the end of the click and show whether reading a shape stops
        // where rendering does.
        std::vector<float> x(a.length + 50), y(a.length + 50);
        for (std::size_t at = 0; at < x.size(); at += 37) {
          const std::size_t n = std::min<std::size_t>(37, x.size() - at);
          play_click_run(m.shapes, a, rate, x.data() + at, n);
          render_click_run_scalar(b, rate, y.data() + at, n);
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(x[i]), std::bit_cast<std::uint32_t>(y[i]))
              << rate << " " << int(sound) << " " << p << " " << i;
        }
        // Playing from a shape has to leave the noise state where rendering would have left it,
        // although the samples were only read back.
        EXPECT_EQ(a.noise, b.noise);
      }
    }
  }
}

TEST(Click, ProcessDoesNotAllocate) {
  ClickProcessor p;
  p.prepare(kRate, 1024);
  p.set_params({{"sound", 3.0}, {"subdivision", 4.0}});
  std::vector<float> l(256), r(256);
  ProcessContext ctx;
  ctx.playing = true;
  // Preparation, settings and buffers all come before the scope, so only the processing calls are
  // counted.
  testing::AllocationScope scope;
  for (int i = 0; i < 200; ++i) {
    // The position is moved on by hand, as a host would. Otherwise each block would be the song's
    // first. The 51200 frames contain nine clicks at 6000-frame spacing, so the count covers
    // clicks starting as well as sounding.
    ctx.position = static_cast<std::uint64_t>(i) * 256u;
    p.process(l.data(), r.data(), 256, ctx);
  }
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

golden::Stereo render_golden(const golden::Case& c) {
  auto m = make_click(c.params);
  Transport fast;
  // A beat lasts 1200 frames at this tempo, or 600 between clicks with two subdivisions.
  fast.bpm = 2400.0;  // clicks close together, so the picked samples hear them
  const auto out = play(*m, golden::kFrames, fast);
  return {out, out};
}

// The expected samples belong to the exact render above. A change to its tempo, block size or
// frame count, or to a default that a case does not set, makes the tables invalid even if the
// sounds themselves are unchanged.
const golden::Case kCases[] = {
    {"beep",
     {},
     false,
     {0.0f, 0.19905621f, 0.67855537f, 0.7555273f, 0.8255761f, 0.7526269f,
      0.44149092f, 0.290516f, -0.1405582f, -0.2607647f, -0.5238924f, -0.54392254f,
      -0.5114565f, -0.43878636f, -0.19302563f, -0.09259626f, 0.16892083f, 0.22807433f,
      0.34238052f, 0.3327969f, 0.2672913f, 0.21193407f, 0.05431473f, -7.181303e-07f,
      -0.1280079f, -0.14725383f, -0.17729485f, -0.15967637f, -0.106059335f, -0.07459915f,
      -4.993427e-07f, 0.020213075f, 0.06202036f, 0.06190503f, 0.059425753f, 0.04725979f,
      0.023511343f, 0.012955522f, 0.41941804f, -0.068523765f, -0.39784545f, 0.38677064f,
      -0.00422684f, -0.30861214f, 0.31750658f, -0.045504913f, -0.28555605f, 0.28867626f,
      3.9992736e-07f, -0.22077051f, 0.2263975f, -0.03211818f, -0.19939065f, 0.19941303f,
      -7.528781e-08f, -0.1488308f, 0.150521f, -0.021058083f, -0.12865846f, 0.12661354f,
      -2.815472e-07f, -0.09102922f, 0.09007661f, -0.012323134f, -0.07335805f, 0.07027732f,
      -2.5234974e-07f, -0.047364462f, 0.045065295f, -0.0059150937f, -0.033490792f, 0.030404896f,
      7.66434e-09f, -0.017837787f, 0.015486133f, -0.0018323411f, -0.4240205f, 0.43040305f,
      2.8264213e-07f, -0.33302453f, 0.3442854f, -0.049291123f, -0.3095442f, 0.3135646f,
      1.0511096e-07f, -0.24096419f, 0.2477786f, -0.035247006f, -0.219485f, 0.22018544f,
      -3.336856e-07f, -0.16549085f, 0.16804351f, -0.02360536f, -0.14489475f, 0.14327005f,
      3.8707532e-07f, -0.10415424f, 0.10374123f, -0.014288734f, -0.085736744f, 0.08281791f,
      -3.9041214e-07f, -0.056955602f, 0.05487146f, -0.0072992737f, -0.042010818f, 0.038829617f,
      -2.6694849e-08f, -0.023894079f, 0.021434108f, -0.0026349456f, -0.013717852f, 0.46474487f,
      1.6979837e-07f, -0.36015815f, 0.3725786f, -0.05336751f, -0.335283f, 0.3397251f,
      -2.6069182e-07f, -0.262042f, 0.27012333f, -0.03852126f, -0.24054423f, 0.24198683f,
      -5.518325e-07f, -0.18303382f}},
    {"wood",
     {{"sound", 1.0}, {"subdivision", 2.0}},
     false,
     {0.0f, 0.1622272f, 0.3969201f, -0.23445514f, 0.40151358f, -0.2507847f,
      0.07536311f, 0.02658217f, -0.3220358f, 0.34540603f, -0.5400386f, 0.48414508f,
      -0.48617917f, 0.37947786f, -0.24417762f, 0.12707692f, 0.016807524f, -0.112491205f,
      0.16058384f, 0.0022585392f, 0.2862751f, -0.0585697f, 0.23267934f, -0.018508285f,
      0.12649171f, 0.069357276f, 0.041408293f, 0.1297418f, 0.027970562f, 0.11861136f,
      0.079273954f, 0.050567012f, 0.14217435f, -0.019530084f, 0.16173175f, -0.04227751f,
      0.1213862f, -0.008955797f, -0.24621236f, -0.5231675f, -0.15806642f, 0.22592773f,
      0.15021338f, 0.046230767f, -0.09751746f, 0.08168872f, 0.30657408f, 0.13299595f,
      -0.13553016f, -0.2578343f, -0.061186336f, 0.11733071f, 0.09626021f, 0.028121697f,
      -0.04318801f, 0.032567736f, 0.12832189f, -0.040871717f, -0.3042345f, -0.18379098f,
      -0.18626478f, -0.032447845f, -0.026018143f, -0.121443875f, -0.0630863f, -0.12572524f,
      -0.0013886169f, -0.06984396f, -0.12637939f, -0.09896098f, -0.102551155f, 0.010482812f,
      -0.040493377f, -0.027660735f, -0.0476644f, -0.05151824f, 0.21217057f, 0.021449741f,
      -0.37078473f, -0.36240143f, -0.010762796f, 0.32887486f, 0.23470724f, -0.017658273f,
      -0.18119848f, -0.11755378f, 0.07473883f, 0.022490345f, -0.16545188f, -0.15573177f,
      0.020042099f, 0.15411824f, 0.11838399f, -0.025893424f, 0.12428245f, 0.04702001f,
      0.14782992f, 0.18319914f, -0.014114194f, 0.11097687f, 0.08173878f, 0.20249712f,
      0.15680766f, 0.046975605f, 0.06627932f, -0.001391381f, 0.10889031f, 0.052212767f,
      0.02429335f, 0.03649994f, 0.0371401f, 0.10561466f, 0.04857175f, -0.23174448f,
      -0.47012746f, -0.2149211f, 0.21057907f, 0.25953346f, -0.05282095f, -0.09856643f,
      0.1490853f, 0.24493174f, 0.136385f, -0.1266037f, -0.24338765f, -0.08166904f,
      0.106657736f, 0.14940059f}},
    {"tick",
     {{"accent_db", 12.0}, {"sound", 2.0}},
     false,
     {0.9220955f, -1.7384452f, -0.6023942f, 0.8352164f, 0.6530685f, -0.27710578f,
      -0.38311964f, -0.024410168f, 0.13890716f, 0.11853836f, 5.9059903e-07f, -0.1041166f,
      -0.04780597f, 0.058033604f, 0.04537734f, -0.019253936f, -0.026620539f, -0.0016959328f,
      0.009651691f, 0.0082363775f, 8.207372e-08f, -0.0072343876f, -0.0033216318f, 0.004032367f,
      0.0031530017f, -0.0013378204f, -0.0018497006f, -0.00011788241f, 0.00067065173f, 0.0005722784f,
      0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
      0.0f, 0.0f, 0.20936814f, 0.20164762f, 0.22284392f, 0.11681426f,
      -0.088728994f, -0.1009682f, -0.06581094f, -0.027819121f, 0.03860758f, 0.038160436f,
      0.017913954f, 0.0048939856f, -0.015484046f, -0.013733253f, -0.004266255f, 6.674484e-08f,
      0.0058520813f, 0.0047263536f, 0.0007505038f, -0.00057964656f, -0.0021060628f, -0.0015554994f,
      -8.374629e-09f, 0.00039026575f, 0.0007248077f, 0.0004874659f, -8.888542e-05f, -0.00019409797f,
      -0.00023854485f, -0.00010197344f, 0.0f, 0.0f, 0.0f, 0.0f,
      0.0f, 0.0f, 0.0f, 0.0f, 0.16119458f, 0.30572245f,
      0.13236767f, 0.03616155f, -0.11441203f, -0.10147574f, -0.031523433f, 6.725203e-08f,
      0.043241393f, 0.034923285f, 0.0055457004f, -0.0042830855f, -0.0155617995f, -0.011493667f,
      -4.1253735e-08f, 0.0028837097f, 0.0053556566f, 0.0036019487f, -0.0006568438f, -0.0014341681f,
      -0.0017626085f, -0.0010637265f, 0.00044221655f, 0.00062403793f, 0.0005523694f, 0.00028954883f,
      -0.00021993238f, -0.00025027737f, -0.00016313003f, -2.8733014e-06f, 0.0f, 0.0f,
      0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.14842716f,
      0.4036077f, 0.25804994f, 0.040977057f, -0.03164763f, -0.11498707f, -0.08492756f,
      -1.5241308e-07f, 0.021307562f, 0.039573226f, 0.02661496f, -0.0048532956f, -0.010597185f,
      -0.013024087f, -0.007859918f}},
    {"bell",
     {{"level_db", 0.0}, {"sound", 3.0}},
     false,
     {0.0f, -1.2258217f, -0.08582607f, 1.2181104f, 0.8129311f, -1.2541282f,
      -0.22450043f, 0.97216004f, 1.1535025f, -1.2248812f, -0.2958566f, 0.529327f,
      1.2221537f, -1.1685349f, -0.28531018f, -0.12238772f, 1.2021984f, -1.0936428f,
      -0.1866944f, -0.693105f, 1.1575053f, -0.9988622f, -0.00020888644f, -0.9574566f,
      1.1062813f, -0.8788007f, 0.2529621f, -1.018956f, 1.053347f, -0.7312276f,
      0.5124691f, -1.0049056f, 0.99892217f, -0.56691784f, 0.7047895f, -0.96844864f,
      0.93981194f, -0.41288525f, 1.5421765f, -1.6075053f, 0.9227326f, 0.28167698f,
      0.16990948f, -0.3595358f, 0.5419787f, -0.4778986f, 0.9221219f, -0.38863343f,
      -0.025438905f, 0.38168132f, 0.25012785f, -0.92645437f, 0.9043398f, -0.9137273f,
      1.3687489f, -1.2855349f, -0.026626684f, 0.09947637f, 0.20698684f, -0.37408772f,
      -0.23026074f, -0.6652823f, 0.6828056f, -0.09432128f, -0.8681563f, 0.05153805f,
      0.19348943f, -0.4402024f, 0.09985909f, -0.99931f, 1.0664556f, -0.29239324f,
      -0.48228052f, -0.12713242f, 0.046478897f, 0.47709617f, 0.5580532f, -0.7055522f,
      -0.13897039f, 1.0454429f, -1.1302911f, 1.124021f, -0.9919175f, -0.22827539f,
      1.037869f, -1.0691397f, 1.0461972f, -0.78134847f, -0.14095622f, 0.55831915f,
      -0.46136162f, -0.43178943f, 0.6471711f, -0.6078384f, -0.27108067f, 0.9004405f,
      -0.9379457f, 0.9266719f, -0.7959636f, -0.29668248f, 0.8580563f, -0.87488353f,
      0.84608746f, -0.51279104f, -0.19468677f, 0.35855627f, -0.12757023f, -0.5639126f,
      0.6320337f, -0.5046952f, -0.34852132f, 0.7601378f, -0.7755742f, 1.2070806f,
      -1.0939937f, -0.07469912f, 1.0290891f, -1.0701492f, 0.99062705f, -0.24578616f,
      -0.29271886f, 0.12801218f, 0.5223516f, -0.9925041f, 0.9924923f, -0.8458176f,
      -0.3456192f, 0.9849087f}},
};

TEST(ClickGolden, OutputMatchesTables) { golden::check("click", kCases, render_golden); }

}  // namespace
}  // namespace brovane
