#pragma once
// What the main thread, the audio thread and the editor of one instance share: the
// parameter values, the published meter tap, the transport read-outs, the flag bits
// through which the audio side asks the main thread for work, and the latency.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "clap-plugins/params.hpp"
#include "engine/dsp/tap.hpp"

namespace brovane {

// SharedState::flags bits. Set with an atomic OR, cleared with an atomic AND.
enum SharedFlag : std::uint32_t {
  LATENCY_CHANGED = 1,  // the processor latency differs from the latency of activation
  PARAMS_CHANGED = 2,   // a parameter change needs main-thread work
  RESEND_PARAMS = 4,    // give the active processor its whole parameter map
  DROP_RETURNED = 8,    // slots or messages are waiting in the return rings
  REBUILD = 16,         // build and send a new processor slot
  RESYNC_PARAMS = 32,   // editor events were not queued: take every value from `values`
  UI_EVENTS_WAITING = 64,  // editor events wait for ring room: call back once it is read
  SEND_MESSAGE = 128,      // with PARAMS_CHANGED: the device's message goes before the map
};

// The meter tap of the active processor, for the panels. Taps are published and
// released on the main thread only: the instance keeps the published tap alive, so a
// tap's last reference is never dropped on the audio thread (processors, which hold
// their own taps, are freed on the main thread as well).
class PublishedMeterTap {
 public:
  // Main thread: makes `tap` (or none) the current tap and releases the replaced one.
  void publish(std::shared_ptr<MeterTap> tap) {
    current_.store(tap.get(), std::memory_order_release);
    owner_ = std::move(tap);
  }
  // Main thread: a new reference to the current tap; a reader that keeps it keeps the
  // tap alive after it is replaced.
  std::shared_ptr<MeterTap> get() const { return owner_; }
  // Any thread: the current tap's address, for identity checks only (never dereference
  // it off the main thread).
  const MeterTap* address() const { return current_.load(std::memory_order_acquire); }

 private:
  std::shared_ptr<MeterTap> owner_;
  std::atomic<MeterTap*> current_{nullptr};
};

struct SharedState {
  explicit SharedState(const ClapParamList& list)
      : values(new std::atomic<double>[list.params.size()]), value_count(list.params.size()) {
    for (std::size_t i = 0; i < value_count; ++i) {
      values[i].store(list.params[i].default_value, std::memory_order_relaxed);
    }
  }
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;

  double value(std::size_t i) const { return values[i].load(std::memory_order_relaxed); }
  void set_value(std::size_t i, double v) { values[i].store(v, std::memory_order_relaxed); }

  std::uint32_t flag_bits() const { return flags.load(std::memory_order_acquire); }
  bool has_flag(std::uint32_t bits) const { return (flag_bits() & bits) != 0; }
  void raise_flag(std::uint32_t bits) { flags.fetch_or(bits, std::memory_order_acq_rel); }
  void clear_flag(std::uint32_t bits) { flags.fetch_and(~bits, std::memory_order_acq_rel); }

  // One entry per ClapParam, by position in the list; whole-value stores and loads.
  std::unique_ptr<std::atomic<double>[]> values;
  std::size_t value_count = 0;
  PublishedMeterTap meter_tap;
  std::atomic<double> tempo{120.0};  // of the last processed block
  std::atomic<double> position_seconds{0.0};
  std::atomic<std::uint32_t> flags{0};
  std::atomic<std::uint32_t> latency{0};  // last published processor latency, in samples
  std::atomic<bool> active{false};
};

}  // namespace brovane
