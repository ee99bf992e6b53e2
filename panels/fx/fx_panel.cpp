#include "panels/fx/fx_panel.hpp"

#include <utility>

#include "engine/dsp/tap.hpp"
#include "panels/editor_surface.hpp"
#include "panels/panel_table.hpp"

namespace brovane {

std::shared_ptr<FxContext> make_fx_context(std::string_view id, double sample_rate) {
  auto ctx = std::make_shared<FxContext>();
  ctx->id = std::string(id);
  ctx->sample_rate = sample_rate;
  return ctx;
}

std::unique_ptr<FxViewState> fx_view_state_new() {
  auto state = std::make_unique<FxViewState>();
  for (SpectrumDisplay& s : state->view.spectra) s = spectrum_display_new(kFxSpectrumSize);
  return state;
}

std::shared_ptr<const FxContext> fx_view_refresh(FxViewState& state, double sample_rate, double tempo,
                                                 std::shared_ptr<const MeterTap> tap) {
  if (!state.fx_context || state.context_rate != sample_rate || state.context_tempo != tempo) {
    auto ctx = make_fx_context("plugin", sample_rate);
    ctx->tempo = tempo;
    state.fx_context = std::move(ctx);
    state.context_rate = sample_rate;
    state.context_tempo = tempo;
  }
  state.view.meter_tap = std::move(tap);
  return state.fx_context;
}

bool fx_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view /*salt*/, PanelSnapshot& snapshot,
              EditorViewState& view, FxViewState& editor_state, double position_s, bool live,
              std::shared_ptr<const FxContext> musical) {
  const DevicePanel* panel = find_device_panel(snapshot.plugin_id);
  if (!panel || panel->source != PanelSource::Effect) return false;
  if (panel->draw) {
    EffectPanelCall call{editor, ui, rect, snapshot, view.meter_tap.get(), editor_state, position_s, live,
                         std::move(musical)};
    panel->draw(call);
  }
  return true;
}

}  // namespace brovane
