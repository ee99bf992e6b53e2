// The gate, pump, delay, reverb, tape, shimmer, shifter and resonator units give the same
// bits whatever the call lengths, and the delay and shimmer run at rates too low for
// their diffusers' nominal lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/devices/zarv/fx/fx_rack.hpp"
#include "tests/devices/zarv/fx_harness.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::zarv {
namespace unit_blocks_test {

using namespace fx_harness;

// The unit of rack index `unit`, prepared and configured with its default settings
// (changed by name).
std::unique_ptr<FxUnit> unit_at(std::size_t unit, const std::vector<float>& settings, float rate = kRate) {
  std::unique_ptr<FxUnit> u = make_fx_unit(unit);
  // No call that run_steps makes on these units in this file is longer than 64 samples; a longer
  // step in a test would need this number raised too.
  u->set_sample_rate(rate, 64);
  u->reset();
  u->configure(settings);
  return u;
}

// The whole signal in calls whose lengths cycle through `steps`.
Stereo run_steps(FxUnit& unit, const std::vector<float>& settings, Stereo x, const std::vector<std::size_t>& steps,
                 float rate = kRate) {
  // Nothing in the context changes from call to call, so a unit can tell how far it has come only
  // from the samples it has processed. The fixed tempo gives tempo-synced settings the same timing
  // in every run.
  ProcessContext p;
  p.tempo_bpm = 128.0;
  const FxContext context{p, rate, 330.0f};
  std::size_t k = 0;
  for (std::size_t at = 0; at < x.left.size();) {
    // The last call is cut to what remains: 6000 samples in steps of 64 make 93 full calls and one
    // of 48. The signal was taken by value, so processing in place leaves the caller's input as it
    // was.
    const std::size_t n = std::min(steps[k++ % steps.size()], x.left.size() - at);
    unit.process(settings, std::span(x.left).subspan(at, n), std::span(x.right).subspan(at, n), context);
    at += n;
  }
  return x;
}

TEST(ZarvTimePitchUnits, CallLengthsDoNotChangeTheOutput) {
  // The unit is its index in the rack, and the changes are applied by row name on top of the
  // defaults. Two units appear more than once so that more than one shape or mode is covered.
  const struct {
    std::size_t unit;
    std::vector<std::pair<std::string_view, float>> changes;
  } cases[] = {
      {13, {{"fx_gate_smooth", 0.3f}}},
      {16, {{"fx_pump_shape", 0.0f}}},
      {16, {{"fx_pump_shape", 4.0f}}},
      {7, {{"fx_delay_sync", 10.0f}, {"fx_delay_ping_pong", 1.0f}, {"fx_delay_diffusion", 0.7f}, {"fx_delay_duck", 0.5f}}},
      {8, {{"fx_reverb_mix", 0.6f}}},
      {14, {{"fx_tape_stop", 0.4f}}},
      {9, {{"fx_shimmer_mix", 0.8f}}},
      {11, {{"fx_shifter_feedback", 0.5f}, {"fx_shifter_spread", 0.5f}}},
      {11, {{"fx_shifter_mode", 1.0f}}},
      {12, {{"fx_resonator_mix", 0.8f}}},
  };
  const Stereo x = {sine(220.0, 0.5, 6000), sine(347.0, 0.4, 6000)};
  for (const auto& c : cases) {
    std::vector<float> rows = default_rows();
    for (const auto& [name, value] : c.changes) rows[row_named(name)] = value;
    // The bounds mark where each unit's rows start within the effect section, and a unit's end is
    // the next one's start. The first two rows of the section are not part of what process takes,
    // hence the 2. A wrong offset would still compile and hand the unit shifted values.
    const std::size_t first = kFxFirstRow + kFxUnitBounds[c.unit] + 2;
    const std::vector<float> s(rows.begin() + static_cast<std::ptrdiff_t>(first),
                               rows.begin() + static_cast<std::ptrdiff_t>(kFxFirstRow + kFxUnitBounds[c.unit + 1]));
    std::unique_ptr<FxUnit> reference = unit_at(c.unit, s);
    const Stereo want = run_steps(*reference, s, x, {64});
    // Steps of 7 and the mixed list put call boundaries at places that do not line up with the
    // reference's blocks of 64; the mixed list repeats every 88 samples. The results are compared
    // with no tolerance.
    for (const std::vector<std::size_t>& steps : {std::vector<std::size_t>{1}, {7}, {16}, {1, 7, 64, 13, 3}}) {
      std::unique_ptr<FxUnit> u = unit_at(c.unit, s);
      const Stereo y = run_steps(*u, s, x, steps);
      EXPECT_EQ(y.left, want.left) << "unit " << c.unit << " in steps of " << steps[0];
      EXPECT_EQ(y.right, want.right) << "unit " << c.unit << " in steps of " << steps[0];
    }
    // A unit that passed its input straight through would satisfy every comparison above, so the
    // output must also differ from the input.
    EXPECT_NE(want.left, x.left) << c.unit;
  }
}

TEST(ZarvTimePitchUnits, DiffusersKeepASampleAtVeryLowRates) {
  // At 300 Hz the delay's 113-sample all-pass and the shimmer's 211-sample diffuser would
  // have no samples at all.
  for (const std::size_t unit : {std::size_t{7}, std::size_t{9}}) {
    // Both units share these rows; the delay's values fall outside the slice cut for the shimmer,
    // which runs on its defaults.
    std::vector<float> rows = default_rows();
    rows[row_named("fx_delay_diffusion")] = 1.0f;
    // At 300 Hz a delay of 20 ms is only 6 samples, so many repeats fit into the 600 samples. The
    // high cut below, 500 Hz, lies above half the sample rate and must still give finite output.
    rows[row_named("fx_delay_time_ms")] = 20.0f;
    rows[row_named("fx_delay_low_cut")] = 20.0f;
    rows[row_named("fx_delay_high_cut")] = 500.0f;
    const std::size_t first = kFxFirstRow + kFxUnitBounds[unit] + 2;
    const std::vector<float> s(rows.begin() + static_cast<std::ptrdiff_t>(first),
                               rows.begin() + static_cast<std::ptrdiff_t>(kFxFirstRow + kFxUnitBounds[unit + 1]));
    std::unique_ptr<FxUnit> u = unit_at(unit, s, 300.0f);
    Stereo x = {std::vector<float>(600, 0.0f), std::vector<float>(600, 0.0f)};
    x.left[0] = x.right[0] = 1.0f;
    const Stereo y = run_steps(*u, s, x, {16}, 300.0f);
    double energy = 0.0;
    // The sum starts at sample 1, so the impulse itself, sitting at sample 0, cannot pass for the
    // unit's response.
    for (std::size_t i = 1; i < y.left.size(); ++i) {
      ASSERT_TRUE(std::isfinite(y.left[i])) << unit << " " << i;
      energy += y.left[i] * y.left[i];
    }
    EXPECT_GT(energy, 1e-6) << unit;
  }
}

TEST(ZarvTimePitchUnits, InTheRackTheyRunAndTakeNewSettingsWithoutAllocating) {
  FxRack rack = new_fx_rack();
  rack_set_sample_rate(rack, kRate, 1024);
  std::vector<float> rows = default_rows();
  for (const char* on : {"fx_delay_on", "fx_reverb_on", "fx_shimmer_on", "fx_shifter_on", "fx_resonator_on",
                         "fx_gate_on", "fx_tape_on", "fx_pump_on"}) {
    rows[row_named(on)] = 1.0f;
  }
  rows[row_named("fx_delay_diffusion")] = 0.5f;
  rows[row_named("fx_tape_stop")] = 0.2f;
  rack_configure(rack, rows, fx_order_insert(rows), false);
  // The second set of rows and the audio buffers are built before counting starts, because
  // creating a vector allocates.
  std::vector<float> changed = rows;
  changed[row_named("fx_reverb_size")] = 0.9f;
  changed[row_named("fx_shimmer_low_cut")] = 400.0f;
  changed[row_named("fx_delay_high_cut")] = 3000.0f;
  std::vector<float> l = sine(220.0, 0.5, 64 * 60), r = l;
  // The counts are declared outside the scope and copied out at its end, so whatever the test
  // macros allocate afterwards is not included.
  testing::AllocationCounts counts;
  {
    testing::AllocationScope scope;
    for (std::size_t k = 0; k < 60; ++k) {
      // The change of settings happens inside the counted scope, with the units already running,
      // so it must allocate nothing either.
      if (k == 20) rack_configure(rack, changed, fx_order_insert(changed), true);
      const std::vector<float>& now = k < 20 ? rows : changed;
      // The lengths run 1, 38, 11 and so on. As 37 is odd, none of the 60 calls repeats a length,
      // and none exceeds the 64 samples set aside for it; the rest of each stretch stays
      // unprocessed.
      const std::size_t n = 1 + (k * 37) % 64;
      rack_process(rack, std::span(now).subspan(kFxFirstRow, kFxRowCount), std::span(l).subspan(64 * k, n),
                   std::span(r).subspan(64 * k, n), ProcessContext{}, 220.0f);
    }
    counts = scope.counts();
  }
  EXPECT_EQ(counts.allocations, 0u);
  EXPECT_EQ(counts.frees, 0u);
  for (const float v : l) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace unit_blocks_test
}  // namespace brovane::zarv
