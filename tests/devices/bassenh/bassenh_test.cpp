// The bass enhancer measured on signals: the split sums flat, the low band's level, the
// generated partials, the crossover range and glide, meters, blocks, golden outputs,
// allocation, tails and recovery.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/devices/colour/bassenh/bassenh_kernels.hpp"
#include "engine/devices/colour/bassenh/bassenh_processor.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/devices/golden_render.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/golden.hpp"

namespace brovane {
namespace {

using namespace device_test;

// make() passes the same rate to bassenh_prepare as the float 48000.0f. The two must stay equal,
// because sine() and tone_amplitude() turn frequencies into samples with kRate, and a mismatch
// would shift each measured tone.
constexpr double kRate = 48000.0;
// 200 ms at 48 kHz. The tests that measure steady tones drop these frames, so the filters' and the
// envelope's start does not count in the result.
constexpr std::size_t kSettle = 9600;

// Prepares first and sets the parameters second, so each test starts from a fresh device. A test
// that calls bassenh_set_params again on the result is testing a change on a device already set
// up.
std::unique_ptr<BassEnhancer> make(const ParamMap& params) {
  auto b = std::make_unique<BassEnhancer>();
  bassenh_prepare(*b, 48000.0f);
  bassenh_set_params(*b, params);
  return b;
}

// Processes x in place, so a test that needs the dry signal afterwards must keep its own copy. The
// default of 256 frames matters to the recovery check below, which expects finite output from
// frame 256 on.
void run(BassEnhancer& b, Stereo& x, std::initializer_list<std::size_t> sizes = {256}) {
  run_blocks(x, sizes, nullptr, [&b](std::span<float> l, std::span<float> r, const ProcessContext& c) {
    bassenh_process(b, l, r, c);
  });
}

// The left output after the settling frames, for a sine of `amp` at `freq`.
std::vector<float> response(const ParamMap& params, double amp, double freq) {
  auto b = make(params);
  // One second remains after settling, so a tone at a whole number of hertz fits a whole number of
  // periods and its measured amplitude is not smeared by a cut period.
  Stereo x(sine(kSettle + 48000, amp, freq, kRate));
  run(*b, x);
  return std::vector<float>(x.l.begin() + kSettle, x.l.end());
}

// Gain at the input's own frequency, relative to the 0.25 that went in. Partials at other
// frequencies do not count, so this sees the split and the level controls rather than the added
// harmonics.
double gain_db(const ParamMap& params, double freq) {
  const std::vector<float> y = response(params, 0.25, freq);
  return gain_to_db(tone_amplitude(y, 0, y.size(), freq, kRate) / 0.25);
}

TEST(BassEnhancer, SplitSumsFlatAndTheLowBandFollowsItsLevel) {
  for (double f : {20.0, 50.0, 100.0, 150.0, 400.0, 1000.0, 5000.0, 20000.0}) {
    // With harmonics at 0 only the two recombined bands are left, so any ripple or phase
    // cancellation around the crossover shows up as a deviation from 0 dB.
    EXPECT_NEAR(gain_db({{"harmonics", 0.0}}, f), 0.0, 0.01) << f;
  }
  // -24 dB is a gain of 0.063. At 100 Hz the expected -5.5 dB is what two in-phase bands give when
  // each carries half the signal: 0.5 + 0.5 * 0.063 = 0.532. At 20 Hz the little that the high
  // band still passes lifts the result from -24 to -23.8 dB, and at 1 kHz the low band no longer
  // matters.
  const ParamMap low = {{"harmonics", 0.0}, {"bass_db", -24.0}};
  EXPECT_NEAR(gain_db(low, 20.0), -23.8, 0.15);
  EXPECT_NEAR(gain_db(low, 100.0), -5.5, 0.15);
  EXPECT_NEAR(gain_db(low, 1000.0), 0.0, 0.05);
}

TEST(BassEnhancer, LowNotesGainTheirHarmonics) {
  // The second value is how far the partials must drop: half the amount is 20 * log10(2) = 6.02 dB
  // less, so the control has to scale them linearly.
  for (const auto& [amount, less] : {std::pair{1.0, 0.0}, std::pair{0.5, 6.02}}) {
    SCOPED_TRACE(amount);
    auto b = make({{"freq", 100.0}, {"harmonics", amount}});
    // 50 Hz lies an octave below the 100 Hz crossover, and its 2nd, 3rd and 4th partials are the
    // 100, 150 and 200 Hz measured below.
    Stereo x(sine(kSettle + 48000, 0.5, 50.0, kRate));
    run(*b, x);
    const std::vector<float> f = lane_values(*b->meter.tap, 2);  // the last 8192 values
    // Rounds the lane's length down to a multiple of 4800 frames: 8192 values give 4800. That is
    // 0.1 s, which holds exactly 10, 15 and 20 periods of the three partials.
    const std::size_t n = 4800 * (f.size() / 4800);
    const std::vector<float> y(x.l.begin() + kSettle, x.l.end());
    for (const auto& [freq, db] : {std::pair{100.0, -4.8}, std::pair{150.0, -5.0}, std::pair{200.0, -11.5}}) {
      EXPECT_NEAR(gain_to_db(tone_amplitude(y, 0, y.size(), freq, kRate) / 0.5), db - less, 0.3) << freq;
      // The lane must show the partials at the same level as the output does, so the meter has to
      // record them after the amount is applied. For amount 0.5 the 100 Hz partial is expected at
      // -4.8 - 6.02 = -10.82 dB in both places.
      EXPECT_NEAR(gain_to_db(tone_amplitude(f, f.size() - n, f.size(), freq, kRate) / 0.5), db - less, 0.3)
          << "lane 2 " << freq;
    }
  }
}

TEST(BassEnhancer, SilenceMakesNoHarmonics) {
  auto b = make({{"harmonics", 1.0}});
  Stereo x(std::vector<float>(48000, 0.0f));
  run(*b, x);
  // 1e-5 is the envelope threshold at which the kernel makes no harmonics. The kernel then writes
  // 1e-20 instead of zero, as its own test shows, so the lane and its level are compared with that
  // value and not with 0.
  EXPECT_LT(b->envelope, 1e-5f);
  for (float v : lane_values(*b->meter.tap, 2)) ASSERT_LT(std::fabs(v), 1e-20f);
  EXPECT_LT(b->meter.tap->level(1), 1e-20f);
}

TEST(BassEnhancer, CrossoverRangeAndGlide) {
  // The target is limited to 20 to 400 Hz: 500 becomes 400 and 10 becomes 20.
  EXPECT_EQ(make({{"freq", 500.0}})->crossover.target, 400.0f);
  EXPECT_EQ(make({{"freq", 10.0}})->crossover.target, 20.0f);
  auto b = make({{"freq", 100.0}});
  // The device has to run once at 100 Hz before the change, so that the glide has a designed
  // filter to start from. 256 frames are eight runs of 32, so the next signal begins on a run
  // boundary.
  Stereo warm(noise(256, 0.2, 5));
  run(*b, warm);
  EXPECT_EQ(b->designed, 100.0f);
  bassenh_set_params(*b, {{"freq", 200.0}});
  Stereo x(noise(4800, 0.2, 6));
  float last = b->designed;
  int designs = 0;
  // One-frame blocks let the test look at the designed frequency after each frame and tell exactly
  // where a redesign happened.
  run_blocks(x, {1}, nullptr, [&](std::span<float> l, std::span<float> r, const ProcessContext& c) {
    // Read before processing, because the call advances the phase and the value afterwards would
    // belong to the next frame.
    const std::uint32_t phase = b->runs.phase;
    bassenh_process(*b, l, r, c);
    if (b->designed != last) {
      EXPECT_EQ(phase, 0u);  // only at the start of a run
      last = b->designed;
      ++designs;
    }
  });
  // More than ten designs rule out a single jump to 200 Hz. The upper bound is one design for each
  // 32-frame run: 4800 / 32 = 150.
  EXPECT_GT(designs, 10);
  EXPECT_LE(designs, 4800 / 32);
  // After three time constants the 100 Hz step has 100 * exp(-3) = 4.98 Hz left, just inside the
  // tolerance of 5.
  EXPECT_NEAR(b->designed, 200.0f, 5.0f);  // 100 ms: past three time constants
}

TEST(BassEnhancer, LevelSlotsAndLanes) {
  auto b = make({{"harmonics", 1.0}});
  Stereo x(sine(4800, 0.5, 60.0, kRate));
  run(*b, x);
  const MeterTap& tap = *b->meter.tap;
  EXPECT_EQ(tap.level(0), b->envelope);
  const std::vector<float> f = lane_values(tap, 2);
  // Slot 1 is the peak of the generated signal in lane 2, and slot 2 below is the output peak of
  // the louder channel, not of their mean. Lane 1 does hold the mean of both output channels.
  EXPECT_NEAR(tap.level(1), peak(f, f.size() - 256, f.size()), 1e-7);
  EXPECT_NEAR(tap.level(2), std::max(peak(x.l, 4800 - 256, 4800), peak(x.r, 4800 - 256, 4800)), 1e-7);
  EXPECT_FLOAT_EQ(lane_values(tap, 1).back(), (x.l.back() + x.r.back()) * 0.5f);
  float none = 0.0f;
  // A block with no frames must be accepted and must clear the output peak instead of leaving the
  // previous block's value on the meter.
  bassenh_process(*b, {&none, 0}, {&none, 0}, {});
  EXPECT_EQ(tap.level(2), 0.0f);
}

TEST(BassEnhancer, BlockSizesAllocationTailsAndRecovery) {
  // The left channel turns from noise into a 70 Hz tone halfway while the right stays noise, so
  // both the split and the harmonics have changing material to work on.
  const Stereo input(concat({noise(3000, 0.4, 1), sine(3000, 0.6, 70.0, kRate)}), noise(6000, 0.3, 2));
  auto render = [&](std::initializer_list<std::size_t> sizes) {
    auto b = make({{"freq", 60.0}});
    // The second set moves the crossover from 60 to 180 Hz and changes the other controls, so the
    // block cuts are compared on a device whose settings have just changed.
    bassenh_set_params(*b, {{"freq", 180.0}, {"harmonics", 0.9}, {"bass_db", -6.0}, {"output_db", 2.0}});
    Stereo x = input;
    run(*b, x, sizes);
    return x;
  };
  const Stereo whole = render({6000});
  // The last list puts cuts on and off the 32-frame runs: 31 + 1 ends at 32, 64 more at 96, then
  // 33 at 129, one frame into a run. The comparison is exact, so a run has to continue across
  // calls.
  for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {31, 1, 64, 33, 5}}) {
    EXPECT_EQ(render(sizes).l, whole.l);
  }

