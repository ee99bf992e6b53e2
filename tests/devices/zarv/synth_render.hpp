#pragma once
// A prepared synthesizer and its output over blocks of chosen sizes, events at absolute
// frames.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/devices/zarv/zarv_synth.hpp"

namespace brovane::zarv::synth_render {

inline constexpr float kRate = 48000.0f;

struct Stereo {
  std::vector<float> l, r;
};

struct Timed {
  std::size_t frame;
  MidiEvent event;
};

inline MidiEvent on(std::uint8_t note, std::uint8_t vel) { return MidiEvent{0, 0x90, note, vel, 3}; }
inline MidiEvent off(std::uint8_t note) { return MidiEvent{0, 0x80, note, 0, 3}; }

inline ZarvSynth prepared(const ParamMap& patch, float rate = kRate) {
  ZarvSynth s = new_zarv_synth();
  zarv_prepare(s, rate, 1024);
  zarv_set_params(s, patch);
  return s;
}

// What the transport does while rendering.
struct Song {
  bool playing = false;
  double tempo_bpm = 120.0;
  std::uint64_t start = 0;  // transport position of the first frame
};

// Renders `frames` in blocks taken in turn from `blocks`, events at their absolute frames.
inline Stereo render(ZarvSynth& s, std::size_t frames, const std::vector<Timed>& events,
                     const std::vector<std::size_t>& blocks = {256}, const Song& song = {}) {
  Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
  std::size_t at = 0, turn = 0;
  while (at < frames) {
    const std::size_t n = std::min(blocks[turn++ % blocks.size()], frames - at);
    std::vector<MidiEvent> list;
    for (const Timed& t : events) {
      if (t.frame >= at && t.frame < at + n) {
        MidiEvent e = t.event;
        e.time = static_cast<std::uint32_t>(t.frame - at);
        list.push_back(e);
      }
    }
    ProcessContext c;
    c.events = list;
    c.position = song.start + at;
    c.sample_rate = s.sample_rate;
    c.playing = song.playing;
    c.tempo_bpm = song.tempo_bpm;
    zarv_process(s, out.l.data() + at, out.r.data() + at, static_cast<std::uint32_t>(n), c);
    at += n;
  }
  return out;
}

inline float peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  float p = 0.0f;
  for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

}  // namespace brovane::zarv::synth_render
