// The drum kit's note map, chokes, kits and levels, timing of a hit, reset, block sizes,
// allocation and golden tables.
#include <gtest/gtest.h>

#include "engine/devices/instruments/drums/drums_processor.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/devices/drums/drums_fixture.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/golden.hpp"

namespace brovane {
namespace {

using namespace drums_test;

// The lowest active index wins, so the result names the drum hit only when a single one sounds.
// kDrumCount, one past the last index, means that no voice is active.
std::size_t active_drum(const DrumSynth& d) {
  for (std::size_t k = 0; k < kDrumCount; ++k) {
    if (d.voices[k].active) return k;
  }
  return kDrumCount;
}

TEST(DrumsKit, NoteMap) {
  struct Case {
    Hit h;
    std::size_t drum;
  };
  // Several notes can share a drum, as 35 and 36 do, or 42 and 44. Notes without a drum, such as
  // 34, 52 and 60, must start nothing at all. A note-on with velocity 0 is a release by MIDI
  // convention, so neither it nor a real note off may start a voice.
  const Case cases[] = {
      {hit(0, 35), 0},  {hit(0, 36), 0},  {hit(0, 52), kDrumCount}, {hit(0, 53), 10}, {hit(0, 42), 4},
      {hit(0, 44), 4},  {hit(0, 46), 5},  {hit(0, 34), kDrumCount}, {hit(0, 60), kDrumCount},
      {hit(0, 38, 0), kDrumCount},  // velocity 0
      {{0, 0x80, 38, 100}, kDrumCount},  // note off
  };
  for (const Case& c : cases) {
    // Each case gets a fresh kit, because a voice still ringing from the case before could be the
    // one that active_drum finds.
    auto d = make_kit({});
    // The samples are dropped; what counts is the voice state left behind. Sixteen frames deliver
    // the event at frame 0 and are short enough for the drum to be still active.
    play(*d, 16, {c.h});
    EXPECT_EQ(active_drum(*d), c.drum) << int(c.h.data1);
  }
  // The pad table has to agree with the note map: entry 4 is the drum that notes 42 and 44 start
  // in the cases above.
  EXPECT_EQ(PAD_ROLES[4].label, "Closed Hat");
  EXPECT_EQ(PAD_ROLES[11].note, 56);
}

TEST(DrumsKit, ClosedHatChokesTheOpenHatOnly) {
  auto d = make_kit({});
  // Both hits fall into one 100-frame block, so the choke has to act on a voice started earlier in
  // that same block.
  play(*d, 100, {hit(0, 46), hit(50, 42)});
  // The closed hat comes at frame 50, which leaves 50 frames of the first call and 1838 here: 1888
  // frames, about 39 ms at 48 kHz, for the open hat to fade out and free its voice.
  play(*d, 1838, {});
  EXPECT_FALSE(d->voices[5].active);
  auto e = make_kit({});
  // The reverse order must leave the closed hat alone. Checking active is not enough, since a
  // voice may still be active while it fades; a fade of exactly 1.0 shows that no choke has begun.
  play(*e, 100, {hit(0, 42), hit(10, 46)});
  EXPECT_TRUE(e->voices[4].active);
  EXPECT_EQ(e->voices[4].fade, 1.0f);
  // All sound off cuts every voice the same way.
  auto f = make_kit({});
  play(*f, 100, {hit(0, 49), hit(0, 51), {50, 0xb0, 120, 0}});
  // The controller message also comes at frame 50, so these voices get the same 1888 frames to end
  // as the choked hat.
  play(*f, 1838, {});
  EXPECT_EQ(active_drum(*f), kDrumCount);
}

TEST(DrumsKit, KitsAndLevels) {
  struct Kit {
    double value;
    float kick_start;
  };
  // Settings between and beyond the whole kit numbers must still select a kit: 2.5 and 7.0 both
  // end up with the 130 Hz kick, while -1.0 gives one that starts at 150 Hz.
  for (const Kit& k : {Kit{2.5, 130.0f}, Kit{-1.0, 150.0f}, Kit{1.0, 120.0f}, Kit{7.0, 130.0f}}) {
    auto d = make_kit({{"kit", k.value}});
    EXPECT_EQ(d->sounds[0].start_hz, k.kick_start) << k.value;
  }
  EXPECT_NEAR(make_kit({{"kit", 3.0}})->sounds[9].metal_hz, 40.42f, 1e-4f);
  // These three notes all follow snare_db, so each is checked at the bottom of the range and just
  // above it.
  for (std::uint8_t note : {38, 39, 37}) {
    // At -60 the level is a true off: the sum of squares must be exactly zero, not merely 60 dB
    // down.
    auto muted = make_kit({{"snare_db", -60.0}});
    const Out m = play(*muted, 4800, {hit(0, note)});
    EXPECT_EQ(rms(m.left, 0, 4800), 0.0) << int(note);
    // A tenth of a decibel higher the drum must sound again, so the cut to silence belongs to the
    // end of the range alone.
    auto soft = make_kit({{"snare_db", -59.9}});
    auto full = make_kit({});
    const double s = rms(play(*soft, 4800, {hit(0, note)}).left, 0, 4800);
    const double f = rms(play(*full, 4800, {hit(0, note)}).left, 0, 4800);
    // Needed beside the decibel check: with s at zero the logarithm is minus infinity, which would
    // pass as below -50.
    EXPECT_GT(s, 0.0);
    // -50 dB is an amplitude ratio of about 0.0032. The bound is looser than the -59.9 that was
    // set, so it checks that the level takes effect, not its exact value.
    EXPECT_LT(20.0 * std::log10(s / f), -50.0);
  }
}

TEST(DrumsKit, HitInAnEmptyBlockSoundsFromTheNextBlocksFirstSample) {
  auto d = make_kit({});
  std::vector<float> l(256), r(256);
  const MidiEvent on[] = {{0, 0x90, 36, 127, 3}};
  ProcessContext ctx;
  ctx.events = on;
  // The spans have no frames but the event list has one entry. A process call that returned early
  // on an empty block would lose the hit.
  drums_process(*d, std::span<float>(l.data(), 0), std::span<float>(r.data(), 0), ctx);
  drums_process(*d, l, r, ProcessContext{});
  // The second call brings no events and the buffers started at zero, so a nonzero first sample
  // can only come from the hit taken in before, and without any delay.
  EXPECT_NE(l[0], 0.0f);
}

TEST(DrumsKit, ResetRestartsEveryNoiseSequence) {
  auto d = make_kit({});
  const Out first = play(*d, 2000, {hit(0, 38)});
  // Moves the state away from the start: the noise of the drums hit has advanced and voices may
  // still ring when the reset comes.
  play(*d, 3000, {hit(0, 42), hit(100, 38)});
  drums_reset(*d);
  // Exact equality, since the noise has to repeat sample by sample and nothing of the earlier hits
  // may remain.
  EXPECT_EQ(play(*d, 2000, {hit(0, 38)}).left, first.left);
  // Voice 1 is left out because the snare hit just played has used its noise. The others have not
  // been struck since the reset and must still hold the seed, which includes the hat voice that
  // was hit before it.
  for (const DrumVoice& v : d->voices) {
    if (&v != &d->voices[1]) {
      EXPECT_EQ(v.noise, kDrumNoiseSeed);
    }
  }
}

// Shared by the block-size test and the golden tables. Some hits fall on the same frame, such as
// 36 and 42 at 0, and the closed hat at 9000 follows the open one at 6000, so chokes and
// overlapping voices are part of the result. The last hit is at 21500, inside the 24000 frames of
// the block test.
const std::vector<Hit> kGroove = {hit(0, 36),       hit(0, 42, 90),  hit(3000, 42, 60), hit(6000, 38),
                                  hit(6000, 46, 80), hit(9000, 42, 70), hit(9100, 41),    hit(12000, 36, 100),
                                  hit(12000, 49),   hit(15000, 39),  hit(15500, 56, 40), hit(18000, 51),
                                  hit(18000, 36, 127), hit(21000, 45), hit(21500, 48)};

TEST(DrumsKit, BlockSizesGiveTheSameSamplesAndTheLaneMeans) {
  const ParamMap p = {{"kit", 2.0}, {"drive", 0.6}, {"tone", 0.4}};
  auto ref = make_kit(p);
  const Out want = play(*ref, 24000, kGroove, {256});
  // The sizes are repeated in turn, so the third list gives blocks of 100, 1, 333, 100 and so on.
  // This moves each hit to another place in its block: frame 6000 has offset 112 in blocks of 256,
  // but 0 when each block is one frame.
  for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {100, 1, 333}}) {
    auto d = make_kit(p);
    const Out got = play(*d, 24000, kGroove, sizes);
    // Compared bit for bit, so no state of the kit may advance once per block instead of once per
    // sample.
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.right, want.right);
  }
  const std::vector<float> lane = device_test::lane_values(*ref->meter.tap, 0);
  ASSERT_EQ(lane.size(), 8192u);
  for (std::size_t i = 0; i < lane.size(); i += 111) {
    // The lane holds the last 8192 of the 24000 frames, oldest first, so entry 0 is frame 15808.
    // The step of 111 checks a sample of the lane and ends at entry 8103, which is frame 23911.
    const std::size_t f = 24000 - lane.size() + i;
    EXPECT_EQ(lane[i], (want.left[f] + want.right[f]) * 0.5f);
  }
}

