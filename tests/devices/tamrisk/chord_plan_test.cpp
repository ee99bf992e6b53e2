/*
 * Checks how raw parameter values become a ChordPlan and how the processor takes a new plan over.
 * Building rounds, clamps and fills in defaults, so the plan holds only usable values. Applying a
 * plan can restart the arpeggiator, depending on what has changed since the last one. The last
 * test sends plan and state together as a message, which has to be taken without touching the
 * heap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/devices/tamrisk/proc/chord_plan.hpp"
#include "engine/devices/tamrisk/proc/tamrisk_processor.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::tamrisk {
namespace {

// Parsed from no text at all, so it is the state of a new instance.
const TamriskState kDefault = parse_tamrisk_state(std::nullopt);

TEST(ChordPlan, DefaultsFromAnEmptyMap) {
  const ChordPlan p = build_chord_plan({}, kDefault);
  EXPECT_EQ(p.count, 24u);
  EXPECT_EQ(p.base_note, 48);
  EXPECT_FALSE(p.layout);
  EXPECT_EQ(p.outside, 1);
  EXPECT_FALSE(p.mode);
  EXPECT_EQ(p.velocity, 0);
  EXPECT_EQ(p.accent, 0.0f);
  EXPECT_EQ(p.strum_ms, 0.0f);
  EXPECT_EQ(p.strum_dir, 0);
  EXPECT_EQ(p.humanize_ms, 0.0f);
  EXPECT_FALSE(p.latch);
  EXPECT_EQ(p.arp, 0);
  EXPECT_DOUBLE_EQ(p.arp_rate, 0.25);
  EXPECT_EQ(p.arp_octaves, 1);
  EXPECT_DOUBLE_EQ(p.arp_gate, 0.6);
  // Bit n stands for pitch class n: 1 + 4 + 16 + 64 + 128 + 512 + 2048 = 2773.
  EXPECT_EQ(p.arp_pattern, 6u);
  // A dorian: pitch classes 0, 2, 4, 6, 7, 9, 11.
  EXPECT_EQ(p.scale_mask, 2773);
}

TEST(ChordPlan, RoundsAndClampsThePlayingSettings) {
  struct Case {
    const char* id;
    double value;
    double expected;
  };
  // Switches turn on only above one half, so 0.5 is still off. The pattern number is cut, not
  // rounded: 19.5 gives 19. Rates are clamped to 0.0625..2 but not snapped to note values, so 0.3
  // stays. NaN falls back to the default.
  const Case cases[] = {
      {"base_note", 104.6, 104}, {"velocity", 127.4, 127}, {"velocity", -3, 0},  {"arp_rate", 0.01, 0.0625},
      {"arp_rate", 3, 2},        {"arp_rate", 0.3, 0.3},   {"arp_pattern", 19.5, 19}, {"arp_pattern", -2, 0},
      {"layout", 0.5, 0},        {"layout", 0.51, 1},      {"mode", 0.51, 1},    {"latch", 0.5, 0},
      {"arp_octaves", 9, 4},     {"arp_gate", 0, 0.05},    {"strum_ms", 900, 250}, {"humanize_ms", -1, 0},
      {"outside", 2.6, 2},       {"strum_dir", 7, 2},      {"arp", 6.4, 6},      {"accent", 2, 1},
      {"velocity", std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    const ChordPlan p = build_chord_plan({{c.id, c.value}}, kDefault);
    const std::string id = c.id;
    double got = 0;
    if (id == "base_note") got = p.base_note;
    if (id == "velocity") got = p.velocity;
    if (id == "arp_rate") got = p.arp_rate;
    if (id == "arp_pattern") got = static_cast<double>(p.arp_pattern);
    if (id == "layout") got = p.layout;
    if (id == "mode") got = p.mode;
    if (id == "latch") got = p.latch;
    if (id == "arp_octaves") got = p.arp_octaves;
    if (id == "arp_gate") got = p.arp_gate;
    if (id == "strum_ms") got = p.strum_ms;
    if (id == "humanize_ms") got = p.humanize_ms;
    if (id == "outside") got = p.outside;
    if (id == "strum_dir") got = p.strum_dir;
    if (id == "arp") got = p.arp;
    if (id == "accent") got = p.accent;
    EXPECT_NEAR(got, c.expected, 1e-6) << c.id << " " << c.value;
  }
}

TEST(ChordPlan, ApplyKeepsARunningArpUnlessModeOrRateChange) {
  TamriskProcessor tool;
  ChordPlan plan = build_chord_plan({{"arp", 1}}, kDefault);
  apply_chord_plan(tool, plan);
  tool.arp_running = true;
  tool.block_start = 5000;
  // A change this small doesn't count as a new rate, so rounding noise in a parameter can't break
  // off a running arpeggio.
  plan.arp_rate += 1e-12;
  apply_chord_plan(tool, plan);
  EXPECT_TRUE(tool.arp_running);
  plan.arp = 2;
  apply_chord_plan(tool, plan);
  EXPECT_FALSE(tool.arp_running);
  // A new mode stops the run and moves its start to the beginning of the current block.
  EXPECT_EQ(tool.arp_start, 5000u);
  tool.arp_running = true;
  plan.arp_rate = 0.5;
  apply_chord_plan(tool, plan);
  EXPECT_FALSE(tool.arp_running);
}

TEST(ChordPlan, MessagesTakeOnlyPlansAndSwapTheStateWithoutFreeing) {
  TamriskProcessor tool;
  struct Other final : ProcessorMessage {};
  // A message of another type is refused, so the caller can tell that it was not used.
  Other other;
  EXPECT_FALSE(tool.message(other));

  auto model = build_tamrisk_model("tamrisk", {{"velocity", 90}}, R"({"set":"pop","tonic":"Bb"})");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(build_tamrisk_model("synth", {}, std::nullopt), nullptr);
  {
    // The counters cover only the hand-over itself; building the model before it may allocate.
    testing::AllocationScope scope;
    EXPECT_TRUE(tool.message(*model));
    EXPECT_EQ(scope.counts().allocations, 0u);
    EXPECT_EQ(scope.counts().frees, 0u);
  }
  EXPECT_EQ(tool.plan.velocity, 90);
  EXPECT_EQ(tool.state.set, "pop");
  // The box goes back with the old state.
  auto& back = dynamic_cast<ChordPlanMessage&>(*model);
  ASSERT_TRUE(back.state.has_value());
  EXPECT_EQ(back.state->set, "deep-house");
}

}  // namespace
}  // namespace brovane::tamrisk
