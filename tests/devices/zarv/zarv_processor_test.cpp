// The synthesizer through the registry's processor: its tap (the mono output lane and the
// live-value slots) and its message slot, which takes table boxes only.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/devices/zarv/zarv_processor.hpp"
#include "engine/dsp/tap.hpp"
#include "tests/devices/zarv/row_lookup.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::zarv {
namespace zarv_processor_test {

struct OtherMessage final : ProcessorMessage {};

TEST(ZarvProcessorTest, TapCarriesTheMonoOutputAndTheLiveValues) {
  std::unique_ptr<Processor> p = create_builtin_processor("zarv");
  ASSERT_NE(p, nullptr);
  p->prepare(96000.0f, 1024);
  p->set_params({{"osc1_pan", -0.5}});
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_EQ(tap->lane_count(), 1u);
  EXPECT_EQ(tap->lane(0).length(), 8192u);
  EXPECT_EQ(tap->sample_rate.load(), 96000.0f);
  EXPECT_FLOAT_EQ(tap->lane_rate.load(), 96000.0f / 800.0f);
  EXPECT_EQ(tap->level(30), 0.0f);  // nothing written before the first block

  std::vector<float> l(512), r(512);
  const MidiEvent note{0, 0x90, 64, 110, 3};
  ProcessContext c;
  c.events = std::span(&note, 1);
  c.sample_rate = 96000.0f;
  p->process(l.data(), r.data(), 512, c);
  ASSERT_EQ(tap->lane(0).write_count(), 512u);
  float pl = 0.0f, pr = 0.0f;
  for (std::size_t i = 0; i < 512; ++i) {
    ASSERT_EQ(tap->lane(0).at(i), (l[i] + r[i]) * 0.5f) << i;
    pl = std::max(pl, std::fabs(l[i]));
    pr = std::max(pr, std::fabs(r[i]));
  }
  EXPECT_GT(pl, pr);  // panned left
  EXPECT_EQ(tap->level(0), 1.0f);
  EXPECT_EQ(tap->level(2), pl);
  EXPECT_EQ(tap->level(3), pr);
  EXPECT_FLOAT_EQ(tap->level(4 + kSrcVelocity), 110.0f / 127.0f);
  EXPECT_EQ(tap->level(30), 0.0f);
  EXPECT_GT(tap->level(1), 0.0f);

  // The panel takes a peak back to 0; the next block raises it again, and never lowers it.
  tap->exchange_level(2, 0.0f);
  tap->set_level(3, 5.0f);
  c.events = {};
  p->process(l.data(), r.data(), 512, c);
  EXPECT_GT(tap->level(2), 0.0f);
  EXPECT_EQ(tap->level(3), 5.0f);

  // Idle: slot 30 says so, and the lane stops.
  const MidiEvent release{0, 0x80, 64, 0, 3};
  c.events = std::span(&release, 1);
  p->process(l.data(), r.data(), 512, c);
  c.events = {};
  for (int b = 0; b < 400; ++b) p->process(l.data(), r.data(), 512, c);
  EXPECT_EQ(tap->level(30), 1.0f);
  EXPECT_EQ(tap->level(0), 0.0f);
  const std::uint64_t written = tap->lane(0).write_count();
  p->process(l.data(), r.data(), 512, c);
  EXPECT_EQ(tap->lane(0).write_count(), written);
}

TEST(ZarvProcessorTest, MessageSlotTakesTableBoxesOnly) {
  std::unique_ptr<Processor> p = create_builtin_processor("zarv");
  p->prepare(48000.0f, 1024);
  const ParamMap patch{{"osc1_table", 5.0}};
  ZarvTableMessage box;
  zarv_fill_table_message(box, patch);
  const WavetablePtr sent = box.tables[0];
  ASSERT_NE(sent, nullptr);
  EXPECT_TRUE(p->message(box));
  EXPECT_EQ(box.tables[0], nullptr);  // now held by the synthesizer
  p->set_params(patch);
  const auto& synth = static_cast<const ZarvProcessor&>(*p).synth();
  EXPECT_EQ(synth.osc_tables[0], sent);
  OtherMessage other;
  EXPECT_FALSE(p->message(other));
  EXPECT_TRUE(p->set_param(row_named("osc1_table"), 9.0));  // handled: waits for the next map
}

// After prepare, blocks neither allocate nor free: notes, stealing, every effect with a
// tail, whole maps and single changes on the way.
TEST(ZarvProcessorTest, ProcessNeitherAllocatesNorFrees) {
  std::unique_ptr<Processor> p = create_builtin_processor("zarv");
  p->prepare(48000.0f, 1024);
  ParamMap patch{{"voices", 4.0},       {"osc1_unison", 8.0},  {"osc2_on", 1.0},       {"filter1_on", 1.0},
                 {"filter1_type", 8.0}, {"fx_reverb_on", 1.0}, {"fx_delay_on", 1.0},   {"fx_chorus_on", 1.0},
                 {"fx_shimmer_on", 1.0}, {"fx_resonator_on", 1.0}, {"lfo1_poly", 1.0}, {"mod1_src", 5.0},
                 {"mod1_dst", dst_value("filter1_cutoff")}, {"mod1_amt", 0.4}};
  p->set_params(patch);
  std::vector<float> l(1024), r(1024);
  std::vector<MidiEvent> notes;
  for (std::uint8_t k = 0; k < 8; ++k) notes.push_back({static_cast<std::uint32_t>(k * 37), 0x90, static_cast<std::uint8_t>(50 + k), 100, 3});
  ParamMap changed = patch;
  changed.insert_or_assign("filter1_cutoff", 700.0);
  const std::size_t level = row_named("level_db");
  ProcessContext c;
  c.playing = true;
  testing::AllocationScope scope;
  for (int b = 0; b < 40; ++b) {
    c.events = b % 10 == 0 ? std::span<const MidiEvent>(notes) : std::span<const MidiEvent>();
    c.position = static_cast<std::uint64_t>(b) * 1024;
    p->process(l.data(), r.data(), b % 3 == 0 ? 1024 : 333, c);
    if (b == 20) {
      p->set_params(changed);
      p->set_param(level, -3.0);
    }
  }
  const testing::AllocationCounts counts = scope.counts();
  EXPECT_EQ(counts.allocations, 0u);
  EXPECT_EQ(counts.frees, 0u);
}

}  // namespace zarv_processor_test
}  // namespace brovane::zarv
