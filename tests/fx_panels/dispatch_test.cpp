// The effects panel dispatcher: which ids have a panel of their own, which panel each
// id gets (exact whole-id matches only), what is drawn for a built panel, a panel not
// in this build and an id without a panel, and the musical context's reference.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "panels/fx/fx_panel.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane {
namespace {

using K = FxPanelKind;

TEST(FxDispatch, PanelOfEachId) {
  const struct {
    const char* id;
    FxPanelKind kind;
  } rows[] = {
      {"compressor", K::Compressor}, {"opto", K::Opto},         {"fet", K::Fet},
      {"buscomp", K::Buscomp},       {"clipper", K::Clipper},   {"transient", K::Transient},
      {"gate", K::Gate},             {"limiter", K::Limiter},   {"multiband", K::Multiband},
      {"amp", K::Amp},               {"delay", K::Delay},       {"reverb", K::Reverb},
      {"halftime", K::Halftime},     {"eq", K::Eq},             {"deesser", K::Deesser},
      {"imager", K::Imager},         {"chorus", K::Chorus},     {"drums", K::Drums},
      {"synth", K::Synth},           {"tubeeq", K::TubeEq},     {"bassenh", K::BassEnhancer},
      {"saturator", K::Saturator},   {"retro", K::Retro},       {"phaser", K::Phaser},
      {"flanger", K::Flanger},       {"tremolo", K::Tremolo},   {"tune", K::Tune},
      {"voice", K::Voice},           {"rider", K::Rider},       {"resonance", K::Resonance},
      // A panel of their own but no row: the generic panel.
      {"ott", K::Generic},           {"pump", K::Generic},      {"gater", K::Generic},
      {"shimmer", K::Generic},       {"autowah", K::Generic},   {"shifter", K::Generic},
      {"distortion", K::Generic},
      // No panel of their own.
      {"vocoder", K::None},          {"click", K::None},        {"", K::None},
      {"compressorx", K::None},      {"compresso", K::None},    {"Compressor", K::None},
      {"eq ", K::None},              {"ot", K::None},           {"glorn", K::None},
  };
  int with_panel = 0;
  for (const auto& r : rows) {
    EXPECT_EQ(fx_panel_kind(r.id), r.kind) << '"' << r.id << '"';
    EXPECT_EQ(has_custom_panel(r.id), r.kind != K::None) << '"' << r.id << '"';
    with_panel += r.kind != K::None ? 1 : 0;
  }
  EXPECT_EQ(with_panel, 37);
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
