#pragma once
// Audio buffers for validation: every channel sits between two inaccessible pages, its
// last usable float right before the trailing one, so a write past the end (or before
// the start) faults at once; the floats between the frames of a call and the end, and the
// slack before the start, hold a canary pattern that must survive the call. Also the
// test signals and the output rules (finite, no subnormals).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clap/clap.h"
#include "tools/plughost/validate_host.hpp"

namespace brovane::plughost::validate {

class GuardedChannel {
 public:
  explicit GuardedChannel(std::size_t frames);
  ~GuardedChannel();
  GuardedChannel(const GuardedChannel&) = delete;
  GuardedChannel& operator=(const GuardedChannel&) = delete;

  float* data() { return data_; }
  const float* data() const { return data_; }
  std::size_t frames() const { return frames_; }
  // Writes the canary into frames [from, end) and the slack around the channel.
  void arm(std::size_t from);
  // Whether the canary written by arm(from) is still there.
  bool intact(std::size_t from) const;

 private:
  void* map_ = nullptr;
  std::size_t map_size_ = 0;
  float* data_ = nullptr;
  std::size_t frames_ = 0;
  std::size_t padded_ = 0;  // frames rounded up to 4 (16-byte aligned start)
  std::size_t lead_ = 0;    // floats of slack before data_ on its first page
};

enum class Signal { Silence, Noise, Square, Nyquist, Denormal };
const char* signal_name(Signal s);

// Port buffers for process calls of up to `capacity` frames. In place: output port 0
// uses the channels of input port 0.
class AudioBuffers {
 public:
  AudioBuffers(const PortLayout& layout, std::uint32_t capacity, bool in_place = false);

  std::uint32_t capacity() const { return capacity_; }
  // Fills `frames` input frames with the signal (the square's period runs on across calls).
  void fill(Signal signal, Rng& rng, std::uint32_t frames);
  // The process record for a call of `frames`; arms every canary first.
  clap_process_t record(std::uint32_t frames, const clap_event_transport_t* transport,
                        const clap_input_events_t* in, const clap_output_events_t* out,
                        std::int64_t steady_time = -1);
  // A fault after a call of `frames`: a canary overwritten, or an output sample that is
  // NaN, infinite or subnormal.
  std::optional<std::string> check(std::uint32_t frames) const;
  // The output samples of the last call, channel after channel.
  std::vector<float> output(std::uint32_t frames) const;
  bool has_outputs() const { return !out_.empty(); }

 private:
  using Port = std::vector<std::unique_ptr<GuardedChannel>>;
  std::uint32_t capacity_;
  std::vector<Port> in_, out_;
  std::vector<std::vector<float*>> in_ptrs_, out_ptrs_;
  std::vector<clap_audio_buffer_t> in_buffers_, out_buffers_;
  bool in_place_ = false;
  std::uint64_t square_phase_ = 0;
};

}  // namespace brovane::plughost::validate
