// The slicer's block: chunks and event frames, the filter against its model, the wobble,
// drive, crusher, output stage, the built-in effects' maps and the meter tap.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "engine/devices/snib/filter/snib_filter_kernels.hpp"
#include "engine/devices/snib/snib_processor.hpp"
#include "engine/dsp/simd/simd_path.hpp"
#include "engine/devices/snib/state/snib_state.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/devices/snib/snib_fixtures.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/golden.hpp"

namespace brovane::snib {
namespace {

using namespace fixtures;

// Wraps a built-in effect and counts what reaches it.
class CountingEffect : public Processor {
 public:
  // Takes over the effect and passes calls on to it, so an engine with wrapped effects sounds the
  // same as one without.
  explicit CountingEffect(std::unique_ptr<Processor> inner) : inner_(std::move(inner)) {}
  // Passed on uncounted, so set_calls shows just the parameter sends that the engine makes.
  void prepare(float rate, std::uint32_t block) override { inner_->prepare(rate, block); }
  void set_params(const ParamMap& p) override {
    ++set_calls;
    last = p;
    inner_->set_params(p);
  }
  void process(float* l, float* r, std::uint32_t n, const ProcessContext& c) override {
    ++process_calls;
    inner_->process(l, r, n, c);
  }
  void reset() override { inner_->reset(); }
  std::shared_ptr<MeterTap> meter_tap() override { return inner_->meter_tap(); }
  int set_calls = 0;
  int process_calls = 0;
  ParamMap last;

 private:
  std::unique_ptr<Processor> inner_;
};

// Moves each effect out of its slot and puts the wrapper in its place. The engine keeps ownership,
// so the returned pointers hold only while it lives and the slots are not refilled. Settings sent
// before the wrapping are not seen: last stays empty until the next set_params.
std::array<CountingEffect*, 4> count_effects(SnibEngine& e) {
  std::array<CountingEffect*, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto wrapped = std::make_unique<CountingEffect>(std::move(e.effects[i]));
    out[i] = wrapped.get();
    e.effects[i] = std::move(wrapped);
  }
  return out;
}

// One slice over the whole of a mono recording, played by pad 36 at full velocity, centred
// and at unity step.
std::unique_ptr<SnibEngine> playing_engine(std::vector<float> audio, ParamMap params) {
  auto e = snib_engine(params);
  // The length is read before audio is moved away on the next line; it becomes the slice's end in
  // frames.
  const double n = static_cast<double>(audio.size());
  attach(*e, recording_of({std::move(audio)}), {{0.0, n}});
  return e;
}

// Sets values that keep other stages, such as the compressor, out of the result, then applies the
// edits. insert_or_assign lets an edit replace a value set here too.
ParamMap plain(std::initializer_list<std::pair<std::string_view, double>> edits) {
  ParamMap m = snib_map({{"keymap", 1}, {"pitch_lock", 0}, {"velocity", 0}, {"width", 0}, {"comp", 0}, {"attack_ms", 0}});
  for (const auto& [id, v] : edits) m.insert_or_assign(std::string(id), v);
  return m;
}

TEST(SnibProcessor, RegistryBuildsItWithItsRows) {
  std::unique_ptr<Processor> p = create_builtin_processor("snib");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->meter_tap(), nullptr);
  ASSERT_EQ(snib_params().size(), kParamCount);
  // The enum values index the rows, so enum and table have to stay in the same order; two rows are
  // sampled here.
  EXPECT_EQ(snib_params()[kWidth].id, "width");
  EXPECT_EQ(snib_params()[kLevelDb].id, "level_db");
  auto& e = static_cast<SnibProcessor&>(*p).engine();
  EXPECT_EQ(e.params[kComp], 0.35);
  // The smoothed level starts at the -3 dB default, about 0.708, rather than gliding up from zero.
  EXPECT_FLOAT_EQ(e.smoothed_level, std::pow(10.0f, -3.0f / 20.0f));
}

// A 10000-frame block runs as chunks of 4096, 4096 and 1808 with each event at its frame;
// an event at or past the block's end is still applied (its note-off hangs nothing).
TEST(SnibProcessor, LongBlocksKeepEventFrames) {
  auto e = playing_engine(std::vector<float>(48000, 0.5f), plain({}));
  // With chunks starting at 0, 4096 and 8192, frame 4100 is offset 4 of the second chunk and frame
  // 9000 is offset 808 of the third. An offset taken from the wrong chunk start would move the
  // sound.
  const std::vector<MidiEvent> events = {note_on(4100, 36), note_off(9000, 36), note_on(9500, 37), note_off(10000, 36)};
  const Stereo one = render(*e, 10000, events, {10000});
  // The voice's first frame is itself 0, so silence runs through 4100 and sound begins at 4101.
  for (std::size_t i = 0; i <= 4100; ++i) ASSERT_EQ(one.left[i], 0.0f) << i;
  EXPECT_GT(one.left[4101], 0.0f);
  EXPECT_GT(one.left[8200], 0.3f);  // across the second chunk border
  // Note 37 maps to no slice; the note-off at frame 10000 finds the voice already released.
  EXPECT_EQ(e->voices[0].state, VoiceState::releasing);

  auto f = playing_engine(std::vector<float>(48000, 0.5f), plain({}));
  MidiEvent past = note_off(300, 36);
  ProcessContext c;
  const MidiEvent both[] = {note_on(0, 36), past};
  c.events = both;
  std::vector<float> l(256), r(256);
  // The block has 256 frames and no other follows, so the note-off at 300 must take effect in this
  // call or the voice would stay held.
  snib_process(*f, l.data(), r.data(), 256, c);
  EXPECT_EQ(f->voices[0].state, VoiceState::releasing);
  EXPECT_FALSE(f->voices[0].held);
}

