#pragma once
// A bench for the amp matcher's panel: a FakeEditor of "dolvek", the panel state the
// editor keeps, the snapshot it lends (its parameters refreshed before every frame) and
// the state generation, raised whenever a test replaces the state text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "panels/devices/dolvek/dolvek_panel.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane {
namespace testing {

struct DolvekBench : Bench {
  explicit DolvekBench(Vec2 size = {1280.0f, 778.0f}) : Bench("dolvek", size) {
    resize(size);
    snapshot.plugin_id = "dolvek";
    snapshot.device_id = "dolvek";
    draw = [this](EditorSurface& e, Ui& ui) {
      for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
      dolvek_panel(e, ui, panel, "plugin", snapshot, state, generation);
    };
  }
  void resize(Vec2 size) {
    panel = {0.0f, 0.0f, size.x, size.y};
    h.set_size({std::max(size.x, 1.0f), std::max(size.y, 1.0f)});
  }
  void set_rig(const dolvek::Rig& rig) { set_text(dolvek::serialize_rig(rig)); }
  void set_text(std::optional<std::string> text) {
    snapshot.state_text = std::move(text);
    ++generation;
  }
  // The rig list as if a reply had come.
  void set_rows(std::vector<RigRow> rows) {
    state.rigs = std::move(rows);
    state.rigs_requested = false;
  }
  // A text op whose wrapped rows, joined with blanks, read `t` (runs of blanks counted
  // as one on both sides).
  const DrawOp* flat_text(std::string_view t) const {
    auto flat = [](std::string_view in) {
      std::string out;
      for (const char c : in) {
        const char d = c == '\n' ? ' ' : c;
        if (d == ' ' && !out.empty() && out.back() == ' ') continue;
        out += d;
      }
      return out;
    };
    const std::string want = flat(t);
    for (const DrawOp* op : rec().of_kind(DrawKind::Text)) {
      if (flat(op->text) == want) return op;
    }
    return nullptr;
  }
  // Centre of the first text op showing `t` (the test fails when there is none).
  Vec2 at_text(std::string_view t) const {
    const DrawOp* op = text(t);
    EXPECT_NE(op, nullptr) << t;
    return op ? op->rect.center() : Vec2{};
  }

  Rect panel;
  PanelSnapshot snapshot;
  DolvekPanelState state;
  std::uint64_t generation = 1;
};

inline Rgba dolvek_bench_accent() { return dv::kAccent; }

// A rig with a recorded section and a match report.
inline dolvek::Rig reported_rig(dolvek::RigInstrument instrument = dolvek::RigInstrument::guitar) {
  dolvek::Rig rig = dolvek::starting_rig(instrument, "crunch");
  rig.name = "Riff A";
  dolvek::Report report;
  report.score = 78.4;
  report.confidence = 0.82;
  report.target_env.assign(dolvek::kCabBands, -20.0f);
  report.result_env.assign(dolvek::kCabBands, -22.0f);
  report.source = "Song";
  rig.report = report;
  rig.target = "AAAA";
  return rig;
}

}  // namespace testing
using testing::dolvek_bench_accent;
}  // namespace brovane
