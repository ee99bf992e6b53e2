// Voice allocation and release, silence, block sizes, the vector groups against their
// plain loops, allocation, and the golden tables.
#include <gtest/gtest.h>

#include "engine/devices/instruments/synth/synth_processor.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/devices/synth/synth_fixture.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/golden.hpp"

namespace brovane {
namespace {

using namespace synth_test;

// Scans from slot 0 and gives the first voice that is not idle and holds the note, so a releasing
// voice still counts and, of two voices on one key, the lower slot wins. kSynthVoices, one past
// the last slot, means not found. The stage is tested as well as the note so that a number left in
// an idle slot can't match.
std::size_t voice_of(const SimpleSynth& s, std::uint8_t note) {
  for (std::size_t k = 0; k < kSynthVoices; ++k) {
    if (s.voices.stage[k] != kIdle && s.voices.note[k] == note) return k;
  }
  return kSynthVoices;
}

// Both halves rest on 16 notes filling the pool: with a slot to spare, note 80 or 90 would take
// that one and nothing would be stolen. The slot is looked up before the extra note and compared
// after it.
TEST(SynthVoices, StealingTakesTheOldestNoteEvenWhileVoicesRelease) {
  auto s = make_synth({{"sustain", 1.0}});
  std::vector<Note> notes;
  // One start per frame, note 40 at frame 0 up to note 55 at frame 15, gives each voice its own
  // age, so "oldest" has a single answer.
  for (std::uint8_t n = 0; n < 16; ++n) notes.push_back(on(n, static_cast<std::uint8_t>(40 + n)));
  play(*s, 64, notes);
  const std::size_t first = voice_of(*s, 40);
  // Frames count from 0 again in each play() call, but the synth keeps its voices, so this note
  // arrives 64 frames into its life.
  play(*s, 64, {on(0, 80)});
  EXPECT_EQ(voice_of(*s, 80), first);
  // The stolen slot must also have dropped its old note. Together with the check above this shows
  // that note 40 was replaced, not moved to another slot.
  EXPECT_EQ(voice_of(*s, 40), kSynthVoices);

  // All released but ringing: a new note still steals the oldest start.
  auto r = make_synth({{"release_ms", 5000.0}});
  notes.clear();
  for (std::uint8_t n = 0; n < 16; ++n) notes.push_back(on(n, static_cast<std::uint8_t>(40 + n)));
  // The note-offs come after the last start, at frame 20. A 5000 ms release is 240000 frames at 48
  // kHz, so 44 frames later all 16 voices still sound and voice_of finds them.
  for (std::uint8_t n = 0; n < 16; ++n) notes.push_back(off(20, static_cast<std::uint8_t>(40 + n)));
  play(*r, 64, notes);
  const std::size_t oldest = voice_of(*r, 40);
  play(*r, 64, {on(0, 90)});
  EXPECT_EQ(voice_of(*r, 90), oldest);
}

// Each case starts a fresh synth with three voices, sends one release event and counts the voices
// in kRelease. A voice that had already gone idle would not count, so the release has to outlast
// the 64 frames rendered after the event.
TEST(SynthVoices, ReleasesByNoteOffVelocityZeroAndControllers) {
  struct Case {
    const char* name;
    std::vector<Note> release;
  };
  // Velocity 0 is a note-on status that has to act as a note-off. The two controllers carry
  // different channel nibbles, 3 and 0, while the notes were started on 0, so the first also shows
  // that the channel doesn't limit the release.
  const Case cases[] = {
      {"note off", {off(0, 60)}},
      {"velocity 0", {on(0, 60, 0)}},
      {"all sound off", {{0, 0xb3, 120, 0}}},
      {"all notes off", {{0, 0xb0, 123, 0}}},
  };
  for (const Case& c : cases) {
    auto s = make_synth({{"sustain", 1.0}});
    // Note 60 is started twice and takes two voices, so a release by key has to find both of them,
    // not stop at the first match.
    play(*s, 64, {on(0, 60), on(1, 60), on(2, 62)});
    play(*s, 64, c.release);
    std::size_t releasing = 0;
    for (std::size_t k = 0; k < kSynthVoices; ++k) releasing += s->voices.stage[k] == kRelease;
    // The key releases leave note 62 held: 2 of 3 voices. The controllers name no key and release
    // all 3. "All sound off" is expected to go through kRelease too, rather than cut straight to
    // idle.
    EXPECT_EQ(releasing, c.release[0].status == 0x80 || c.release[0].status == 0x90 ? 2u : 3u) << c.name;
  }
}

// play() fills its buffers with 0.5 and -0.5 beforehand, so zeros here mean the synth wrote the
// silence itself, even with no voice to render. The meter must read 0 as well.
TEST(SynthVoices, SilenceWithoutNotes) {
  auto s = make_synth({});
  const Render r = play(*s, 1000, {});
  for (float v : r.left) ASSERT_EQ(v, 0.0f);
  for (float v : r.right) ASSERT_EQ(v, 0.0f);
  for (float v : device_test::lane_values(*s->meter.tap, 0)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(s->meter.tap->level(0), 0.0f);
  EXPECT_EQ(s->meter.tap->level(1), 0.0f);
}

// Keep the events in frame order: play_blocks hands them on in list order within a block. Notes 67
// and 72 have no note-off of their own and are released by controller 123 at frame 2600. The
// golden tables are rendered from this phrase too, so changing an event changes what they must
// hold.
const std::vector<Note> kPhrase = {on(0, 60), on(100, 64, 80), on(700, 67, 127), off(1500, 60), on(1600, 72, 30),
                                   off(2500, 64), {2600, 0xb0, 123, 0}, on(3000, 48)};

// Exact equality, with no tolerance, requires envelopes, phases and event times to advance by
// sample and not by block. The event at frame 100 sits at offset 100 of a 256 block, at offset 0
// with size 1, and at offset 35 of the 300 block in the mixed sizes, since 64 + 1 frames came
// before.
TEST(SynthVoices, BlockSizesGiveTheSameSamples) {
  for (int wave = 0; wave < 4; ++wave) {
    const ParamMap p = {{"wave", wave}, {"attack_ms", 2.0}, {"decay_ms", 50.0}, {"release_ms", 40.0}};
    auto ref = make_synth(p);
    const Render want = play(*ref, 4096, kPhrase, {256});
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {64, 1, 300, 13}}) {
      auto s = make_synth(p);
      EXPECT_EQ(play(*s, 4096, kPhrase, sizes).left, want.left) << wave;
    }
  }
}

// Two synths get the same parameters and notes, then one renders through synth_render and the
// other through synth_render_scalar. Rendering directly bypasses event handling, so the notes are
// delivered first by a one-frame play().
TEST(SynthVoices, VectorGroupsMatchTheirPlainLoops) {
  for (int wave = 0; wave < 4; ++wave) {
    const ParamMap p = {{"wave", wave}, {"attack_ms", 1.0}, {"decay_ms", 30.0}, {"release_ms", 20.0}};
    auto v = make_synth(p);
    auto s = make_synth(p);
    // Six is a multiple of neither 4 nor 8, so groups of either width include one that mixes
    // sounding and idle voices. The notes run from about 46 Hz to 12.5 kHz, phase steps of roughly
    // 0.001 to 0.26 cycles per sample.
    play(*v, 1, {on(0, 30), on(0, 61), on(0, 99), on(0, 127), on(0, 70), on(0, 52)});
    play(*s, 1, {on(0, 30), on(0, 61), on(0, 99), on(0, 127), on(0, 70), on(0, 52)});
    std::vector<float> a(3000, 0.0f), b(3000, 0.0f);
    synth_render(*v, a);
    synth_render_scalar(*s, b);
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 would pass as equal
      // otherwise.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << wave << " " << i;
    }
  }
}