// Mix in, mix out, for the output stage: level glide, soft clip that never reaches 1.
TEST(SnibProcessor, OutputStage) {
  auto e = playing_engine(std::vector<float>(96000, 1.0f), plain({{"level_db", 0.0}}));
  const Stereo out = render(*e, 96000, {note_on(0, 36)});
  // The level glides from -3 dB by 0.002 per frame.
  const float l0 = std::pow(10.0f, -3.0f / 20.0f);
  // Each frame closes 0.2 % of the remaining gap to 1.0: 0.707946, then 0.708530, then 0.709113.
  const float l1 = l0 + (1.0f - l0) * 0.002f;
  const float l2 = l1 + (1.0f - l1) * 0.002f;
  auto e2 = playing_engine(std::vector<float>(1000, 0.0f), plain({{"level_db", 0.0}}));
  render(*e2, 2, {});
  // Exact equality works because the expected value repeats the same float steps in the same
  // order. The recording is silent here, so the glide runs on frames and not on sound.
  EXPECT_EQ(e2->smoothed_level, l2);
  // The recording holds 1.0 to 16 bits.
  EXPECT_NEAR(out.left[90000], 0.8f + 0.2f * std::tanh(1.0f), 1e-5f);
  EXPECT_NEAR(out.left[90000], 0.952319f, 1e-5f);
  // Twice full scale still stays below 1.
  auto loud = playing_engine(std::vector<float>(48000, 1.0f), plain({{"level_db", 6.0}, {"drive", 0.0}}));
  // A level of 6 dB is a factor of about 1.995, so the clip stage is driven with nearly 2.
  const Stereo hot = render(*loud, 20000, {note_on(0, 36)});
  for (float v : hot.left) ASSERT_LT(std::fabs(v), 1.0f);
  // The recording is a positive constant, so the largest signed sample is also the largest
  // magnitude, which the meter reports.
  EXPECT_EQ(loud->tap->level(kTapPeak), *std::max_element(hot.left.begin(), hot.left.end()));
}

TEST(SnibProcessor, CrushHoldsAndQuantises) {
  std::vector<float> ramp(48000);
  // A sawtooth from 0 to 0.7 every 4800 frames passes slowly through the quantiser's steps and
  // leaves headroom below full scale.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.7f * static_cast<float>(i % 4800) / 4800.0f;
  auto e = playing_engine(ramp, plain({{"crush", 1.0}}));
  const Stereo out = render(*e, 20000, {note_on(0, 36)});
  const float level = std::pow(10.0f, -3.0f / 20.0f);
  std::size_t changes = 0;
  for (std::size_t i = 5000; i < 20000; ++i) {
    // Undoing the output level and multiplying by 8 must give whole numbers, so full crush leaves
    // steps of 1/8.
    const float q = out.left[i] / level * 8.0f;
    ASSERT_NEAR(q, std::round(q), 1e-4f) << i;
    if (out.left[i] != out.left[i - 1]) ++changes;
  }
  // Held 25 frames: a step can only change on a multiple of 25.
  EXPECT_GE(changes, 20u);
  for (std::size_t i = 1; i < 20000; ++i) {
    // Frames count from 0, so new values can appear at 24, 49, 74 and so on, where i + 1 is a
    // multiple of 25.
    if (out.left[i] != out.left[i - 1]) ASSERT_EQ((i + 1) % 25, 0u) << i;
  }
}

