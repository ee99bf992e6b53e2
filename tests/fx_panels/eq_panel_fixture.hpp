#pragma once
// The equalizer panel through the dispatcher at the editor's size (1040 x 618: graph
// 12..1028 x 41..546, 0 dB at y 290.5, 235.5 points per 12 dB): a fake editor whose
// snapshot holds every equalizer id, the editor clock following the frames, and helpers
// to set bands and find what was drawn; a context menu that logs its entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dynamics_panel_bench.hpp"
#include "engine/catalog/eq_params.hpp"
#include "engine/devices/eq/eq_settings.hpp"
#include "panels/devices/eq/eq_band_menu.hpp"
#include "panels/devices/eq/eq_graph_map.hpp"
#include "panels/devices/eq/eq_panel_state.hpp"

namespace brovane::testing {

struct EqBandSetup {
  EqBandType type = EqBandType::Bell;
  double freq = 1000.0;
  double gain = 0.0;
  double q = 1.0;
  EqPlace place = EqPlace::Stereo;
  double dyn_range = 0.0;
  bool bypass = false;
  double slope = 24.0;
};

struct EqBench : DynBench {
  explicit EqBench(Rect panel_rect = kEditorPanel) : DynBench("eq", panel_rect) {
    for (const ParamSpec& row : EQ_PARAMS) snapshot.params[std::string(row.id)] = row.default_value;
    auto base = draw;
    // The snapshot follows the instance, as the editor's does.
    draw = [this, base](EditorSurface& e, Ui& ui) {
      editor.set_now(h.time());
      for (const ParamSpec& row : EQ_PARAMS) snapshot.params[std::string(row.id)] = editor.get_param(row.id);
      base(e, ui);
    };
  }
  static std::string id(std::size_t band, std::size_t field) {
    return std::string(EQ_PARAMS[eq_band_row(band, field)].id);
  }
  void set_band(std::size_t b, const EqBandSetup& s) {
    editor.set_value(id(b, kEqOn), 1.0);
    editor.set_value(id(b, kEqType), static_cast<double>(s.type));
    editor.set_value(id(b, kEqFreq), s.freq);
    editor.set_value(id(b, kEqGain), s.gain);
    editor.set_value(id(b, kEqQ), s.q);
    editor.set_value(id(b, kEqSlope), s.slope);
    editor.set_value(id(b, kEqPlaceField), static_cast<double>(s.place));
    editor.set_value(id(b, kEqDynRange), s.dyn_range);
    editor.set_value(id(b, kEqBypass), s.bypass ? 1.0 : 0.0);
  }
  double param(std::size_t b, std::size_t field) const { return editor.get_param(id(b, field)); }
  EqPanelState& eq() { return state->eq; }
  EqGraphMap map() const;
  // Screen position of band b's handle as the panel places it.
  Vec2 handle(std::size_t b) const;
  // Value events of one parameter since the last clear.
  std::vector<double> values_of(std::string_view param) const {
    std::vector<double> out;
    const std::size_t k = index(param);
    for (const UiEventRecord& e : editor.events()) {
      if (e.kind == UiEventKind::Value && e.param_index == k) out.push_back(e.value);
    }
    return out;
  }
  // Presses at `from`, moves 20 points aside to start the drag, then to `to`, releases
  // and lets one frame without a button pass.
  void drag_to(Vec2 from, Vec2 to) {
    hover(from);
    press();
    move({from.x + 20.0f, from.y + 20.0f});
    move(to);
    move(to);
    release();
    frame();
  }
};

inline EqGraphMap EqBench::map() const {
  return EqGraphMap(eq_layout(panel).graph, state->eq.range_db);
}

inline Vec2 EqBench::handle(std::size_t b) const {
  const EqBand band = eq_band_from_params(
      [&] {
        ParamMap m;
        for (std::size_t f = 0; f < kEqRowsPerBand; ++f) m[id(b, f)] = param(b, f);
        return m;
      }(),
      b);
  return eq_handle_at(map(), band, editor.get_param("scale"));
}

// A menu that logs its entries and picks one label.
struct ScriptMenu : EqMenuSink {
  std::vector<std::string> log;
  std::string pick;
  bool closed = false;
  void heading(std::string_view text, Rgba) override { log.push_back("# " + std::string(text)); }
  bool item(std::string_view label, bool selected) override {
    log.push_back(std::string(label) + (selected ? " *" : ""));
    return label == pick;
  }
  void submenu(std::string_view label, const std::function<void(EqMenuSink&)>& body) override {
    log.push_back("> " + std::string(label));
    body(*this);
  }
  void separator() override { log.push_back("-"); }
  void close() override { closed = true; }
  bool has(std::string_view entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
};

}  // namespace brovane::testing
