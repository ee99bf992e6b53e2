#pragma once
// The graph's context menu: the settings of the band under the pointer, or the types
// of a band to add there. Drawn into a menu sink so that the toolkit's popup and a test
// see the same entries.
#include <functional>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/eq/eq_panel_state.hpp"
#include "panels/devices/eq/eq_panel_values.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

class EqMenuSink {
 public:
  virtual ~EqMenuSink() = default;
  virtual void heading(std::string_view text, Rgba colour) = 0;
  // A selectable entry; true when picked in this frame.
  virtual bool item(std::string_view label, bool selected) = 0;
  virtual void submenu(std::string_view label, const std::function<void(EqMenuSink&)>& body) = 0;
  virtual void separator() = 0;
  virtual void close() = 0;
};

// The toolkit's popup as a sink.
class EqToolkitMenu : public EqMenuSink {
 public:
  explicit EqToolkitMenu(Menu& menu) : menu_(&menu) {}
  void heading(std::string_view text, Rgba colour) override;
  bool item(std::string_view label, bool selected) override;
  void submenu(std::string_view label, const std::function<void(EqMenuSink&)>& body) override;
  void separator() override;
  void close() override;

 private:
  Menu* menu_;
};

// The menu's entries; a pick writes its edit and closes the menu. `can_add` is false
// for a graph without width (nothing can be placed on it).
void eq_band_menu(EqMenuSink& menu, EditorSurface& editor, EqPanelState& state, const EqPanelValues& v,
                  std::string_view salt, const PanelSnapshot& snapshot, bool can_add);

}  // namespace brovane
