/*
 * Holds a device's parameters in memory and logs what a panel does to them. `params_` and
 * `values_` share one index, fixed by the constructor, and open gestures and events name a
 * parameter by it. An edit is limited, stored and then logged inside a gesture. Commands and file
 * picks work differently: requests are just recorded, and the answers are those a test has put in
 * beforehand.
 */
#include "panels/testing/fake_editor.hpp"

#include <algorithm>
#include <cmath>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/numeric.hpp"
#include "engine/stepped_controls.hpp"
#include "engine/dsp/tap.hpp"

namespace brovane {

namespace {

// The two named devices replace the general list rather than extend it: `st` is stepped for glorn
// alone, and `band` is stepped for neither of them.
bool stepped_unit(std::string_view device, std::string_view unit) {
  if (unit == "bool" || unit == "enum") return true;
  if (device == "glorn") return unit == "st" || unit == "oct" || unit == "steps";
  if (device == "zarv") return unit == "slot" || unit == "steps" || unit == "voices" || unit == "oct";
  return unit == "oct" || unit == "band" || unit == "slot" || unit == "steps" || unit == "notes" ||
         unit == "voices";
}

// The host's sidechain switch: a second input that is not a carrier.
bool takes_sidechain(std::string_view device) { return device_traits(device).sidechain == SidechainPort::Switched; }

}  // namespace

FakeEditor::FakeEditor(std::string_view plugin_id) : plugin_id_(plugin_id) {
  if (const BuiltinSpec* spec = find_builtin_spec(plugin_id)) {
    for (const ParamSpec& row : spec->params) {
      params_.push_back({std::string(row.id), std::string(row.unit), row.min, row.max,
                         row.default_value, stepped_unit(plugin_id, row.unit)});
    }
  }
  // Added after the spec rows so that their indexes match the spec's, and before the values are
  // filled so that the switch gets one too.
  if (takes_sidechain(plugin_id)) params_.push_back({"sc_external", "bool", 0.0, 1.0, 0.0, true});
  for (const FakeParam& p : params_) values_.push_back(p.default_value);
  snaps_steps_ = device_snaps_steps(plugin_id);
}

std::optional<std::size_t> FakeEditor::index_of(std::string_view id) const {
  for (std::size_t i = 0; i < params_.size(); ++i) {
    if (params_[i].id == id) return i;
  }
  return std::nullopt;
}

double FakeEditor::get_param(std::string_view id) const {
  if (const auto i = index_of(id)) return values_[*i];
  if (const BuiltinSpec* spec = find_builtin_spec(plugin_id_)) {
    for (const ParamSpec& row : spec->params) {
      if (row.id == id) return row.default_value;
    }
  }
  return 0.0;
}

// Stores the value as given, without the clamp and rounding of edit_params; an unknown id is
// ignored.
void FakeEditor::set_value(std::string_view id, double v) {
  if (const auto i = index_of(id)) values_[*i] = v;
}

// The changed mark is set even when the event is dropped for lack of room.
void FakeEditor::push(UiEventRecord e) {
  if (events_.size() < capacity_) events_.push_back(e);
  changed_ = true;
}

bool FakeEditor::is_open(std::size_t index) const {
  return std::find(open_.begin(), open_.end(), index) != open_.end();
}

void FakeEditor::edit_params(std::span<const ParamEdit> edits, bool keep_open) {
  ++edit_calls_;
  for (const ParamEdit& e : edits) {
    const auto found = index_of(e.id);
    if (!found) continue;
    const std::size_t i = *found;
    const FakeParam& p = params_[i];
    // A NaN would pass through the clamp, so non-finite input becomes the default first. Rounding
    // follows the clamp: on a switch from 0 to 1, 1.7 is cut to 1 and 0.5 rounds up to 1.
    double v = std::isfinite(e.value) ? e.value : p.default_value;
    v = std::clamp(v, p.min, p.max);
    if (p.stepped) v = round_half_away(v);
    if (snaps_steps_) v = snap_stepped_param(plugin_id_, p.id, v);
    values_[i] = v;
    bool opened_here = false;
    // A gesture already open stays open whatever `keep_open` says, and the edit logs just a Value.
    // A closed parameter edited with `keep_open` false logs GestureBegin, Value and GestureEnd.
    if (!is_open(i)) {
      open_.push_back(i);
      push({UiEventKind::GestureBegin, i, 0.0});
      opened_here = true;
    }
    push({UiEventKind::Value, i, v});
    if (opened_here && !keep_open) {
      open_.erase(std::find(open_.begin(), open_.end(), i));
      push({UiEventKind::GestureEnd, i, 0.0});
    }
  }
}

void FakeEditor::begin_param_gesture(std::string_view id) {
  const auto i = index_of(id);
  if (!i || is_open(*i)) return;
  open_.push_back(*i);
  push({UiEventKind::GestureBegin, *i, 0.0});
}

void FakeEditor::end_param_gesture(std::string_view id) {
  const auto i = index_of(id);
  if (!i || !is_open(*i)) return;
  open_.erase(std::find(open_.begin(), open_.end(), *i));
  push({UiEventKind::GestureEnd, *i, 0.0});
}

void FakeEditor::end_frame(bool pointer_held) {
  if (pointer_held) return;
  while (!open_.empty()) {
    const std::size_t i = open_.back();
    open_.pop_back();
    push({UiEventKind::GestureEnd, i, 0.0});
  }
}

std::optional<CommandReply> FakeEditor::run_command(std::string_view command, const nlohmann::json& args) {
  // Recorded before the lookup, so a command without an answer is logged too. The answer is copied
  // and serves later calls as well.
  commands_.push_back({std::string(command), std::string(), args, true});
  const auto it = answers_.find(command);
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

void FakeEditor::run_command_async(std::string_view command, std::string_view tag,
                                   const nlohmann::json& args) {
  commands_.push_back({std::string(command), std::string(tag), args, false});
}

std::optional<CommandReply> FakeEditor::take_reply(std::string_view tag) {
  auto it = replies_.find(tag);
  if (it == replies_.end()) return std::nullopt;
  // Moved out and erased, so a reply can be taken once; a second take gives none until put_reply
  // is called again for the tag.
  CommandReply r = std::move(it->second);
  replies_.erase(it);
  return r;
}

void FakeEditor::set_status(std::string_view text, bool is_error) {
  status_ = Status{std::string(text), is_error, now_};
}

void FakeEditor::request_file_picker(FilePickerRequest request) { picker_ = std::move(request); }

std::optional<FilePick> FakeEditor::take_file_pick(std::string_view tag) {
  auto it = picks_.find(tag);
  if (it == picks_.end()) return std::nullopt;
  FilePick p = std::move(it->second);
  picks_.erase(it);
  return p;
}

}  // namespace brovane