  auto b = make({{"harmonics", 1.0}});
  Stereo x(noise(4096, 0.5, 3));
  {
    // The device and the signal are built before the scope opens because they allocate themselves.
    // Only processing is counted, including a block longer than the usual 256 frames.
    testing::AllocationScope scope;
    run(*b, x, {1, 300, 64});
    EXPECT_EQ(scope.counts().allocations, 0u);
  }
  // Five seconds of silence after noise let the filter states and the envelope decay far enough
  // for subnormal numbers to appear if nothing stopped them.
  Stereo silence(std::vector<float>(5 * 48000, 0.0f));
  run(*b, silence);
  EXPECT_FALSE(has_subnormal(silence.l));
  // The states are collected as well as the output, since a filter can hold subnormal values while
  // the samples it writes look normal. A filter added to the device belongs in this list too.
  std::vector<float> states{b->envelope};
  for (const BiquadSection* s : {&b->clean[0], &b->clean[1], &b->limit[0], &b->limit[1]}) {
    states.push_back(s->z1);
    states.push_back(s->z2);
  }
  for (const BiquadLanes& s : b->split) {
    for (int k = 0; k < 4; ++k) states.insert(states.end(), {s.z1[k], s.z2[k]});
  }
  EXPECT_FALSE(has_subnormal(states));

  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    auto c = make({{"harmonics", 1.0}});
    Stereo y(sine(4096, 0.3, 80.0, kRate));
    // A single bad sample in the right channel only. The low path mixes the channels, so the left
    // one is checked as well.
    y.r[100] = bad;
    run(*c, y);
    // Frame 256 starts the block after the bad one: by then the filters must have dropped the bad
    // value, which recursive states would otherwise keep for good.
    for (std::size_t i = 256; i < y.size(); ++i) ASSERT_TRUE(std::isfinite(y.l[i]) && std::isfinite(y.r[i])) << i;
    EXPECT_TRUE(std::isfinite(c->envelope));
    // Finite output alone would also pass if the device had gone silent, so the 0.3 sine must
    // still come through.
    EXPECT_GT(peak(y.l, 2048, 4096), 0.1);
  }
}

