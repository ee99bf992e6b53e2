// Glorn through its processor slots: the registry line, latency, stored values and
// their guards, the tempo guard, bit-identical output whatever the blocks and vector
// path, nothing allocated in process, sleep and the output ceiling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/devices/glorn/glorn_processor.hpp"
#include "engine/devices/glorn/glorn_rows.hpp"
#include "engine/dsp/tap.hpp"
#include "tests/devices/glorn/glorn_fixture.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane {
namespace {

using namespace glorn_test;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GlornProcessor, RegistryLineLatencyAndRows) {
  for (const char* id : {"glorn", "quorbin"}) {
    std::unique_ptr<Processor> p = create_builtin_processor(id);
    ASSERT_NE(p, nullptr) << id;
    for (float rate : {22050.0f, 48000.0f, 192000.0f}) {
      p->prepare(rate, 1024);
      EXPECT_EQ(p->latency(), 24u);
    }
    EXPECT_NE(dynamic_cast<GlornProcessor*>(p.get()), nullptr);
  }
  // The row names the processor reads by index.
  struct Row {
    const char* name;
    std::size_t index;
  };
  namespace R = glorn_row;
  const Row rows[] = {{"level_db", R::level_db}, {"voicing", R::voicing}, {"env_trigger", R::env_trigger},
                      {"osc1_wave", R::osc1_wave}, {"osc2_wave", R::osc2_wave}, {"osc3_wave", R::osc3_wave},
                      {"osc3_fine", R::osc3_wave + R::osc_fine}, {"osc2_sync", R::osc2_sync},
                      {"noise_type", R::noise_type}, {"mix_osc1", R::mix_osc1}, {"feedback", R::feedback},
                      {"cutoff", R::cutoff}, {"filter_velocity", R::filter_velocity},
                      {"fenv_attack_ms", R::fenv_attack_ms}, {"aenv_velocity", R::aenv_attack_ms + R::env_velocity},
                      {"lfo2_retrig", R::lfo2_shape + R::lfo_retrig}, {"mod1_src", R::mod1_src},
                      {"mod6_wheel", R::mod1_src + 23}, {"arp_on", R::arp_on}, {"seq_on", R::seq_on},
                      {"out_drive", R::out_drive}, {"delay_tone", R::delay_tone}, {"spring_tone", R::spring_tone}};
  for (const Row& r : rows) EXPECT_EQ(glorn_param_row(r.name), r.index) << r.name;
  // Kinds from the units: cents are continuous, semitones and steps are rounded.
  EXPECT_EQ(glorn_param_kind(*glorn_param_row("osc1_fine")), ParamKind::Continuous);
  EXPECT_EQ(glorn_param_kind(*glorn_param_row("osc1_semi")), ParamKind::Stepped);
  EXPECT_EQ(glorn_param_kind(*glorn_param_row("seq_length")), ParamKind::Stepped);
  EXPECT_EQ(glorn_param_kind(*glorn_param_row("bass_comp")), ParamKind::Switch);
  EXPECT_EQ(glorn_param_kind(*glorn_param_row("slope")), ParamKind::Choice);
  EXPECT_FALSE(glorn_param_is_stepped(*glorn_param_row("cutoff")));
  EXPECT_TRUE(glorn_param_is_stepped(*glorn_param_row("slope")));
}

TEST(GlornProcessor, StoredValuesAndTheirGuards) {
  auto s = make_glorn({{"cutoff", 50000.0}, {"slope", 1.5}, {"osc1_semi", -2.5}, {"osc1_fine", 3.4}});
  namespace R = glorn_row;
  EXPECT_EQ(s->values[R::cutoff], 20000.0f);
  EXPECT_EQ(s->values[R::slope], 2.0f);  // halves away from zero
  EXPECT_EQ(s->values[R::osc1_wave + R::osc_semi], -3.0f);
  EXPECT_EQ(s->values[R::osc1_wave + R::osc_fine], 3.4f);
  // A value that is not a number would pass the clamp and poison the voice: the whole
  // map takes the row default, a single change is ignored (and still taken).
  glorn_set_params(*s, {{"cutoff", kNaN}, {"resonance", kInf}, {"drive", -kInf}});
  EXPECT_EQ(s->values[R::cutoff], 1200.0f);
  EXPECT_EQ(s->values[R::resonance], 0.15f);
  EXPECT_EQ(s->values[R::drive], 0.15f);
  EXPECT_TRUE(glorn_set_param(*s, R::cutoff, 500.0));
  EXPECT_TRUE(glorn_set_param(*s, R::cutoff, kNaN));
  EXPECT_TRUE(glorn_set_param(*s, R::delay_feedback, kInf));
  EXPECT_EQ(s->values[R::cutoff], 500.0f);
  EXPECT_EQ(s->values[R::delay_feedback], 0.35f);
  const GlornValues before = s->values;
  EXPECT_TRUE(glorn_set_param(*s, 195, 1.0));
  EXPECT_EQ(s->values, before);
  glorn_set_param(*s, R::delay_on, 1.0);
  const Render r = play(*s, 9600, {on(0, 60)});
  for (float v : r.left) ASSERT_TRUE(std::isfinite(v));
}

