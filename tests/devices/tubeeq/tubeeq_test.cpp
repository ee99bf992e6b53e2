// The tube EQ measured on signals: the default curve, the cut shelves, the bell width, the
// tube stage's harmonics, index lookups, meters, blocks, golden outputs, allocation,
// tails and recovery.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/devices/colour/tubeeq/tubeeq_kernels.hpp"
#include "engine/devices/colour/tubeeq/tubeeq_processor.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/devices/golden_render.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/golden.hpp"

namespace brovane {
namespace {

using namespace device_test;

// The measuring rate; it matches the 48000.0f that make() prepares the device with, so tone
// frequencies and the device's filters agree.
constexpr double kRate = 48000.0;
// 9600 frames are 200 ms at 48 kHz. They are rendered but cut off before measuring, so the
// filters' and glides' start does not colour the result.
constexpr std::size_t kSettle = 9600;

// Prepare comes first, then the parameters; a device that is never prepared gives silence, as a
// later test shows. Parameters absent from the map take their defaults, so make({}) is the default
// device. The caller owns the result.
std::unique_ptr<TubeEq> make(const ParamMap& params) {
  auto t = std::make_unique<TubeEq>();
  tubeeq_prepare(*t, 48000.0f);
  tubeeq_set_params(*t, params);
  return t;
}

// Renders x in place, so a test that needs the input afterwards has to keep or regenerate it. The
// state stays in t between calls, which lets a test follow one signal with another.
void run(TubeEq& t, Stereo& x, std::initializer_list<std::size_t> sizes = {256}) {
  run_blocks(x, sizes, nullptr, [&t](std::span<float> l, std::span<float> r, const ProcessContext& c) {
    tubeeq_process(t, l, r, c);
  });
}

// Only the left channel is returned, with the settling part removed. What remains is exactly one
// second, so a tone at a whole number of hertz fills it with whole cycles and its neighbours do
// not leak into the reading.
std::vector<float> response(const ParamMap& params, double amp, double freq) {
  auto t = make(params);
  Stereo x(sine(kSettle + 48000, amp, freq, kRate));
  run(*t, x);
  return std::vector<float>(x.l.begin() + kSettle, x.l.end());
}

// The probe is at -40 dB, an amplitude of 0.01, where the tube stage's curvature is tiny, so the
// reading is the filters' linear response even with drive at its default. Dividing by amp takes
// the probe level out again: an output tone of 0.01 reads 0 dB.
double gain_db(const ParamMap& params, double freq) {
  const double amp = db_to_gain(-40.0);
  const std::vector<float> y = response(params, amp, freq);
  return gain_to_db(tone_amplitude(y, 0, y.size(), freq, kRate) / amp);
}

// The default low boost and low cut do not cancel: their sum lifts 60 Hz by about 2 dB and dips to
// -1.5 dB at 150 Hz before returning to 0 at 1 kHz. The 10 kHz point shows the high bell's 2 dB.
TEST(TubeEq, DefaultCurve) {
  const std::pair<double, double> points[] = {{30, 1.90},  {60, 2.09},   {96, 0.25},
                                              {150, -1.50}, {240, -0.84}, {1000, 0.0},
                                              {5000, 0.61}, {10000, 2.00}, {15000, 0.83}};
  // The empty map measures the defaults themselves, so changing any default that shapes the
  // response moves these points. The tolerance is 0.05 dB.
  for (const auto& [f, db] : points) EXPECT_NEAR(gain_db({}, f), db, 0.05) << f;
}

// Measures one section at a time by setting the other gains and the drive to 0, then checks the
// bell's width through its coefficients rather than through tones.
TEST(TubeEq, SectionsOnTheirOwn) {
  const ParamMap flat = {{"low_boost_db", 0.0}, {"low_atten_db", 0.0}, {"high_boost_db", 0.0}, {"drive", 0.0}};
  // Works on a copy of flat, so what one check adds does not reach the next. An entry in extra
  // replaces the flat one of the same name.
  auto with = [&](ParamMap extra) {
    ParamMap p = flat;
    for (const auto& [k, v] : extra) p[k] = v;
    return p;
  };
  // With low_freq at its default of 60 Hz, a 10 dB cut reaches only 6.1 dB at 60 Hz itself and
  // still takes 3 dB two octaves higher, at 240 Hz. Both points are needed to pin the shelf's
  // place and its gentle slope.
  EXPECT_NEAR(gain_db(with({{"low_atten_db", 10.0}}), 60.0), -6.1, 0.1);
  EXPECT_NEAR(gain_db(with({{"low_atten_db", 10.0}}), 240.0), -3.0, 0.1);
  // The frequency parameter is an index, not hertz. Half of the 6 dB is gone at 10 kHz and nearly
  // all of it at 20 kHz, which puts the middle of the shelf for index 1 at 10 kHz.
  EXPECT_NEAR(gain_db(with({{"high_atten_db", 6.0}, {"high_atten_freq", 1.0}}), 10000.0), -3.0, 0.1);
  EXPECT_NEAR(gain_db(with({{"high_atten_db", 6.0}, {"high_atten_freq", 1.0}}), 20000.0), -5.8, 0.1);
  // drive 0 leaves the sections' response alone: the default curve without the tube.
  EXPECT_NEAR(gain_db({{"drive", 0.0}}, 60.0), 2.09, 0.05);

  // Width 0 to 1 runs from a narrow bell to a wide one, and the middle is the geometric mean, not
  // the average: the square root of 2.4 * 0.408 is 0.99, where a straight line would give 1.4.
  for (const auto& [width, q] : {std::pair{0.0, 2.4}, std::pair{0.5, 0.99}, std::pair{1.0, 0.408}}) {
    auto t = make({{"high_bw", width}});
    Stereo one(std::vector<float>(1, 0.0f));
    run(*t, one);  // the first run designs the bands
    // The reference bell uses the default 10 kHz and 2 dB, since only high_bw is set above. A
    // change to either default has to be repeated here.
    const BiquadCoeffs want = design_biquad(BiquadKind::Peak, 48000.0f, 10000.0f, static_cast<float>(q), 2.0f);
    // Section 2 is the high bell. b0 and a1 both depend on q, so a wrong width shows in either;
    // the small tolerance leaves room for the rounded q values in the list.
    EXPECT_NEAR(t->sections.sections[2].lane(0).b0, want.b0, 2e-3) << width;
    EXPECT_NEAR(t->sections.sections[2].lane(0).a1, want.a1, 2e-3) << width;
  }
}

// All boosts and cuts are at 0 and the tone is at full scale, so the harmonics measured here come
// from the tube stage alone at full drive.
TEST(TubeEq, TubeStageAddsHarmonicsWithoutOffset) {
  const std::vector<float> y = response({{"drive", 1.0}, {"low_boost_db", 0.0}, {"low_atten_db", 0.0},
                                         {"high_boost_db", 0.0}}, 1.0, 1000.0);
  // The fundamental is the reference for both harmonics, which makes the ratios independent of the
  // stage's overall gain.
  const double f = tone_amplitude(y, 0, y.size(), 1000.0, kRate);
  // -18.8 dB is a second harmonic of about 11.5 percent of the fundamental; -37.7 dB below is a
  // third of about 1.3 percent. The even one dominates because the stage bends the two halves of
  // the wave differently.
  EXPECT_NEAR(gain_to_db(tone_amplitude(y, 0, y.size(), 2000.0, kRate) / f), -18.8, 0.2);
  EXPECT_NEAR(gain_to_db(tone_amplitude(y, 0, y.size(), 3000.0, kRate) / f), -37.7, 0.3);
  // The square term's offset (0.11 here) is gone but for the high-pass's last decay.
  EXPECT_LT(std::fabs(tone_amplitude(y, 0, y.size(), 0.0, kRate)), 1e-3);
}

// Frequency parameters are rounded to the nearest index and then held inside their table, so no
// value from a saved or automated map can read past its ends.
TEST(TubeEq, IndexLookupsAndSilenceBeforePrepare) {
  struct Case {
    double low_freq;
    float hz;
  };
  // 2.4 rounds to index 2 (60 Hz) and 2.5 rounds up to index 3 (100 Hz). 7.0 is held at the last
  // index, 3, and -1.0 at the first, 0.
  for (const Case& c : {Case{2.4, 60.0f}, Case{2.5, 100.0f}, Case{7.0, 100.0f}, Case{-1.0, 20.0f}}) {
    EXPECT_EQ(tube_eq_read_bands({{"low_freq", c.low_freq}})[0], c.hz) << c.low_freq;
  }
  // An empty map gives the full default set. The comparison covers all eight values, so it also
  // fixes their order: 0 is the low frequency, 3 the high bell's, 5 its width and 6 the high cut's
  // frequency, all already looked up.
  const TubeEqBands defaults = tube_eq_read_bands({});
  EXPECT_EQ(defaults, (TubeEqBands{60.0f, 3.0f, 2.0f, 10000.0f, 2.0f, 0.6f, 20000.0f, 0.0f}));
  // Index 9 is held at the table's last entry, 16 kHz. The two lines below do the same at the
  // bottom of the cut's table (5 kHz) and for the width, which is a plain number held at 1.
  EXPECT_EQ(tube_eq_read_bands({{"high_freq", 9.0}, {"high_atten_freq", -2.0}, {"high_bw", 3.0}})[3], 16000.0f);
  EXPECT_EQ(tube_eq_read_bands({{"high_atten_freq", -2.0}})[6], 5000.0f);
  EXPECT_EQ(tube_eq_read_bands({{"high_bw", 3.0}})[5], 1.0f);

  // Deliberately not prepared. Setting parameters is allowed in this state, and processing
  // overwrites the 0.5 sine with zeros instead of letting the input through.
  TubeEq t;
  tubeeq_set_params(t, {});
  Stereo x(sine(512, 0.5, 1000.0, kRate));
  run(t, x);
  EXPECT_EQ(peak(x.l, 0, x.size()), 0.0);
}

// Slots hold a value for the latest block and lanes hold a running trace: lane 0 follows the input
// and lane 1 the output.
TEST(TubeEq, LevelSlotsAndLanes) {
  auto t = make({{"drive", 1.0}});
  Stereo x(sine(4800, 0.8, 1000.0, kRate));
  run(*t, x);
  const MeterTap& tap = *t->meter.tap;
  EXPECT_GT(tap.level(0), 0.05f);
  EXPECT_LT(tap.level(0), 0.3f);
  // Slot 1 is the larger output peak of the two channels in the last block. 4800 is not a multiple
  // of 256, so that block may be shorter than the window used here; the tone repeats every 48
  // frames, so both contain the same peak.
  EXPECT_NEAR(tap.level(1), std::max(peak(x.l, 4800 - 256, 4800), peak(x.r, 4800 - 256, 4800)), 1e-7);
  // The newest lane value is the mean of left and right, not their peak, and it reaches the very
  // last frame rendered.
  EXPECT_FLOAT_EQ(lane_values(tap, 1).back(), (x.l.back() + x.r.back()) * 0.5f);
  // The input has been overwritten by the render, so it is generated again. Both channels carry
  // the same sine, and their mean is the sine itself.
  EXPECT_FLOAT_EQ(lane_values(tap, 0).back(), static_cast<float>(sine(4800, 0.8, 1000.0, kRate).back()));
  float none = 0.0f;
  // A block of no frames is legal and has no peak, so slot 1 goes to 0 rather than keeping the
  // previous block's level.
  tubeeq_process(*t, {&none, 0}, {&none, 0}, {});
  EXPECT_EQ(tap.level(1), 0.0f);
}

// The two channels differ, and the left turns from noise to a loud 70 Hz tone halfway, so the
// comparison runs through both the low shelves and the tube stage at work.
TEST(TubeEq, BlockSizesAllocationTailsAndRecovery) {
  const Stereo input(concat({noise(3000, 0.4, 1), sine(3000, 0.9, 70.0, kRate)}), noise(6000, 0.3, 2));
  // Each call starts from a new device, because leftover filter state would make the renders
  // differ for a reason other than the block size. The second set of parameters arrives on top of
  // the defaults before any audio.
  auto render = [&](std::initializer_list<std::size_t> sizes) {
    auto t = make({});
    tubeeq_set_params(*t, {{"low_freq", 3.0}, {"low_boost_db", 9.0}, {"high_freq", 1.0}, {"high_bw", 0.1},
                           {"high_atten_db", 5.0}, {"drive", 0.8}, {"output_db", -2.0}});
    Stereo x = input;
    run(*t, x, sizes);
    return x;
  };
  // The reference is a single block of the whole 6000 frames. Equality below is exact, so glides
  // and filter updates must fall on the same frames however the signal is cut.
  const Stereo whole = render({6000});
  // 7 and 256 do not divide 6000, so a short last block is covered as well, and the mixed list
  // moves the block edges off any regular grid.
  for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {31, 1, 64, 33, 5}}) {
    EXPECT_EQ(render(sizes).l, whole.l);
  }

