// The synthesizer rendering notes: pitch and level of the default patch, events at their
// frames, identical output for block partitions on control-step bounds, stealing's fade,
// the idle rule, the safety clip, the filter weights and steady chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "engine/devices/zarv/zarv_synth.hpp"
#include "tests/devices/zarv/row_lookup.hpp"
#include "tests/devices/zarv/synth_render.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::zarv {
namespace zarv_render_test {

using namespace synth_render;

// Frequency from the phase of the signal's projection on two near bins (a sine's).
double frequency_of(const std::vector<float>& x, std::size_t from, std::size_t count, double guess) {
  const auto phase_at = [&](std::size_t start) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < 4800; ++i) {
      const double w = 2 * std::numbers::pi * guess * static_cast<double>(i) / kRate;
      re += x[start + i] * std::cos(w);
      im -= x[start + i] * std::sin(w);
    }
    return std::atan2(im, re);
  };
  const double p0 = phase_at(from), p1 = phase_at(from + count);
  double d = p1 - p0 - 2 * std::numbers::pi * guess * static_cast<double>(count) / kRate;
  d = std::remainder(d, 2 * std::numbers::pi);
  return guess + d * kRate / (2 * std::numbers::pi * static_cast<double>(count));
}

TEST(ZarvRenderTest, DefaultPatchPlaysInTuneAtItsLevel) {
  ZarvSynth s = prepared({});
  const Stereo loud = render(s, 48000, {{0, on(69, 127)}});
  const double hz = frequency_of(loud.l, 9600, 24000, 440.0);
  EXPECT_NEAR(1200.0 * std::log2(hz / 440.0), 0.0, 0.02);
  const float expected = 0.7f * 0.4f * std::pow(10.0f, -6.0f / 20.0f);
  EXPECT_NEAR(20.0 * std::log10(peak(loud.l, 9600, 48000)), 20.0 * std::log10(expected), 0.05);
  EXPECT_NEAR(20.0 * std::log10(expected), -17.06, 0.01);
  EXPECT_EQ(loud.l, loud.r);

  ZarvSynth t = prepared({});
  const Stereo soft = render(t, 48000, {{0, on(69, 64)}});
  const float v = 64.0f / 127.0f;
  EXPECT_NEAR(20.0 * std::log10(peak(soft.l, 9600, 48000) / peak(loud.l, 9600, 48000)),
              20.0 * std::log10(0.6f * v * v + 0.4f), 0.05);
}

// Which sources sound changes with the patch: the source turned on plays at its own pitch,
// whether a map or a single row turned it on.
TEST(ZarvRenderTest, ASourceTurnedOnLaterPlaysInTune) {
  struct Case {
    ParamMap map;
    const char* row;  // then set alone, or nullptr
    double hz;
  };
  const Case cases[] = {
      {{{"osc1_on", 0.0}, {"osc2_on", 1.0}, {"osc2_octave", 1.0}}, nullptr, 880.0},
      {{{"osc1_on", 0.0}, {"sub_on", 1.0}, {"sub_octave", -1.0}}, nullptr, 220.0},
      {{{"osc1_on", 0.0}, {"osc3_semi", 12.0}}, "osc3_on", 880.0},
  };
  for (const Case& c : cases) {
    ZarvSynth s = prepared({});
    render(s, 512, {{0, on(60, 100)}, {256, off(60)}});
    zarv_set_params(s, c.map);
    if (c.row) zarv_set_param(s, row_named(c.row), 1.0);
    const Stereo out = render(s, 48000, {{0, on(69, 127)}});
    // upward zero crossings over half a second: a silent or stuck source has none
    std::size_t cycles = 0;
    for (std::size_t i = 9600; i < 33600; ++i) cycles += out.l[i - 1] < 0.0f && out.l[i] >= 0.0f;
    EXPECT_NEAR(static_cast<double>(cycles), c.hz / 2.0, 1.0) << c.hz << (c.row ? c.row : "");
  }
}

TEST(ZarvRenderTest, EventsTakeEffectAtTheirFrame) {
  ZarvSynth s = prepared({});
  const Stereo out = render(s, 512, {{300, on(60, 100)}});
  EXPECT_EQ(peak(out.l, 0, 300), 0.0f);
  EXPECT_GT(peak(out.l, 300, 316), 0.0f);
  // The first chunk ramps from 0: its first frame is at most 1/16 of the chunk's target.
  EXPECT_LT(std::fabs(out.l[300]), peak(out.l, 300, 316) * 0.5f);

  // An event past the block's end applies after its last frame.
  ZarvSynth late = prepared({});
  std::vector<float> l(64), r(64);
  const MidiEvent e{500, 0x90, 60, 100, 3};
  ProcessContext c;
  c.events = std::span(&e, 1);
  zarv_process(late, l.data(), r.data(), 64, c);
  EXPECT_EQ(peak(l, 0, 64), 0.0f);
  EXPECT_EQ(late.voices[0].state, VoiceState::Held);
}

