/*
 * Fills the context menu from the menu fields of EqPanelState, which the graph's secondary click
 * sets. When eq_band_if_on yields a band for menu_band, the entries edit that band; otherwise they
 * list the types that can be added at the stored frequency and gain. Picks inside submenus set the
 * same local flag as picks at the top level, and that flag closes the menu once the entries have
 * been drawn.
 */
#include "panels/devices/eq/eq_band_menu.hpp"

#include <array>
#include <cmath>
#include <string>

#include "panels/devices/eq/eq_add_band.hpp"
#include "panels/devices/eq/eq_band_edits.hpp"
#include "panels/devices/eq/eq_band_keys.hpp"
#include "panels/devices/eq/eq_graph_paint.hpp"
#include "panels/kit/value_text.hpp"

namespace brovane {
namespace {
constexpr std::array<std::string_view, 5> kPlaceNames = {"Stereo", "Left", "Right", "Mid", "Side"};
constexpr Rgba kSecondary = Rgba::hex(0x9aa0a9);
}  // namespace

void EqToolkitMenu::heading(std::string_view text, Rgba /*colour*/) { menu_->label(text); }
bool EqToolkitMenu::item(std::string_view label, bool selected) { return menu_->item(label, selected); }
// Wraps the nested Menu in a sink of its own, so the same body can fill a toolkit menu or another
// sink. That sink is a local: the body must not keep a reference to it.
void EqToolkitMenu::submenu(std::string_view label, const std::function<void(EqMenuSink&)>& body) {
  menu_->submenu(label, [&](Menu& inner) {
    EqToolkitMenu sink(inner);
    body(sink);
  });
}
void EqToolkitMenu::separator() { menu_->separator(); }
void EqToolkitMenu::close() { menu_->close(); }

void eq_band_menu(EqMenuSink& menu, EditorSurface& editor, EqPanelState& state, const EqPanelValues& v,
                  std::string_view salt, const PanelSnapshot& snapshot, bool can_add) {
  bool picked = false;
  if (const auto band = eq_band_if_on(v, state.menu_band)) {
    const std::size_t b = *band;
    const EqBand& eb = v.bands[b];
    menu.heading("Band " + std::to_string(b + 1) + "  \u00b7  " + format_hz(eb.freq), eq_band_colour(b));
    menu.separator();
    menu.submenu("Type", [&](EqMenuSink& m) {
      for (std::size_t i = 0; i < kEqTypeNames.size(); ++i) {
        if (m.item(kEqTypeNames[i], i == static_cast<std::size_t>(eb.type))) {
          eq_set_band_type(editor, b, eb, static_cast<EqBandType>(i));
          picked = true;
        }
      }
    });
    if (eq_type_is_cut(eb.type)) {
      menu.submenu("Slope", [&](EqMenuSink& m) {
        for (std::size_t i = 0; i < kEqSlopeNames.size(); ++i) {
          // Compared exactly, so a slope that is not one of the kEqSlopes values leaves no entry
          // marked.
          if (m.item(kEqSlopeNames[i], kEqSlopes[i] == eb.slope)) {
            eq_write_band_field(editor, b, kEqSlope, kEqSlopes[i]);
            picked = true;
          }
        }
      });
    }
    menu.submenu("Placement", [&](EqMenuSink& m) {
      for (std::size_t i = 0; i < kPlaceNames.size(); ++i) {
        if (m.item(kPlaceNames[i], i == static_cast<std::size_t>(eb.place))) {
          eq_write_band_field(editor, b, kEqPlaceField, static_cast<double>(i));
          picked = true;
        }
      }
    });
    // The type test comes first, so for a type without gain item() is not called and the entry is
    // not drawn.
    if (eq_type_takes_gain(eb.type) && menu.item("Dynamic", eq_band_has_dynamics(eb))) {
      eq_toggle_dynamic(editor, b, eb);
      picked = true;
    }
    if (menu.item("Bypass band", eb.bypass)) {
      eq_toggle_bypass(editor, b, eb);
      picked = true;
    }
    // solo_band counts bands from 1 and 0 means none: the band at index 2 is listened to at 3.
    // Rounding lets the exact comparison below hold when the value is slightly off a whole number.
    const double solo = std::round(editor.get_param("solo_band"));
    if (menu.item("Listen to band", solo == static_cast<double>(b + 1))) {
      eq_toggle_listen(editor, b, solo);
      picked = true;
    }
    menu.separator();
    if (menu.item("Delete band", false)) {
      // The menu's band need not be the selected one, so the selection goes in and comes back:
      // naming another band, it survives the removal.
      EqPanelSelection selection{state.selected};
      eq_remove_band(editor, selection, b);
      state.selected = selection.band;
      picked = true;
    }
  } else {
    menu.heading("Add a band at " + format_hz(state.menu_freq), kSecondary);
    menu.separator();
    for (std::size_t i = 0; i < kEqTypeNames.size(); ++i) {
      // item() runs before can_add is tested, so the types stay visible on a graph without width,
      // but a pick there adds nothing and leaves the menu open.
      if (menu.item(kEqTypeNames[i], false) && can_add) {
        eq_add_band(editor, salt, snapshot, static_cast<std::uint8_t>(i), state.menu_freq, state.menu_gain);
        picked = true;
      }
    }
  }
  if (picked) menu.close();
}

}  // namespace brovane
