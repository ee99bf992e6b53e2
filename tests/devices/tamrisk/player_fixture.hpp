/*
 * Runs one TamriskProcessor over consecutive blocks and gathers its MIDI output with absolute
 * sample times, so a test can state when a note starts without regard to block borders. run()
 * sorts the inputs, cuts the span into blocks and gives each input an offset within its block.
 * block_once() then calls the processor, shifts the output by the block's start and moves the
 * clock on. The query methods read the gathered list, which grows from run to run until clear()
 * empties it.
 */
#pragma once
// A chord tool driven block by block, its output gathered on one sample clock.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/devices/tamrisk/proc/tamrisk_processor.hpp"

namespace brovane::tamrisk::fixtures {

struct Played {
  std::uint64_t time = 0;
  std::uint8_t status = 0;
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;
  // The mask drops the channel bits, so status 0x93 counts as 0x90. As in MIDI, velocity 0 does
  // not start a note.
  bool on() const { return (status & 0xF0) == 0x90 && velocity > 0; }
  bool off() const { return (status & 0xF0) == 0x80; }
  friend bool operator==(const Played&, const Played&) = default;
};

struct Sent {
  std::uint64_t time = 0;
  std::uint8_t status = 0;
  std::uint8_t d1 = 0;
  std::uint8_t d2 = 0;
};

// The channel goes into the low four bits of the status, so it must be 0 to 15.
inline Sent note_on(std::uint64_t t, int key, int vel = 100, int channel = 0) {
  return {t, static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(vel)};
}
inline Sent note_off(std::uint64_t t, int key, int channel = 0) {
  return {t, static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0};
}

struct Rig {
  std::unique_ptr<TamriskProcessor> tool = std::make_unique<TamriskProcessor>();
  ParamMap params;
  std::uint32_t block = 256;
  std::size_t sink_capacity = 1024;
  double tempo = 120.0;
  bool playing = false;
  std::uint64_t now = 0;       // the processor's clock
  std::uint64_t position = 0;  // the song position while playing
  std::vector<Played> out;

  explicit Rig(float rate = 48000.0f) { tool->prepare(rate, 1024); }

  void set(std::initializer_list<std::pair<const char*, double>> values) {
    // Values merge into the stored map and the whole map is sent, so settings from earlier calls
    // stay in force.
    for (const auto& [id, v] : values) params[id] = v;
    tool->set_params(params);
  }

  // Runs `frames` samples, each input at its absolute time.
  void run(std::uint64_t frames, std::vector<Sent> input = {}) {
    // Stable, so inputs given for the same time keep their order, such as a note-off listed before
    // a new note-on.
    std::stable_sort(input.begin(), input.end(), [](const Sent& a, const Sent& b) { return a.time < b.time; });
    std::vector<MidiEvent> storage(sink_capacity);
    std::size_t next = 0;
    const std::uint64_t end = now + frames;
    while (now < end) {
      // The last block is cut to fit: 600 frames in blocks of 256 run as 256, 256 and 88.
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(block, end - now));
      std::vector<MidiEvent> events;
      while (next < input.size() && input[next].time < now + n) {
        const Sent& s = input[next++];
        // An input timed before the clock lands at the start of the block. The unsigned
        // subtraction would otherwise wrap to a huge offset.
        const std::uint64_t at = s.time > now ? s.time - now : 0;
        events.push_back({static_cast<std::uint32_t>(at), s.status, s.d1, s.d2, 3});
      }
      block_once(n, events, storage);
    }
  }

  void block_once(std::uint32_t n, const std::vector<MidiEvent>& events, std::vector<MidiEvent>& storage) {
    MidiEventSink sink(storage.data(), sink_capacity);
    ProcessContext ctx;
    ctx.tempo_bpm = tempo;
    ctx.playing = playing;
    ctx.position = position;
    tool->process_notes(n, ctx, events, false, sink);
    // Must come before the clock moves, since event times count from the block's start, and before
    // the next block reuses the storage.
    for (const MidiEvent& e : sink.events()) out.push_back({now + e.time, e.status, e.data1, e.data2});
    now += n;
    if (playing) position += n;
  }

  std::vector<int> notes_on_at(std::uint64_t t) const {
    std::vector<int> v;
    for (const Played& p : out) {
      if (p.on() && p.time == t) v.push_back(p.note);
    }
    std::sort(v.begin(), v.end());
    return v;
  }
  std::vector<Played> ons() const {
    std::vector<Played> v;
    for (const Played& p : out) {
      if (p.on()) v.push_back(p);
    }
    return v;
  }
  // Notes sounding at the output after everything so far, counted by on/off pairs.
  std::map<int, int> sounding() const {
    std::map<int, int> m;
    for (const Played& p : out) {
      if (p.on()) {
        // Set to 1 rather than counted up: a repeated note-on leaves the entry as it is, and one
        // note-off removes it. Channels are not told apart.
        m[p.note] = 1;
      } else if (p.off()) {
        m.erase(p.note);
      }
    }
    return m;
  }
  // The clock, the song position and the tool's state stay as they are, so later events carry on
  // from the same time.
  void clear() { out.clear(); }
};

}  // namespace brovane::tamrisk::fixtures