TEST(GlornProcessor, ATempoThatIsNoNumberCountsAs120) {
  const ParamMap p = plain({{"lfo1_sync", 6.0}, {"delay_on", 1.0}, {"delay_mix", 1.0}});
  auto good = make_glorn(p);
  const Render want = play(*good, 9600, {on(0, 60)}, {256}, 120.0);
  for (double tempo : {kNaN, 0.0, -90.0, kInf}) {
    auto s = make_glorn(p);
    const Render got = play(*s, 9600, {on(0, 60)}, {256}, tempo);
    EXPECT_EQ(got.left, want.left) << tempo;
    EXPECT_TRUE(std::isfinite(s->delay.delay_smooth));
  }
  // The renderer called directly is guarded the same way.
  auto s = make_glorn(p);
  play(*s, 1, {on(0, 60)}, {1});
  std::vector<float> l(512), r(512);
  glorn_render_block(*s, l, r, static_cast<float>(kNaN));
  EXPECT_TRUE(std::isfinite(s->lfo[0].phase));
  EXPECT_TRUE(std::isfinite(s->delay.delay_smooth));
}

const std::vector<Note> kPhrase = {on(10, 60), on(3000, 67), off(5000, 60), cc(6000, 1, 90), on(7000, 55),
                                   off(9000, 67), off(10000, 55)};

// With a modulation row every frame is worked out; without one a frame at rest takes the
// last frame's control values, which a one-frame block always works out afresh: either
// duo pitch gliding alone, drifting, fed back and synced.
TEST(GlornProcessor, SameOutputWhateverTheBlocks) {
  const ParamMap sounds[] = {
      {{"glide_ms", 80.0}, {"feedback", 0.4}, {"osc2_sync", 1.0}, {"voicing", 1.0}, {"delay_on", 1.0},
       {"spring_on", 1.0}, {"out_drive", 0.3}, {"noise_type", 1.0}, {"mix_noise", 0.2}, {"mod2_src", 6.0},
       {"mod2_dst", 3.0}, {"mod2_amount", 0.1}},
      {{"glide_ms", 80.0}, {"glide_curve", 0.0}, {"feedback", 0.4}, {"osc2_sync", 1.0}, {"voicing", 1.0},
       {"age", 1.0}, {"env_amount", 0.3}, {"mix_sub", 0.5}, {"mix_osc3", 0.3}, {"mod1_amount", 0.0}},
  };
  for (const ParamMap& p : sounds) {
    auto whole_synth = make_glorn(p);
    const Render whole = play(*whole_synth, 24000, kPhrase, {24000});
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 37, 256, 1024}}) {
      auto s = make_glorn(p);
      const Render r = play(*s, 24000, kPhrase, sizes);
      EXPECT_EQ(std::memcmp(r.left.data(), whole.left.data(), 24000 * 4), 0) << p.size() << " " << *sizes.begin();
      EXPECT_EQ(std::memcmp(r.right.data(), whole.right.data(), 24000 * 4), 0) << p.size() << " " << *sizes.begin();
    }
  }
}

// The renderer's vector passes and their scalar twins give the same bits on every path,
// with osc 3 and the sub heard and a routed osc 3 moving the pitch.
TEST(GlornProcessor, SameOutputWhateverTheVectorPath) {
  const ParamMap p = {{"feedback", 0.4}, {"osc2_sync", 1.0}, {"voicing", 1.0}, {"out_drive", 0.3},
                      {"noise_type", 1.0}, {"mix_noise", 0.2}, {"mix_osc3", 0.4}, {"mix_sub", 0.5},
                      {"mod3_src", 3.0}, {"mod3_dst", 1.0}, {"mod3_amount", 0.05}, {"resonance", 0.7},
                      {"slope", 2.0}};
  std::vector<Render> renders;
  for (SimdPath path : testing::simd_paths(SimdPath::Scalar)) {
    testing::SimdPathScope scope(path);
    auto s = make_glorn(p);
    renders.push_back(play(*s, 12000, kPhrase, {1, 37, 256}));
  }
  for (std::size_t k = 1; k < renders.size(); ++k) {
    EXPECT_EQ(std::memcmp(renders[k].left.data(), renders[0].left.data(), 12000 * 4), 0) << k;
    EXPECT_EQ(std::memcmp(renders[k].right.data(), renders[0].right.data(), 12000 * 4), 0) << k;
  }
  EXPECT_GT(rms(renders[0].left, 0, 12000), 0.01);
}

