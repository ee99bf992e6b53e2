#pragma once
// The editor's single entry into the effect panels: fx_panel finds the device's entry in
// the panel table (panels/panel_table.hpp) by an exact match on its plug-in id and calls
// its draw function. Also the records the editor keeps for the effect panels (the shared
// musical context and the view state).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "engine/tempo/tempo_map.hpp"
#include "panels/devices/eq/eq_panel_state.hpp"
#include "panels/devices/voice/tune_view_state.hpp"
#include "panels/ui/ui.hpp"
#include "panels/widgets/spectrum_view.hpp"

namespace brovane {

class EditorSurface;
struct MeterTap;
struct QuilePanelState;

// The musical context the effect panels share, read-only.
struct FxContext {
  std::string id = "plugin";
  std::string key = "C";
  std::string scale_name = "major";
  std::vector<TempoPoint> tempo_points;  // empty in the editor: one tempo
  std::vector<MeterChange> meter_changes;
  double sample_rate = 48000.0;
  double tempo = 120.0;
  std::uint32_t time_signature_num = 4;
  std::uint32_t time_signature_den = 4;
};
// A new context for the id text and sample rate, at 120 BPM and 4/4.
std::shared_ptr<FxContext> make_fx_context(std::string_view id, double sample_rate);

// Analyser size of the two spectra kept for the panels.
inline constexpr std::size_t kFxSpectrumSize = 8192;
inline constexpr std::size_t kFxDisplayValues = 16;

// The part of the view state lent to every effect panel: the frame's meter tap, two
// spectrum analysers and display values that panels keep from frame to frame (all 0 at
// first; only one effect panel draws per editor, so their uses never meet).
struct EditorViewState {
  std::shared_ptr<const MeterTap> meter_tap;
  std::array<SpectrumDisplay, 2> spectra;
  std::array<float, kFxDisplayValues> display{};
  TuneViewState tune;
};

// What the editor keeps for the effect panels: the view state and the cached musical
// context with the sample rate and tempo it was made for.
struct FxViewState {
  EqPanelState eq;  // the equalizer panel's memory
  EditorViewState view;
  std::shared_ptr<const FxContext> fx_context;
  double context_rate = 0.0;
  double context_tempo = 0.0;
  std::shared_ptr<QuilePanelState> quile;  // the vocoder panel's record, made on its first frame
};
std::unique_ptr<FxViewState> fx_view_state_new();

// The editor's step before each fx_panel call: makes the musical context again when the
// sample rate or tempo differ from the cached one (exact comparison), stores the frame's
// tap in the view, and returns a new reference to the context.
std::shared_ptr<const FxContext> fx_view_refresh(FxViewState& state, double sample_rate, double tempo,
                                                 std::shared_ptr<const MeterTap> tap);

// The record fx_panel lends to most panels for one call.
struct FxPanelContext {
  double time = 0.0;
  EditorSurface* ctx = nullptr;
  std::shared_ptr<const FxContext> musical;
  FxViewState* editor_state = nullptr;  // forwarded only
  double position_s = 0.0;
  bool live = true;
};

// Draws the device named by the snapshot's plug-in id; true when the id has an effect
// panel (one not in this build leaves the area empty). The musical context is released
// before returning.
bool fx_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view salt, PanelSnapshot& snapshot,
              EditorViewState& view, FxViewState& editor_state, double position_s, bool live,
              std::shared_ptr<const FxContext> musical);

}  // namespace brovane