TEST(ZarvRenderTest, PartitionsOnControlStepsGiveTheSameOutput) {
  const ParamMap patch{{"osc1_unison", 4.0}, {"filter1_on", 1.0}, {"filter1_type", 1.0}, {"fx_chorus_on", 1.0},
                       {"mod1_src", 5.0},    {"mod1_dst", dst_value("filter1_cutoff")},     {"mod1_amt", 0.3}};
  const std::vector<Timed> events{{0, on(60, 100)}, {160, on(67, 90)}, {4000, off(60)}, {6000, off(67)}};
  ZarvSynth a = prepared(patch);
  const Stereo ref = render(a, 9600, events, {256});
  for (const std::vector<std::size_t>& blocks :
       std::vector<std::vector<std::size_t>>{{16}, {1024}, {48, 16, 512, 32}}) {
    ZarvSynth b = prepared(patch);
    const Stereo out = render(b, 9600, events, blocks);
    EXPECT_EQ(out.l, ref.l) << blocks.size();
    EXPECT_EQ(out.r, ref.r) << blocks.size();
  }
  // Other partitions restart control steps, but a reset gives the same output again.
  ZarvSynth c = prepared(patch);
  const Stereo first = render(c, 4800, events, {7});
  zarv_reset(c);
  const Stereo again = render(c, 4800, events, {7});
  EXPECT_EQ(first.l, again.l);
}

TEST(ZarvRenderTest, AStolenVoiceIsGoneWithinFourMilliseconds) {
  ZarvSynth s = prepared({});
  std::vector<Timed> events;
  for (std::uint8_t k = 0; k < 12; ++k) events.push_back({0, on(static_cast<std::uint8_t>(48 + k), 100)});
  render(s, 4800, events);
  const std::vector<Timed> more{{0, on(72, 100)}};
  render(s, 192 + 16, more);
  std::size_t sounding = 0;
  for (const ZarvVoice& v : s.voices) {
    EXPECT_NE(v.state == VoiceState::Stolen ? 1 : 0, 1);
    sounding += v.state != VoiceState::Free;
    if (v.state != VoiceState::Free) EXPECT_NE(v.note, 48);
  }
  EXPECT_EQ(sounding, 12u);
}

TEST(ZarvRenderTest, IdleAfterSilenceUnlessATailOrFreezeHoldsIt) {
  struct Case {
    ParamMap patch;
    std::size_t idle_frames;  // 0: never
  };
  const std::vector<Case> cases{
      {{}, 12000},
      {{{"fx_reverb_on", 1.0}}, 288000},
      {{{"fx_shimmer_on", 1.0}, {"fx_shimmer_freeze", 1.0}}, 0},
  };
  for (const Case& c : cases) {
    ZarvSynth s = prepared(c.patch);
    render(s, 4800, {{0, on(60, 100)}, {480, off(60)}});
    EXPECT_FALSE(s.idle);
    // Find the last frame that sounded, then how long the silence lasted until idle.
    std::size_t silent = 0, rendered = 0;
    while (!s.idle && rendered < 1500000) {
      const Stereo out = render(s, 256, {});
      rendered += 256;
      silent = peak(out.l, 0, 256) > 1e-6f || peak(out.r, 0, 256) > 1e-6f ? 0 : silent + 256;
    }
    if (c.idle_frames == 0) {
      EXPECT_FALSE(s.idle);
    } else {
      EXPECT_TRUE(s.idle);
      EXPECT_NEAR(static_cast<double>(silent), static_cast<double>(c.idle_frames), 512.0);
    }
  }
}

TEST(ZarvRenderTest, SoftClipCurve) {
  struct Case {
    float in, out;
  };
  for (const Case c : {Case{0.5f, 0.5f}, Case{1.0f, 0.9351f}, Case{1.2f, 0.9874f}, Case{2.0f, 1.0f}}) {
    EXPECT_NEAR(zarv_soft_clip(c.in), c.out, 1e-4f) << c.in;
    EXPECT_NEAR(zarv_soft_clip(-c.in), -c.out, 1e-4f) << c.in;
  }
  for (float y = 0.0f; y < 20.0f; y += 0.01f) ASSERT_LE(zarv_soft_clip(y), 1.0f) << y;
}