// The trapezoidal state-variable filter against its own frequency response.
TEST(SnibProcessor, FilterModesFollowTheirModel) {
  // k is the filter's damping: a resonance of 0.2 gives 2 - 0.38 = 1.62, and more resonance lowers
  // it.
  const double fc = 1000.0, k = 2.0 - 1.9 * 0.2;
  ASSERT_NEAR(k, 1.62, 1e-12);
  // The tangent is the frequency warping of the trapezoidal rule. Applying it to both fc and f
  // lets the analogue formula below describe the digital filter at high frequencies too.
  const double wc = std::tan(std::numbers::pi * fc / kRate);
  for (int mode : {1, 2, 3}) {
    for (double f : {200.0, 1000.0, 4000.0}) {
      const auto sine = cosine(60000, f, 0.25f);
      // Both engines play the same tone and differ only in the filter settings, so the output
      // level and the voice's own response cancel in the ratio.
      auto dry = playing_engine(sine, plain({}));
      auto wet = playing_engine(sine, plain({{"filter", mode}, {"cutoff", fc}, {"resonance", 0.2}}));
      const Stereo a = render(*dry, 60000, {note_on(0, 36)});
      const Stereo b = render(*wet, 60000, {note_on(0, 36)});
      // Leaving out the first 9600 frames lets the filter settle. The 48000 frames measured are
      // one second, a whole number of cycles at each test frequency.
      const double measured = 20.0 * std::log10(rms(b.left, 9600, 57600) / rms(a.left, 9600, 57600));
      const double w = std::tan(std::numbers::pi * f / kRate) / wc;
      const std::complex<double> den(1.0 - w * w, k * w);
      // Modes 1, 2 and 3 are low-pass, high-pass and band-pass over one denominator. At f = fc, w
      // is 1 and the denominator is j * k, so modes 1 and 2 give 1 / 1.62, or -4.19 dB, and mode 3
      // gives 0 dB.
      const std::complex<double> num = mode == 1 ? 1.0 : mode == 2 ? std::complex<double>(-w * w, 0.0)
                                                                  : std::complex<double>(0.0, k * w);
      const double model = 20.0 * std::log10(std::abs(num / den));
      EXPECT_NEAR(measured, model, 0.1) << "mode " << mode << " at " << f << " Hz";
    }
  }
}

// The coefficient pass: every vector path gives its scalar twin's bits, and both follow
// cos, exp2 and tan closely over the whole range of phases, depths and cutoffs.
TEST(SnibProcessor, CutoffGainsMatchTheirScalarTwinAndTheFunctions) {
  // 1003 leaves a remainder of 3 for both four and eight lanes, so the phases after the last full
  // vector are compared too.
  std::vector<float> phase(1003);
  for (std::size_t i = 0; i < phase.size(); ++i) phase[i] = static_cast<float>(i) / 1003.0f;
  // The pairs cover no wobble, a middle case and both limits: 40 Hz swings down 2.5 octaves to
  // about 7 Hz and is held at 30, while 20000 Hz swings up to about 113 kHz and is held at 0.45 of
  // the rate.
  for (const auto& [wobble, cutoff] : {std::pair{0.0, 8000.0}, {1.0, 40.0}, {0.37, 1000.0}, {1.0, 20000.0}}) {
    SnibCutoffShape s;
    s.depth = static_cast<float>(5.0 * wobble);
    // The centre is half the depth, so the sweep reaches equally far in octaves, 2.5 * wobble, on
    // either side of the cutoff.
    s.centre = static_cast<float>(2.5 * wobble);
    s.cutoff = static_cast<float>(cutoff);
    s.highest = 0.45f * kRate;
    s.pi_over_rate = std::numbers::pi_v<float> / kRate;
    s.wobble = wobble > 0.0;
    std::vector<float> scalar(phase.size()), vec(phase.size());
    snib_cutoff_gains_scalar(phase.data(), phase.size(), s, scalar.data());
    for (SimdPath p : {SimdPath::Sse2, SimdPath::Avx2}) {
      // The path choice is shared state, so it is forced before each run and put back after the
      // loop; otherwise later tests would run on the last path set here.
      simd_use_path(p);
      snib_cutoff_gains(phase.data(), phase.size(), s, vec.data());
      for (std::size_t i = 0; i < phase.size(); ++i) ASSERT_EQ(vec[i], scalar[i]) << simd_path_name(p) << " " << i;
    }
    simd_use_chosen_path();
    for (std::size_t i = 0; i < phase.size(); ++i) {
      // The wobble is a raised cosine from 0 to 1 and back, so phase 0 gives the lowest cutoff and
      // phase 0.5 the highest.
      const double lfo = s.wobble ? 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * phase[i]) : 0.0;
      const double fc = std::clamp(cutoff * std::exp2(lfo * 5.0 * wobble - 2.5 * wobble), 30.0, 0.45 * kRate);
      const double g = std::tan(std::numbers::pi * fc / kRate);
      // The error is taken as a ratio because the gains span a wide range: a fixed tolerance that
      // suits 20 kHz would say little at 30 Hz.
      ASSERT_NEAR(scalar[i] / g, 1.0, 2e-6) << wobble << " " << cutoff << " " << i;
    }
  }
}

TEST(SnibProcessor, WobbleFollowsTheTransport) {
  // No note is played in this test, so the wobble has to advance on silence as well.
  auto e = playing_engine(cosine(48000, 300, 0.2f), plain({{"filter", 1}, {"wobble", 0.5}, {"wobble_rate", 3}}));
  ProcessContext c;
  c.playing = true;
  c.tempo_bpm = 120.0;
  // 2.3 beats in: 4.6 cycles of an eighth, so the phase starts at 0.6.
  c.position = 55200;
  std::vector<float> l(512), r(512);
  snib_process(*e, l.data(), r.data(), 512, c);
  // 120 bpm is 2 beats per second and a cycle lasts half a beat, so the phase moves 4 / 48000 per
  // frame, about 0.0427 over 512 frames.
  const double inc = 2.0 / kRate / 0.5;
  EXPECT_NEAR(e->wobble_phase, 0.6 + 512 * inc, 1e-9);
  // Stopped, it runs on from where it is.
  c.playing = false;
  snib_process(*e, l.data(), r.data(), 512, c);
  // The position is still 55200, so reading the transport again would give 0.6 + 512 * inc; the
  // doubled count shows that the phase ran on.
  EXPECT_NEAR(e->wobble_phase, 0.6 + 1024 * inc, 1e-9);
  // With the filter off the phase and the filter states stay, even while playing.
  snib_set_params(*e, plain({{"filter", 0}, {"wobble", 0.5}}));
  const double phase = e->wobble_phase;
  const auto s1 = e->filter_s1;
  c.playing = true;
  snib_process(*e, l.data(), r.data(), 512, c);
  EXPECT_EQ(e->wobble_phase, phase);
  EXPECT_EQ(e->filter_s1, s1);
}

