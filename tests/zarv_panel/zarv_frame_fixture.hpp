#pragma once
// Zarv's editor frame as the benchmarks and the allocation test run it: a FakeEditor of
// "zarv" over a sounding tap (voices, CPU, peaks, every source moving), and either the
// whole panel (SYNTH, or MOD or FX as the benchmarks show them) or a card of 24 modulated knobs (each with its ring,
// its live dot and the drop ring of a dragged source).
#include <cmath>
#include <memory>
#include <string>

#include "engine/builtin_spec.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_knob.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/testing/fake_editor.hpp"

namespace brovane::testing {

inline constexpr std::size_t kZarvFixtureKnobs = 24;

struct ZarvFrameFixture {
  ZarvFrameFixture() : editor("zarv"), tap(meter_tap_new(0, 0).tap) {
    editor.set_meter_tap(tap);
    snapshot.plugin_id = "zarv";
    snapshot.device_id = "zarv";
    for (const ParamSpec& row : find_builtin_spec("zarv")->params) snapshot.params[std::string(row.id)] = row.default_value;
    // Slot k drives destination k from an LFO or an envelope, through a macro every third.
    for (std::size_t k = 0; k < kZarvFixtureKnobs; ++k) {
      const std::string slot = "mod" + std::to_string(k + 1);
      snapshot.params[slot + "_src"] = static_cast<double>(k % 2 == 0 ? 5 + k % 4 : 1 + k % 4);
      snapshot.params[slot + "_dst"] = static_cast<double>(k + 1);
      snapshot.params[slot + "_amt"] = k % 2 == 0 ? 0.3 : -0.2;
      snapshot.params[slot + "_via"] = k % 3 == 0 ? 15.0 : 0.0;
    }
    state.source_drag = true;
    state.drag_source = 6;
    state.drag_origin = {20, 20};
    step(0);
  }
  // The MOD view with 12 matrix rows (slots 12 up at depth 0) and LFO 2 on Steps.
  void show_mod() {
    for (std::size_t k = 0; k < kZarvFixtureKnobs; ++k) {
      const std::string slot = "mod" + std::to_string(k + 1);
      if (k >= 12) snapshot.params[slot + "_amt"] = 0.0;
      for (const char* part : {"_src", "_dst", "_amt", "_via"}) editor.set_value(slot + part, snapshot.params[slot + part]);
    }
    editor.set_value("lfo2_shape", 7);
    snapshot.params["lfo2_shape"] = 7;
    state.lfo_tab = 1;
    state.view = ZarvView::Mod;
  }
  // The FX view with the delay open and the reverb, chorus and comp on too.
  void show_fx() {
    for (const char* unit : {"fx_delay_on", "fx_reverb_on", "fx_chorus_on", "fx_comp_on"}) {
      editor.set_value(unit, 1.0);
      snapshot.params[unit] = 1.0;
    }
    state.fx_open_unit = 7;
    state.view = ZarvView::Fx;
  }
  // The processor's values for frame n.
  void step(std::uint32_t n) {
    const float t = static_cast<float>(n) / 60.0f;
    tap->set_level(0, 5.0f);
    tap->set_level(1, 0.23f);
    tap->set_level(2, 0.6f + 0.1f * std::sin(3.0f * t));
    tap->set_level(3, 0.95f);
    for (std::size_t s = 1; s < kZarvSourceCount; ++s) {
      tap->set_level(4 + s, std::sin(2.0f * t + static_cast<float>(s)));
    }
  }
  void draw_panel(Ui& ui, const Rect& rect) { zarv_panel(editor, ui, rect, "plugin", snapshot, state, 1); }
  // Four rows of six knobs of 44 points (large).
  void draw_knobs(Ui& ui) {
    read_zarv_live(editor, snapshot, state, live);
    const auto dsts = zarv::mod_destinations();
    for (std::size_t k = 0; k < kZarvFixtureKnobs; ++k) {
      const float cx = 60.0f + 90.0f * static_cast<float>(k % 6);
      const float cy = 120.0f + 100.0f * static_cast<float>(k / 6);
      zarv_knob(editor, ui, state, live, cx, cy, 44.0f, "plugin", snapshot, dsts[k], "DEPTH", zv::kAccent);
    }
  }

  FakeEditor editor;
  std::shared_ptr<MeterTap> tap;
  PanelSnapshot snapshot;
  ZarvPanelState state;
  ZarvLive live;
};

}  // namespace brovane::testing
