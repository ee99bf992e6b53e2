// The effects panel dispatcher through its draw entry: what each id's panel draws (or
// that it has none), the musical context's reference, and the view refresh.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/device_table.hpp"
#include "engine/text/unicode.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane {
namespace {

// Every panel line names a device of the device table: a mistyped id would leave the
// device without its editor.
TEST(PanelTable, EachPanelNamesADevice) {
  int devices_with_panel = 0;
  for (const DeviceEntry& entry : device_table()) devices_with_panel += find_device_panel(entry.id) ? 1 : 0;
  EXPECT_EQ(devices_with_panel, 44);  // all but the sampled player and the click
}

struct DispatchBench : testing::Bench {
  explicit DispatchBench(std::string_view id) : Bench(id, {760.0f, 420.0f}), state(fx_view_state_new()) {
    snapshot.plugin_id = std::string(id);
    draw = [this](EditorSurface& e, Ui& ui) {
      auto musical = make_fx_context("plugin", 48000.0);
      watched = musical;
      drew = fx_panel(e, ui, {0, 0, 760, 420}, "plugin", snapshot, state->view, *state, 1.5, true,
                      std::move(musical));
      released = watched.expired();
    };
  }
  PanelSnapshot snapshot;
  std::unique_ptr<FxViewState> state;
  std::weak_ptr<const FxContext> watched;
  bool drew = false;
  bool released = false;
};

// What the draw entry shows for each id, checked against facts outside the dispatcher:
// the compressor's panel draws its transfer card, the generic panel the device's name
// as the catalog has it, the other dedicated panels something, and an id without an
// effect panel is refused (exact whole-id matches only).
TEST(FxDispatch, EachIdDrawsItsOwnPanel) {
  enum class Shows { Transfer, ClassicMeter, CatalogName, Drawn, Refused };
  const struct {
    Shows shows;
    std::vector<const char*> ids;
  } groups[] = {
      {Shows::Transfer, {"compressor"}},
      {Shows::ClassicMeter, {"opto", "fet", "buscomp", "clipper"}},
      {Shows::CatalogName, {"ott", "pump", "gater", "shimmer", "autowah", "shifter", "distortion"}},
      {Shows::Drawn,
       {"deesser", "imager", "chorus", "amp", "saturator", "retro", "tubeeq", "bassenh", "phaser", "flanger",
        "tremolo", "synth", "drums", "delay", "reverb", "rider", "voice", "halftime", "resonance", "tune", "eq"}},
      {Shows::Refused,
       {"vocoder", "click", "glorn", "zarv", "snib", "thrumel", "dolvek", "tamrisk", "", "compressorx",
        "compresso", "Compressor", "eq ", "ot"}},
  };
  for (const auto& group : groups) {
    for (const char* id : group.ids) {
      SCOPED_TRACE('"' + std::string(id) + '"');
      DispatchBench b(id);
      b.frames(2);
      EXPECT_EQ(b.drew, group.shows != Shows::Refused);
      EXPECT_TRUE(b.released);
      const auto& painted = b.h.painted();
      switch (group.shows) {
        case Shows::Transfer:
          EXPECT_EQ(painted.texts("TRANSFER").size(), 1u);
          break;
        case Shows::ClassicMeter:
          EXPECT_EQ(painted.texts("GAIN REDUCTION").size() + painted.texts("CLIPPED OFF").size(), 1u);
          break;
        case Shows::CatalogName: {
          const BuiltinSpec* spec = find_builtin_spec(id);
          ASSERT_NE(spec, nullptr);
          EXPECT_EQ(painted.texts(to_upper_full(spec->name)).size(), 1u);
          break;
        }
        case Shows::Drawn:
          EXPECT_FALSE(painted.ops().empty());
          break;
        case Shows::Refused:
          EXPECT_TRUE(painted.ops().empty());
          break;
      }
    }
  }
}

TEST(FxDispatch, ViewRefreshRemakesTheContextOnlyWhenRateOrTempoMove) {
  auto state = fx_view_state_new();
  const auto a = fx_view_refresh(*state, 48000.0, 120.0, nullptr);
  const auto b = fx_view_refresh(*state, 48000.0, 120.0, nullptr);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->tempo, 120.0);
  EXPECT_EQ(a->id, "plugin");
  const auto c = fx_view_refresh(*state, 48000.0, 97.5, nullptr);
  EXPECT_NE(c.get(), a.get());
  EXPECT_EQ(c->tempo, 97.5);
  const auto d = fx_view_refresh(*state, 44100.0, 97.5, nullptr);
  EXPECT_NE(d.get(), c.get());
  EXPECT_EQ(d->sample_rate, 44100.0);
  // The frame's tap replaces the last one.
  auto tap = meter_tap_new(4, 0).tap;
  fx_view_refresh(*state, 44100.0, 97.5, tap);
  EXPECT_EQ(state->view.meter_tap.get(), tap.get());
  fx_view_refresh(*state, 44100.0, 97.5, nullptr);
  EXPECT_EQ(state->view.meter_tap, nullptr);
}

}  // namespace
}  // namespace brovane
