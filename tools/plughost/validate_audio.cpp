/*
 * Supplies the audio memory for test blocks and finds out whether a plug-in wrote where it should
 * not or produced unusable samples. Each channel lies against an inaccessible page, so a far
 * overrun faults at once, while a known bit pattern around the block's frames reveals smaller
 * ones. For each block the caller runs fill, then record, then the plug-in's process call, then
 * check, with the same frame count throughout. With in-place processing the first output port
 * shares the channels of the first input port, so its guards are checked on the input side.
 */
#include "tools/plughost/validate_audio.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace brovane::plughost::validate {
namespace {

constexpr std::uint32_t kCanaryBits = 0x7fa5c3e1u;  // a signalling NaN no plug-in writes by chance

void write_canary(float* p, std::size_t n) {
  // Copied as bits, because moving a signalling NaN through a float may turn it into a quiet one
  // and change the pattern.
  for (std::size_t i = 0; i < n; ++i) std::memcpy(p + i, &kCanaryBits, sizeof kCanaryBits);
}

// Compares bits, since a NaN never equals itself as a float.
bool canary_intact(const float* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, p + i, sizeof bits);
    if (bits != kCanaryBits) return false;
  }
  return true;
}

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

// Lays out guard page, body, guard page, with the samples pushed against the end of the body. With
// 5 frames and 4096-byte pages: 8 padded floats are 32 bytes, the body is 4096, the mapping 12288,
// data_ starts at byte 8160, and 1016 floats lie before it.
GuardedChannel::GuardedChannel(std::size_t frames) : frames_(frames) {
  // Whole groups of 4 floats keep data_ on a 16-byte boundary, as it is counted back from a page
  // end. The up to 3 spare floats are covered by the canary instead of the guard page.
  padded_ = (frames + 3) / 4 * 4;
  if (padded_ == 0) padded_ = 4;
  const std::size_t page = page_size();
  const std::size_t bytes = padded_ * sizeof(float);
  const std::size_t body = (bytes + page - 1) / page * page;
  map_size_ = body + 2 * page;
  map_ = mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // The destructor does not run when the constructor throws, so it never sees MAP_FAILED.
  if (map_ == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<unsigned char*>(map_);
  mprotect(base, page, PROT_NONE);
  mprotect(base + page + body, page, PROT_NONE);
  data_ = reinterpret_cast<float*>(base + page + body - bytes);
  lead_ = (body - bytes) / sizeof(float);
  arm(frames_);
}

GuardedChannel::~GuardedChannel() {
  if (map_) munmap(map_, map_size_);
}

// Overwrites everything from `from` onwards, so samples meant to be kept must lie before it. A
// short block in a larger buffer thus has its unused tail watched too.
void GuardedChannel::arm(std::size_t from) {
  write_canary(data_ - lead_, lead_);
  if (from < padded_) write_canary(data_ + from, padded_ - from);
}

bool GuardedChannel::intact(std::size_t from) const {
  if (!canary_intact(data_ - lead_, lead_)) return false;
  return from >= padded_ || canary_intact(data_ + from, padded_ - from);
}

const char* signal_name(Signal s) {
  switch (s) {
    case Signal::Silence:
      return "silence";
    case Signal::Noise:
      return "noise";
    case Signal::Square:
      return "a full-scale 375 Hz square";
    case Signal::Nyquist:
      return "a full-scale square at half the sample rate";
    case Signal::Denormal:
      return "subnormal input";
  }
  return "?";
}

// in_place_ holds only if the caller asks for it and the layout allows it; otherwise the outputs
// quietly get memory of their own.
AudioBuffers::AudioBuffers(const PortLayout& layout, std::uint32_t capacity, bool in_place)
    : capacity_(capacity), in_place_(in_place && layout.main_in_place) {
  for (const auto& info : layout.inputs) {
    Port port;
    for (std::uint32_t c = 0; c < info.channel_count; ++c) port.push_back(std::make_unique<GuardedChannel>(capacity));
    in_.push_back(std::move(port));
  }
  for (std::size_t p = 0; p < layout.outputs.size(); ++p) {
    Port port;
    // The shared port gets no channels but still takes its place in out_, so port numbers stay the
    // same in out_ and out_ptrs_.
    if (!(in_place_ && p == 0)) {
      for (std::uint32_t c = 0; c < layout.outputs[p].channel_count; ++c) {
        port.push_back(std::make_unique<GuardedChannel>(capacity));
      }
    }
    out_.push_back(std::move(port));
  }
  for (auto& port : in_) {
    std::vector<float*> ptrs;
    for (auto& ch : port) ptrs.push_back(ch->data());
    in_ptrs_.push_back(std::move(ptrs));
  }
  for (std::size_t p = 0; p < out_.size(); ++p) {
    std::vector<float*> ptrs;
    if (in_place_ && p == 0) {
      ptrs = in_ptrs_[0];
    } else {
      for (auto& ch : out_[p]) ptrs.push_back(ch->data());
    }
    out_ptrs_.push_back(std::move(ptrs));
  }
  // The CLAP buffers point into the inner pointer vectors, so those must not be resized from here
  // on.
  for (auto& ptrs : in_ptrs_) {
    in_buffers_.push_back(clap_audio_buffer_t{ptrs.data(), nullptr, static_cast<std::uint32_t>(ptrs.size()), 0, 0});
  }
  for (auto& ptrs : out_ptrs_) {
    out_buffers_.push_back(clap_audio_buffer_t{ptrs.data(), nullptr, static_cast<std::uint32_t>(ptrs.size()), 0, 0});
  }
}

void AudioBuffers::fill(Signal signal, Rng& rng, std::uint32_t frames) {
  if (frames > capacity_) frames = capacity_;
  // Read once, so that all channels carry the same wave, and moved on only after the loops, so
  // that a square continues smoothly from one block to the next.
  const std::uint64_t phase = square_phase_;
  for (auto& port : in_) {
    for (auto& ch : port) {
      float* d = ch->data();
      for (std::uint32_t i = 0; i < frames; ++i) {
        switch (signal) {
          case Signal::Silence:
            d[i] = 0.0f;
            break;
          case Signal::Noise:
            d[i] = rng.sample();
            break;
          case Signal::Square:
            // 64 samples up and 64 down make a period of 128, which is 375 Hz at 48000 Hz.
            d[i] = ((phase + i) / 64) % 2 == 0 ? 1.0f : -1.0f;
            break;
          case Signal::Nyquist:
            d[i] = (phase + i) % 2 == 0 ? 1.0f : -1.0f;
            break;
          case Signal::Denormal: {
            // Multiples of the smallest subnormal stay subnormal below 2^23, so factors around
            // 2^20 leave a clear margin.
            const float tiny = std::numeric_limits<float>::denorm_min() *
                               static_cast<float>(1 + rng.below(1u << 20));
            d[i] = rng.chance(0.5) ? tiny : -tiny;
            break;
          }
        }
      }
    }
  }
  square_phase_ += frames;
}

// Call it after fill, since arming replaces whatever lies beyond the block's frames. The returned
// record points into this object, which must outlive the process call.
clap_process_t AudioBuffers::record(std::uint32_t frames, const clap_event_transport_t* transport,
                                    const clap_input_events_t* in, const clap_output_events_t* out,
                                    std::int64_t steady_time) {
  for (auto& port : in_) {
    for (auto& ch : port) ch->arm(frames);
  }
  for (auto& port : out_) {
    for (auto& ch : port) ch->arm(frames);
  }
  // The plug-in may set this mask while processing, so a value from the last block must not carry
  // over.
  for (auto& b : out_buffers_) b.constant_mask = 0;
  clap_process_t p{};
  p.steady_time = steady_time;
  p.frames_count = frames;
  p.transport = transport;
  p.audio_inputs = in_buffers_.empty() ? nullptr : in_buffers_.data();
  p.audio_inputs_count = static_cast<std::uint32_t>(in_buffers_.size());
  p.audio_outputs = out_buffers_.empty() ? nullptr : out_buffers_.data();
  p.audio_outputs_count = static_cast<std::uint32_t>(out_buffers_.size());
  p.in_events = in;
  p.out_events = out;
  return p;
}

// Takes the frame count last given to record, because the canaries start there. Returns the first
// fault found, with writes outside the block ahead of bad samples.
std::optional<std::string> AudioBuffers::check(std::uint32_t frames) const {
  for (std::size_t p = 0; p < in_.size(); ++p) {
    for (std::size_t c = 0; c < in_[p].size(); ++c) {
      if (!in_[p][c]->intact(frames)) {
        return "input port " + std::to_string(p) + " channel " + std::to_string(c) +
               " was written outside the block's " + std::to_string(frames) + " frames";
      }
    }
  }
  for (std::size_t p = 0; p < out_.size(); ++p) {
    for (std::size_t c = 0; c < out_[p].size(); ++c) {
      if (!out_[p][c]->intact(frames)) {
        return "output port " + std::to_string(p) + " channel " + std::to_string(c) +
               " was written outside the block's " + std::to_string(frames) + " frames";
      }
    }
  }
  // Goes through the pointers and not out_, so that the samples of a shared first port are
  // examined as well.
  for (std::size_t p = 0; p < out_ptrs_.size(); ++p) {
    for (std::size_t c = 0; c < out_ptrs_[p].size(); ++c) {
      const float* d = out_ptrs_[p][c];
      for (std::uint32_t i = 0; i < frames; ++i) {
        const float v = d[i];
        const char* what = nullptr;
        if (std::isnan(v)) what = "NaN";
        else if (std::isinf(v)) what = "an infinity";
        else if (v != 0.0f && std::fabs(v) < std::numeric_limits<float>::min()) what = "a subnormal value";
        if (what) {
          return "output port " + std::to_string(p) + " channel " + std::to_string(c) + " holds " + what +
                 " at frame " + std::to_string(i);
        }
      }
    }
  }
  return std::nullopt;
}

// Channels follow one another and are not interleaved: for one stereo port and 512 frames, the
// second channel starts at index 512. frames must not exceed the capacity.
std::vector<float> AudioBuffers::output(std::uint32_t frames) const {
  std::vector<float> out;
  for (const auto& ptrs : out_ptrs_) {
    for (const float* d : ptrs) out.insert(out.end(), d, d + frames);
  }
  return out;
}

}  // namespace brovane::plughost::validate
