/*
 * Carries meter values from a processor to its readers through rings and level slots. The
 * meter_tap_new functions build the shared tap with the writer's private accumulators, and
 * tap_set_sample_rate sets how many offered values make one ring entry. Readers take a ring's
 * write count and work back from it, so reading changes nothing in the ring.
 */
#include "engine/dsp/tap.hpp"

#include <cmath>

#include "engine/numeric.hpp"

namespace brovane {

// The length must be a power of two, because slots are found by masking with length - 1. The zeros
// stored here are what readers see for slots not yet written.
MeterRing::MeterRing(std::size_t length_pow2)
    : samples_(new std::atomic<float>[length_pow2]), length_(length_pow2) {
  for (std::size_t i = 0; i < length_; ++i) samples_[i].store(0.0f, std::memory_order_relaxed);
}

MeterTap::MeterTap(std::size_t short_count, std::size_t long_count)
    : MeterTap(short_count, long_count, kShortLaneLength) {}

MeterTap::MeterTap(std::size_t count, std::size_t long_count, std::size_t length_pow2) : short_lanes(count) {
  lanes.reserve(count + long_count);
  for (std::size_t i = 0; i < count; ++i) lanes.push_back(std::make_unique<MeterRing>(length_pow2));
  for (std::size_t i = 0; i < long_count; ++i) lanes.push_back(std::make_unique<MeterRing>(kLongLaneLength));
  for (auto& l : levels) l.store(0.0f, std::memory_order_relaxed);
}

MeterTapWriter meter_tap_new_sized(std::size_t lanes, std::size_t length_pow2) {
  MeterTapWriter w;
  w.accumulators.assign(lanes, LaneAccumulator{});
  w.tap = std::make_shared<MeterTap>(lanes, 0, length_pow2);
  return w;
}

MeterTapWriter meter_tap_new(std::size_t short_lanes, std::size_t long_lanes) {
  MeterTapWriter w;
  // Accumulators exist for short lanes only, so tap_offer must not be given a long lane's index.
  w.accumulators.assign(short_lanes, LaneAccumulator{});
  w.tap = std::make_shared<MeterTap>(short_lanes, long_lanes);
  return w;
}

MeterTapWriter meter_tap_new(std::size_t short_lanes, std::size_t long_lanes, std::initializer_list<TapRest> rests) {
  MeterTapWriter w = meter_tap_new(short_lanes, long_lanes);
  for (const TapRest& r : rests) {
    if (r.slot < kLevelSlots) w.tap->set_level(r.slot, r.value);
  }
  return w;
}

void tap_hold_latest(MeterTapWriter& writer, std::size_t lane) {
  // This also puts the period back to 400, so a rate set earlier no longer applies to this lane
  // until tap_set_sample_rate runs again.
  writer.accumulators[lane] =
      LaneAccumulator{400, 0, 0.0f, -std::numeric_limits<float>::infinity()};
}

std::uint32_t tap_period_for(float sample_rate) {
  // 48000 gives 400, and 44100 gives 367.5, which rounds to 368. Rates under 60 round to 0 and are
  // raised to 1 below.
  const double d = round_half_away(static_cast<double>(sample_rate) / 120.0);
  const std::uint32_t period = saturating_cast<std::uint32_t>(d);
  return period < 1 ? 1 : period;
}

void tap_set_sample_rate(MeterTapWriter& writer, float sample_rate) {
  const std::uint32_t period = tap_period_for(sample_rate);
  // Counts in progress are kept. If the new period is shorter than a running count, the next offer
  // closes that period, since tap_offer tests with >=.
  for (auto& acc : writer.accumulators) acc.period = period;
  writer.tap->sample_rate.store(sample_rate, std::memory_order_relaxed);
  writer.tap->lane_rate.store(sample_rate / static_cast<float>(period), std::memory_order_relaxed);
}

void tap_read_last_into(const MeterRing& ring, std::size_t n, std::vector<float>& buffer) {
  buffer.resize(n);
  const std::size_t m = n < ring.length() ? n : ring.length();
  const std::uint64_t count = ring.write_count();
  const std::size_t mask = ring.length() - 1;
  std::size_t out = n - m;
  for (std::size_t i = 0; i < out; ++i) buffer[i] = 0.0f;
  for (std::size_t i = 0; i < m; ++i) {
    // With fewer than m values written, count - m wraps around, and the mask still finds the right
    // slot. For length 8, count 3 and m 8, the read starts at slot 3, takes five untouched zeros,
    // then slots 0 to 2.
    buffer[out + i] = ring.at(static_cast<std::size_t>((count - m + i) & mask));
  }
}

std::vector<float> tap_read_last(const MeterRing& ring, std::size_t n) {
  std::vector<float> out;
  tap_read_last_into(ring, n, out);
  return out;
}

void tap_read_blocks(const MeterRing& ring, std::size_t groups, std::vector<float>& buffer) {
  buffer.clear();
  // Read the count once so the frame alignment and the values agree.
  const std::uint64_t count = ring.write_count();
  // Reads the unfinished group of 32 as well, and the final resize cuts it off, so the result ends
  // on a multiple of 32. With 2 groups and a count of 100, n is 68: values 32 to 99 are read and
  // 32 to 95 kept.
  const std::size_t n = 32 * groups + static_cast<std::size_t>(count % 32);
  // Room for the longest read at once, so a kept buffer grows only on its first use.
  buffer.reserve(32 * groups + 31);
  buffer.resize(n);
  const std::size_t m = n < ring.length() ? n : ring.length();
  const std::size_t mask = ring.length() - 1;
  for (std::size_t i = 0; i < n - m; ++i) buffer[i] = 0.0f;
  for (std::size_t i = 0; i < m; ++i) {
    buffer[n - m + i] = ring.at(static_cast<std::size_t>((count - m + i) & mask));
  }
  buffer.resize(32 * groups);
}

std::vector<double> tap_lane_levels(const MeterTap* tap, bool enabled, std::size_t start,
                                    std::size_t end) {
  std::vector<double> out;
  if (end <= start) return out;
  out.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    // Slots past the last one read as 0 rather than past the array.
    const bool readable = tap != nullptr && enabled && i < kLevelSlots;
    out.push_back(readable ? static_cast<double>(tap->level(i)) : 0.0);
  }
  return out;
}

}  // namespace brovane