TEST(SnibProcessor, SliceParameterMovesTheSelectionOnlyWhenItChanges) {
  auto e = snib_engine();
  std::vector<SliceSpec> slices(8, SliceSpec{0, 1000});
  attach(*e, recording_of({std::vector<float>(2000, 0.1f)}), slices);
  // 3.4 is not a whole index; it selects slice 3.
  const ParamMap m = snib_map({{"slice", 3.4}});
  snib_set_params(*e, m);
  EXPECT_EQ(e->selected_slice, 3u);
  render(*e, 64, {note_on(0, 41)});  // the pad of slice 5 (split mode)
  EXPECT_EQ(e->selected_slice, 5u);
  // The same map comes again with slice still at 3.4. Since the value did not change, the
  // selection made by the note stays, and a host that resends its parameters does not undo it.
  snib_set_params(*e, m);
  EXPECT_EQ(e->selected_slice, 5u);
  snib_set_params(*e, snib_map({{"slice", 2}}));
  EXPECT_EQ(e->selected_slice, 2u);
  // The tap is read after a block has run, so a single frame is rendered first.
  render(*e, 1, {});
  EXPECT_EQ(e->tap->level(kTapSelected), 2.0f);
}

TEST(SnibEffects, MapsFromTheOneKnobControls) {
  auto e = snib_engine();
  // The slots are squash, compressor, delay and reverb, in that order. Wrapping comes before
  // prepare and set_params so that their sends are recorded.
  const auto fx = count_effects(*e);
  snib_prepare(*e, kRate, 1024);
  snib_set_params(*e, snib_map({{"squash", 1.0}, {"delay", 0.5}, {"delay_sync", 0.75}, {"reverb_size", 0.49}}));
  const ParamMap& comp = fx[1]->last;
  ASSERT_EQ(comp.size(), 7u);
  // comp is not among the edits, so the compressor's values belong to the default of 0.35.
  EXPECT_NEAR(comp.at("threshold_db"), -14.4, 1e-12);
  EXPECT_NEAR(comp.at("ratio"), 4.1, 1e-12);
  EXPECT_NEAR(comp.at("makeup_db"), 2.1, 1e-12);
  EXPECT_EQ(comp.at("attack_ms"), 3.0);
  EXPECT_EQ(comp.at("release_ms"), 80.0);
  EXPECT_EQ(comp.at("knee_db"), 6.0);
  EXPECT_EQ(fx[0]->last.at("amount"), 1.0);
  EXPECT_EQ(fx[0]->last.at("makeup_db"), -2.0);
  EXPECT_EQ(fx[2]->last.size(), 8u);
  EXPECT_NEAR(fx[2]->last.at("mix"), 0.3, 1e-12);
  EXPECT_EQ(fx[2]->last.at("sync"), 0.75);
  EXPECT_EQ(fx[2]->last.at("style"), 4.0);
  EXPECT_EQ(fx[2]->last.at("feedback"), 0.35);
  EXPECT_EQ(fx[3]->last.at("algo"), 1.0);
  // Both points tested fit size = 0.3 + 0.6 * x and decay = 0.8 + 4 * x: 0.49 gives 0.594 and 2.76
  // s, 0.5 gives 0.6 and 2.8 s. The algorithm changes between them, with 0.5 itself belonging to
  // the second.
  EXPECT_NEAR(fx[3]->last.at("size"), 0.594, 1e-12);
  EXPECT_NEAR(fx[3]->last.at("decay_s"), 2.76, 1e-12);
  snib_set_params(*e, snib_map({{"reverb_size", 0.5}}));
  EXPECT_EQ(fx[3]->last.at("algo"), 2.0);
  EXPECT_NEAR(fx[3]->last.at("size"), 0.6, 1e-12);
  EXPECT_NEAR(fx[3]->last.at("decay_s"), 2.8, 1e-12);
  // Only level: no effect is reconfigured; prepare sends all four again.
  int before[4];
  for (std::size_t i = 0; i < 4; ++i) before[i] = fx[i]->set_calls;
  // reverb_size repeats the value sent last, so for the effects nothing is new; the level belongs
  // to the output stage.
  snib_set_params(*e, snib_map({{"reverb_size", 0.5}, {"level_db", -10}}));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(fx[i]->set_calls, before[i]) << i;
  snib_prepare(*e, kRate, 1024);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(fx[i]->set_calls, before[i] + 1) << i;
}

