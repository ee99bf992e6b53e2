/*
 * Maps a plug-in id to a panel kind and runs the matching draw function, and creates and refreshes
 * the state those panels borrow. A frame calls fx_view_refresh first, which stores the tap and
 * returns the musical context, and then fx_panel, which reads that tap from the view. The id list
 * decides whether an id has a panel at all; the row table then separates dedicated kinds from the
 * generic one.
 */
#include "panels/fx/fx_panel.hpp"

#include <algorithm>
#include <utility>

#include "engine/dsp/tap.hpp"
#include "panels/editor_surface.hpp"
#include "panels/devices/dynamics/compressor_panel.hpp"
#include "panels/fx/generic_panel.hpp"

namespace brovane {

namespace {

// An id must be listed here even if it has a row in kPanelRows, since fx_panel_kind checks this
// list first. Keep the array size equal to the number of ids: a larger size adds empty entries,
// which an empty id would match.
constexpr std::array<std::string_view, 37> kCustomPanelIds = {
    "eq",       "amp",       "fet",       "ott",       "gate",       "tune",      "opto",
    "pump",     "delay",     "synth",     "drums",     "retro",      "voice",     "rider",
    "gater",    "reverb",    "phaser",    "imager",    "chorus",     "tubeeq",    "limiter",
    "deesser",  "flanger",   "tremolo",   "buscomp",   "clipper",    "bassenh",   "shimmer",
    "autowah",  "shifter",   "halftime",  "multiband", "saturator",  "transient", "resonance",
    "compressor", "distortion",
};

struct PanelRow {
  std::string_view id;
  FxPanelKind kind;
};

// Ids with a panel row of their own; every other id of has_custom_panel is generic.
constexpr std::array<PanelRow, 30> kPanelRows = {{
    {"compressor", FxPanelKind::Compressor}, {"opto", FxPanelKind::Opto},
    {"fet", FxPanelKind::Fet},               {"buscomp", FxPanelKind::Buscomp},
    {"clipper", FxPanelKind::Clipper},       {"transient", FxPanelKind::Transient},
    {"gate", FxPanelKind::Gate},             {"limiter", FxPanelKind::Limiter},
    {"multiband", FxPanelKind::Multiband},   {"amp", FxPanelKind::Amp},
    {"delay", FxPanelKind::Delay},           {"reverb", FxPanelKind::Reverb},
    {"halftime", FxPanelKind::Halftime},     {"eq", FxPanelKind::Eq},
    {"deesser", FxPanelKind::Deesser},       {"imager", FxPanelKind::Imager},
    {"chorus", FxPanelKind::Chorus},         {"drums", FxPanelKind::Drums},
    {"synth", FxPanelKind::Synth},           {"tubeeq", FxPanelKind::TubeEq},
    {"bassenh", FxPanelKind::BassEnhancer},  {"saturator", FxPanelKind::Saturator},
    {"retro", FxPanelKind::Retro},           {"phaser", FxPanelKind::Phaser},
    {"flanger", FxPanelKind::Flanger},       {"tremolo", FxPanelKind::Tremolo},
    {"tune", FxPanelKind::Tune},             {"voice", FxPanelKind::Voice},
    {"rider", FxPanelKind::Rider},           {"resonance", FxPanelKind::Resonance},
}};

}  // namespace

bool has_custom_panel(std::string_view plugin_id) {
  return std::find(kCustomPanelIds.begin(), kCustomPanelIds.end(), plugin_id) != kCustomPanelIds.end();
}

// Fields not set here keep the defaults of FxContext. The result is not const, so the caller can
// still fill in fields, such as the tempo, before sharing it read-only.
std::shared_ptr<FxContext> make_fx_context(std::string_view id, double sample_rate) {
  auto ctx = std::make_shared<FxContext>();
  ctx->id = std::string(id);
  ctx->sample_rate = sample_rate;
  return ctx;
}

std::unique_ptr<FxViewState> fx_view_state_new() {
  auto state = std::make_unique<FxViewState>();
  // A new state holds default-constructed displays, so each is replaced by one made for the
  // panels' analyser size.
  for (SpectrumDisplay& s : state->view.spectra) s = spectrum_display_new(kFxSpectrumSize);
  return state;
}

std::shared_ptr<const FxContext> fx_view_refresh(FxViewState& state, double sample_rate, double tempo,
                                                 std::shared_ptr<const MeterTap> tap) {
  // The null test forces a context on the first call whatever the rate and tempo are. A change
  // builds a new object instead of editing the old one, so a holder of the earlier pointer keeps
  // unchanged values.
  if (!state.fx_context || state.context_rate != sample_rate || state.context_tempo != tempo) {
    auto ctx = make_fx_context("plugin", sample_rate);
    ctx->tempo = tempo;
    state.fx_context = std::move(ctx);
    state.context_rate = sample_rate;
    state.context_tempo = tempo;
  }
  // The tap is replaced on each call, even when the context is reused; passing null clears the
  // last frame's tap.
  state.view.meter_tap = std::move(tap);
  return state.fx_context;
}

// Three outcomes: "opto" has a row and gives Opto, "ott" is only in the id list and gives Generic,
// and an unlisted id gives None.
FxPanelKind fx_panel_kind(std::string_view plugin_id) {
  if (!has_custom_panel(plugin_id)) return FxPanelKind::None;
  for (const PanelRow& row : kPanelRows) {
    if (row.id == plugin_id) return row.kind;
  }
  return FxPanelKind::Generic;
}

bool fx_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view /*salt*/, PanelSnapshot& snapshot,
              EditorViewState& view, FxViewState& editor_state, double position_s, bool live,
              std::shared_ptr<const FxContext> musical) {
  const FxPanelKind kind = fx_panel_kind(snapshot.plugin_id);
  if (kind == FxPanelKind::None) return false;
  // Borrowed pointer, null when there is no tap; view.meter_tap must keep its reference until the
  // draw call returns.
  const MeterTap* tap = view.meter_tap.get();
  switch (kind) {
    case FxPanelKind::Compressor:
      compressor_panel(editor, musical.get(), ui, rect, snapshot, tap);
      break;
    case FxPanelKind::Generic: {
      // The context reference moves into this record and is dropped at the end of the case, so
      // musical is empty from here on. The compressor case only borrows it, and the parameter
      // keeps it alive.
      const FxPanelContext ctx{editor.now(), &editor, std::move(musical), &editor_state, position_s, live};
      generic_fx_panel(ctx, ui, rect, snapshot, tap);
      break;
    }
    default:
      // The dedicated panels of the other devices are not in this build: their area
      // stays as the editor cleared it.
      break;
  }
  return true;
}

}  // namespace brovane