TEST(BassEnhancerKernels, HarmonicsMatchTheirTwin) {
  // 203 is not a multiple of 4 or 8, so a vector loop of either width leaves a remainder that must
  // match the scalar twin too.
  const std::vector<float> m = noise(203, 1.5, 8);
  std::vector<float> e = noise(203, 1.0, 9);
  // The noise is signed, while an envelope is a magnitude, so the test input is folded to be
  // non-negative.
  for (float& v : e) v = std::fabs(v);
  e[3] = 1e-5f;  // the threshold itself makes none
  // A zero envelope is the extreme case for scaling the input by it. A NaN made here would fail
  // the comparison below, since NaN does not equal itself.
  e[4] = 0.0f;
  std::vector<float> vec(m.size()), twin(m.size());
  kernels::bass_harmonics_block(m.data(), e.data(), vec.data(), m.size());
  kernels::bass_harmonics_block_scalar(m.data(), e.data(), twin.data(), m.size());
  EXPECT_EQ(vec, twin);
  EXPECT_EQ(vec[3], 1e-20f);
  // A sine's peak (x = 1) gives 0.9 + 0.55 + 0.25 of its envelope.
  const float one = 1.0f, half = 0.5f;
  float h = 0.0f;
  // Input and envelope are both 0.5, so x = 0.5 / 0.5 = 1 and the result is 1.7 * 0.5 = 0.85.
  kernels::bass_harmonics_block(&half, &half, &h, 1);
  EXPECT_FLOAT_EQ(h, 1.7f * 0.5f);
  // The input is now twice the envelope, yet the result is the same 0.85: x is limited to 1, so a
  // peak that runs ahead of the envelope adds no more than a steady one.
  kernels::bass_harmonics_block_scalar(&one, &half, &h, 1);
  EXPECT_FLOAT_EQ(h, 1.7f * 0.5f);
}

