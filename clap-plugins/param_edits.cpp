#include "clap-plugins/param_edits.hpp"

#include <algorithm>

#include "clap-plugins/instance.hpp"

namespace brovane {
namespace {

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t index) {
  return std::find(list.begin(), list.end(), index) != list.end();
}

void remove(std::vector<std::uint32_t>& list, std::uint32_t index) {
  const auto it = std::find(list.begin(), list.end(), index);
  if (it != list.end()) list.erase(it);
}

void ask_for_resync(PluginInstance& instance) { instance.shared->raise_flag(RESYNC_PARAMS); }

// Queues a gesture end, or keeps it for a later retry: the host saw the begin.
void send_gesture_end(PluginInstance& instance, ParamEditSession& session, std::uint32_t index) {
  session.flush_wanted = true;
  if (retry_pending_gesture_ends(instance, session) &&
      !instance.ui_events_in.push(UiEvent::gesture_end(index))) {
    return;
  }
  session.pending_ends.push_back(index);
}

}  // namespace

bool retry_pending_gesture_ends(PluginInstance& instance, ParamEditSession& session) {
  std::size_t sent = 0;
  while (sent < session.pending_ends.size()) {
    if (instance.ui_events_in.push(UiEvent::gesture_end(session.pending_ends[sent]))) break;
    ++sent;
  }
  if (sent > 0) {
    session.pending_ends.erase(session.pending_ends.begin(),
                               session.pending_ends.begin() + static_cast<std::ptrdiff_t>(sent));
    session.flush_wanted = true;
  }
  return session.pending_ends.empty();
}

bool queue_ui_events(PluginInstance& instance, ParamEditSession& session,
                     std::span<const UiEvent> events) {
  session.flush_wanted = true;
  if (!retry_pending_gesture_ends(instance, session) ||
      instance.ui_events_in.free_space() < events.size()) {
    ask_for_resync(instance);
    return false;
  }
  for (const UiEvent& e : events) (void)instance.ui_events_in.push(e);  // room was counted
  return true;
}

void edit_params(PluginInstance& instance, ParamEditSession& session,
                 std::span<const ParamWrite> writes, bool keep_open) {
  const ClapParamList& list = instance.params;
  for (const ParamWrite& write : writes) {
    const auto found = list.index_of_id(write.id);
    if (!found) continue;
    const auto index = static_cast<std::uint32_t>(*found);
    const double v = settled_param_value(list, index, write.value);
    instance.shared->set_value(index, v);

    const UiEvent begin = UiEvent::gesture_begin(index);
    const UiEvent value = UiEvent::set_value(index, v);
    const UiEvent end = UiEvent::gesture_end(index);
    if (!contains(session.open_gestures, index)) {
      if (keep_open) {
        session.open_gestures.push_back(index);
        const UiEvent unit[] = {begin, value};
        if (queue_ui_events(instance, session, unit)) session.announced.push_back(index);
      } else {
        const UiEvent unit[] = {begin, value, end};
        (void)queue_ui_events(instance, session, unit);
      }
    } else if (contains(session.announced, index)) {
      const UiEvent unit[] = {value};
      (void)queue_ui_events(instance, session, unit);
    } else {
      // The gesture opened while the ring was full: announce it with this value.
      const UiEvent unit[] = {begin, value};
      if (queue_ui_events(instance, session, unit)) session.announced.push_back(index);
    }
  }
}

void begin_param_gesture(PluginInstance& instance, ParamEditSession& session, std::uint32_t index) {
  if (index >= instance.params.params.size() || contains(session.open_gestures, index)) return;
  session.open_gestures.push_back(index);
  const UiEvent unit[] = {UiEvent::gesture_begin(index)};
  if (queue_ui_events(instance, session, unit)) session.announced.push_back(index);
}

void end_param_gesture(PluginInstance& instance, ParamEditSession& session, std::uint32_t index) {
  if (!contains(session.open_gestures, index)) return;
  remove(session.open_gestures, index);
  session.flush_wanted = true;
  if (!contains(session.announced, index)) return;  // the host never saw it begin
  remove(session.announced, index);
  send_gesture_end(instance, session, index);
}

bool end_all_param_gestures(PluginInstance& instance, ParamEditSession& session) {
  if (session.open_gestures.empty()) return false;
  while (!session.open_gestures.empty()) {
    end_param_gesture(instance, session, session.open_gestures.back());
  }
  return true;
}

}  // namespace brovane
