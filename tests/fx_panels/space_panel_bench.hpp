#pragma once
// The delay and reverb panels through their rows of the panel table at a tempo the test
// chooses, each test starting from an empty picture cache.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "effect_panel_bench.hpp"
#include "panels/devices/space/space_cache.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane::testing {

struct SpaceBench : EffectBench {
  explicit SpaceBench(std::string_view id, Rect rect = kDefaultPanel) : EffectBench(id, rect) {
    draw = [this](EditorSurface& e, Ui& ui) {
      state->view.meter_tap = tap;
      auto musical = make_fx_context("plugin", sample_rate);
      musical->tempo = tempo;
      EffectPanelCall call{e, ui, panel, snapshot, tap.get(), *state, 0.0, live, std::move(musical)};
      device_panel(snapshot.plugin_id).draw(call);
    };
  }
  // The colour of the one text op showing `t`, or none.
  std::optional<Rgba> text_colour(std::string_view t) const {
    const DrawOp* op = text(t);
    if (op == nullptr) return std::nullopt;
    return op->fill;
  }
  bool has(std::string_view t) const { return !rec().texts(t).empty(); }
  // Texts drawn that start with `prefix`.
  std::vector<std::string> texts_from(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Text)) {
      if (op->text.starts_with(prefix)) out.push_back(op->text);
    }
    return out;
  }

  double tempo = 120.0;
};

// The label colour of a selected segment.
inline Rgba selected_label(Rgba accent) { return lighten_toward_white(accent, 0.35f); }

struct SpacePanelTest : ::testing::Test {
  void SetUp() override { space_cache_clear(); }
  void TearDown() override { space_cache_clear(); }
};

}  // namespace brovane::testing
