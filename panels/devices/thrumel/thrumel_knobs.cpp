#include <cmath>
#include <cstdio>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/drag_rule.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

namespace {

std::string tmn_printf(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::optional<std::size_t> tmn_bus_index(std::string_view key) {
  const auto rows = thrumel::bus_controls();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id == key) return i;
  }
  return std::nullopt;
}

bool tmn_arc_from_zero(std::string_view key) {
  return key == "level_db" || key == "bus_low_db" || key == "bus_mid_db" || key == "bus_presence_db" ||
         key == "bus_air_db";
}

// The drag's number, taken when the drag starts and kept under the knob's id.
std::uint64_t tmn_gesture_number(Ui& ui, ThrumelPanelState& state, const Response& r) {
  const WidgetId key = r.id.with("gesture");
  if (r.drag_started || ui.memory().get<std::uint64_t>(key) == nullptr) ui.memory().put(key, ++state.gesture_serial);
  return *ui.memory().get<std::uint64_t>(key);
}

void tmn_texts(Painter& p, float x, float y, float d, std::string_view label, std::string_view value, Rgba label_colour,
               bool active) {
  label_at(p, x, y + d * 0.5f + 9.0f, Align2::centre_centre(), label, label_colour);
  tm_label(p, x, y + d * 0.5f + 22.0f, Align2::centre_centre(), value, 9.5f,
           active ? Rgba::hex(0xffffff) : tml::kText);
}

}  // namespace

std::string signed_db_text(double v) {
  if (std::fabs(v) < 0.05) return "0.0 dB";
  return tmn_printf(v < 0.0 ? "%.1f dB" : "+%.1f dB", v);
}

std::string bus_value_text(BusFormat format, double v) {
  switch (format) {
    case BusFormat::Decibels:
      return signed_db_text(v);
    case BusFormat::Amount:
      return v < 0.005 ? "off" : tmn_printf("%.0f %%", v * 100.0);
    case BusFormat::Percent:
      return tmn_printf("%.0f %%", v * 100.0);
    case BusFormat::Seconds:
      return tmn_printf("%.2f s", v);
    case BusFormat::Lateness:
      return v < 0.05 ? "off" : tmn_printf("%.1f ms", v);
    case BusFormat::VelocitySpread:
      return v < 0.005 ? "off" : "\u00b1" + tmn_printf("%.0f", v * 24.0);
    case BusFormat::Crossfade:
      return v < 0.5 ? "hard" : tmn_printf("%.0f vel", v);
    case BusFormat::Count:
      return tmn_printf("%.0f", v);
  }
  return {};
}

void bus_knob(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, float x, float y, float d,
              const PanelSnapshot& snapshot, std::string_view key, std::string_view label, Rgba accent,
              BusFormat format) {
  const std::optional<std::size_t> index = tmn_bus_index(key);
  if (!index || !(d > 0.0f)) return;
  const ParamSpec& row = thrumel::bus_controls()[*index];
  const thrumel::ThrumelSettings& settings = state.view.settings;
  const double shown = thrumel::bus_value_in_map(settings, snapshot.params, *index);
  const Rect square{x - d * 0.5f, y - d * 0.5f, x + d * 0.5f, y + d * 0.5f};
  const Response r = ui.interact(square, ui.make_id("tm_kit", key), Sense::click_and_drag());
  const DragOutcome drag = drag_value(ui, r, shown, KnobDragMapping{&row});
  const std::string id(key);
  for (const std::optional<double>& s : {drag.emit, drag.release}) {
    if (!s) continue;
    const double param = thrumel::bus_value_or(settings, *index, *s);
    // The drag is one host gesture: kept open until the button goes up.
    set_params_json(editor, nlohmann::json{{id, std::isfinite(param) ? nlohmann::json(param) : nlohmann::json()}}, true);
  }
  if (r.double_clicked) set_params_json(editor, nlohmann::json{{id, row.default_value}}, false);
  const bool active = r.hovered || drag.dragging;
  const double value = drag.shown;
  Painter& p = ui.painter();
  paint_knob(p, x, y, d, static_cast<float>(value_to_norm(row, value)),
             tmn_arc_from_zero(key) ? static_cast<float>(value_to_norm(row, 0.0)) : 0.0f, accent, active);
  tmn_texts(p, x, y, d, label, bus_value_text(format, value), active ? tml::kText : tml::kSecondary, active);
  const auto param = snapshot.params.find(id);
  const double present = param != snapshot.params.end() ? param->second : row.default_value;
  if (settings.mix && std::fabs(present - row.default_value) > 1e-6) {
    p.circle_filled({x + d * 0.5f, y - d * 0.5f}, 2.5f, tml::kAccent);
  }
  if (r.hovered && !drag.dragging) {
    ui.tooltip(std::string(row.help) + "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click for the mix's value");
  }
}

void mic_knob(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, float x, float y, float d,
              std::string_view track, std::string_view mic, std::size_t control, std::string_view label) {
  if (control > 1 || !(d > 0.0f)) return;
  const ParamSpec& row = thrumel::MIC_CONTROLS[control];
  const auto found = state.view.settings.mics.find(std::string(mic));
  const thrumel::MicValues base = found != state.view.settings.mics.end() ? found->second : thrumel::MicValues{};
  const thrumel::MicValues values = thrumel::apply_state_mic_edits(base, state.view.state, mic);
  const Rect square{x - d * 0.5f, y - d * 0.5f, x + d * 0.5f, y + d * 0.5f};
  const Response r = ui.interact(square, ui.make_id("tm_mic", mic, control), Sense::click_and_drag());
  const DragOutcome drag = drag_value(ui, r, values[control], KnobDragMapping{&row});
  const std::string key(row.id);
  for (const std::optional<double>& v : {drag.emit, drag.release}) {
    if (!v) continue;
    nlohmann::json args = nlohmann::json::object();
    args["track"] = std::string(track);
    args["mic"] = std::string(mic);
    args[key] = std::isfinite(*v) ? nlohmann::json(*v) : nlohmann::json();
    args["gesture"] = "ui-" + std::to_string(tmn_gesture_number(ui, state, r));
    editor.run_command("thrumel_mic_set", args);
  }
  if (r.double_clicked) {
    nlohmann::json args = nlohmann::json::object();
    args["track"] = std::string(track);
    args["mic"] = std::string(mic);
    args[key] = base[control];
    editor.run_command("thrumel_mic_set", args);
  }
  const bool active = r.hovered || drag.dragging;
  const bool muted = values[thrumel::kMicMute] > 0.5;
  const double value = drag.shown;
  Painter& p = ui.painter();
  paint_knob(p, x, y, d, static_cast<float>(value_to_norm(row, value)), static_cast<float>(value_to_norm(row, 0.0)),
             muted ? tml::kDim : tml::kAccent, active);
  tmn_texts(p, x, y, d, label, control == 1 ? format_pad_value(1, value) : signed_db_text(value), tml::kSecondary,
            active);
  if (r.hovered && !drag.dragging) ui.tooltip(std::string(row.help) + "\nDrag up/down \u00b7 double-click to reset");
}

}  // namespace brovane