  auto t = make({{"drive", 1.0}});
  Stereo x(noise(4096, 0.5, 3));
  {
    // Counting starts here. The device and the buffers are made before it, since their own
    // allocations would otherwise be counted against the process calls.
    testing::AllocationScope scope;
    run(*t, x, {1, 300, 64});
    EXPECT_EQ(scope.counts().allocations, 0u);
  }
  // The device still holds the noise's filter state, and now drive and output level have to glide
  // to new values while the input is silent. That is when decaying numbers can sink into the
  // subnormal range, where arithmetic may become very slow.
  tubeeq_set_params(*t, {{"drive", 0.0}, {"output_db", -12.0}});
  Stereo silence(std::vector<float>(5 * 48000, 0.0f));
  run(*t, silence);
  EXPECT_FALSE(has_subnormal(silence.l));
  // The output alone is not enough: a state can be subnormal while the output is already 0. So the
  // glides and both delays of all four lanes are gathered, from the four sections and the
  // high-pass behind the tube stage.
  std::vector<float> states{t->frame_glides[0].value, t->frame_glides[1].value};
  for (const BiquadLanes* s : {&t->sections.sections[0], &t->sections.sections[1], &t->sections.sections[2],
                               &t->sections.sections[3], &t->dc}) {
    for (int k = 0; k < 4; ++k) states.insert(states.end(), {s->z1[k], s->z2[k]});
  }
  EXPECT_FALSE(has_subnormal(states));
  // The glide has to land on 0 exactly. One that only came ever closer would keep shrinking
  // through the subnormal range.
  EXPECT_EQ(t->frame_glides[kTubeDrive].value, 0.0f);