TEST(DrumsKit, ActivitySlotsAndNoAllocation) {
  DrumsProcessor p;
  // Prepared for blocks of up to 1024 frames, while the calls below pass 256: a block may be
  // shorter than the size announced.
  p.prepare(kRate, 1024);
  p.set_params({});
  std::vector<float> l(256), r(256);
  const MidiEvent events[] = {{0, 0x90, 36, 127, 3}, {10, 0x90, 38, 64, 3}, {20, 0x90, 49, 127, 3}};
  ProcessContext ctx;
  ctx.events = events;
  {
    // Buffers, events and the prepared processor all exist before the scope opens, so it counts
    // process alone. Frees are checked along with allocations, because either can stall an audio
    // thread.
    testing::AllocationScope scope;
    p.process(l.data(), r.data(), 256, ctx);
    // Fifty more blocks carry the voices through their decay as well: 51 blocks of 256 frames are
    // 13056 frames, about 0.27 s. That is also the time after which the levels below are read.
    for (int i = 0; i < 50; ++i) p.process(l.data(), r.data(), 256, ProcessContext{});
    EXPECT_EQ(scope.counts().allocations, 0u);
    EXPECT_EQ(scope.counts().frees, 0u);
  }
  auto tap = p.meter_tap();
  EXPECT_GT(tap->level(9), 0.0f);   // the crash still rings
  EXPECT_EQ(tap->level(4), 0.0f);   // no hat was hit
  // The level must stay within 1.0 even for a hit at full velocity.
  EXPECT_LE(tap->level(9), 1.0f);
}

