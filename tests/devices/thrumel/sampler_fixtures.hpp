/*
 * Drives one ThrumelProcessor the way a host would and measures what comes out. Rig prepares it,
 * sets it offline and loads a state; render() then cuts an event list into blocks and returns the
 * joined audio. The processor lives as long as the Rig, so voices and controls carry over from one
 * render() to the next. The free functions at the end read level, pitch and onset from the result.
 */
#pragma once
// A Thrumel processor on a kit the test writes, rendered offline (the kit in place before
// the first block) in blocks of a chosen size.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/devices/thrumel/sampler/sampler.hpp"
#include "engine/devices/thrumel/state/state.hpp"
#include "tests/devices/thrumel/sample_fixtures.hpp"

namespace brovane::thrumel::sampler_fixtures {

using sample_fixtures::HitFiles;
using sample_fixtures::LayerFiles;
using sample_fixtures::PadFiles;
using sample_fixtures::Tone;

struct Audio {
  std::vector<float> left, right;
};

inline MidiEvent note(std::uint32_t time, std::uint8_t key, std::uint8_t velocity = 127) {
  // MIDI status bytes on the first channel: 0x90 note on, 0x80 note off, 0xB0 controller.
  return MidiEvent{time, 0x90, key, velocity};
}
inline MidiEvent off(std::uint32_t time, std::uint8_t key) { return MidiEvent{time, 0x80, key, 0}; }
inline MidiEvent cc(std::uint32_t time, std::uint8_t number) { return MidiEvent{time, 0xB0, number, 0}; }

class Rig {
 public:
  Rig(const std::filesystem::path& folder, State state = {}, float rate = 48000.0f) : rate_(rate) {
    // The folder replaces whatever kit the given state names.
    state.kit = folder.string();
    p_.prepare(rate, 1024);
    p_.set_offline(true);
    p_.load_state(thrumel_state_to_json(state));
  }
  // Unlike the constructor, this fills in no kit: the state must carry the folder itself to stay
  // on the same one.
  void load(State state) { p_.load_state(thrumel_state_to_json(state)); }
  void set(std::string_view id, double value) {
    // The whole map is sent on each change, so controls set earlier keep their values.
    params_[std::string(id)] = value;
    p_.set_params(params_);
  }
  // `frames` rendered in blocks of `block` (0: the cycle 1, 7, 256, 100), events at their
  // frames from the start of this call.
  Audio render(std::size_t frames, std::vector<MidiEvent> events = {}, std::size_t block = 256) {
    Audio a{std::vector<float>(frames), std::vector<float>(frames)};
    static constexpr std::size_t kCycle[] = {1, 7, 256, 100};
    std::size_t done = 0, turn = 0;
    while (done < frames) {
      // With block 0, 300 frames come out as 1, 7, 256 and 36; the cycle starts afresh in each
      // call.
      const std::size_t n = std::min(frames - done, block ? block : kCycle[turn++ % 4]);
      std::vector<MidiEvent> here;
      for (const MidiEvent& e : events) {
        // The half-open window puts an event in one block only, at a time counted from that block:
        // frame 300 in blocks of 256 becomes frame 44 of the second. Events at or past `frames`
        // are dropped.
        if (e.time >= done && e.time < done + n) here.push_back(MidiEvent{static_cast<std::uint32_t>(e.time - done), e.status, e.data1, e.data2});
      }
      ProcessContext c;
      c.events = here;
      c.sample_rate = rate_;
      p_.process(a.left.data() + done, a.right.data() + done, static_cast<std::uint32_t>(n), c);
      done += n;
    }
    return a;
  }
  ThrumelProcessor& processor() { return p_; }
  const ThrumelSampler& record() { return p_.record(); }
  float meter(std::size_t slot) { return p_.meter_tap()->level(slot); }

 private:
  float rate_;
  ThrumelProcessor p_;
  // Starts from the defaults of the bus controls, so the first set() already sends a full map.
  ParamMap params_ = [] {
    ParamMap m;
    for (const ParamSpec& row : bus_controls()) m.emplace(std::string(row.id), row.default_value);
    return m;
  }();
};

// Takes the state by value and returns it, so calls can be nested to edit several controls.
inline State with_pad(State s, std::uint8_t key, std::string_view control, double value) {
  s.pads[key][std::string(control)] = value;
  return s;
}

inline double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  // The divisor is at least 1, so an empty range gives 0 and not a division by zero.
  return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(to - from, 1)));
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// The frequency of a steady tone from its rising zero crossings.
inline double tone_hz(const std::vector<float>& x, std::size_t from, std::size_t to, double rate) {
  double first = -1.0, last = -1.0;
  int count = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      // Interpolates between the two samples: -0.1 followed by 0.3 crosses a quarter of a frame
      // after the first.
      const double at = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
      if (first < 0.0) first = at;
      last = at;
      ++count;
    }
  }
  // Crossings enclose one period fewer than their count: 11 of them spanning 480 frames at 48 kHz
  // are 10 periods, 1000 Hz. Fewer than two give 0.
  return count < 2 ? 0.0 : (count - 1) * rate / (last - first);
}

// The index of the first sample above `threshold` in magnitude, or the length.
inline std::size_t onset(const std::vector<float>& x, float threshold = 1e-6f) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::fabs(x[i]) > threshold) return i;
  }
  return x.size();
}

}  // namespace brovane::thrumel::sampler_fixtures