// Silent white noise still moves its generator on: turned up later it plays the samples
// it would have played had it been heard all along (here at a level too small to change a bit).
TEST(GlornProcessor, SilentNoiseKeepsItsPlace) {
  namespace R = glorn_row;
  auto silent = make_glorn(plain({{"mix_noise", 0.0}}));
  auto faint = make_glorn(plain({{"mix_noise", 1e-30}}));
  play(*silent, 4800, {on(0, 48)});
  play(*faint, 4800, {on(0, 48)});
  glorn_set_param(*silent, R::mix_noise, 0.5);
  glorn_set_param(*faint, R::mix_noise, 0.5);
  const Render a = play(*silent, 4800, {});
  const Render b = play(*faint, 4800, {});
  double worst = 0.0;
  for (std::size_t i = 0; i < 4800; ++i) worst = std::max(worst, std::fabs(static_cast<double>(a.left[i] - b.left[i])));
  EXPECT_LT(worst, 1e-6);
}

TEST(GlornProcessor, NothingAllocatedInProcess) {
  GlornProcessor p;
  p.prepare(48000.0f, 1024);
  p.set_params({{"delay_on", 1.0}, {"spring_on", 1.0}, {"arp_on", 1.0}});
  std::vector<float> l(1024), r(1024);
  const MidiEvent notes[] = {{0, 0x90, 60, 100, 3}, {100, 0x90, 64, 90, 3}, {500, 0x80, 60, 0, 3}, {900, 0xB0, 123, 0, 3}};
  ProcessContext ctx;
  p.process(l.data(), r.data(), 1024, ctx);
  const ParamMap later{{"cutoff", 300.0}, {"voicing", 1.0}};
  ::brovane::testing::AllocationScope scope;
  for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u}) {
    ctx.events = notes;
    p.process(l.data(), r.data(), frames, ctx);
  }
  p.set_params(later);
  p.set_param(39, 900.0);
  p.process(l.data(), r.data(), 512, {});
  p.reset();
  p.process(l.data(), r.data(), 512, {});
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

TEST(GlornProcessor, SleepsAfterSilence) {
  for (bool effects : {false, true}) {
    auto s = make_glorn(plain({{"delay_on", effects ? 1.0 : 0.0}, {"aenv_release_ms", 10.0}}));
    EXPECT_EQ(s->meter.tap->level(14), 1.0f);  // asleep from the reset on, before any block
    play(*s, 4800, {on(0, 60), off(2400, 60)});
    EXPECT_FALSE(s->asleep);
    // The echoes ring for about three seconds, then four more of silence.
    const std::size_t wait = effects ? 8 * 48000 : 4800;
    play(*s, wait, {});
    EXPECT_TRUE(s->asleep) << effects;
    EXPECT_EQ(s->meter.tap->level(14), 1.0f);
    const std::uint64_t written = s->meter.tap->lane(0).write_count();
    const Render quiet = play(*s, 512, {});
    for (float v : quiet.left) ASSERT_EQ(v, 0.0f);
    for (float v : quiet.right) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(s->meter.tap->lane(0).write_count(), written);
    if (effects) {
      auto e = make_glorn(plain({{"delay_on", 1.0}, {"aenv_release_ms", 10.0}}));
      play(*e, 4800 + 3 * 48000, {on(0, 60), off(2400, 60)});
      EXPECT_FALSE(e->asleep);  // still within the effects' four seconds
    }
  }
}

TEST(GlornProcessor, OutputNeverPassesFullScale) {
  auto s = make_glorn({{"level_db", 12.0}, {"drive", 1.0}, {"out_drive", 1.0}, {"feedback", 1.0},
                       {"resonance", 1.0}, {"mix_sub", 1.0}, {"mix_noise", 1.0}, {"delay_on", 1.0},
                       {"delay_feedback", 0.95}, {"delay_mix", 1.0}, {"spring_on", 1.0}, {"spring_mix", 1.0}});
  const Render r = play(*s, 48000, {on(0, 36, 127)});
  float top = 0.0f;
  for (std::size_t i = 0; i < r.left.size(); ++i) top = std::max({top, std::fabs(r.left[i]), std::fabs(r.right[i])});
  EXPECT_LE(top, 1.0f);
  EXPECT_GT(top, 0.9f);
  EXPECT_EQ(s->meter.tap->level(1), top);
}

}  // namespace
}  // namespace brovane