  // The bad sample is at frame 100, inside the first block of 256. Output up to the end of that
  // block is not checked; from frame 256 every sample must be finite, so the filter state has to
  // be cleared by then.
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    auto u = make({});
    Stereo y(sine(4096, 0.3, 300.0, kRate));
    y.l[100] = bad;
    run(*u, y);
    for (std::size_t i = 256; i < y.size(); ++i) ASSERT_TRUE(std::isfinite(y.l[i])) << i;
    // Finite is not sufficient, since a device stuck at silence would pass too. The 0.3 tone has
    // to be heard again in the second half.
    EXPECT_GT(peak(y.l, 2048, 4096), 0.1);
  }
}

// 203 is not a multiple of 4 or 8, so a vector loop of either width leaves a remainder to be
// covered. A tiny value and one beyond the noise's range are placed among the samples.
TEST(TubeEqKernels, TubeStageMatchesItsTwin) {
  std::vector<float> y = noise(203, 2.0, 8);
  y[5] = 1e-20f;
  y[6] = -3.0f;
  const std::vector<float> d = noise(203, 1.0, 9);
  std::vector<float> twin = y;
  // The stage works in place and returns a peak, so the scalar twin needs its own copy of the
  // input made beforehand. Both the samples and the returned peak must agree exactly.
  const float peak = kernels::tube_stage_block(y.data(), d.data(), y.size());
  EXPECT_EQ(peak, kernels::tube_stage_block_scalar(twin.data(), d.data(), twin.size()));
  EXPECT_EQ(y, twin);
  EXPECT_EQ(y[5], 1e-20f);  // far below audibility the stage adds nothing
  // With no samples the peak is 0, and the pointers are not a reason to read anything.
  EXPECT_EQ(kernels::tube_stage_block(y.data(), d.data(), 0), 0.0f);
}

