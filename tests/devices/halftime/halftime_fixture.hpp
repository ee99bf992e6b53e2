#pragma once
// A prepared half-time record, block runs with a playing or a stopped transport, and the
// expected reads of a tone the half-time tests share.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/devices/voice/halftime/halftime.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::halftime_test {

using namespace device_test;

inline constexpr double kRate = 48000.0;
inline constexpr std::size_t kBar = 96000;  // four beats at 120 BPM

inline std::unique_ptr<HalfTime> make_halftime(const ParamMap& params, float rate = 48000.0f) {
  auto h = std::make_unique<HalfTime>();
  halftime_prepare(*h, rate);
  halftime_set_params(*h, params);
  return h;
}

struct Transport {
  bool playing = true;
  double tempo = 120.0;
  std::uint64_t position = 0;  // of the first frame run
};

// Processes s[from, to) in blocks of `block`, the song position following on from
// `t.position` (the transport's position stays put while it stops).
inline void run(HalfTime& h, Stereo& s, Transport t = {}, std::size_t block = 256,
                std::size_t from = 0, std::size_t to = static_cast<std::size_t>(-1)) {
  to = std::min(to, s.size());
  for (std::size_t pos = from; pos < to; pos += block) {
    const std::size_t n = std::min(block, to - pos);
    ProcessContext c;
    c.playing = t.playing;
    c.tempo_bpm = t.tempo;
    c.position = t.playing ? t.position + (pos - from) : t.position;
    halftime_process(h, std::span<float>(s.l.data() + pos, n), std::span<float>(s.r.data() + pos, n), c);
  }
}

// A sine's exact value at a fractional sample position.
inline double sine_at(double amp, double freq, double position, double rate = kRate) {
  return amp * std::sin(2.0 * std::numbers::pi * freq * position / rate);
}

}  // namespace brovane::halftime_test
