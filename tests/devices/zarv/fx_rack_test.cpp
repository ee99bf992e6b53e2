// The effect rack around recording units: the chain order from the position rows, the
// 8 ms switch fades with a reset on the way on, skipped units, the 4 ms order fade with a
// pending order, the settings slices and the 64-frame limit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/devices/zarv/fx/fx_rack.hpp"
#include "tests/devices/zarv/fx_harness.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::zarv {
namespace fx_rack_test {

using fx_harness::default_rows;
using fx_harness::kRate;
using fx_harness::kStep;

// What the rack did to the units, in call order.
struct RackLog {
  std::vector<std::string> events;  // "reset 3", "process 3 16"
  // Indexed by unit id and sized to kFxUnitCount up front, so a unit can assign to its own entry
  // directly. An entry holds the latest slice and stays empty until that unit is first called.
  std::vector<std::vector<float>> configured = std::vector<std::vector<float>>(kFxUnitCount);
  std::vector<std::vector<float>> processed = std::vector<std::vector<float>>(kFxUnitCount);
  std::size_t most_frames = 0;
  float note_hz = 0.0f;
  float context_rate = 0.0f;
};

// Adds 1 + its index / 100 to every sample, and keeps a memory (frames since reset) it
// adds on top, so a unit that comes back without a reset shows it.
class RecordingUnit final : public FxUnit {
 public:
  // The log is borrowed, not owned, and is shared by all units of a rack. It must outlive them and
  // stay at the same address.
  RecordingUnit(std::size_t id, RackLog* log) : id_(id), log_(log) {}
  void set_sample_rate(float, std::size_t) override { log_->events.push_back("rate " + std::to_string(id_)); }
  void reset() override {
    memory_ = 0.0f;
    log_->events.push_back("reset " + std::to_string(id_));
  }
  void configure(std::span<const float> settings) override {
    // assign reuses the capacity the record already has, so a second call with a slice of the same
    // size does not allocate. The allocation test relies on this.
    log_->configured[id_].assign(settings.begin(), settings.end());
  }
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override {
    log_->events.push_back("process " + std::to_string(id_) + " " + std::to_string(left.size()));
    log_->processed[id_].assign(settings.begin(), settings.end());
    log_->most_frames = std::max(log_->most_frames, left.size());
    log_->note_hz = context.note_hz;
    log_->context_rate = context.sample_rate;
    // The offset is fixed before the loop, so it is the same for all frames of one call. Unit 2
    // adds 1.02 in its first call of 16 frames after a reset, 17.02 in the next, then 33.02.
    const float add = 1.0f + static_cast<float>(id_) / 100.0f + memory_;
    for (std::size_t i = 0; i < left.size(); ++i) {
      left[i] += add;
      right[i] += add;
    }
    memory_ += static_cast<float>(left.size());
  }

 private:
  std::size_t id_;
  RackLog* log_;
  float memory_ = 0.0f;
};

// Members are destroyed in reverse order, so log has to stay declared before rack: the units
// inside the rack point to it. For the same reason an object of this type must not be moved once
// built.
struct RecordingRack {
  RackLog log;
  FxRack rack;
  std::vector<float> rows = default_rows();  // all 495

