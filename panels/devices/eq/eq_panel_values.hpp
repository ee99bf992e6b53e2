#pragma once
// What one frame of the equalizer panel works from: the value of every row (the
// editor's value where the snapshot holds the id, else the row default), the 24 bands,
// scale, the listened band and each band's live dynamic offset from the meter tap.
#include <array>
#include <cstddef>
#include <optional>

#include "engine/devices/eq/eq_settings.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"

namespace brovane {

struct MeterTap;

inline constexpr std::size_t kEqPanelBands = 24;
// The tap's slot of the automatic gain correction (dB).
inline constexpr std::size_t kEqAutoGainSlot = 24;

struct EqPanelValues {
  EqRowValues rows{};
  std::array<EqBand, kEqPanelBands> bands{};
  std::array<double, kEqPanelBands> offsets{};  // dB; a value that is not finite is 0
  double scale = 1.0;
  double solo = 0.0;  // solo_band rounded
  std::size_t bands_on = 0;
};

void eq_panel_values(const EditorSurface& editor, const PanelSnapshot& snapshot, const MeterTap* tap, bool live,
                     EqPanelValues& out);

// A band index that names a band that is on, else none.
std::optional<std::size_t> eq_band_if_on(const EqPanelValues& v, std::optional<std::size_t> band);

}  // namespace brovane
