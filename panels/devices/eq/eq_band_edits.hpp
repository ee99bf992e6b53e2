#pragma once
// The one-shot band edits the strip and the context menu share: the type (with the new
// family's Q and a cut's slope), bypass, dynamics, listening, slope and placement.
#include <array>
#include <cstddef>
#include <string_view>

#include "engine/devices/eq/eq_filter.hpp"
#include "panels/editor_surface.hpp"

namespace brovane {

inline constexpr std::array<std::string_view, 8> kEqTypeNames = {"Bell",     "Low Shelf", "High Shelf", "Low Cut",
                                                                  "High Cut", "Notch",     "Band Pass",  "Tilt"};
inline constexpr std::array<std::string_view, 8> kEqSlopeNames = {"6 dB/oct",  "12 dB/oct", "18 dB/oct",
                                                                   "24 dB/oct", "36 dB/oct", "48 dB/oct",
                                                                   "72 dB/oct", "96 dB/oct"};
inline constexpr std::array<double, 8> kEqSlopes = {6, 12, 18, 24, 36, 48, 72, 96};

// 0 bell, notch and band-pass; 1 tilt; 2 the shelves and the cuts.
int eq_type_family(EqBandType t);
// The index of a slope among the eight, or 1 (12 dB/oct) for any other value.
std::size_t eq_slope_index(double slope);

// Nothing when `type` is the band's; else the type, the new family's Q when the family
// changes, and slope 24 when a band that was no cut becomes one.
void eq_set_band_type(EditorSurface& editor, std::size_t band, const EqBand& b, EqBandType type);
// (bypass, 0 when bypassed else 1) and (on, 1).
void eq_toggle_bypass(EditorSurface& editor, std::size_t band, const EqBand& b);
// (dynamic range, 0 when on else -6).
void eq_toggle_dynamic(EditorSurface& editor, std::size_t band, const EqBand& b);
// solo_band to 0 when it listens to this band, else to its number.
void eq_toggle_listen(EditorSurface& editor, std::size_t band, double solo);
void eq_write_band_field(EditorSurface& editor, std::size_t band, std::size_t field, double value);

}  // namespace brovane