  RecordingRack() {
    FxUnits units;
    for (std::size_t u = 0; u < kFxUnitCount; ++u) units[u] = std::make_unique<RecordingUnit>(u, &log);
    rack = new_fx_rack(std::move(units));
    rack_set_sample_rate(rack, kRate, 1024);
    // Drops what setting the rate logged, so a test's first take_events starts at its own first
    // step.
    log.events.clear();
  }
  void set(std::string_view name, float v) { rows[row_named(name)] = v; }
  // rack_process takes the effect rows alone, while rack_configure and fx_order_insert are given
  // all rows.
  std::span<const float> fx_values() const { return std::span(rows).subspan(kFxFirstRow, kFxRowCount); }
  // One step of `n` frames of a constant; returns the left output.
  std::vector<float> step(float x = 0.0f, std::size_t n = kStep) {
    std::vector<float> l(n, x), r(n, x);
    rack_process(rack, fx_values(), l, r, ProcessContext{}, 330.0f);
    // Both channels get the same input and the units add the same amount to both, so a difference
    // could come only from the rack's own fades.
    EXPECT_EQ(l, r);
    return l;
  }
  // Leaves the log empty, so each call returns just the events since the previous one.
  std::vector<std::string> take_events() { return std::exchange(log.events, {}); }
};

// Lets the cases be written with plain int literals; the iterator pair converts them to bytes
// without a cast for each.
std::vector<std::uint8_t> order_of(std::initializer_list<int> units) {
  return {units.begin(), units.end()};
}

// Lower positions run first and equal positions fall back to the lower unit index. Reverb (unit 8)
// moved to 1 ties with dist (unit 0), which gives 0, 8, 1 and so on.
TEST(ZarvFxRack, OrderFollowsThePositionRows) {
  const struct {
    std::vector<std::pair<std::string_view, float>> changes;
    std::vector<std::uint8_t> first;  // the order begins with these
  } cases[] = {
      {{}, order_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
      {{{"fx_reverb_pos", 1.0f}}, order_of({0, 8, 1, 2, 3, 4, 5, 6, 7, 9})},
      // dist and filter share 3: dist first, both after the units at 1 and 2.
      {{{"fx_dist_pos", 3.0f}, {"fx_filter_pos", 3.0f}, {"fx_eq_pos", 1.0f}, {"fx_comp_pos", 2.0f}},
       order_of({5, 6, 0, 1, 2, 3, 4, 7})},
      {{{"fx_pump_pos", -4.5f}, {"fx_dist_pos", 99.0f}}, order_of({16, 1, 2, 3})},
  };
  for (const auto& c : cases) {
    std::vector<float> rows = default_rows();
    for (const auto& [name, v] : c.changes) rows[row_named(name)] = v;
    const FxOrder order = fx_order_insert(rows);
    // Compares as many entries as the case lists, so the tail of a shorter list goes unchecked.
    // The number of changes differs between the cases and so identifies the one that failed.
    EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), order.begin())) << c.changes.size();
  }
  EXPECT_EQ(new_fx_rack().order, fx_order_insert(default_rows()));
}

// At 48 kHz 8 ms is 384 frames, or 24 steps of 16, hence the divisor 24. The input is silence, so
// the output is the unit's offset times the fade alone.
TEST(ZarvFxRack, ASwitchedUnitFadesInFromAResetAndOutUntilSkipped) {
  RecordingRack r;
  r.set("fx_chorus_on", 1.0f);
  // Step k (1-based) blends the wet by k / 24 at its last frame, the first frame rising from 0.
  for (int k = 1; k <= 24; ++k) {
    const std::vector<float> y = r.step();
    // The memory has grown by 16 for each earlier step. At k = 2 wet is 17.02, so the last frame
    // should read 17.02 * 2 / 24, about 1.418.
    const float wet = 1.02f + static_cast<float>(16 * (k - 1));
    EXPECT_NEAR(y[15], wet * static_cast<float>(k) / 24.0f, 2e-4f * wet) << k;
    EXPECT_NEAR(y[0], wet * (static_cast<float>(k - 1) + 1.0f / 16.0f) / 24.0f, 2e-4f * wet) << k;
    if (k == 1) {
      EXPECT_EQ(r.take_events(), (std::vector<std::string>{"reset 2", "process 2 16"}));
    }
  }
  EXPECT_EQ(r.rack.level[2], 1.0f);
  // 384 frames have passed since the reset, so the offset is 385.02. The comparison is exact
  // because a full level must bypass the blend.
  EXPECT_EQ(r.step()[0], 1.02f + 16.0f * 24.0f);  // fully wet, no blend
  r.take_events();

  r.set("fx_chorus_on", 0.0f);
  for (int k = 1; k <= 24; ++k) {
    r.step();
    // The unit keeps running through the whole fade out, including the step that ends at 0, and is
    // not reset on the way.
    EXPECT_EQ(r.take_events(), std::vector<std::string>{"process 2 16"}) << k;
  }
  EXPECT_EQ(r.rack.level[2], 0.0f);
  EXPECT_EQ(r.step(0.25f)[5], 0.25f);  // skipped: costs nothing, passes the input
  EXPECT_TRUE(r.take_events().empty());

  // Back on: a reset first, so its memory starts empty.
  r.set("fx_chorus_on", 1.0f);
  const std::vector<float> y = r.step();
  EXPECT_EQ(r.take_events(), (std::vector<std::string>{"reset 2", "process 2 16"}));
  // Without the reset the memory would still hold 49 steps of 16 frames, 784, and this frame would
  // read about 32.7 instead of 0.0425.
  EXPECT_NEAR(y[15], 1.02f / 24.0f, 1e-6f);
}

