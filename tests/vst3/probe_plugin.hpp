#pragma once
// A small CLAP library of our own for the VST3 face's tests: one effect ("Probe") whose
// instance records what reaches it (parameter events with their offsets, the sidechain
// it saw, which thread started and stopped processing) and does what a test tells it
// (change its latency, ask for a main-thread callback, open a gesture). Its output is
// the main input times the "Gain" parameter, sample by sample. Its editor is a size and
// nothing else.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/clap/clap.h"

namespace probe {

inline constexpr clap_id kGain = 10;     // 0 .. 2, default 1
inline constexpr clap_id kMode = 20;     // stepped 0 .. 2
inline constexpr clap_id kFixed = 30;    // stepped 5 .. 5 (an empty range)
inline constexpr clap_id kLong = 40;     // continuous 0 .. 1, a very long value text

struct ParamEvent {
  std::uint32_t time;
  clap_id id;
  double value;
};

// What the last-made instance saw and is told; one instance at a time.
struct Record {
  std::vector<ParamEvent> events;  // reserved up front: pushes never allocate
  double sidechain_peak = -1.0;
  bool had_transport = false;
  clap_event_transport_t transport{};  // the last block's
  bool sidechain_was_silent_mask = false;
  std::uint32_t process_calls = 0;
  std::vector<char> lifecycle;     // 'a' activate, 's' start, 'p' stop, 'd' deactivate
  std::thread::id start_thread, stop_thread;
  std::uint32_t latency = 0;
  std::uint32_t next_latency = 0;  // applied at the next activation
  bool ask_restart = false;        // the next process asks for a restart
  bool ask_callback = false;       // the next process asks for a main-thread callback
  bool ask_dirty = false;          // the next process marks the state dirty
  bool ask_rescan = false;         // the next process asks for a rescan of the values
  int main_thread_callbacks = 0;
  bool begin_gesture = false;      // the next process opens a gesture on Gain and moves it to 1.5
  bool end_gesture = false;        // the next process ends it
  std::uint32_t gui_width = 300, gui_height = 200;  // its editor's size (the editor draws nothing)
  int gui_set_size_calls = 0;
  int destroyed = 0;
  int instances = 0;
  const clap_host_t* host = nullptr;
};

Record& record();
void reset_record();

// The library's entry: "com.brovane.probe", and its VST3 information factory.
extern const clap_plugin_entry_t entry;

}  // namespace probe