// Note 64 starts again in each of the 20 blocks and is never released, which is more held starts
// than the 16 voices the stealing test fills, so the measured calls include stealing as well as
// starting and releasing.
TEST(SynthVoices, ProcessDoesNotAllocate) {
  SynthProcessor p;
  p.prepare(kRate, 1024);
  p.set_params({});
  std::vector<float> l(256), r(256);
  const MidiEvent events[] = {{0, 0x90, 60, 100, 3}, {10, 0x90, 64, 100, 3}, {200, 0x80, 60, 0, 3}};
  ProcessContext ctx;
  ctx.events = events;
  // Counting begins here, so the processor, buffers and events have to be set up above; their own
  // allocations would fail the test.
  testing::AllocationScope scope;
  for (int i = 0; i < 20; ++i) p.process(l.data(), r.data(), 256, ctx);
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

// A new synth for each case keeps voices and phases of one case out of the next. The phrase is
// fixed in frames and the block size is play()'s default of 256.
golden::Stereo render_golden(const golden::Case& c) {
  auto s = make_synth(c.params, golden::kSampleRate);
  const Render r = play(*s, golden::kFrames, kPhrase);
  return {r.left, r.right};
}

// Parameters a case doesn't list stay at the synth's defaults, so changing a default alters the
// expected output of each case that omits it.
const golden::Case kCases[] = {
    {"defaults",
     {},
     false,
     {0.0f, -0.017893452f, -0.017076103f, 0.0015153656f, 0.028116925f, 0.086196154f,
      -0.13124631f, -0.053424433f, -0.13369213f, -0.03401523f, 0.0925424f, 0.22541438f,
      -0.022988632f, -0.20421284f, -0.063254595f, 0.068148375f, 0.20697625f, 0.0074563473f,
      -0.21443373f, -0.084440164f, 0.05293232f, 0.18105303f, 0.008352221f, 0.01456197f,
      -0.090536f, 0.092086256f, -0.26347125f, -0.07075164f, 0.16121551f, 0.0496243f,
      -0.17938288f, -0.22178215f, 0.04461558f, 0.29306248f, 0.06235768f, -0.05655944f,
      -0.07716125f, 0.16822505f, -0.05832106f, 0.18552232f, 0.15742734f, 0.046315923f,
      -0.1762721f, 0.06472208f, 0.31963605f, -0.2300359f, -0.31427515f, -0.05324839f,
      0.19948837f, -0.30607086f, -0.06423497f, 0.16306515f, 0.09792941f, -0.160353f,
      -0.1797158f, 0.07104434f, 0.25110045f, 0.04606685f, -0.23300278f, -0.08983197f,
      0.18541715f, -0.009158954f, 0.14500774f, 0.12824072f, 0.02202326f, -0.168155f,
      0.09845023f, 0.061344072f, -0.2359488f, -0.22055f, 0.061592773f, 0.192511f,
      -0.2496735f, -0.042557683f, 0.13237831f, 0.16182086f, -0.29584682f, -0.15198106f,
      0.09844586f, 0.22213519f, 0.036369592f, -0.16976263f, -0.034253575f, 0.18764263f,
      0.009298064f, 0.12058596f, 0.1078413f, 0.015491977f, -0.107907906f, 0.0920704f,
      0.088229395f, -0.18425906f, -0.11880967f, 0.06699875f, 0.16449381f, -0.20203215f,
      -0.11317746f, 0.06315634f, 0.11251989f, -0.27277738f, -0.068462245f, 0.12621269f,
      0.25328058f, 0.14993763f, 0.06117697f, 0.17225084f, -0.02745141f, -0.12038538f,
      -0.16004905f, -0.014427587f, -0.16709295f, -0.06289851f, 0.11043687f, 0.13136369f,
      0.005335659f, 0.061143205f, 0.18701917f, -0.15160932f, -0.24515995f, -0.15648109f,
      0.0016865656f, 0.052793805f, -0.16986048f, -0.03062949f, 0.11365082f, 0.1964013f,
      0.13635473f, 0.08853638f}},
    {"square",
     {{"cutoff", 2000.0}, {"resonance", 4.0}, {"wave", 1.0}},
     false,
     {0.0f, 0.025817847f, 0.058966972f, 0.02421894f, -0.15759914f, -0.08467153f,
      0.233433f, 0.20368418f, 0.37570572f, -0.3098862f, -0.051962376f, -0.37499505f,
      0.10122259f, 0.14388062f, 0.38421386f, -0.39888757f, -0.26516658f, -0.08554268f,
      0.2526219f, 0.34956667f, 0.054347068f, -0.3169576f, -0.17402227f, 0.012751885f,
      -0.12838885f, -0.09879278f, 0.11630882f, 0.16429251f, -0.5351024f, 0.123832405f,
      0.5229111f, 0.4999125f, -0.55792475f, -0.4931171f, -0.25566894f, 0.24206759f,
      0.32089978f, 0.13159612f, -0.02155788f, -0.022609562f, -0.074369f, -0.16308661f,
      0.39677015f, 0.21775118f, -0.7308709f, -0.13917223f, 0.5910765f, -0.13949552f,
      -0.2841997f, 0.5912296f, 0.14281517f, -0.63032645f, -0.014201507f, 0.4519487f,
      0.34646934f, -0.36238658f, -0.3355186f, -0.09152739f, 0.45824137f, 0.43123513f,
      0.04328753f, -0.17293683f, 0.053423703f, -0.23126593f, -0.10708964f, 0.18790235f,
      -0.040097658f, -0.59968835f, 0.3387367f, 0.4379358f, -0.4358312f, -0.320541f,
      0.32137448f, 0.14237213f, -0.75352377f, -0.09847787f, 0.32692072f, 0.4676936f,
      -0.046824843f, -0.12062673f, -0.20226817f, 0.40976232f, 0.24981645f, -0.23621678f,
      -0.1520212f, 0.10856044f, -0.23840752f, -0.06388819f, 0.37784296f, -0.12762122f,
      -0.25600985f, 0.24995884f, 0.27876097f, -0.46966177f, -0.13750839f, 0.27328905f,
      0.23850687f, -0.35512802f, 0.053085316f, 0.57558376f, 0.04254937f, -0.14439954f,
      -0.43012834f, -0.34308204f, -0.04300633f, -0.0077384263f, -0.2309775f, 0.15986069f,
      0.3847948f, 0.051094785f, 0.24986824f, 0.40312186f, -0.601917f, -0.4809487f,
      0.11786799f, -0.12431558f, -0.4899217f, 0.30199435f, 0.42851576f, 0.27028757f,
      0.025272056f, 0.104331985f, 0.3834318f, -0.058911726f, -0.2446071f, -0.35131565f,
      -0.25086147f, -0.027858317f}},
    {"sine",
     {{"attack_ms", 0.5}, {"release_ms", 30.0}, {"wave", 2.0}},
     false,
     {0.0f, 0.16737914f, 0.16580935f, -0.0117841475f, -0.037386447f, -0.054402404f,
      -0.06230498f, 0.051227048f, 0.18346274f, 0.08731057f, -0.19060943f, -0.25698358f,
      0.039715502f, 0.31410986f, 0.1809236f, -0.19587803f, -0.32030427f, -0.026076447f,
      0.28628978f, 0.2027237f, -0.11822884f, -0.22707954f, -0.04246258f, 0.36516836f,
      0.028524138f, -0.23179862f, 0.08438454f, 0.19898859f, -0.21671718f, -0.2828527f,
      0.24505879f, 0.38477588f, -0.1357725f, -0.37700906f, -0.023872092f, 0.21318504f,
      0.09661168f, 0.028844796f, -0.008531421f, -0.20735206f, -0.18960118f, 0.2296947f,
      0.36344844f, -0.124228224f, -0.40372983f, 0.012400154f, 0.31195217f, -0.008586444f,
      -0.21350098f, 0.123257026f, 0.22446883f, -0.13360742f, -0.33393162f, 0.17354307f,
      0.34054443f, -0.15949513f, -0.2254392f, 0.0810402f, 0.09963672f, -0.005315557f,
      -0.041165765f, 0.018250361f, 0.012261823f, -0.12035394f, 0.06098938f, 0.21900724f,
      -0.17156899f, -0.23866458f, 0.23720957f, 0.20951608f, -0.21372412f, -0.2183818f,
      0.15630066f, 0.28706568f, -0.14539964f, -0.33968395f, 0.1802236f, 0.30126405f,
      -0.1853492f, -0.1818311f, 0.14189199f, 0.08427034f, -0.07581123f, -0.05576646f,
      0.05416115f, 0.037714064f, -0.071265735f, 0.0012087729f, 0.07126523f, -0.035409883f,
      -0.048528187f, 0.041736133f, 0.027609844f, -0.028545236f, -0.0133520095f, 0.13460577f,
      0.20649841f, 0.17985459f, 0.12503672f, 0.07237018f, -0.036772944f, -0.14763762f,
      -0.19317953f, -0.1761005f, -0.11921131f, -0.033164456f, 0.07233695f, 0.15349792f,
      0.18879734f, 0.1658504f, 0.097119994f, 0.0048844013f, -0.09796453f, -0.16428134f,
      -0.18241866f, -0.15032598f, -0.07221168f, 0.02317517f, 0.11707166f, 0.17123449f,
      0.17579997f, 0.13108195f, 0.045672294f, -0.04853129f, -0.13347247f, -0.17464344f,
      -0.16543859f, -0.11025344f}},
    {"triangle",
     {{"decay_ms", 20.0}, {"gain_db", 0.0}, {"sustain", 0.2},
      {"wave", 3.0}},
     false,
     {0.0003332089f, 0.03748353f, -0.077292025f, -0.30594614f, -0.08178676f, 0.1364208f,
      0.41006893f, 0.23543489f, -0.09810963f, -0.57088614f, -0.6046685f, 0.25426018f,
      0.7469715f, 0.18537474f, -0.5417353f, -0.48766404f, 0.1493775f, 0.5698731f,
      0.13792093f, -0.31729427f, -0.3107719f, 0.0569046f, 0.20619154f, 0.13033612f,
      -0.3183297f, 0.024189916f, 0.39998224f, -0.21750078f, -0.5760837f, 0.4515365f,
      0.63540787f, -0.4023675f, -0.536589f, 0.25252873f, 0.3722775f, -0.120905876f,
      -0.14445308f, 0.12874976f, -0.053733483f, -0.25641295f, 0.18975367f, 0.38114238f,
      -0.15637709f, -0.48054057f, 0.08724709f, 0.36578703f, 0.020106997f, -0.24908751f,
      0.049905024f, 0.14978936f, -0.13138944f, -0.21308196f, 0.18792243f, 0.3269784f,
      -0.23705643f, -0.28604856f, 0.20340236f, 0.06694146f, 0.04309264f, 0.03294791f,
      -0.21560492f, -0.007758543f, -0.022521578f, 0.008794978f, 0.24807937f, -0.098502055f,
      -0.35636023f, 0.16328102f, 0.21264108f, -0.096534945f, -0.093378924f, 0.0652322f,
      0.08712347f, -0.060667764f, -0.17826878f, 0.15993266f, 0.2705187f, -0.188414f,
      -0.23011287f, 0.123216696f, 0.14655381f, -0.016471758f, -0.06591712f, -0.06167677f,
      0.011168463f, -0.035425484f, 0.05087445f, 0.15948913f, -0.084053546f, -0.22377509f,
      0.11435571f, 0.14741114f, -0.09462349f, -0.073783554f, 0.109868124f, 0.14158425f,
      -0.031366646f, -0.14868362f, -0.06295736f, -0.27940446f, -0.7204361f, -0.5441725f,
      0.012266606f, 0.24172264f, 0.29287714f, 0.42571655f, 0.34928071f, 0.20615344f,
      -0.017087966f, -0.08813275f, -0.14643076f, -0.37202924f, -0.3120614f, -0.024356551f,
      0.08411377f, 0.049791135f, 0.15735817f, 0.27660382f, 0.1515146f, -0.022195231f,
      -0.08206214f, 0.0111093f, -0.08512295f, -0.28283283f, -0.17280719f, 0.061571456f,
      0.120124176f, 0.065577656f}},
};

// The tests above compare the synth with itself, so a change that shifts both sides alike passes
// them. Stored values catch that.
TEST(SynthGolden, OutputMatchesTables) { golden::check("synth", kCases, render_golden); }

}  // namespace
}  // namespace brovane
