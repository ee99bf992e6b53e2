#pragma once
// Parameter writes from the editor and from command results: the value is stored in the
// shared array at once, and the audio thread hears of it through the editor-to-audio
// ring as gesture-begin / value / gesture-end events, which it applies to the processor
// and reports to the host.
//
// The ring never overflows silently. The events of one edit go in as a unit only when
// the ring has room for all of them; when it is short, nothing of the edit is queued and
// the audio side is told to resynchronise the processor (and the host) from the shared
// values instead. Everything goes through the instance's one ordered path: an edit is
// queued only when no older event is waiting. A gesture-end is never lost: one that
// finds the ring full waits there, before anything queued later. A gesture whose begin
// could not be queued sends no end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace brovane {

struct PluginInstance;
struct UiEvent;

// One write: a parameter id and its new value.
struct ParamWrite {
  std::string_view id;
  double value = 0.0;
};

// The editor-side record of parameter writes.
struct ParamEditSession {
  // Parameters with an open gesture, in the order they were opened.
  std::vector<std::uint32_t> open_gestures;
  // Open gestures whose begin reached the ring (and so owe the host an end).
  std::vector<std::uint32_t> announced;
  // Events were queued (or a resynchronisation was asked for): the host should flush.
  bool flush_wanted = false;
};

// Stores each write (unknown ids skipped; a non-finite value becomes the default, then
// clamp, round, snap) and queues its events. Outside a gesture a write is a complete
// change (begin, value, end) unless `keep_open`, which leaves the gesture open.
void edit_params(PluginInstance& instance, ParamEditSession& session,
                 std::span<const ParamWrite> writes, bool keep_open);

// Opens a gesture on parameter `index` (nothing when already open or past the list).
void begin_param_gesture(PluginInstance& instance, ParamEditSession& session, std::uint32_t index);
// Closes an open gesture (nothing when none is open).
void end_param_gesture(PluginInstance& instance, ParamEditSession& session, std::uint32_t index);
// Closes every open gesture, the last opened first; true when there was any.
bool end_all_param_gestures(PluginInstance& instance, ParamEditSession& session);

// Queues `events` as a unit: all of them when nothing older waits and the ring has room
// for all, otherwise none, and then the audio side is asked to resynchronise from the
// shared values. True when queued. Sets flush_wanted either way.
bool queue_ui_events(PluginInstance& instance, ParamEditSession& session,
                     std::span<const UiEvent> events);

}  // namespace brovane
