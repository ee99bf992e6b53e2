#pragma once
// Slicer engines with recordings made by the test: DC, ramps and cosines held in memory
// as cache entries, engines prepared at 48 kHz, and block runners that hand each block
// its own events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/assets/pcm/pcm_cache.hpp"
#include "engine/devices/snib/snib_engine.hpp"
#include "engine/dsp/tap.hpp"

namespace brovane::snib::fixtures {

inline constexpr float kRate = 48000.0f;

inline std::vector<float> cosine(std::size_t n, double freq, float amp, double rate = kRate) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = amp * static_cast<float>(std::cos(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate));
  }
  return v;
}

inline SharedRecording recording_of(std::vector<std::vector<float>> channels, float rate = kRate,
                                    std::string path = "memory") {
  return std::make_shared<const CachedPcm>(CachedPcm{std::move(path), pcm_from_channels(channels, rate)});
}

struct SliceSpec {
  double start = 0.0;  // frames
  double end = 0.0;
  std::optional<float> pitch;
  float gain_db = 0.0f;
  bool reverse = false;
};

// Parameters as a full map of the rows' defaults with `edits` laid over them.
inline ParamMap snib_map(std::initializer_list<std::pair<std::string_view, double>> edits = {}) {
  ParamMap m;
  for (const ParamSpec& row : snib_params()) m.insert_or_assign(std::string(row.id), row.default_value);
  for (const auto& [id, v] : edits) m.insert_or_assign(std::string(id), v);
  return m;
}

inline std::unique_ptr<SnibEngine> snib_engine(const ParamMap& params = snib_map()) {
  auto made = snib_engine_new();
  EXPECT_TRUE(made.ok());
  std::unique_ptr<SnibEngine> e = std::move(made).value();
  snib_prepare(*e, kRate, 1024);
  snib_set_params(*e, params);
  return e;
}

// Attaches a recording with the given slices (in frames) directly.
inline void attach(SnibEngine& e, SharedRecording rec, const std::vector<SliceSpec>& slices) {
  e.recording = std::move(rec);
  e.slice_count = slices.size();
  for (std::size_t i = 0; i < slices.size(); ++i) {
    PlaySlice& p = e.slices[i];
    p = PlaySlice{};
    p.start = slices[i].start;
    p.end = slices[i].end;
    p.pitch = slices[i].pitch;
    p.gain = static_cast<float>(std::pow(10.0, slices[i].gain_db / 20.0));
    p.reverse = slices[i].reverse;
  }
}

inline MidiEvent note_on(std::uint32_t at, std::uint8_t note, std::uint8_t velocity = 127) {
  return MidiEvent{at, 0x90, note, velocity};
}
inline MidiEvent note_off(std::uint32_t at, std::uint8_t note) { return MidiEvent{at, 0x80, note, 0}; }

struct Stereo {
  std::vector<float> left, right;
};

// Renders `frames` in blocks of the given sizes (cycled), each block given the events
// that fall into it at block-relative frames.
inline Stereo render(SnibEngine& e, std::size_t frames, const std::vector<MidiEvent>& events,
                     const std::vector<std::size_t>& blocks = {256}, ProcessContext base = {}) {
  Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
  std::size_t at = 0, b = 0;
  std::vector<MidiEvent> mine;
  while (at < frames) {
    const std::size_t n = std::min(blocks[b++ % blocks.size()], frames - at);
    mine.clear();
    for (const MidiEvent& ev : events) {
      if (ev.time >= at && ev.time < at + n) {
        MidiEvent m = ev;
        m.time = static_cast<std::uint32_t>(ev.time - at);
        mine.push_back(m);
      }
    }
    ProcessContext c = base;
    c.events = mine;
    c.position = base.position + at;
    c.sample_rate = kRate;
    snib_process(e, out.left.data() + at, out.right.data() + at, static_cast<std::uint32_t>(n), c);
    at += n;
  }
  return out;
}

inline double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double s = 0.0;
  for (std::size_t i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(to - from));
}

}  // namespace brovane::snib::fixtures
