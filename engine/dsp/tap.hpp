#pragma once
// Meter taps: display data from a processor on the audio thread to the editor,
// without locks. One writer (the processor), any number of readers. Every shared
// field is a relaxed atomic; rings are never reallocated while shared.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

namespace brovane {

inline constexpr std::size_t kShortLaneLength = 1024;
inline constexpr std::size_t kLongLaneLength = 8192;
inline constexpr std::size_t kLevelSlots = 48;

struct MeterRing {
  explicit MeterRing(std::size_t length_pow2);
  MeterRing(const MeterRing&) = delete;
  MeterRing& operator=(const MeterRing&) = delete;

  std::size_t length() const { return length_; }
  std::uint64_t write_count() const { return write_count_.load(std::memory_order_relaxed); }
  float at(std::size_t slot) const { return samples_[slot].load(std::memory_order_relaxed); }

  // Stores at write_count & (length - 1), then increments the count.
  void push(float value) {
    const std::uint64_t n = write_count_.load(std::memory_order_relaxed);
    samples_[n & (length_ - 1)].store(value, std::memory_order_relaxed);
    write_count_.store(n + 1, std::memory_order_relaxed);
  }
  // The same as pushing values[0..count) one by one, the count stored once.
  void push_run(const float* values, std::size_t count) {
    push_each(count, [values](std::size_t i) { return values[i]; });
  }
  // The same as pushing value(0) .. value(count - 1) one by one, the count stored once:
  // each value goes straight into the ring, which is written in runs up to its end.
  template <class Value>
  void push_each(std::size_t count, Value&& value) {
    const std::uint64_t n = write_count_.load(std::memory_order_relaxed);
    // The ring and its length in locals: each atomic store would otherwise reload them.
    std::atomic<float>* const ring = samples_.get();
    const std::size_t length = length_;
    std::size_t at = static_cast<std::size_t>(n & (length - 1));
    for (std::size_t i = 0; i < count;) {
      const std::size_t end = i + std::min(count - i, length - at);
      for (; i < end; ++i, ++at) ring[at].store(value(i), std::memory_order_relaxed);
      at = 0;
    }
    write_count_.store(n + count, std::memory_order_relaxed);
  }

 private:
  std::unique_ptr<std::atomic<float>[]> samples_;
  std::size_t length_;
  std::atomic<std::uint64_t> write_count_{0};
};

struct MeterTap {
  MeterTap(std::size_t short_lanes, std::size_t long_lanes);
  // `lanes` rings of `length_pow2` values each, counted as short lanes.
  MeterTap(std::size_t lanes, std::size_t long_lanes, std::size_t length_pow2);
  MeterTap(const MeterTap&) = delete;
  MeterTap& operator=(const MeterTap&) = delete;

  std::size_t lane_count() const { return lanes.size(); }
  std::size_t short_lane_count() const { return short_lanes; }
  MeterRing& lane(std::size_t i) { return *lanes[i]; }
  const MeterRing& lane(std::size_t i) const { return *lanes[i]; }

  float level(std::size_t i) const { return levels[i].load(std::memory_order_relaxed); }
  void set_level(std::size_t i, float v) { levels[i].store(v, std::memory_order_relaxed); }
  // Readers may take a slot and leave 0 behind.
  float exchange_level(std::size_t i, float v) {
    return levels[i].exchange(v, std::memory_order_relaxed);
  }
  // Raises a slot to v when v is larger, by compare-and-swap, so a reader's exchange with 0
  // between the read and the write is never undone.
  void raise_level(std::size_t i, float v) {
    float seen = levels[i].load(std::memory_order_relaxed);
    while (v > seen && !levels[i].compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
    }
  }

  std::vector<std::unique_ptr<MeterRing>> lanes;  // short lanes first, then long lanes
  std::size_t short_lanes;
  std::array<std::atomic<float>, kLevelSlots> levels;
  std::atomic<float> lane_rate{0.0f};
  std::atomic<float> sample_rate{48000.0f};
};

// One per short lane, owned by the processor (never shared).
struct LaneAccumulator {
  std::uint32_t period = 400;
  std::uint32_t count = 0;
  float value = 0.0f;
  float reset_value = 0.0f;  // minus infinity selects hold-latest mode

  bool hold_latest() const { return reset_value == -std::numeric_limits<float>::infinity(); }
};

struct MeterTapWriter {
  std::vector<LaneAccumulator> accumulators;
  std::shared_ptr<MeterTap> tap;
};

// Level slots start at 0. A slot whose 0 would read as a measurement (a level in dB,
// a gain of 1) rests at the value it holds for nothing measured: kTapRestDb for
// levels, below every panel's floor, so that a panel shows no reading until a block has
// been processed.
inline constexpr float kTapRestDb = -140.0f;
struct TapRest {
  std::size_t slot;
  float value;
};
MeterTapWriter meter_tap_new(std::size_t short_lanes, std::size_t long_lanes);
MeterTapWriter meter_tap_new(std::size_t short_lanes, std::size_t long_lanes, std::initializer_list<TapRest> rests);
// A tap of `lanes` rings of `length_pow2` values each (a power of two), for processors
// that push whole runs into their lanes.
MeterTapWriter meter_tap_new_sized(std::size_t lanes, std::size_t length_pow2);

inline void tap_push(MeterRing& ring, float value) { ring.push(value); }

// Offers one value to short lane `lane`: peak mode keeps the largest value of each
// period (a NaN is never taken); hold-latest mode keeps the last.
inline void tap_offer(MeterTapWriter& writer, std::size_t lane, float value) {
  LaneAccumulator& acc = writer.accumulators[lane];
  const bool hold = acc.hold_latest();
  if (hold || value > acc.value) acc.value = value;
  if (++acc.count >= acc.period) {
    writer.tap->lane(lane).push(acc.value);
    if (!hold) acc.value = acc.reset_value;
    acc.count = 0;
  }
}

void tap_hold_latest(MeterTapWriter& writer, std::size_t lane);

// Period = max(1, round(rate / 120)); sets every accumulator's period and the tap's rates.
void tap_set_sample_rate(MeterTapWriter& writer, float sample_rate);

// The accumulator period for a sample rate (about 120 values per second).
std::uint32_t tap_period_for(float sample_rate);

// Readers (editor thread).
std::vector<float> tap_read_last(const MeterRing& ring, std::size_t n);
void tap_read_last_into(const MeterRing& ring, std::size_t n, std::vector<float>& buffer);
void tap_read_blocks(const MeterRing& ring, std::size_t groups, std::vector<float>& buffer);
std::vector<double> tap_lane_levels(const MeterTap* tap, bool enabled, std::size_t start,
                                    std::size_t end);

}  // namespace brovane