// A new processor for each case, so no filter or envelope state carries over from one table to the
// next. This goes through the processor class, while the tests above call the free functions.
golden::Stereo render(const golden::Case& c) {
  BassEnhancerProcessor p;
  return device_test::render_golden(p, c);
}

// A change to the filters, the kernel or the glides moves these numbers, so new tables need a
// reason to go with them. Some expected values in "low and loud" pass 1.7, which shows that the
// output is not clipped at full scale.
const golden::Case kCases[] = {
    {"defaults",
     {},
     false,
     {-0.20209023f, -0.16306217f, -0.15062557f, -0.13193876f, -0.065057054f, -0.22703356f,
      0.25276163f, -0.06593744f, -0.013431422f, -0.017561624f, 0.1737271f, -0.1543749f,
      -0.050964825f, -0.042706057f, -0.1496527f, 0.1607018f, -0.19931147f, -0.09896843f,
      0.15638492f, -0.10290827f, 0.065280266f, -0.10687596f, 0.19063045f, -0.24807963f,
      -0.1393485f, 0.015963908f, -0.00061149517f, -0.16316563f, 0.14155038f, -0.009893887f,
      -0.017445076f, -0.12395025f, -0.11109778f, -0.29121697f, -0.46947026f, 0.676528f,
      0.9087215f, 0.8918049f, -0.65688056f, 0.7236378f, 0.21425563f, 0.21189739f,
      0.30881572f, -0.17329963f, -0.633421f, -0.8319267f, 0.5236912f, -0.40794575f,
      -0.8716168f, -0.3440739f, 0.28870893f, 0.30006632f, -0.28837168f, 0.46542126f,
      0.011639132f, 0.37141252f, 0.6279245f, 0.052065685f, -0.7332084f, -0.0780026f,
      0.55214685f, -0.5081421f, -0.33218744f, -0.76133984f, -0.5416461f, 0.2814022f,
      0.07551621f, -0.0838782f, 0.051749546f, 0.06863725f, 0.27092963f, -0.08750743f,
      -0.07331337f, 0.013078681f, 0.1385376f, 0.050944176f, -0.030931901f, 0.19821389f,
      0.08601036f, -0.15874259f, -0.24450627f, 0.05483671f, 0.02482166f, -0.053214077f,
      -0.14308596f, -0.21037112f, -0.0317201f, -0.06031411f, 0.12710533f, -0.040897634f,
      -0.09410481f, -0.01736614f, -0.17718662f, -0.24391454f, -0.06612112f, 0.1555642f,
      -0.21317443f, -0.21215664f, 0.10277611f, 0.16858427f, 0.09112718f, 0.057606246f,
      -0.17021759f, -0.06484353f, 0.26638344f, -0.1927652f, 0.14509699f, -0.17892352f,
      0.2068538f, 0.09551405f, 0.12848851f, 0.24829875f, 0.0728673f, 0.063812084f,
      0.20209053f, -0.16974741f, -0.08229693f, -0.20086074f, 0.03657236f, -0.18722817f,
      0.2545271f, -0.12897602f, 0.021504166f, 0.19700819f, -0.096772835f, -0.012630623f,
      0.18264805f, 0.13628091f}},
    {"deep phone",
     {{"bass_db", -18.0}, {"freq", 180.0}, {"harmonics", 1.0}},
     false,
     {-0.1991194f, -0.15015675f, -0.14663824f, -0.12488582f, -0.06540802f, -0.2034741f,
      0.26500946f, -0.065333806f, -0.054725055f, 0.009029298f, 0.18440913f, -0.19840175f,
      -0.03781775f, -0.023544451f, -0.17875652f, 0.15559596f, -0.1852403f, -0.09557787f,
      0.17713624f, -0.09464201f, 0.087725185f, -0.10189334f, 0.19283314f, -0.24865316f,
      -0.12755589f, -0.0029143025f, -0.011614976f, -0.12683883f, 0.13858664f, -0.016819676f,
      -0.032476433f, -0.11429606f, -0.08044571f, -0.5241822f, -0.3139566f, 0.57057035f,
      0.6597936f, 0.696783f, -0.46250784f, 0.92015237f, -0.16579425f, 0.41938683f,
      0.57939875f, -0.023242116f, -0.85696274f, -0.77430993f, 0.46149585f, -0.5235306f,
      -0.642132f, -0.5740131f, -0.042520963f, 0.12416956f, 0.09046523f, 0.38756436f,
      -0.25233597f, 0.43677422f, 0.7135614f, 0.27467787f, -0.63599265f, 0.15962353f,
      0.30623078f, -0.34171736f, 0.055895854f, -0.8501266f, -0.8611025f, 0.21734044f,
      0.23841383f, -0.15483402f, 0.04858335f, 0.14070301f, 0.2188759f, -0.03950576f,
      -0.16062938f, 0.025051527f, 0.10840382f, 0.0753614f, -0.022149285f, 0.21845071f,
      0.11064631f, -0.18016185f, -0.24063522f, 0.027662229f, 0.045456897f, -0.04806492f,
      -0.12982418f, -0.17296532f, -0.040113058f, -0.04427287f, 0.119387776f, -0.032615338f,
      -0.06354571f, -0.0049145864f, -0.17879644f, -0.22447339f, -0.06995605f, 0.13856055f,
      -0.18081796f, -0.20682038f, 0.10426308f, 0.1440028f, 0.08724618f, 0.040526804f,
      -0.19862089f, -0.029459985f, 0.25618342f, -0.16288012f, 0.13211928f, -0.16372159f,
      0.20019543f, 0.0788732f, 0.14946261f, 0.25011587f, 0.065932214f, 0.03110775f,
      0.21489756f, -0.15908495f, -0.10176078f, -0.17699786f, 0.045448437f, -0.19082104f,
      0.23017524f, -0.13600375f, 0.006105618f, 0.17700133f, -0.09564927f, -0.019781785f,
      0.20019393f, 0.14306879f}},
    {"low and loud",
     {{"freq", 50.0}, {"harmonics", 0.3}, {"output_db", 6.0}},
     false,
     {-0.4069726f, -0.35154337f, -0.29307926f, -0.2670477f, -0.13846587f, -0.4449998f,
      0.4498046f, -0.10067546f, -0.019995173f, -0.07919211f, 0.37179402f, -0.2888695f,
      -0.1243011f, -0.09211779f, -0.27468026f, 0.3005487f, -0.38164493f, -0.18649544f,
      0.351869f, -0.19034302f, 0.15032825f, -0.20110856f, 0.38210908f, -0.4663155f,
      -0.31259823f, 0.06725466f, -0.050070956f, -0.3351492f, 0.25012755f, -0.06430344f,
      -0.029652234f, -0.34929624f, -0.22884767f, -0.20740242f, -0.80074203f, 1.4295126f,
      1.589189f, 1.6228709f, -1.7002858f, 1.1110175f, 0.82438487f, 0.122938156f,
      0.22262111f, -0.50559133f, -0.8229814f, -1.6729403f, 0.8699484f, -0.56368613f,
      -1.7467128f, -0.29849237f, 0.8903839f, 0.9113142f, -0.95163465f, 1.0194646f,
      0.43598846f, 0.6165084f, 0.9503246f, -0.15506567f, -1.2949312f, -0.43584406f,
      1.2503569f, -1.1685413f, -0.93208504f, -1.404738f, -0.63567823f, 0.4762386f,
      0.09371321f, -0.03925034f, -0.08199197f, 0.23287499f, 0.3343735f, -0.095524795f,
      -0.20667925f, 0.06392805f, 0.29300958f, 0.05438698f, -0.018478123f, 0.32467777f,
      0.21734601f, -0.3496654f, -0.41596463f, 0.096403696f, 0.072753996f, -0.107658446f,
      -0.26654604f, -0.42573008f, -0.026667904f, -0.102250874f, 0.33940288f, -0.06108298f,
      -0.15509345f, -0.027472703f, -0.36649257f, -0.48889232f, -0.10888225f, 0.32269365f,
      -0.49739784f, -0.46069822f, 0.14947198f, 0.32609293f, 0.10377216f, 0.16300942f,
      -0.37412724f, -0.099648274f, 0.4798909f, -0.39535892f, 0.334382f, -0.4184611f,
      0.47644913f, 0.18476517f, 0.27842444f, 0.4403823f, 0.22306287f, 0.14344689f,
      0.41265717f, -0.32260326f, -0.15868004f, -0.41003627f, 0.006715123f, -0.3770962f,
      0.4476902f, -0.23563065f, 0.018054146f, 0.4061854f, -0.17796682f, -0.0064858273f,
      0.3557246f, 0.30250365f}},
    {"no harmonics",
     {{"bass_db", 4.0}, {"harmonics", 0.0}},
     false,
     {-0.20209023f, -0.16309483f, -0.1504127f, -0.13287623f, -0.06373713f, -0.22943303f,
      0.2557132f, -0.068611115f, -0.0106599685f, -0.019203886f, 0.17495628f, -0.15402907f,
      -0.05023604f, -0.04265427f, -0.15102053f, 0.16007002f, -0.20340997f, -0.100439295f,
      0.15009645f, -0.10541284f, 0.05916102f, -0.10968461f, 0.18715477f, -0.2510419f,
      -0.14029378f, 0.012061058f, 0.00074579054f, -0.16550799f, 0.14403084f, -0.0078067724f,
      -0.017355155f, -0.119398944f, -0.11324051f, -0.28384492f, -0.46797025f, 0.6845387f,
      0.9191016f, 0.9084884f, -0.6256516f, 0.7568817f, 0.25309414f, 0.25169933f,
      0.35178074f, -0.14518487f, -0.62742597f, -0.84083444f, 0.5034941f, -0.42997965f,
      -0.88661283f, -0.3527933f, 0.29713228f, 0.30520338f, -0.27363262f, 0.4694249f,
      0.023180418f, 0.36905447f, 0.63006973f, 0.04538018f, -0.7409626f, -0.08397925f,
      0.54364896f, -0.5058244f, -0.34379023f, -0.7553692f, -0.5508214f, 0.28885508f,
      0.06765332f, -0.08526557f, 0.05946096f, 0.058151484f, 0.29227874f, -0.1044223f,
      -0.05151056f, -0.005396165f, 0.15235156f, 0.03820099f, -0.024334582f, 0.19452126f,
      0.08713293f, -0.15718643f, -0.24831237f, 0.055840004f, 0.01813777f, -0.05543652f,
      -0.15017681f, -0.21555595f, -0.039117992f, -0.067140676f, 0.11788683f, -0.0483111f,
      -0.10377548f, -0.024035726f, -0.18443063f, -0.2493279f, -0.07176151f, 0.15125662f,
      -0.21553984f, -0.21441895f, 0.10540656f, 0.16656418f, 0.09660888f, 0.0517489f,
      -0.16398871f, -0.07294757f, 0.27358028f, -0.19694333f, 0.15073475f, -0.17832807f,
      0.20714276f, 0.09799027f, 0.124103725f, 0.25185287f, 0.066996194f, 0.06673137f,
      0.1975896f, -0.16919035f, -0.0823741f, -0.20119476f, 0.041470688f, -0.18799435f,
      0.26206774f, -0.1315422f, 0.027476517f, 0.19367652f, -0.0926209f, -0.015821738f,
      0.1874015f, 0.13335273f}},
};

TEST(BassEnhancerGolden, OutputMatchesTables) { golden::check("bassenh", kCases, render); }

}  // namespace
}  // namespace brovane