// The compressor at the default 0.35 takes a steady -6.02 dBFS square to -10.26 dBFS.
TEST(SnibEffects, DefaultCompressorLevel) {
  auto e = snib_engine();
  const auto square = device_test::square(48000, 0.5);
  std::vector<float> l = square, r = square;
  ProcessContext c;
  // The effect runs on its own here, outside snib_process, so no voice or output level enters the
  // figure.
  e->effects[1]->process(l.data(), r.data(), 48000, c);
  const double out_db = 20.0 * std::log10(*std::max_element(l.begin() + 40000, l.end()));
  // The input lies 8.38 dB above the -14.4 dB threshold. A ratio of 4.1 leaves 2.04 dB of that,
  // and 2.1 dB of makeup gives -14.4 + 2.04 + 2.1 = -10.26. The excess is more than half the 6 dB
  // knee, so the knee does not bend the result.
  EXPECT_NEAR(out_db, -10.26, 0.05);
}

TEST(SnibEffects, AmountsAtTheThresholdBypass) {
  // An amount of 0.0005 counts as off and 0.002 as on, so the switch lies between them. A bypassed
  // effect is not called at all.
  for (const auto& [comp, runs] : {std::pair{0.0, false}, {0.0005, false}, {0.002, true}}) {
    auto e = snib_engine(snib_map({{"comp", comp}, {"squash", 0.0005}, {"delay", 0.002}}));
    const auto fx = count_effects(*e);
    render(*e, 256, {});
    EXPECT_EQ(fx[1]->process_calls > 0, runs) << comp;
    EXPECT_EQ(fx[0]->process_calls, 0);
    // An engaged effect is called for the block even though no note plays, which is what lets a
    // tail ring on after the voices end.
    EXPECT_EQ(fx[2]->process_calls, 1);
    EXPECT_EQ(fx[3]->process_calls, 0);
  }
}

// A phrase over two slices of a stereo recording with every stage of the chain engaged.
std::vector<MidiEvent> phrase() {
  // Note 37 has no note-off of its own; controller 123, All Notes Off, releases it at frame 3500.
  // Note 64 at 3700 gets no release within the phrase.
  return {note_on(3, 36, 100), note_on(700, 60, 80), note_off(2100, 36), note_on(2500, 37, 127),
          note_off(3000, 60), MidiEvent{3500, 0xB0, 123, 0}, note_on(3700, 64, 60)};
}

std::unique_ptr<SnibEngine> chain_engine(const ParamMap& params) {
  auto e = snib_engine(params);
  const golden::Stereo in = golden::golden_input();
  std::vector<float> left(in.left.begin(), in.left.end()), right(in.right.begin(), in.right.end());
  // The recording's 44100 Hz differs from the engine's rate, so voices read between its frames.
  // The two slices overlap from frame 1500 to 1900.
  attach(*e, recording_of({left, right}, 44100.0f), {{100, 1900, 61.3f}, {1500, 4000, std::nullopt, 6.0f, true}});
  return e;
}

TEST(SnibProcessor, SameOutputAtAnyBlockSize) {
  // Stages with memory or a clock of their own are engaged together, since those are the ones a
  // block border could disturb.
  const ParamMap params = snib_map({{"filter", 3}, {"wobble", 0.4}, {"drive", 0.3}, {"crush", 0.2}, {"squash", 0.5},
                                    {"delay", 0.4}, {"reverb", 0.3}, {"glide_ms", 20}, {"stutter", 2}});
  ProcessContext base;
  base.tempo_bpm = 133.0;
  // Each run gets a new engine, because filter states and delay or reverb tails would otherwise
  // carry over into the next.
  const Stereo ref = render(*chain_engine(params), 8192, phrase(), {8192}, base);
  // Single frames, a size of 7 that does not divide 8192, and 4500, which exceeds the 4096-frame
  // chunk, put the borders at many different places.
  for (const std::vector<std::size_t>& blocks :
       {std::vector<std::size_t>{1}, {7}, {256}, {1, 300, 7, 4500, 64, 1023}}) {
    const Stereo got = render(*chain_engine(params), 8192, phrase(), blocks, base);
    for (std::size_t i = 0; i < 8192; ++i) {
      // No tolerance is given: smoothing, wobble and effect states have to advance per frame and
      // never per block to pass this.
      ASSERT_EQ(got.left[i], ref.left[i]) << "block " << blocks[0] << " frame " << i;
      ASSERT_EQ(got.right[i], ref.right[i]) << "block " << blocks[0] << " frame " << i;
    }
  }
}

