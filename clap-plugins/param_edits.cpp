/*
 * Stores parameter edits in the shared values and announces them to the audio side as gesture and
 * value events. The session tracks two lists: gestures open in the editor, and those among them
 * whose begin was queued. Keeping them apart lets a begin refused by a full ring be retried with
 * the next value, and keeps an end from going out without its begin.
 */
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

}  // namespace

bool queue_ui_events(PluginInstance& instance, ParamEditSession& session,
                     std::span<const UiEvent> events) {
  // Set before the attempt because a refused unit needs a flush as well: the resynchronisation
  // requested below takes its place.
  session.flush_wanted = true;
  if (try_send_ui_events(instance, events)) return true;
  ask_for_resync(instance);
  return false;
}

void edit_params(PluginInstance& instance, ParamEditSession& session,
                 std::span<const ParamWrite> writes, bool keep_open) {
  const ClapParamList& list = instance.params;
  for (const ParamWrite& write : writes) {
    const auto found = list.index_of_id(write.id);
    if (!found) continue;
    const auto index = static_cast<std::uint32_t>(*found);
    const double v = settled_param_value(list, index, write.value);
    // The value must be in the shared array before its events are queued. If the unit is refused,
    // the resynchronisation reads this array, and an older value there would lose the edit.
    instance.shared->set_value(index, v);

    const UiEvent begin = UiEvent::gesture_begin(index);
    const UiEvent value = UiEvent::set_value(index, v);
    const UiEvent end = UiEvent::gesture_end(index);
    if (!contains(session.open_gestures, index)) {
      if (keep_open) {
        // Recorded as open even if the queue refuses the unit. The next write to this parameter
        // then finds it open but unannounced, and sends the begin again.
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
  // After a refusal the gesture stays open without being announced, and the next edit_params call
  // on it supplies the missing begin.
  if (queue_ui_events(instance, session, unit)) session.announced.push_back(index);
}

void end_param_gesture(PluginInstance& instance, ParamEditSession& session, std::uint32_t index) {
  if (!contains(session.open_gestures, index)) return;
  remove(session.open_gestures, index);
  session.flush_wanted = true;
  if (!contains(session.announced, index)) return;  // the host never saw it begin
  remove(session.announced, index);
  // The host saw the begin: the end goes out in order, waiting for room if need be.
  send_ui_event_in_order(instance, UiEvent::gesture_end(index));
}

bool end_all_param_gestures(PluginInstance& instance, ParamEditSession& session) {
  if (session.open_gestures.empty()) return false;
  // Each call removes the entry it is given, so the loop ends. The index is passed by value and
  // stays valid after the list entry is erased.
  while (!session.open_gestures.empty()) {
    end_param_gesture(instance, session, session.open_gestures.back());
  }
  return true;
}

}  // namespace brovane