TEST(ZarvFxRack, UnitsRunInTheActiveOrderWithTheirSlices) {
  RecordingRack r;
  r.set("fx_dist_on", 1.0f);
  r.set("fx_pump_on", 1.0f);
  r.set("fx_wah_on", 1.0f);
  r.set("fx_pump_pos", 1.0f);
  r.set("fx_wah_mix", 0.3f);
  // The last argument false makes the order active at once, so the step below already runs in it.
  // Pump ties with dist at 1 and follows it, ahead of wah.
  rack_configure(r.rack, r.rows, fx_order_insert(r.rows), false);
  r.step();
  EXPECT_EQ(r.take_events(), (std::vector<std::string>{"reset 0", "process 0 16", "reset 16", "process 16 16",
                                                       "reset 15", "process 15 16"}));
  for (std::size_t u = 0; u < kFxUnitCount; ++u) {
    // A unit's slice leaves out the first two rows of its block, as settings_of in the harness
    // does.
    const std::size_t first = kFxFirstRow + kFxUnitBounds[u] + 2, end = kFxFirstRow + kFxUnitBounds[u + 1];
    const std::vector<float> want(r.rows.begin() + static_cast<std::ptrdiff_t>(first),
                                  r.rows.begin() + static_cast<std::ptrdiff_t>(end));
    EXPECT_EQ(r.log.configured[u], want) << u;
    // All units are configured, but just these three are switched on, so the others have no
    // processed record to compare.
    if (u == 0 || u == 15 || u == 16) {
      EXPECT_EQ(r.log.processed[u], want) << u;
    }
  }
  EXPECT_EQ(r.log.processed[15][7], 0.3f);  // mix, the last wah setting
  EXPECT_EQ(r.log.note_hz, 330.0f);
  EXPECT_EQ(r.log.context_rate, kRate);
}

TEST(ZarvFxRack, AnOrderChangeWhileSoundingFadesOutSwapsAndFadesBack) {
  RecordingRack r;
  r.set("fx_dist_on", 1.0f);
  r.set("fx_eq_on", 1.0f);
  // 30 steps outlast the 24-step switch fade, so from here on the order fade is the only gain that
  // moves.
  for (int k = 0; k < 30; ++k) r.step();
  r.take_events();
  const FxOrder first = r.rack.order;

  r.set("fx_eq_pos", 1.0f);
  // Eq now ties with dist at 1 and comes after it, so this order begins 0, 5, 1.
  FxOrder eq_first = fx_order_insert(r.rows);
  rack_configure(r.rack, r.rows, eq_first, true);
  EXPECT_EQ(r.rack.order, first);
  // 192 frames down: step k ends at 1 - k / 12, in the old order.
  for (int k = 1; k <= 5; ++k) {
    const std::vector<float> y = r.step(1.0f);
    // Dividing by the fade at the last frame recovers the level before it. Above the input of 1
    // means the units are still adding their offsets.
    const float through = y[15] / r.rack.order_fade;
    EXPECT_NEAR(r.rack.order_fade, 1.0f - static_cast<float>(k) / 12.0f, 1e-6f) << k;
    EXPECT_GT(through, 1.0f) << k;
  }
  EXPECT_EQ(r.take_events().front(), "process 0 16");
  // A second change replaces the pending one; the fade goes on from where it is.
  r.set("fx_eq_pos", 6.0f);
  // 17.5 lies beyond pump, the last unit by default, so dist goes to the end, while eq returns to
  // its default place.
  r.set("fx_dist_pos", 17.5f);
  const FxOrder dist_last = fx_order_insert(r.rows);
  rack_configure(r.rack, r.rows, dist_last, true);
  // Steps 6 to 12 complete the same 12-step fade. Had the second change restarted it, the fade
  // would not be at 0 here and the swap would still be waiting.
  for (int k = 6; k <= 12; ++k) r.step(1.0f);
  EXPECT_EQ(r.rack.order_fade, 0.0f);
  EXPECT_FALSE(r.rack.pending.has_value());
  EXPECT_EQ(r.rack.order, dist_last);
  r.take_events();
  for (int k = 1; k <= 12; ++k) {
    const std::vector<float> y = r.step(0.0f);
    EXPECT_NEAR(r.rack.order_fade, static_cast<float>(k) / 12.0f, 1e-6f) << k;
    if (k == 1) {
      // Eq now runs before dist. There are no reset events, because both units stayed switched on
      // through the swap and keep their memory.
      EXPECT_EQ(r.take_events(), (std::vector<std::string>{"process 5 16", "process 0 16"}));
      // With silent input and a constant offset the output follows the fade itself: 1/192 at the
      // first frame and 16/192 at the last, a ratio of 16.
      EXPECT_NEAR(y[15] / y[0], 16.0f, 1e-3f);  // rising from silence
    }
  }
  EXPECT_EQ(r.rack.order_fade, 1.0f);
  r.take_events();
  r.step();
  EXPECT_EQ(r.take_events(), (std::vector<std::string>{"process 5 16", "process 0 16"}));
}