TEST(SnibProcessor, ProcessAndParameterChangesAllocateNothing) {
  auto e = chain_engine(snib_map({{"filter", 1}, {"squash", 0.3}, {"delay", 0.3}, {"reverb", 0.3}}));
  const auto events = phrase();
  std::vector<float> l(512), r(512);
  ProcessContext c;
  c.events = events;
  // One block with notes runs before counting starts, so voices and effects are already in use.
  snib_process(*e, l.data(), r.data(), 512, c);
  // Built ahead of the scope, because filling a ParamMap allocates.
  const ParamMap changed = snib_map({{"filter", 2}, {"squash", 0.6}, {"delay", 0.2}, {"reverb", 0.5}, {"comp", 0.8}});
  testing::AllocationScope scope;
  snib_set_params(*e, changed);
  // Each block gets the whole phrase, so events after frame 512 lie past its end and are still
  // applied. Notes therefore start and stop within the counted blocks too.
  for (int b = 0; b < 8; ++b) snib_process(*e, l.data(), r.data(), 512, c);
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

// Each case pairs a parameter map with the samples that golden::check expects from it. The cases
// stress different stages, so the names of those that fail help to narrow down a change in the
// sound. An intended change needs new numbers here.
const golden::Case kSnibCases[] = {
    {"defaults", snib_map(), false,
     {0.0f, -0.016688757f, 0.15380518f, 0.04666973f, -0.09924648f, -0.12688862f,
       0.046271764f, -0.08181972f, -0.017995665f, 0.013509421f, -0.19797614f, 0.008124948f,
       0.13138174f, -0.12484193f, 0.057648227f, 0.039221633f, -0.1852011f, -0.07533445f,
       -0.11427855f, -0.06987335f, 0.13456583f, -0.06451049f, -0.0029636852f, -0.020739054f,
       -0.06902959f, -0.055722114f, -0.086684234f, -0.061248545f, -0.16204518f, -0.10810213f,
       0.027203226f, 0.06857372f, -0.24641751f, 0.15634613f, -0.09222432f, 0.2938905f,
       0.1654976f, -0.023347674f, -0.111956656f, -0.24688976f, 0.3124649f, -0.06144833f,
       -0.20928161f, 0.20170823f, 0.22161683f, 0.23583677f, -0.21697447f, -0.07312514f,
       0.2317729f, -0.18089539f, -0.30089235f, -0.039278198f, 0.20893417f, 0.21789967f,
       -0.18334927f, 0.08393539f, 0.27803153f, -0.09589266f, -0.17214458f, 0.041230325f,
       0.21998529f, 0.009833603f, -0.05745938f, -0.14721788f, 0.054989334f, 0.0050832755f,
       -0.14364609f, 0.18208161f, 0.07275714f, -0.034463182f, -0.04974838f, -0.18940434f,
       0.12820157f, 0.06443965f, -0.14730933f, 0.19308458f, 0.14906682f, -0.06818384f,
       -0.03698838f, -0.0624563f, 0.07236471f, 0.021644622f, 0.02449914f, 0.10726979f,
       -0.10774495f, 0.1052676f, -0.034647003f, -0.14671129f, 0.026190655f, -0.12647259f,
       0.08641731f, 0.096860595f, -0.059686024f, 0.027208384f, 0.0719841f, 0.12583631f,
       0.040334646f, 0.16174568f, -0.03458894f, 0.23271574f, 0.14247052f, -0.16469468f,
       -0.13543725f, 0.08751729f, -0.009667479f, 0.17112511f, 0.008312438f, 0.15560734f,
       -0.0015207992f, -0.033266984f, -0.1656232f, -0.039341807f, -0.016195655f, -0.1573373f,
       -0.097284324f, 0.008158499f, -0.0017904838f, -0.010116345f, 0.058887973f, -0.07268896f,
       -0.030999666f, -0.009420947f, -0.13204366f, 0.038191814f, -0.009401966f, -0.03213469f,
       -0.11062793f, -0.10017907f}},
    {"lowpass wobble", snib_map({{"filter", 1}, {"cutoff", 900}, {"resonance", 0.8}, {"wobble", 0.6}}), false,
     {0.0f, 0.0007060511f, 0.0015444392f, -0.008506008f, -0.024425004f, 0.033387803f,
       0.018509857f, -0.03825122f, 0.01316945f, 0.016340705f, -0.05989039f, 0.010064638f,
       0.013294994f, -0.043269556f, -0.02226906f, 0.039039552f, 0.015773164f, -0.02803458f,
       0.0027074777f, 0.0076335957f, 0.0030563984f, -0.015352047f, 0.021991458f, 0.010241693f,
       -0.0033125572f, 0.024927186f, -0.031341974f, 0.026710741f, 0.011924504f, -0.016371017f,
       0.0037312217f, -0.010589619f, -0.0593651f, 0.2208734f, 0.5310287f, -0.30153725f,
       -0.60021085f, 0.02000985f, 0.5275195f, 0.12568656f, -0.41203585f, 0.10519969f,
       0.31881186f, -0.06444059f, -0.1968965f, -0.12848441f, 0.090168044f, -0.04100758f,
       0.016070103f, 0.14496496f, -0.11340448f, 0.082424894f, 0.19954035f, -0.06694089f,
       -0.2538861f, -0.15065311f, 0.27702907f, 0.06285333f, -0.1773632f, 0.07004779f,
       0.101606466f, -0.092980795f, -0.007608126f, 0.056086928f, -0.050491005f, 0.17583863f,
       0.044443835f, -0.05148979f, -0.015282953f, -0.20933041f, 0.021817742f, 0.0052461806f,
       -0.010228423f, 0.23594388f, 0.02639686f, 0.046860717f, -0.00074296055f, -0.20025453f,
       -0.008077699f, -0.0785723f, 0.0034111922f, 0.19319132f, -0.00051721133f, 0.09247017f,
       0.018549133f, -0.068815626f, -0.02014019f, -0.018034775f, 0.03358447f, 0.012096652f,
       -0.003072207f, 0.012527912f, 0.01653498f, 0.0003681954f, 0.0054277107f, -0.029963085f,
       -0.006297791f, 0.09871785f, -0.013952197f, 0.0003998378f, 0.014391209f, -0.017894534f,
       -0.0072563393f, -0.011029651f, -0.004412269f, 0.011762595f, -0.0038931563f, -0.0018790787f,
       0.005070055f, 0.022678293f, 0.016046973f, -0.005087833f, 0.06220073f, -0.06570429f,
       0.0016246733f, -0.027158799f, -0.05391064f, -0.006567913f, 0.019622255f, -0.019622019f,
       -0.0072222226f, 0.041431416f, 0.0011499394f, -0.003263192f, 0.030957596f, -0.006686263f,
       -0.04817601f, -0.01093446f}},
    {"drive crush", snib_map({{"drive", 0.7}, {"crush", 0.5}, {"comp", 0}}), false,
     {0.0f, 0.031802252f, 0.059456382f, 0.21985035f, -0.2723932f, 0.17422102f,
       -0.26824507f, -0.21155411f, 0.26271424f, -0.21155411f, -0.22952929f, 0.2710105f,
       0.25718343f, -0.24335636f, -0.26962778f, 0.23644282f, 0.20740598f, 0.26686236f,
       0.17975186f, 0.26409695f, 0.26271424f, -0.18666539f, -0.13135712f, -0.2710105f,
       -0.06775262f, -0.22952929f, -0.22399846f, 0.21708493f, -0.27654132f, 0.20187517f,
       0.2751586f, 0.116147354f, 0.10646841f, 0.27930674f, 0.27792403f, 0.27930674f,
       -0.2710105f, -0.2751586f, -0.27654132f, -0.27930674f, 0.27930674f, -0.09125863f,
       -0.27792403f, 0.27930674f, 0.27930674f, -0.1673075f, -0.27930674f, -0.27930674f,
       0.27792403f, -0.27930674f, -0.27930674f, 0.27654132f, 0.27792403f, 0.27792403f,
       -0.27930674f, 0.25994885f, 0.27930674f, 0.034567665f, -0.27930674f, 0.2751586f,
       0.27930674f, -0.230912f, -0.07743157f, -0.27792403f, 0.15486313f, 0.2530353f,
       -0.24750447f, 0.2751586f, 0.26962778f, -0.22538117f, -0.25441802f, -0.27792403f,
       0.2710105f, 0.27792403f, -0.27792403f, 0.2751586f, 0.23506011f, -0.26686236f,
       0.118912764f, -0.27654132f, -0.27654132f, 0.21985035f, 0.17007291f, 0.2751586f,
       -0.23920824f, -0.27930674f, -0.06636991f, -0.27930674f, -0.24335636f, -0.13412254f,
       0.27792403f, 0.27654132f, 0.25718343f, -0.27654132f, -0.27792403f, -0.23782553f,
       0.22538117f, 0.27792403f, -0.27930674f, -0.24059094f, 0.04424661f, -0.10646841f,
       -0.27792403f, -0.23782553f, 0.27930674f, 0.27930674f, -0.26824507f, -0.27930674f,
       0.26547965f, 0.2737759f, -0.27930674f, -0.26409695f, 0.27654132f, -0.24059094f,
       0.24059094f, 0.14933231f, -0.1673075f, 0.26962778f, -0.2751586f, -0.26547965f,
       0.27792403f, -0.13827066f, -0.2751586f, -0.27792403f, -0.063604504f, -0.17007291f,
       -0.22399846f, -0.16454208f}},
    {"squash delay reverb", snib_map({{"squash", 0.8}, {"delay", 0.6}, {"reverb", 0.5}, {"reverb_size", 0.8}}), false,
     {0.0f, 0.014201633f, 0.2552235f, -0.0070242723f, -0.1812367f, 0.10898714f,
       -0.046624567f, 0.08997353f, 0.09400292f, 0.1663317f, 0.024383983f, -0.16500482f,
       0.08048528f, 0.009153054f, 0.03144786f, 0.024389548f, -0.015480186f, -0.016197806f,
       0.014227846f, 0.025890885f, 0.029193783f, -0.00821862f, -0.0072469064f, 0.027081372f,
       0.025904872f, -0.009689307f, -0.059076887f, -0.007579491f, 0.06629377f, -0.030760197f,
       -0.12236978f, -0.0036184937f, -0.09545622f, 0.064589426f, -0.094420895f, 0.1579206f,
       0.20410591f, 0.042848054f, -0.07686912f, -0.13568865f, 0.22054887f, -0.0045601097f,
       -0.1711809f, 0.110411055f, 0.09349085f, 0.06824483f, -0.13280325f, -0.040360756f,
       0.082067914f, -0.039142273f, -0.14201358f, -0.067800246f, 0.02414599f, 0.126299f,
       -0.041642293f, 0.021599215f, 0.027779842f, -0.051807318f, -0.07002534f, -0.0006359597f,
       0.13528767f, -0.0005036396f, -0.029014803f, -0.052068014f, 0.11593932f, 0.015814858f,
       -0.09069557f, 0.06083276f, 0.03531838f, -0.003301672f, -0.024970643f, -0.058356743f,
       0.049813867f, 0.035688918f, -0.09521049f, 0.06151749f, 0.048107706f, -0.013834179f,
       -0.035338927f, -0.031708714f, 0.054034475f, 0.0144543955f, 0.051713582f, 0.036993016f,
       0.026859699f, -0.05195756f, -0.10559755f, -0.030752955f, 0.08436243f, -0.035378378f,
       0.05291575f, -0.0047988375f, 0.061976243f, 0.036812518f, -0.0332228f, 0.045623954f,
       0.020871755f, 0.08180559f, 0.021716803f, -0.0223463f, -0.013840412f, -0.04886317f,
       -0.08361328f, 0.04128344f, 0.029290568f, 0.067444004f, 0.00719254f, 0.050561618f,
       0.034233652f, 0.02611815f, -0.035700038f, 0.01816051f, -0.0064358893f, -0.027615972f,
       0.003657634f, -0.014940585f, -0.013594892f, -0.017177401f, -0.0011392775f, -0.029276244f,
       -0.002405275f, 0.0038475185f, -0.035896827f, 0.06369417f, -0.0005201257f, -0.035281576f,
       -0.031409577f, 0.011388279f}},
    {"mono glide reverse", snib_map({{"mono", 1}, {"glide_ms", 40}, {"reverse", 1}, {"play", 2}}), false,
     {0.0f, -0.11898861f, -0.15442479f, -0.29985777f, 0.09777433f, 0.05743995f,
       0.1861181f, 0.2575907f, -0.15106063f, 0.03031596f, 0.22103354f, -0.24015798f,
       -0.2725846f, -0.15542097f, 0.17612845f, 0.10865145f, -0.27282932f, 0.24473748f,
       0.21459389f, -0.07334107f, -0.29031813f, -0.25368533f, 0.20151211f, -0.046508003f,
       -0.19345292f, 0.16252732f, 0.15418479f, 0.15041468f, -0.15413006f, -0.041238602f,
       0.11897183f, -0.01444086f, -0.028260041f, 0.027209815f, 0.040427458f, 0.036622684f,
       -0.0044760527f, 0.02460856f, 0.052303433f, 0.03535433f, 0.027039986f, 0.024517378f,
       0.073803075f, -0.009051351f, 0.052983426f, -0.045124795f, 0.034455568f, -0.011709626f,
       0.059054594f, -0.049567845f, -0.028182516f, -0.030349039f, 0.057589218f, -0.043084566f,
       -0.018735845f, 0.059109967f, -0.044856075f, 0.016383128f, 0.0066087386f, 0.02961865f,
       0.027671624f, -0.014203062f, 0.012124509f, 0.008838321f, -0.0002456049f, -0.060190476f,
       0.014894099f, -0.110750005f, -0.021012627f, 0.18079503f, 0.02249476f, 0.12456019f,
       0.032398812f, -0.10099449f, -0.04712854f, -0.08492374f, 0.014396505f, 0.1700524f,
       0.058867194f, -0.20739222f, -0.47797328f, -0.3116199f, 0.55783063f, 0.17535709f,
       -0.30471197f, 0.19577712f, 0.39269486f, -0.061525818f, -0.37332365f, -0.33845422f,
       0.3086029f, -0.0057758833f, -0.14278884f, 0.18080834f, 0.12759294f, 0.17419007f,
       -0.13145338f, -0.22357515f, 0.055914816f, 0.023184981f, -0.05209789f, 0.056120023f,
       0.09767147f, 0.051834866f, -0.08543724f, -0.09595697f, -0.020807626f, -0.051057458f,
       0.06495826f, 0.059875533f, 0.09459877f, 0.09796597f, 0.068462245f, 0.07180446f,
       0.08076368f, 0.0049167415f, -0.017990706f, 0.09865743f, -0.020301206f, -0.09671736f,
       -0.053401377f, -0.1646721f, 0.16417006f, -0.17992632f, -0.25315994f, -0.0323994f,
       0.21903555f, 0.0842303f}},
};

TEST(SnibProcessor, GoldenOutputs) {
  golden::check("snib", kSnibCases, [](const golden::Case& c) {
    // A new engine per case keeps the tails of one out of the next. Recording and phrase are the
    // same throughout, so the parameters alone make the cases differ.
    auto e = chain_engine(c.params);
    const Stereo out = render(*e, golden::kFrames, phrase(), {256});
    return golden::Stereo{out.left, out.right};
  });
}

}  // namespace
}  // namespace brovane::snib