TEST(ZarvRenderTest, FilterWeightsBySerialAndParallelRouting) {
  struct Case {
    ParamMap patch;
    bool same_as_plain;
  };
  // Filter 1 off (passes through its bus): serial with filter 2 off ignores the balance,
  // parallel at 0.5 gives both buses full weight (only filter 1's bus is fed).
  const ParamMap plain{};
  ZarvSynth ref = prepared(plain);
  const Stereo base = render(ref, 4800, {{0, on(60, 100)}});
  const std::vector<Case> cases{
      {{{"routing", 0.0}, {"filter_balance", 0.0}}, true},
      {{{"routing", 0.0}, {"filter_balance", 1.0}}, true},
      {{{"routing", 1.0}, {"filter_balance", 0.5}}, true},
      {{{"routing", 1.0}, {"filter_balance", 0.9}}, false},
  };
  for (const Case& c : cases) {
    ZarvSynth s = prepared(c.patch);
    const Stereo out = render(s, 4800, {{0, on(60, 100)}});
    EXPECT_EQ(out.l == base.l, c.same_as_plain) << c.patch.begin()->second << " " << c.patch.rbegin()->second;
  }
}

// Filters off, serial routing: whichever buses two oscillators take (filter 1's, filter
// 2's, which the serial sum adds into, or the direct one), the amplifier hears the same
// sum, bit for bit (two terms add alike in either order).
TEST(ZarvRenderTest, SerialRoutingWithTheFiltersOffSumsEveryRouteAlike) {
  const auto patch = [](double route1, double route2) {
    return ParamMap{{"osc2_on", 1.0}, {"osc2_semi", 7.0}, {"osc1_route", route1}, {"osc2_route", route2}};
  };
  ZarvSynth ref = prepared(patch(0.0, 0.0));
  const Stereo base = render(ref, 2400, {{0, on(57, 100)}, {700, on(64, 90)}});
  for (const auto& [r1, r2] : {std::pair{1.0, 0.0}, {0.0, 1.0}, {3.0, 0.0}, {0.0, 3.0}, {1.0, 3.0}, {3.0, 1.0}}) {
    ZarvSynth s = prepared(patch(r1, r2));
    const Stereo out = render(s, 2400, {{0, on(57, 100)}, {700, on(64, 90)}});
    EXPECT_EQ(out.l, base.l) << "routes " << r1 << ", " << r2;
    EXPECT_EQ(out.r, base.r) << "routes " << r1 << ", " << r2;
  }
}

TEST(ZarvRenderTest, SustainZeroEndsTheVoiceUnlessARouteHoldsItsOffset) {
  const ParamMap zero{{"env1_sustain", 0.0}, {"env1_decay_ms", 20.0}};
  ParamMap held = zero;
  held.insert_or_assign("mod1_src", 15.0);  // macro1, at 0.5
  held.insert_or_assign("mod1_dst", dst_value("env1_sustain"));
  held.insert_or_assign("mod1_amt", 0.2);
  held.insert_or_assign("macro1", 0.5);
  ZarvSynth a = prepared(zero), b = prepared(held);
  render(a, 4800, {{0, on(60, 100)}});
  render(b, 4800, {{0, on(60, 100)}});
  EXPECT_EQ(a.voices[0].state, VoiceState::Free);  // key still down
  EXPECT_EQ(b.voices[0].state, VoiceState::Held);
  EXPECT_FLOAT_EQ(b.voices[0].mod_offsets[row_named("env1_sustain")], 0.1f);
  EXPECT_NEAR(b.voices[0].envelopes[0].value, 0.1f, 1e-4f);
}

TEST(ZarvRenderTest, RoutesToOneRowAdd) {
  // velocity and the mod wheel, both to osc1 level
  const ParamMap patch{{"mod1_src", 9.0}, {"mod1_dst", dst_value("osc1_level")}, {"mod1_amt", -0.25},
                       {"mod2_src", 12.0}, {"mod2_dst", dst_value("osc1_level")}, {"mod2_amt", 0.5},
                       {"mod3_src", 9.0}, {"mod3_dst", dst_value("osc1_pan")}, {"mod3_amt", 0.0}};
  ZarvSynth s = prepared(patch);
  render(s, 256, {{0, on(60, 127)}, {0, MidiEvent{0, 0xB0, 1, 127, 3}}});
  render(s, 9600, {});
  const ZarvVoice& v = s.voices[0];
  const std::size_t level = row_named("osc1_level");
  EXPECT_NEAR(v.mod_offsets[level], -0.25f + 0.5f * s.modwheel, 1e-6f);
  EXPECT_EQ(v.mod_offsets[row_named("osc1_pan")], 0.0f);
  EXPECT_NEAR(modulated_value(v, s, level), std::clamp(s.norm[level] + v.mod_offsets[level], 0.0f, 1.0f), 1e-6f);
}