TEST(ZarvFxRack, AnOrderAppliedAtOnceNeedsNoFadeAndResetDropsAPendingOne) {
  RecordingRack r;
  r.set("fx_reverb_pos", 1.0f);
  const FxOrder reverb_first = fx_order_insert(r.rows);
  rack_configure(r.rack, r.rows, reverb_first, false);
  EXPECT_EQ(r.rack.order, reverb_first);
  EXPECT_EQ(r.step(0.5f), std::vector<float>(kStep, 0.5f));  // nothing on, no fade

  r.set("fx_reverb_pos", 9.0f);
  rack_configure(r.rack, r.rows, fx_order_insert(r.rows), true);
  EXPECT_TRUE(r.rack.pending.has_value());
  // Going back to the active order drops the pending one, so the fade comes back up
  // instead of ending in an order the patch no longer has.
  r.step(1.0f);
  rack_configure(r.rack, r.rows, reverb_first, true);
  EXPECT_FALSE(r.rack.pending.has_value());
  EXPECT_EQ(r.rack.order, reverb_first);
  r.step(1.0f);
  // One step down took the fade to 11/12, so one step up is enough to bring it back to 1.
  EXPECT_EQ(r.rack.order_fade, 1.0f);
  r.set("fx_reverb_pos", 9.0f);
  rack_configure(r.rack, r.rows, fx_order_insert(r.rows), true);
  r.step(1.0f);
  rack_reset(r.rack);
  // The reset makes the waiting order the active one and restores the full fade, so nothing is
  // left to swap afterwards.
  EXPECT_EQ(r.rack.order, fx_order_insert(r.rows));
  EXPECT_FALSE(r.rack.pending.has_value());
  EXPECT_EQ(r.rack.order_fade, 1.0f);
  // No unit was switched on in this test and configure logs no event, so the resets are all the
  // log can hold.
  EXPECT_EQ(r.take_events().size(), kFxUnitCount);  // one reset each
}

TEST(ZarvFxRack, LongRunsReachTheUnitsInStepsOfAtMost64Frames) {
  RecordingRack r;
  r.set("fx_comp_on", 1.0f);
  r.step(0.0f, 200);
  // 200 frames split into 3 * 64 + 8. The reset comes once, before the first piece, not with each
  // of them.
  EXPECT_EQ(r.take_events(), (std::vector<std::string>{"reset 6", "process 6 64", "process 6 64", "process 6 64",
                                                       "process 6 8"}));
  EXPECT_EQ(r.log.most_frames, 64u);
}

TEST(ZarvFxRack, ProcessingAndOrderChangesDoNotAllocate) {
  RecordingRack r;
  for (const char* on : {"fx_dist_on", "fx_filter_on", "fx_chorus_on"}) r.set(on, 1.0f);
  std::vector<float> l(64, 0.1f), rr(64, 0.1f);
  r.set("fx_chorus_pos", 1.0f);
  const FxOrder changed = fx_order_insert(r.rows);
  // Passing the active order leaves nothing pending; the call is made for the configure records,
  // which then have their capacity before counting starts.
  rack_configure(r.rack, r.rows, r.rack.order, true);  // sizes the log's records
  // Growth of the log itself would count as an allocation. 40 steps of three units give 120
  // process events plus three resets, far below this.
  r.log.events.reserve(4096);
  for (auto& v : r.log.processed) v.reserve(16);
  const ProcessContext context;
  testing::AllocationCounts counts;
  {
    testing::AllocationScope scope;
    for (int k = 0; k < 40; ++k) {
      // Configuring inside the counted scope covers the change too. The fade takes 12 steps down
      // and 12 up, so it is over by step 26 of the 40.
      if (k == 3) rack_configure(r.rack, r.rows, changed, true);
      rack_process(r.rack, r.fx_values(), std::span(l).first(16), std::span(rr).first(16), context, 220.0f);
    }
    // Read while the scope is still open, and before the expectations, whose own allocations would
    // otherwise be mixed in.
    counts = scope.counts();
  }
  EXPECT_EQ(counts.allocations, 0u);
  EXPECT_EQ(r.rack.order, changed);
}