// A new kit for each case keeps voices and noise of one table out of the next, so the cases do not
// depend on their order.
golden::Stereo render_golden(const golden::Case& c) {
  auto d = make_kit(c.params);
  std::vector<Hit> dense;
  // Squeezes the groove to a sixth of its length so that the hits come early in the render. The
  // division drops fractions: 9100 becomes 1516 and the last hit, 21500, becomes 3583. Hits on the
  // same frame stay together and the order is kept.
  for (const Hit& h : kGroove) dense.push_back({h.at / 6, h.status, h.data1, h.data2});
  const Out o = play(*d, golden::kFrames, dense);
  return {o.left, o.right};
}

const golden::Case kCases[] = {
    {"studio",
     {},
     false,
     {0.15307924f, 0.41675606f, 0.40213752f, 0.3944255f, 0.28066286f, -0.005106415f,
      -0.21187046f, -0.36432782f, -0.3844146f, -0.3778033f, -0.12810452f, 0.11489728f,
      0.33455804f, 0.3968972f, 0.38174513f, 0.29936427f, 0.05335589f, -0.2313606f,
      -0.34937024f, -0.3871183f, -0.37008366f, -0.29315463f, 0.007365914f, 0.18994243f,
      0.35090986f, 0.38335818f, 0.3723615f, 0.30590892f, 0.1464664f, -0.13503054f,
      -0.3066691f, -0.35781014f, -0.12399257f, -0.043547526f, -0.31638882f, -0.15316673f,
      -0.0074095884f, 0.23156968f, 0.37630168f, 0.4272356f, 0.34430474f, 0.25747752f,
      0.01046576f, -0.038292654f, -0.07026115f, -0.19933471f, -0.29029822f, -0.42190045f,
      -0.26903528f, 0.28671563f, 0.41351557f, 0.4347278f, 0.39803842f, 0.09817202f,
      0.07249621f, -0.08766725f, 0.23429662f, 0.32625067f, 0.21688782f, 0.1977876f,
      -0.06622259f, -0.3089082f, -0.38368192f, 0.12134477f, 0.20548421f, -0.22260286f,
      -0.18731984f, -0.12418715f, -0.27319512f, -0.08490576f, 0.1586848f, 0.12585294f,
      0.085941486f, -0.12149559f, -0.19524868f, -0.01722378f, 0.16442457f, 0.17290907f,
      -0.09177652f, -0.08814712f, -0.09902237f, -0.30288756f, -0.10752369f, -0.033979394f,
      0.11374946f, 0.2207913f, 0.045191277f, -0.042519223f, -0.108408526f, -0.14518642f,
      0.20274813f, 0.19434817f, 0.19369674f, 0.10168482f, 0.2397149f, 0.42849088f,
      0.35990968f, 0.31804863f, 0.12436413f, -0.31847984f, -0.40826726f, -0.44498578f,
      -0.386618f, -0.3480718f, -0.075090185f, 0.42572823f, 0.43923151f, 0.4424922f,
      0.409232f, 0.0773192f, 0.012701396f, -0.3413057f, -0.2525665f, -0.25255978f,
      -0.33416194f, -0.4302866f, -0.3514218f, 0.42611235f, 0.4517165f, 0.45232102f,
      0.27785355f, -0.21214406f, -0.13139197f, -0.2934144f, -0.25550404f, -0.37319025f,
      -0.4309488f, -0.30236828f}},
    {"deep",
     {{"decay", 2.0}, {"kit", 1.0}},
     false,
     {0.15098085f, 0.3666166f, 0.38803625f, 0.40044525f, 0.36618942f, 0.27655566f,
      0.17333631f, -0.13747002f, -0.3215755f, -0.40735853f, -0.38123173f, -0.3735888f,
      -0.2562743f, 0.022702929f, 0.23908667f, 0.34636697f, 0.38463536f, 0.38091198f,
      0.3545104f, 0.2466435f, 0.020345125f, -0.2146212f, -0.30125248f, -0.38686082f,
      -0.3821016f, -0.36224556f, -0.2927107f, -0.13847637f, 0.12595826f, 0.26743436f,
      0.3566092f, 0.3945878f, 0.43548208f, 0.43858963f, 0.27360415f, 0.06778325f,
      -0.29926372f, -0.413001f, -0.4137072f, -0.29107234f, -0.2885953f, -0.11757449f,
      -0.19044955f, -0.15831563f, 0.039628413f, 0.23666856f, 0.42485628f, 0.40772897f,
      0.44360238f, 0.4442637f, 0.41503686f, 0.3339691f, -0.016231338f, -0.3514801f,
      -0.3449249f, -0.42276213f, -0.40044782f, -0.40000287f, -0.3693319f, -0.10292924f,
      0.12913664f, 0.31217566f, 0.30324978f, 0.42937016f, 0.32042786f, -0.22320129f,
      -0.2569478f, 0.06348038f, -0.035187393f, 0.10631606f, 0.2993612f, 0.22274502f,
      0.017383616f, -0.3066982f, -0.3944655f, -0.36497438f, -0.25350457f, -0.066988096f,
      0.09603934f, 0.32793564f, 0.4017192f, 0.277811f, 0.3060942f, 0.059029058f,
      -0.1378758f, -0.14343116f, -0.34769437f, -0.3224617f, -0.3429646f, -0.38357f,
      -0.16665119f, -0.13859445f, 0.18338314f, 0.36554757f, 0.44354424f, 0.4519394f,
      0.44540575f, 0.42986327f, 0.3225269f, -0.21414505f, -0.3721556f, -0.44604024f,
      -0.3929528f, -0.41642323f, -0.35737982f, 0.108254634f, 0.1513555f, 0.30441943f,
      0.32722333f, 0.37948218f, 0.43527645f, 0.4259623f, 0.43738133f, 0.3745874f,
      -0.1351978f, -0.4493824f, -0.4503179f, -0.33308166f, 0.2728396f, 0.41027308f,
      -0.27497163f, -0.19446547f, 0.27628267f, 0.4098729f, 0.4401365f, 0.42579502f,
      0.16041163f, 0.04414182f}},
    {"electro",
     {{"drive", 1.0}, {"kit", 2.0}, {"tune_st", 5.0}},
     false,
     {0.35251102f, 0.40100408f, -0.3499213f, -0.40064874f, 0.39166138f, 0.40048456f,
      -0.39210474f, -0.40016758f, 0.3836929f, 0.40066758f, -0.25525132f, -0.4008413f,
      -0.22066061f, 0.40077433f, 0.3996287f, -0.3929202f, -0.40082443f, -0.32355767f,
      0.40031025f, 0.40064403f, -0.1254419f, -0.4006865f, -0.3992281f, 0.14999023f,
      0.40068677f, 0.40041694f, 0.008291058f, -0.39994952f, -0.40072584f, -0.37576577f,
      0.39265946f, 0.40081325f, 0.4010028f, 0.3295537f, -0.40099f, -0.39586088f,
      -0.3634487f, -0.28041568f, 0.293368f, 0.3873889f, -0.021428004f, -0.37759593f,
      -0.3988584f, -0.2244896f, -0.3977871f, -0.3873197f, 0.39975357f, 0.38553366f,
      0.40100193f, 0.40100405f, 0.14751612f, -0.3533388f, -0.2437245f, -0.3994772f,
      -0.40100336f, -0.4009163f, 0.37058145f, 0.40084317f, 0.39074302f, -0.28092784f,
      0.40090212f, 0.393781f, -0.39446607f, 0.104763f, 0.3990041f, -0.40057477f,
      -0.07659706f, 0.038731866f, -0.39534643f, 0.38886568f, -0.37992206f, -0.38287458f,
      0.1382128f, -0.36983615f, -0.35102987f, -0.08718431f, 0.25340468f, 0.37334654f,
      -0.39554793f, -0.36889103f, 0.37078315f, 0.34890723f, 0.002913327f, 0.076460406f,
      -0.20707518f, -0.39338273f, -0.1509716f, 0.40099373f, 0.38800997f, -0.16265383f,
      -0.40087715f, -0.27481207f, 0.38574177f, 0.40096346f, 0.40093037f, 0.40100348f,
      -0.38005102f, -0.264638f, 0.40086955f, 0.40051493f, -0.40100402f, -0.40082446f,
      0.40100378f, 0.40100366f, -0.39901298f, -0.40100342f, 0.08105512f, 0.401003f,
      0.40061358f, -0.40025094f, -0.3548862f, -0.40095472f, 0.40063283f, 0.40100408f,
      -0.39997357f, -0.40100396f, -0.39112616f, -0.39293495f, 0.40100402f, 0.40100405f,
      -0.392709f, -0.40064257f, -0.40095392f, -0.31719017f, 0.40100387f, 0.40100408f,
      -0.39997274f, 0.386383f}},
    {"dusty",
     {{"hats_db", -12.0}, {"kit", 3.0}, {"tone", -0.7}},
     false,
     {0.057178803f, 0.35787362f, 0.37590566f, 0.39505416f, 0.3492763f, 0.2475254f,
      -0.033338748f, -0.2643516f, -0.36763194f, -0.38464233f, -0.3663807f, -0.2603883f,
      -0.026795944f, 0.21889259f, 0.3502835f, 0.38278115f, 0.37632018f, 0.32076377f,
      0.15206116f, -0.08772696f, -0.28916815f, -0.36295006f, -0.38141692f, -0.36263567f,
      -0.28239968f, -0.116764694f, 0.1256938f, 0.28455457f, 0.36020765f, 0.3797804f,
      0.36197138f, 0.30624068f, 0.3350839f, 0.20737296f, -0.29154202f, -0.3845911f,
      -0.4103076f, -0.4088426f, -0.25104892f, -0.007608786f, -0.014025364f, 0.14776985f,
      0.25034678f, 0.36740556f, 0.4213026f, 0.39460152f, 0.34561238f, -0.04582979f,
      -0.048064142f, 0.19651346f, 0.19017293f, 0.17773934f, -0.29622918f, -0.43311375f,
      -0.43499938f, -0.42811465f, -0.232266f, 0.13832772f, 0.3822666f, 0.42314824f,
      0.40516832f, 0.4158967f, 0.36060128f, 0.4273463f, 0.35797966f, 0.03801094f,
      -0.04719549f, 0.10412054f, -0.09041303f, 0.031710375f, 0.043445226f, 0.16335f,
      -0.06744717f, -0.27449816f, -0.33828077f, -0.24591741f, -0.0484745f, 0.20389022f,
      0.27536836f, 0.29627737f, -0.034418724f, 0.153967f, 0.08661649f, -0.005900387f,
      -0.20245837f, -0.17571065f, -0.37316403f, -0.34750575f, -0.36463562f, -0.17926309f,
      0.16937429f, 0.35832724f, 0.42854968f, 0.41061667f, 0.423665f, 0.4332603f,
      0.34460187f, 0.42188278f, 0.11660686f, -0.115433335f, -0.25498912f, -0.4293355f,
      -0.41943753f, -0.39916316f, -0.23726091f, 0.21874814f, 0.31101102f, 0.41642806f,
      0.37042314f, 0.38544416f, 0.39843634f, 0.15362355f, 0.2110104f, -0.016069334f,
      -0.31277594f, -0.42962557f, -0.4474564f, 0.18008025f, 0.42218167f, 0.44035155f,
      0.089673914f, -0.15966325f, 0.062030863f, 0.36748478f, 0.38448778f, 0.20698772f,
      -0.20854893f, -0.28065252f}},
};

// Covers what the other tests leave open: they compare the kit with itself or check single
// properties, while the tables hold the sound itself to recorded values.
TEST(DrumsGolden, OutputMatchesTables) { golden::check("drums", kCases, render_golden); }

}  // namespace
}  // namespace brovane
