#pragma once
// Driving a built plug-in's editor and audio from a test host: X pointer events sent to
// the editor's window, a handle drag that lets each step be seen by frames of its own,
// the gesture events the host collected, and the peak of a sine rendered through the
// plug-in's process call.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/editor/editor_fixture.hpp"

namespace brovane::testing {

// X pointer events sent to a window from the host's connection. Each send waits until
// the server has taken it, so the editor's next tick can see it.
class Pointer {
 public:
  Pointer(Display* d, Window w) : d_(d), w_(w) {}
  void motion(int x, int y, unsigned state) {
    XEvent e{};
    e.xmotion = XMotionEvent{MotionNotify, 0, True, d_, w_, DefaultRootWindow(d_), 0, CurrentTime,
                             x, y, x, y, state, NotifyNormal, True};
    send(e, PointerMotionMask);
  }
  void button(bool press, int x, int y) {
    XEvent e{};
    e.xbutton = XButtonEvent{press ? ButtonPress : ButtonRelease, 0, True, d_, w_, DefaultRootWindow(d_), 0,
                             CurrentTime, x, y, x, y, press ? 0u : static_cast<unsigned>(Button1Mask), Button1, True};
    send(e, press ? ButtonPressMask : ButtonReleaseMask);
  }

 private:
  void send(XEvent& e, long mask) {
    XSendEvent(d_, w_, True, mask, &e);
    XSync(d_, False);
  }
  Display* d_;
  Window w_;
};

// Hover, press, six moves to (x1, y1), then release once `reached` holds (or after ten
// seconds), and run until the host has seen a gesture end. Each step gets frames of its
// own, however slow the machine: the handle must be hovered before the press, and
// pressed before the drag.
template <typename Reached>
void drag_handle(GuiHost& host, const clap_plugin_t* plugin, Pointer& pointer, int x0, int y0, int x1, int y1,
                 Reached reached) {
  const std::size_t before = host.flushed.size();
  pointer.motion(x0, y0, 0);
  host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
  pointer.button(true, x0, y0);
  host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
  for (int i = 1; i <= 6; ++i) {
    pointer.motion(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6, Button1Mask);
    host.run_ticks(plugin, 1, std::chrono::milliseconds(40));
  }
  for (int i = 0; i < 500 && !reached(); ++i) host.run(plugin, std::chrono::milliseconds(20));
  pointer.button(false, x1, y1);
  auto ended = [&] {
    for (std::size_t i = before; i < host.flushed.size(); ++i) {
      if (host.flushed.header(i).type == CLAP_EVENT_PARAM_GESTURE_END) return true;
    }
    return false;
  };
  for (int i = 0; i < 500 && !ended(); ++i) host.run(plugin, std::chrono::milliseconds(20));
  host.run_ticks(plugin, 3, std::chrono::milliseconds(50));  // nothing more follows the end
}

// The events the host collected from `from` on: one gesture of `param` with at least
// two values, nothing else; returns the last value (NaN when the events are not that).
inline double one_gesture_value(const GuiHost& host, std::size_t from, clap_id param) {
  std::vector<std::uint16_t> kinds;
  double last = std::nan("");
  for (std::size_t i = from; i < host.flushed.size(); ++i) {
    const clap_event_header_t& e = host.flushed.header(i);
    kinds.push_back(e.type);
    if (e.type == CLAP_EVENT_PARAM_VALUE) {
      const auto& v = host.flushed.as<clap_event_param_value_t>(i);
      EXPECT_EQ(v.param_id, param);
      last = v.value;
    } else {
      EXPECT_EQ(host.flushed.as<clap_event_param_gesture_t>(i).param_id, param);
    }
  }
  EXPECT_GE(kinds.size(), 3u);
  if (kinds.size() < 3) return std::nan("");
  EXPECT_EQ(kinds.front(), CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(kinds.back(), CLAP_EVENT_PARAM_GESTURE_END);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), CLAP_EVENT_PARAM_GESTURE_BEGIN), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), CLAP_EVENT_PARAM_GESTURE_END), 1);
  EXPECT_GE(std::count(kinds.begin(), kinds.end(), CLAP_EVENT_PARAM_VALUE), 2);
  return last;
}

using Signal = std::function<float(std::uint64_t frame)>;

// The peak of both output channels over the frames from `measure_from` (seconds) of
// `seconds` of the signal in both channels, in 512-frame blocks at 48 kHz, with silence
// on any further input port. The left output is appended to `kept` when given.
inline float signal_peak(const clap_plugin_t* plugin, const Signal& signal, double seconds, double measure_from,
                         std::vector<float>* kept = nullptr) {
  constexpr std::uint32_t kBlock = 512;
  const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS));
  const std::uint32_t input_ports = ports ? std::min<std::uint32_t>(ports->count(plugin, true), 2) : 1;
  const auto blocks = static_cast<std::size_t>(seconds * 48000.0 / kBlock);
  const auto first = static_cast<std::size_t>(measure_from * 48000.0 / kBlock);
  std::vector<float> l(kBlock), r(kBlock), ol(kBlock), or_(kBlock), zero(kBlock, 0.0f);
  float peak = 0.0f;
  std::uint64_t n = 0;
  InputEvents none;
  OutputEvents out;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::uint32_t i = 0; i < kBlock; ++i, ++n) l[i] = r[i] = signal(n);
    float* ins[2][2] = {{l.data(), r.data()}, {zero.data(), zero.data()}};
    float* outs[2] = {ol.data(), or_.data()};
    clap_audio_buffer_t inputs[2] = {{ins[0], nullptr, 2, 0, 0}, {ins[1], nullptr, 2, 0, 0}};
    clap_audio_buffer_t output{outs, nullptr, 2, 0, 0};
    clap_process_t p{};
    p.steady_time = -1;
    p.frames_count = kBlock;
    p.audio_inputs = inputs;
    p.audio_inputs_count = input_ports;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.in_events = none.clap();
    p.out_events = out.clap();
    EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_CONTINUE);
    if (kept != nullptr) kept->insert(kept->end(), ol.begin(), ol.end());
    if (b >= first) {
      for (std::uint32_t i = 0; i < kBlock; ++i) peak = std::max({peak, std::fabs(ol[i]), std::fabs(or_[i])});
    }
  }
  return peak;
}

// The left output of `blocks` 512-frame blocks at 48 kHz through an instrument, with
// the notes `notes(block, events)` adds to each block's input.
inline std::vector<float> instrument_output(const clap_plugin_t* plugin, std::size_t blocks,
                                            const std::function<void(std::size_t, InputEvents&)>& notes) {
  constexpr std::uint32_t kBlock = 512;
  std::vector<float> out, l(kBlock), r(kBlock);
  OutputEvents events_out;
  for (std::size_t b = 0; b < blocks; ++b) {
    InputEvents in;
    notes(b, in);
    float* outs[2] = {l.data(), r.data()};
    clap_audio_buffer_t output{outs, nullptr, 2, 0, 0};
    clap_process_t p{};
    p.steady_time = -1;
    p.frames_count = kBlock;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.in_events = in.clap();
    p.out_events = events_out.clap();
    EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_CONTINUE);
    out.insert(out.end(), l.begin(), l.end());
  }
  return out;
}

// The same for a 1 kHz sine at `amplitude`.
inline float rendered_peak(const clap_plugin_t* plugin, float amplitude, double seconds, double measure_from) {
  const Signal sine = [amplitude](std::uint64_t n) {
    return amplitude * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / 48000.0));
  };
  return signal_peak(plugin, sine, seconds, measure_from);
}

}  // namespace brovane::testing
