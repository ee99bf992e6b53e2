#pragma once
// One built plug-in with its editor shown in the test host's parent window on a private
// Xvfb server: created by its file and id, activated at 48 kHz (unless told not to),
// with the pointer aimed at the editor's window and the panel area (the editor less its
// 22-point footer).
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/render_peaks.hpp"
#include "tests/support/clap_file.hpp"

namespace brovane::testing {

struct ShownEditor {
  ShownEditor() = default;
  ShownEditor(int width, int height) : x{width, height} {}
  XTestHost x{1100, 700};
  GuiHost host;
  const clap_plugin_t* plugin = nullptr;
  const clap_plugin_params_t* params = nullptr;
  const clap_plugin_gui_t* gui = nullptr;
  std::unique_ptr<Pointer> pointer;
  Rect panel;
  bool active = false;
  bool shown = false;

  // Creates the plug-in "com.brovane.<id>" from its file and activates it when asked.
  bool create(const char* path, std::string_view id, bool activate = true) {
    if (!x.ok()) return false;
    plugin = ClapFile::get(path).create(host.clap(), ("com.brovane." + std::string(id)).c_str());
    if (plugin == nullptr) return false;
    params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    if (params == nullptr || gui == nullptr) return false;
    active = activate && plugin->activate(plugin, 48000.0, 1, 512);
    return active || !activate;
  }
  // Opens the editor in the parent window and draws its first frames.
  bool show() {
    if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) return false;
    shown = true;
    const clap_window_t parent = x11_window(x.parent());
    if (!gui->set_parent(plugin, &parent) || !gui->show(plugin)) return false;
    std::uint32_t w = 0, h = 0;
    if (!gui->get_size(plugin, &w, &h)) return false;
    panel = {0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h) - 22.0f};
    host.run_ticks(plugin, 3, std::chrono::milliseconds(150));
    const std::vector<Window> windows = x.children();
    if (windows.size() != 1) return false;
    pointer = std::make_unique<Pointer>(x.display(), windows.front());
    return true;
  }
  bool open(const char* path, std::string_view id, bool activate = true) {
    return create(path, id, activate) && show();
  }

  double value(std::string_view id) const {
    double v = std::nan("");
    params->get_value(plugin, param_clap_id(id), &v);
    return v;
  }
  // Hover, press and release at a point; runs until `done` holds (at most 10 s), then a
  // few ticks more, and returns what the host heard meanwhile.
  HostRecord click(Vec2 at, const std::function<bool()>& done) {
    const int x0 = static_cast<int>(std::lround(at.x)), y0 = static_cast<int>(std::lround(at.y));
    const std::size_t from = host.flushed.size();
    pointer->motion(x0, y0, 0);
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
    pointer->button(true, x0, y0);
    host.run_ticks(plugin, 2, std::chrono::milliseconds(50));
    pointer->button(false, x0, y0);
    for (int i = 0; i < 500 && !done(); ++i) host.run(plugin, std::chrono::milliseconds(20));
    host.run_ticks(plugin, 3, std::chrono::milliseconds(50));
    return host_record(host, from);
  }
  // The peak of a sine rendered through the plug-in (see rendered_peak).
  float render_peak(float amplitude, double seconds, double measure_from) {
    EXPECT_TRUE(plugin->start_processing(plugin));
    const float peak = rendered_peak(plugin, amplitude, seconds, measure_from);
    plugin->stop_processing(plugin);
    return peak;
  }

  ~ShownEditor() {
    if (plugin == nullptr) return;
    if (shown) gui->destroy(plugin);
    if (active) plugin->deactivate(plugin);
    plugin->destroy(plugin);
  }
};

}  // namespace brovane::testing
