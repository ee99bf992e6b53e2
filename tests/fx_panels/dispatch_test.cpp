// The effects panel dispatcher: which ids have an effect panel in the panel table, which
// drawing each id gets (exact whole-id matches only), what is drawn for a built panel, a panel not
// in this build and an id without a panel, and the musical context's reference.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "panels/fx/fx_panel.hpp"
#include "engine/devices/device_table.hpp"
#include "panels/panel_table.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane {
namespace {

TEST(FxDispatch, PanelOfEachId) {
  enum Drawn { None, Compressor, Generic, Empty };
  const struct {
    const char* id;
    Drawn drawn;
  } rows[] = {
      {"compressor", Compressor}, {"opto", Empty},     {"fet", Empty},        {"buscomp", Empty},
      {"clipper", Empty},         {"transient", Empty}, {"gate", Empty},      {"limiter", Empty},
      {"multiband", Empty},       {"amp", Empty},       {"delay", Empty},     {"reverb", Empty},
      {"halftime", Empty},        {"eq", Empty},        {"deesser", Empty},   {"imager", Empty},
      {"chorus", Empty},          {"drums", Empty},     {"synth", Empty},     {"tubeeq", Empty},
      {"bassenh", Empty},         {"saturator", Empty}, {"retro", Empty},     {"phaser", Empty},
      {"flanger", Empty},         {"tremolo", Empty},   {"tune", Empty},      {"voice", Empty},
      {"rider", Empty},           {"resonance", Empty},
      // The generic panel.
      {"ott", Generic},           {"pump", Generic},    {"gater", Generic},   {"shimmer", Generic},
      {"autowah", Generic},       {"shifter", Generic}, {"distortion", Generic},
      // No effect panel.
      {"vocoder", None},          {"click", None},      {"", None},           {"compressorx", None},
      {"compresso", None},        {"Compressor", None}, {"eq ", None},        {"ot", None},
      {"glorn", None},
  };
  const DevicePanel* compressor = find_device_panel("compressor");
  const DevicePanel* generic = find_device_panel("ott");
  ASSERT_TRUE(compressor && generic);
  int with_panel = 0;
  for (const auto& r : rows) {
    const DevicePanel* panel = find_device_panel(r.id);
    const bool effect = panel != nullptr && panel->source == PanelSource::Effect;
    EXPECT_EQ(effect, r.drawn != None) << '"' << r.id << '"';
    if (!effect) continue;
    ++with_panel;
    const EffectPanelDraw want = r.drawn == Compressor ? compressor->draw
                                 : r.drawn == Generic  ? generic->draw
                                                       : nullptr;
    EXPECT_EQ(panel->draw, want) << '"' << r.id << '"';
  }
  EXPECT_EQ(with_panel, 37);
  EXPECT_NE(compressor->draw, generic->draw);
  EXPECT_NE(compressor->draw, nullptr);
  EXPECT_NE(generic->draw, nullptr);
}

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

TEST(FxDispatch, DrawsThePickedPanelAndReleasesTheMusicalContext) {
  const struct {
    const char* id;
    bool result;
    const char* shown;  // a text only that panel draws; null: nothing drawn
  } cases[] = {
      {"compressor", true, "TRANSFER"},
      {"ott", true, "MULTIBAND SQUASH"},
      {"autowah", true, "AUTO-WAH"},
      {"gate", true, nullptr},     // its panel is not in this build: the area stays empty
      {"eq", true, nullptr},
      {"vocoder", false, nullptr},
      {"click", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    DispatchBench b(c.id);
    b.frames(2);
    EXPECT_EQ(b.drew, c.result);
    EXPECT_TRUE(b.released);
    if (c.shown != nullptr) {
      EXPECT_EQ(b.h.painted().texts(c.shown).size(), 1u);
    } else {
      EXPECT_TRUE(b.h.painted().ops().empty());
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