TEST(ZarvRenderTest, LevelChangesGlideOverTwelveMilliseconds) {
  ZarvSynth s = prepared({});
  render(s, 4800, {{0, on(69, 127)}});
  const float before = s.output_gain;
  zarv_set_param(s, row_named("level_db"), 0.0);
  render(s, 16, {});
  EXPECT_GT(s.output_gain, before);
  EXPECT_LT(s.output_gain, 0.9f);
  render(s, 48 * 12 - 16, {});
  // One time constant: about 63 % of the way in the normalised unit.
  const std::size_t r = row_named("level_db");
  const float t0 = param_to_unit(r, -6.0f), t1 = param_to_unit(r, 0.0f);
  EXPECT_NEAR((s.norm[r] - t0) / (t1 - t0), 1.0f - std::exp(-1.0f), 0.02f);
  render(s, 9600, {});
  EXPECT_FLOAT_EQ(s.output_gain, 1.0f);
}

}  // namespace zarv_render_test
}  // namespace brovane::zarv

namespace brovane::zarv {
namespace zarv_render_test {

// Envelope times and LFO rates are read before the chunk's routes: a route to them acts
// from the second chunk on.
TEST(ZarvRenderTest, TimeAndRateRoutesActAChunkLater) {
  struct Case {
    const char* row;
    float (*read)(const ZarvVoice& v);
  };
  const ParamMap base{{"lfo1_poly", 1.0}, {"lfo1_rate", 2.0}, {"mod1_src", 5.0},
                      {"mod1_dst", dst_value("osc1_pos")}, {"mod1_amt", 0.1}};
  const Case cases[] = {
      {"env1_attack_ms", [](const ZarvVoice& v) { return v.envelopes[0].value; }},
      {"lfo1_rate", [](const ZarvVoice& v) { return v.lfos[0].phase; }},
  };
  for (const Case& c : cases) {
    ParamMap routed = base;
    routed.insert_or_assign("mod2_src", 9.0);  // velocity
    routed.insert_or_assign("mod2_dst", dst_value(c.row));
    routed.insert_or_assign("mod2_amt", 0.5);
    ZarvSynth a = prepared(base), b = prepared(routed);
    render(a, 16, {{0, on(60, 127)}});
    render(b, 16, {{0, on(60, 127)}});
    EXPECT_EQ(c.read(a.voices[0]), c.read(b.voices[0])) << c.row;
    EXPECT_NE(b.voices[0].mod_offsets[row_named(c.row)], 0.0f) << c.row;
    render(a, 16, {});
    render(b, 16, {});
    EXPECT_NE(c.read(a.voices[0]), c.read(b.voices[0])) << c.row;
  }
}

// Velocity routed to the balance gives each voice its own filter weights on every path.
TEST(ZarvRenderTest, ARoutedBalanceWeighsEachVoiceOnEveryPath) {
  // the oscillator feeds both filters; parallel weights follow each voice's balance
  const ParamMap patch{{"routing", 1.0},    {"osc1_route", 2.0},  {"filter1_on", 1.0},
                       {"filter1_cutoff", 400.0}, {"filter2_on", 1.0}, {"filter2_type", 3.0},
                       {"mod1_src", 9.0},   {"mod1_dst", dst_value("filter_balance")}, {"mod1_amt", -0.5}};
  const std::vector<Timed> notes{{0, on(48, 127)}, {0, on(55, 20)}};
  Stereo reference;
  {
    const testing::SimdPathScope scope(SimdPath::Scalar);
    ZarvSynth s = prepared(patch);
    reference = render(s, 2048, notes);
  }
  for (const SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
    const testing::SimdPathScope scope(path);
    ZarvSynth s = prepared(patch);
    const Stereo out = render(s, 2048, notes);
    EXPECT_EQ(out.l, reference.l) << simd_path_name(path);
    EXPECT_EQ(out.r, reference.r) << simd_path_name(path);
  }
}

// A held note's chunks after its envelope settles take the last chunk's source settings
// as they stand (vector paths only). Each case changes one input of that hold alone after
// a run of such chunks; every vector path must still give the scalar path's bits.
TEST(ZarvRenderTest, SteadyChunksFollowEachInputThatChangesAlone) {
  const ParamMap base{{"osc1_table", 1.0},     {"osc1_pos", 0.67},    {"sub_on", 1.0},
                      {"noise_on", 1.0},       {"noise_level", 0.2},  {"filter1_on", 1.0},
                      {"env1_attack_ms", 1.0}, {"env1_decay_ms", 1.0}, {"env1_sustain", 0.8}};
  const auto with = [&](ParamMap extra) {
    ParamMap p = base;
    for (const auto& [k, v] : extra) p.insert_or_assign(k, v);
    return p;
  };
  const auto load = [](ZarvSynth& s, const ParamMap& patch) {
    ZarvTableMessage m;
    zarv_fill_table_message(m, patch);
    zarv_take_tables(s, m);
    zarv_set_params(s, patch);
  };
  const MidiEvent cc_wheel{0, 0xB0, 1, 100, 3};
  struct Case {
    const char* what;
    ParamMap patch;
    std::uint8_t channel;                    // of the note
    std::function<void(ZarvSynth&)> change;  // between the two runs, or none
    std::vector<Timed> events;               // in the second run
  };
  const Case cases[] = {
      {"a smoothed row", base, 0, [](ZarvSynth& s) { zarv_set_param(s, row_named("osc1_pos"), 0.2); }, {}},
      {"a plain row", base, 0, [](ZarvSynth& s) { zarv_set_param(s, row_named("osc1_octave"), 1.0); }, {}},
      {"a table in a map", base, 0, [&](ZarvSynth& s) { load(s, with({{"osc1_table", 2.0}})); }, {}},
      {"the pitch bend", base, 0, nullptr, {{0, MidiEvent{0, 0xE0, 0, 0x50, 3}}}},
      {"the note's own bend", base, 1, nullptr, {{0, MidiEvent{0, 0xE1, 0, 0x48, 3}}}},
      {"a note-off", base, 0, nullptr, {{0, off(57)}}},
      {"a legato note", with({{"mode", 2.0}}), 0, nullptr, {{0, on(64, 100)}}},
      {"a legato glide", with({{"mode", 2.0}, {"glide_ms", 50.0}, {"glide_legato", 1.0}}), 0, nullptr, {{0, on(64, 100)}}},
      {"a routed mod wheel",
       with({{"mod1_src", 12.0}, {"mod1_dst", dst_value("osc1_pos")}, {"mod1_amt", 0.5}}), 0, nullptr,
       {{0, cc_wheel}}},
      {"a poly LFO on the level",
       with({{"lfo1_poly", 1.0}, {"mod1_src", 5.0}, {"mod1_dst", dst_value("level_db")}, {"mod1_amt", 0.3}}), 0,
       nullptr, {}},
      {"a decaying envelope on the level",
       with({{"env2_decay_ms", 500.0}, {"mod1_src", 2.0}, {"mod1_dst", dst_value("level_db")}, {"mod1_amt", 0.3}}),
       0, nullptr, {}},
      {"fm from an oscillator that is off", with({{"osc1_warp", 6.0}, {"osc1_warp_amt", 0.5}}), 0, nullptr, {}},
  };
  for (const Case& c : cases) {
    const auto run = [&] {
      ZarvSynth s = new_zarv_synth();
      zarv_prepare(s, kRate, 1024);
      load(s, c.patch);
      Stereo out = render(s, 1024, {{0, MidiEvent{0, static_cast<std::uint8_t>(0x90 | c.channel), 57, 100, 3}}});
      if (c.change) c.change(s);
      const Stereo more = render(s, 2048, c.events);
      out.l.insert(out.l.end(), more.l.begin(), more.l.end());
      out.r.insert(out.r.end(), more.r.begin(), more.r.end());
      return out;
    };
    Stereo reference;
    {
      const testing::SimdPathScope scope(SimdPath::Scalar);
      reference = run();
    }
    for (const SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
      const testing::SimdPathScope scope(path);
      const Stereo out = run();
      EXPECT_EQ(out.l, reference.l) << c.what << " on " << simd_path_name(path);
      EXPECT_EQ(out.r, reference.r) << c.what << " on " << simd_path_name(path);
    }
  }
}

}  // namespace zarv_render_test
}  // namespace brovane::zarv
