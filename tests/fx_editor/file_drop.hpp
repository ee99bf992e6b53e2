#pragma once
// What the editors' file tests share: the plug-in's saved state as a host stores it, and
// a file dragged over a window and dropped there through XDND.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/editor/editor_fixture.hpp"
#include "tests/support/x_drag_source.hpp"

namespace brovane::testing {

inline std::string saved_state(const clap_plugin_t* plugin) {
  const auto* state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
  std::string out;
  if (state == nullptr) return out;
  clap_ostream_t stream{&out, [](const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t {
                          static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(buffer), size);
                          return static_cast<std::int64_t>(size);
                        }};
  state->save(plugin, &stream);
  return out;
}

// The device's own state text inside a saved state; empty when there is none.
inline std::string saved_state_text(const std::string& saved) {
  const nlohmann::json outer = nlohmann::json::parse(saved, nullptr, false);
  if (!outer.is_object() || !outer.contains("state") || !outer["state"].is_string()) return {};
  return outer["state"].get<std::string>();
}

// Drags `file` over `window` to the root point (x, y) and drops it there, calling `step`
// while waiting on the window's answers. Expects the window to accept both.
inline void drop_file(Display* display, Window window, const std::filesystem::path& file, int x, int y,
                      const std::function<void()>& step) {
  std::string uri = "file://";
  for (const char c : file.string()) uri += c == ' ' ? std::string("%20") : std::string(1, c);
  DragSource source(display, {"text/uri-list"}, uri + "\r\n", 5);
  auto wait = [&] { source.process(); step(); };
  source.enter(window);
  source.position(window, x, y);
  ASSERT_TRUE(wait_until([&] { return source.status.has_value(); }, wait));
  EXPECT_EQ(source.status->data.l[1] & 1, 1);
  source.drop(window);
  ASSERT_TRUE(wait_until([&] { return source.finished.has_value(); }, wait));
  EXPECT_EQ(source.finished->data.l[1] & 1, 1);
}

}  // namespace brovane::testing
