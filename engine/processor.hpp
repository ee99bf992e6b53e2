#pragma once
// The interface every built-in device processor implements, and the records that
// pass through it. Operations appear in their fixed table order; the ones with a
// body are the shared defaults.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/param_map.hpp"

namespace brovane {

class TempoMap;
struct MeterTap;

// One MIDI message at a frame offset inside a sub-block.
struct MidiEvent {
  std::uint32_t time = 0;  // frame offset from the start of the sub-block
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  std::uint8_t length = 3;  // valid message bytes: 3, or 2 for program change / channel pressure
};

// What process and process_notes receive for one sub-block.
struct ProcessContext {
  std::span<const MidiEvent> events;
  double tempo_bpm = 120.0;
  std::uint32_t time_sig_num = 4;
  std::uint32_t time_sig_den = 4;
  std::uint64_t position = 0;  // frames, of the sub-block's first frame
  std::optional<std::span<const float>> sidechain_left;
  std::optional<std::span<const float>> sidechain_right;
  const TempoMap* tempo_map = nullptr;  // the host bridge always passes none
  float sample_rate = 48000.0f;
  bool playing = false;
};

// A fixed-capacity output list of MIDI events; what does not fit is dropped.
class MidiEventSink {
 public:
  MidiEventSink(MidiEvent* storage, std::size_t capacity) : data_(storage), capacity_(capacity) {}
  bool push(const MidiEvent& e) {
    if (size_ >= capacity_) return false;
    data_[size_++] = e;
    return true;
  }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::span<const MidiEvent> events() const { return {data_, size_}; }
  std::span<MidiEvent> items() { return {data_, size_}; }
  void clear() { size_ = 0; }

 private:
  MidiEvent* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

// A value sent from the main thread to a processor (a chord plan, wavetables, an empty
// box for a retired rig; the device's traits build it). The sender keeps ownership and
// frees it on the main thread. A processor that keeps
// the contents swaps them with what it held before, so the box goes back carrying the
// old contents and nothing is freed on the audio thread.
class ProcessorMessage {
 public:
  virtual ~ProcessorMessage() = default;
};

class Processor {
 public:
  virtual ~Processor() = default;

  // 1. Sample rate and maximum block length (the host bridge passes 1024).
  virtual void prepare(float sample_rate, std::uint32_t max_block) = 0;
  // 2. The whole parameter map; missing keys take the row defaults, unknown keys are ignored.
  virtual void set_params(const ParamMap& params) = 0;
  // 3. The device's own state text, or none.
  virtual void load_state(std::optional<std::string_view> state) { (void)state; }
  // 4. Reserved: no device provides it and nothing calls it.
  virtual void reserved() {}
  // 5. A single change by parameter index; false asks the caller to send the whole map.
  virtual bool set_param(std::uint64_t index, double value) {
    (void)index;
    (void)value;
    return false;
  }
  // 6. Both channels of one sub-block, processed or rendered in place.
  virtual void process(float* left, float* right, std::uint32_t frames,
                       const ProcessContext& context) = 0;
  // 7. MIDI in to MIDI out. The default copies the context's events, then the input
  // events, while the output has room.
  virtual void process_notes(std::uint32_t frames, const ProcessContext& context,
                             std::span<const MidiEvent> input, bool flag, MidiEventSink& output);
  // 8.
  virtual void reset() = 0;
  // 9. A borrowed value (see ProcessorMessage); answers whether it was recognised.
  virtual bool message(ProcessorMessage& value) {
    (void)value;
    return false;
  }
  // Holds something a message must take home (asked for after a block).
  virtual bool holds_for_message() const { return false; }
  // 10. Latency in frames.
  virtual std::uint32_t latency() const { return 0; }
  // 11. Offline rendering flag.
  virtual void set_offline(bool offline) { (void)offline; }
  // 12. A new shared reference to the processor's meter tap.
  virtual std::shared_ptr<MeterTap> meter_tap() = 0;
};

// A new processor for a device id, or none when no processor is built for that id.
// The id is matched exactly ("quorbin" in lower case only).
std::unique_ptr<Processor> create_builtin_processor(std::string_view id);

}  // namespace brovane
