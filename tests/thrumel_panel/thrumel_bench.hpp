#pragma once
// A bench for the drum machine's panel: a FakeEditor of "thrumel", the panel state the
// editor keeps, a snapshot refreshed from the editor's values before every frame, a kits
// folder of the test's own (BROVANE_KITS_DIR) with kits written into it, and an optional
// meter tap shaped like the drum processor's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/devices/thrumel/state/state.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "tests/support/temp_settings.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::testing {

inline constexpr float kThrumelPopupRoom = 300.0f;

// A kit.json with `pads` pads from note 36 on, the given mics and mixes.
inline std::string thrumel_kit_json(std::string_view id, std::string_view name, std::size_t pads,
                                    std::vector<std::string> mics, std::string_view mixes = "",
                                    std::string_view category = "acoustic") {
  std::string mic_list, files;
  for (const std::string& m : mics) {
    mic_list += (mic_list.empty() ? "\"" : ", \"") + m + "\"";
    files += (files.empty() ? "\"" : ", \"") + m + "\": \"" + m + ".wav\"";
  }
  std::string pad_list;
  for (std::size_t i = 0; i < pads; ++i) {
    pad_list += (i == 0 ? "" : ",") + std::string("{\"note\": ") + std::to_string(36 + i) + ", \"name\": \"Pad" +
                std::to_string(i) + "\", \"layers\": [{\"vel\": [1, 127], \"rr\": [{\"files\": {" + files + "}}]}]}";
  }
  std::string out = "{\"id\": \"" + std::string(id) + "\", \"name\": \"" + std::string(name) + "\", \"category\": \"" +
                    std::string(category) + "\", \"about\": \"The kit as it is.\", \"mics\": [" + mic_list +
                    "], \"pads\": [" + pad_list + "]";
  if (!mixes.empty()) out += ", \"mixes\": " + std::string(mixes);
  return out + "}";
}

struct ThrumelBench : Bench {
  explicit ThrumelBench(Vec2 size = {1280.0f, 778.0f})
      : Bench("thrumel", {size.x, size.y + kThrumelPopupRoom}), kits("tmpanel"),
        env("BROVANE_KITS_DIR", kits.root().string()), packs("BROVANE_PACKS_URL", "http://127.0.0.1:9/") {
    resize(size);
    snapshot.plugin_id = "thrumel";
    snapshot.device_id = "thrumel";
    draw = [this](EditorSurface& e, Ui& ui) {
      for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
      thrumel_panel(e, ui, panel, "plugin", snapshot, state);
    };
  }
  void resize(Vec2 size) {
    panel = {0.0f, 0.0f, size.x, size.y};
    h.set_size({std::max(size.x, 1.0f), std::max(size.y, 1.0f) + kThrumelPopupRoom});
  }
  // Writes a kit folder and points the project at it.
  std::filesystem::path use_kit(std::string_view json, std::string_view folder = "kit-a") {
    const std::filesystem::path dir = kits.root() / std::string(folder);
    write_file(dir / "kit.json", json);
    thrumel::State s;
    s.kit = dir.string();
    set_state(s);
    return dir;
  }
  void set_state(const thrumel::State& s) { snapshot.state_text = thrumel::thrumel_state_to_json(s); }
  MeterTap& tap() {
    if (!tap_) {
      tap_ = meter_tap_new(2, 0).tap;
      editor.set_meter_tap(tap_);
    }
    return *tap_;
  }
  // The inner layout names: L, T, R, B and the body top.
  float L() const { return panel.left + 8.0f; }
  float T() const { return panel.top + 8.0f; }
  float R() const { return panel.right - 8.0f; }
  float B() const { return panel.bottom - 8.0f; }

  // Answers the kit list request with `reply`.
  void reply_kits(nlohmann::ordered_json reply) {
    editor.put_reply("tm_kits", CommandReply::success(std::move(reply)));
  }

  Rect panel;
  PanelSnapshot snapshot;
  ThrumelPanelState state;
  TempFolder kits;
  ScopedEnv env;
  ScopedEnv packs;
  std::shared_ptr<MeterTap> tap_;
};

}  // namespace brovane::testing