TEST(ZarvFxRack, AChorusBackOnStartsWithAnEmptyMemory) {
  FxRack rack = new_fx_rack();
  rack_set_sample_rate(rack, kRate, 1024);
  std::vector<float> rows = default_rows();
  rows[row_named("fx_chorus_on")] = 1.0f;
  rows[row_named("fx_chorus_feedback")] = 0.9f;
  const auto fx = [&] { return std::span<const float>(rows).subspan(kFxFirstRow, kFxRowCount); };
  const std::vector<float> loud = fx_harness::sine(300.0, 0.8, 4800);
  std::vector<float> l = loud, r = loud;
  rack_process(rack, fx(), l, r, ProcessContext{}, 220.0f);
  rows[row_named("fx_chorus_on")] = 0.0f;
  // 24 steps of 16 frames are exactly the 8 ms fade out, the shortest run that brings the level to
  // 0 and lets the unit be skipped.
  std::vector<float> quiet(24 * kStep, 0.0f), qr = quiet;
  rack_process(rack, fx(), quiet, qr, ProcessContext{}, 220.0f);
  EXPECT_EQ(rack.level[2], 0.0f);
  rows[row_named("fx_chorus_on")] = 1.0f;
  std::vector<float> after(4800, 0.0f), ar = after;
  rack_process(rack, fx(), after, ar, ProcessContext{}, 220.0f);
  // The input is silent, so sound here could come only from the sine kept in the chorus, which
  // feedback 0.9 would keep repeating.
  for (std::size_t i = 0; i < after.size(); ++i) ASSERT_LT(std::fabs(after[i]), 1e-15f) << i;
}

TEST(ZarvFxRack, TheUnitsRunAndReorderWithoutAllocating) {
  FxRack rack = new_fx_rack();
  rack_set_sample_rate(rack, kRate, 1024);
  std::vector<float> rows = default_rows();
  for (const char* on : {"fx_dist_on", "fx_filter_on", "fx_chorus_on", "fx_phaser_on", "fx_flanger_on", "fx_eq_on",
                         "fx_comp_on", "fx_dimension_on", "fx_wah_on"}) {
    rows[row_named(on)] = 1.0f;
  }
  rows[row_named("fx_eq_mid_db")] = 4.0f;
  rack_configure(rack, rows, fx_order_insert(rows), false);
  std::vector<float> reordered = rows;
  reordered[row_named("fx_wah_pos")] = 1.0f;
  reordered[row_named("fx_comp_mode")] = 1.0f;
  reordered[row_named("fx_comp_threshold_db")] = -30.0f;
  const FxOrder changed = fx_order_insert(reordered);
  const std::vector<float> x = fx_harness::sine(220.0, 0.5, 64 * 80);
  std::vector<float> l = x, r = x;
  const ProcessContext context;
  testing::AllocationCounts counts;
  {
    testing::AllocationScope scope;
    for (std::size_t k = 0; k < 80; ++k) {
      if (k == 20) rack_configure(rack, reordered, changed, true);
      const std::vector<float>& now = k < 20 ? rows : reordered;
      // Varies the step length between 1 and 64: 1, 38, 11 and so on. 37 shares no factor with 64,
      // so 64 steps in a row visit each length once.
      const std::size_t n = 1 + (k * 37) % 64;
      // Steps start 64 frames apart whatever their length, so the frames between them keep the
      // plain sine.
      rack_process(rack, std::span(now).subspan(kFxFirstRow, kFxRowCount), std::span(l).subspan(64 * k, n),
                   std::span(r).subspan(64 * k, n), context, 220.0f);
    }
    counts = scope.counts();
  }
  EXPECT_EQ(counts.allocations, 0u);
  // Frees are counted as well, so replacing the order must not release memory during processing
  // either.
  EXPECT_EQ(counts.frees, 0u);
  EXPECT_EQ(rack.order, changed);
  for (const float v : l) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace fx_rack_test
}  // namespace brovane::zarv