// A new processor for each case, so no filter state or glide passes from one table to the next.
golden::Stereo render(const golden::Case& c) {
  TubeEqProcessor p;
  return device_test::render_golden(p, c);
}

// Each case lists only the parameters that differ from the defaults, so a changed default moves
// the tables too. Between them they cover the default sound, the low shelves, the high sections
// and the tube stage.
const golden::Case kCases[] = {
    {"defaults",
     {},
     false,
     {-0.22093031f, -0.19684555f, -0.12781066f, -0.1381665f, -0.09869095f, -0.24255675f,
      0.25137964f, -0.049209297f, -0.06654526f, -0.055751704f, 0.1996207f, -0.16452163f,
      -0.05657597f, -0.08294318f, -0.15523973f, 0.11727436f, -0.23996633f, -0.11851145f,
      0.19748637f, -0.11509152f, 0.11290887f, -0.1478013f, 0.22581093f, -0.2017635f,
      -0.14599107f, 0.04574057f, -0.0067022233f, -0.15200967f, 0.16152722f, -0.013156482f,
      -0.038062267f, -0.18672991f, -0.13239744f, 0.08865522f, -0.15733203f, 0.88803434f,
      0.83447117f, 0.8423338f, -0.8644213f, 0.47008133f, 0.50035614f, -0.12763602f,
      -0.14782824f, -0.36385772f, -0.34038213f, -0.906736f, 0.24615794f, -0.24563766f,
      -0.8384395f, -0.08772224f, 0.47677386f, 0.4839813f, -0.6289375f, 0.46670952f,
      0.33333057f, 0.17376132f, 0.251121f, -0.2244547f, -0.5840782f, -0.26036894f,
      0.5679709f, -0.58349377f, -0.5664495f, -0.63396376f, -0.23924735f, 0.1627384f,
      0.1777072f, -0.068061054f, 0.030339926f, 0.06397863f, 0.17719817f, -0.08383102f,
      -0.15054646f, 0.074752145f, 0.09318306f, 0.05398722f, -0.057611972f, 0.18808994f,
      0.068440236f, -0.1619702f, -0.24261639f, 0.06244949f, -0.021899372f, -0.05714988f,
      -0.18912569f, -0.23350942f, -0.071343236f, -0.066704676f, 0.17822833f, -0.031072883f,
      -0.07104814f, -0.022252928f, -0.1945558f, -0.24859843f, -0.0072144866f, 0.18623011f,
      -0.246786f, -0.23463248f, 0.10278881f, 0.16964674f, 0.091293685f, 0.11044916f,
      -0.18034948f, -0.010694152f, 0.23232219f, -0.13295029f, 0.156963f, -0.20792681f,
      0.24115929f, 0.12915684f, 0.1387387f, 0.23498714f, 0.16613531f, 0.060500123f,
      0.26052728f, -0.18120283f, -0.021048762f, -0.21581356f, 0.03871772f, -0.19630605f,
      0.27205282f, -0.13996324f, -0.013504434f, 0.22506349f, -0.088032365f, 0.0012763743f,
      0.18782452f, 0.14566955f}},
    {"tight low end",
     {{"low_atten_db", 8.0}, {"low_boost_db", 10.0}, {"low_freq", 1.0}},
     false,
     {-0.22081369f, -0.19531108f, -0.12991033f, -0.13593875f, -0.09979529f, -0.24450608f,
      0.25470218f, -0.054606408f, -0.059550203f, -0.059167806f, 0.20105407f, -0.16321097f,
      -0.05561829f, -0.083944306f, -0.15071109f, 0.119091064f, -0.23944175f, -0.11676636f,
      0.19070636f, -0.11586967f, 0.1015247f, -0.14989775f, 0.21542759f, -0.2044865f,
      -0.15251286f, 0.041247994f, -0.006738348f, -0.16061842f, 0.16604164f, -0.015245684f,
      -0.03270487f, -0.17847255f, -0.12999493f, 0.08298946f, -0.19456752f, 0.8826047f,
      0.8482337f, 0.8615977f, -0.83837533f, 0.5091344f, 0.5435743f, -0.085400075f,
      -0.10977034f, -0.33297563f, -0.3253482f, -0.8917774f, 0.2719181f, -0.2414746f,
      -0.84770256f, -0.09974088f, 0.47501686f, 0.46418017f, -0.6410085f, 0.44397387f,
      0.31815156f, 0.15407479f, 0.25070137f, -0.24655087f, -0.6086857f, -0.28302023f,
      0.5571453f, -0.5996773f, -0.5928554f, -0.64575815f, -0.2660483f, 0.1753824f,
      0.13138402f, -0.05766675f, 0.0075781085f, 0.054560956f, 0.1908661f, -0.10334168f,
      -0.12277349f, 0.052270137f, 0.118004024f, 0.035343997f, -0.039898366f, 0.17792943f,
      0.080586016f, -0.16193068f, -0.23885791f, 0.06891729f, -0.024303896f, -0.050030462f,
      -0.19465382f, -0.22848924f, -0.07840022f, -0.06376242f, 0.16378382f, -0.029510938f,
      -0.092449844f, -0.02210182f, -0.20977832f, -0.24846129f, -0.022409655f, 0.18658084f,
      -0.25944632f, -0.23032317f, 0.09791009f, 0.17963724f, 0.096236914f, 0.117171146f,
      -0.16891782f, -0.014159637f, 0.2500971f, -0.13805072f, 0.17463037f, -0.20489517f,
      0.2523568f, 0.13453408f, 0.1440329f, 0.24425955f, 0.16436115f, 0.07283658f,
      0.25428605f, -0.17378388f, -0.025267888f, -0.2106272f, 0.039073993f, -0.18997654f,
      0.2815554f, -0.13667285f, -0.0015508973f, 0.22814333f, -0.0827939f, 0.0028535682f,
      0.19064453f, 0.14384921f}},
    {"air and smooth top",
     {{"high_atten_db", 6.0}, {"high_atten_freq", 0.0}, {"high_boost_db", 8.0},
      {"high_bw", 1.0}, {"high_freq", 6.0}},
     false,
     {-0.19388965f, -0.124296874f, -0.08300648f, -0.15447898f, -0.09663901f, -0.21907508f,
      0.22013864f, 0.019790616f, -0.040191125f, -0.0057198796f, 0.12571776f, -0.10051776f,
      -0.07498348f, -0.03164961f, -0.119659916f, 0.14698103f, -0.2524041f, -0.12443333f,
      0.21439216f, -0.06394398f, 0.09470205f, -0.07961354f, 0.12645864f, -0.20678934f,
      -0.060704723f, 0.029190034f, -0.048417456f, -0.05909586f, 0.112354204f, -0.07054823f,
      0.035929143f, -0.2161952f, -0.08472873f, 0.0979335f, -0.21811965f, 0.83040875f,
      0.8131842f, 0.85238266f, -0.8463012f, 0.40465415f, 0.5079231f, -0.14336057f,
      -0.21774673f, -0.33362257f, -0.2935105f, -0.85448027f, 0.22509919f, -0.28274757f,
      -0.77277476f, -0.0064683165f, 0.5561357f, 0.5484727f, -0.5853138f, 0.47248617f,
      0.34878886f, 0.17918749f, 0.18707418f, -0.21106102f, -0.5869541f, -0.3009569f,
      0.6100403f, -0.60037696f, -0.5620313f, -0.536928f, -0.16370122f, 0.13418485f,
      0.19952644f, -0.090436496f, 0.02506014f, 0.020578517f, 0.17196313f, -0.05554035f,
      -0.118828826f, 0.015511343f, 0.0713682f, 0.1029412f, -0.07597014f, 0.18399066f,
      0.008818102f, -0.09865646f, -0.17734489f, 0.08210013f, -0.011923293f, -0.012981032f,
      -0.1996101f, -0.25680605f, -0.116291896f, -0.08615774f, 0.10629645f, -0.03282872f,
      -0.019047923f, -0.009724867f, -0.23010355f, -0.17104106f, 0.0006280636f, 0.1051821f,
      -0.23775958f, -0.27321625f, 0.10566657f, 0.067932144f, 0.059664804f, 0.17418481f,
      -0.09339149f, 0.06177358f, 0.18308403f, -0.13371281f, 0.06583421f, -0.17813927f,
      0.24280627f, 0.13192984f, 0.0737728f, 0.25428736f, 0.23409511f, -0.0009185537f,
      0.29919356f, -0.15382469f, -0.016517408f, -0.14403251f, 0.025186423f, -0.14293136f,
      0.2685815f, -0.086049f, -0.024361786f, 0.24795678f, -0.06072368f, 0.01161824f,
      0.19018102f, 0.1795388f}},
    {"hot tube",
     {{"drive", 1.0}, {"output_db", -4.0}},
     false,
     {-0.1339112f, -0.1199049f, -0.07924778f, -0.085439414f, -0.06189849f, -0.14698318f,
      0.16386455f, -0.031799998f, -0.042669635f, -0.03606719f, 0.12860696f, -0.10228449f,
      -0.036938794f, -0.053241264f, -0.09701153f, 0.07355992f, -0.14660293f, -0.07510026f,
      0.12618105f, -0.07319759f, 0.07019162f, -0.09303124f, 0.14496385f, -0.12501289f,
      -0.09231093f, 0.026560213f, -0.006832921f, -0.09608641f, 0.101745404f, -0.011039627f,
      -0.026614793f, -0.11680015f, -0.0843815f, 0.05311944f, -0.1027476f, 0.6185172f,
      0.5755185f, 0.58134097f, -0.4569394f, 0.30607644f, 0.32803252f, -0.09360967f,
      -0.1072765f, -0.23255919f, -0.2222876f, -0.47961068f, 0.14233378f, -0.17051592f,
      -0.4605173f, -0.07781192f, 0.30041692f, 0.30401447f, -0.37295082f, 0.29001912f,
      0.19817606f, 0.08635596f, 0.1377156f, -0.16431956f, -0.35772267f, -0.18644631f,
      0.35852072f, -0.35796624f, -0.34803072f, -0.38412896f, -0.17673814f, 0.0760584f,
      0.08793372f, -0.069930494f, -0.006612032f, 0.0156109305f, 0.09183152f, -0.07541064f,
      -0.115311325f, 0.026430376f, 0.03998155f, 0.01484404f, -0.054522637f, 0.10439601f,
      0.02726118f, -0.115381725f, -0.16194147f, 0.02529877f, -0.027111262f, -0.04858759f,
      -0.1273842f, -0.15226129f, -0.055037737f, -0.051837858f, 0.10618679f, -0.028583355f,
      -0.052473057f, -0.02197523f, -0.12547846f, -0.15624747f, -0.010731029f, 0.11454521f,
      -0.15399478f, -0.14642125f, 0.061497893f, 0.1050301f, 0.054746937f, 0.06697029f,
      -0.1133509f, -0.009764156f, 0.14917478f, -0.08415557f, 0.09938193f, -0.12778175f,
      0.15601873f, 0.08160799f, 0.08805519f, 0.15223101f, 0.106629536f, 0.037772175f,
      0.17031299f, -0.110849716f, -0.013492859f, -0.1307827f, 0.024516352f, -0.11924075f,
      0.17881814f, -0.085865535f, -0.008360622f, 0.14689186f, -0.05450585f, 0.0011386503f,
      0.122585535f, 0.09418326f}},
};

TEST(TubeEqGolden, OutputMatchesTables) { golden::check("tubeeq", kCases, render); }

}  // namespace
}  // namespace brovane
