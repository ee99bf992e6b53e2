// Glorn's editor end to end: glorn.clap loaded as a host loads it, its editor shown at the
// default size on a private Xvfb server. The full layout is drawn with the ladder's
// static curve on the filter model's path; an X click on "›" loads the first factory
// preset, which the saved state's "state" names; the preset name opens the browser, and
// a star there writes presets/glorn/glorn-favourites.txt in the settings folder.
// Skipped when glorn.clap is not built.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "engine/devices/glorn/glorn_presets.hpp"
#include "panels/devices/glorn/glorn_browser.hpp"
#include "panels/devices/glorn/glorn_filter.hpp"
#include "panels/devices/glorn/glorn_layout.hpp"
#include "panels/devices/glorn/glorn_look.hpp"
#include "panels/devices/glorn/glorn_panel.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/shown_editor.hpp"
#include "tests/support/clap_file.hpp"
#include "tests/support/temp_settings.hpp"

#include <X11/Xutil.h>  // after the project headers: its macros clash with their names

namespace brovane::testing {
namespace {

struct Grab {
  XImage* image = nullptr;
  ~Grab() {
    if (image != nullptr) XDestroyImage(image);
  }
  Rgba at(int x, int y) const {
    const unsigned long v = XGetPixel(image, x, y);
    return Rgba::hex(static_cast<std::uint32_t>(v & 0xffffff));
  }
  // Whether a pixel within `reach` of (x, y) is within `tolerance` of the colour.
  bool near(float x, float y, Rgba c, int tolerance, int reach = 1) const {
    const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
    for (int dy = -reach; dy <= reach; ++dy) {
      for (int dx = -reach; dx <= reach; ++dx) {
        const Rgba p = at(cx + dx, cy + dy);
        if (std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b) <= tolerance) return true;
      }
    }
    return false;
  }
};

std::string saved_state(const clap_plugin_t* plugin) {
  const auto* state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
  std::string text;
  clap_ostream_t out{&text, [](const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t {
                       static_cast<std::string*>(s->ctx)->append(static_cast<const char*>(buffer), size);
                       return static_cast<std::int64_t>(size);
                     }};
  EXPECT_TRUE(state != nullptr && state->save(plugin, &out));
  return text;
}

// The preset named by the saved state's "state" text, if any.
std::optional<std::string> saved_preset(const clap_plugin_t* plugin) {
  const nlohmann::json saved = nlohmann::json::parse(saved_state(plugin), nullptr, false);
  if (!saved.is_object() || !saved.contains("state") || !saved["state"].is_string()) return std::nullopt;
  const nlohmann::json text = nlohmann::json::parse(saved["state"].get<std::string>(), nullptr, false);
  if (!text.is_object() || !text.contains("preset") || !text["preset"].is_string()) return std::nullopt;
  return text["preset"].get<std::string>();
}

double default_of(std::string_view id) {
  for (const ParamSpec& row : find_builtin_spec("glorn")->params) {
    if (row.id == id) return row.default_value;
  }
  return std::nan("");
}

TEST(GlornEditor, FullLayoutPresetStepAndAStarredFavourite) {
#ifndef BROVANE_GLORN_CLAP
  GTEST_SKIP() << "glorn.clap is not in this build";
#else
  TempSettingsDir settings("glorn-editor");
  ShownEditor editor(1400, 900);
  ASSERT_TRUE(editor.open(BROVANE_GLORN_CLAP, "glorn")) << xvfb_failure();
  const clap_plugin_t* plugin = editor.plugin;
  XTestHost& x = editor.x;
  const Window window = x.children().front();
  const auto width = static_cast<unsigned>(editor.panel.right);
  const auto height = static_cast<unsigned>(editor.panel.bottom + 22.0f);
  ASSERT_EQ(width, 1280u);
  ASSERT_EQ(height, 800u);
  const auto grab = [&] {
    XSync(x.display(), False);
    return std::unique_ptr<Grab>(new Grab{XGetImage(x.display(), window, 0, 0, width, height, AllPlanes, ZPixmap)});
  };

  // The panel is the editor less its footer; its body takes the full layout.
  const GlornPanelLayout panel = glorn_panel_layout(editor.panel, false);
  ASSERT_EQ(panel.kind, GlornBody::Full);
  const GlornFullLayout l = glorn_full_layout(panel.body, false);
  {
    const auto shot = grab();
    ASSERT_NE(shot->image, nullptr);
    for (const Rect& section : {l.control, l.oscillators, l.mixer, l.filter, l.output, l.envelopes, *l.modulation, l.pattern}) {
      EXPECT_TRUE(shot->near(section.left + 4.0f, section.bottom - 4.0f, glorn_ui::kSectionFill, 6, 0)) << section.left;
    }
    // The static curve at the default cutoff and resonance, as the model draws it.
    const Rect& f = l.filter;
    const Rect graph = glorn_filter_graph({f.left + 10.0f, f.top + 28.0f, f.right - 10.0f, f.bottom - 8.0f}, true);
    const auto curve = ladder_response_curve(static_cast<float>(default_of("cutoff")), kGlornCurveRate,
                                             static_cast<float>(4.5 * default_of("resonance")),
                                             static_cast<float>(default_of("bass_comp")),
                                             static_cast<std::size_t>(default_of("slope")));
    const std::vector<Vec2> pts = response_curve_points(curve, graph);
    const Rgba line{253, 155, 70, 255};  // the curve's colour without glow
    std::size_t on = 0, above = 0, checked = 0;
    for (std::size_t k = 8; k + 8 < pts.size(); k += 8) {
      const Vec2 q = pts[k];
      if (q.y < graph.top + 20.0f || q.y > graph.bottom - 20.0f) continue;
      ++checked;
      on += shot->near(q.x, q.y, line, 60) ? 1 : 0;
      above += shot->near(q.x, q.y - 14.0f, line, 60) ? 1 : 0;
    }
    EXPECT_GE(checked, 8u);
    EXPECT_EQ(on, checked);
    EXPECT_EQ(above, 0u);
  }

  // The step buttons: the first two runs of the section fill along a row through them
  // (the title and the header's background lie between).
  float first_button = 0.0f;
  {
    const auto shot = grab();
    ASSERT_NE(shot->image, nullptr);
    std::vector<std::pair<int, int>> runs;
    for (int px = 52; px < 400; ++px) {
      const bool fill = shot->near(static_cast<float>(px), 17.0f, glorn_ui::kSectionFill, 3, 0);
      if (fill && (runs.empty() || runs.back().second != px - 1)) runs.push_back({px, px});
      if (fill) runs.back().second = px;
    }
    ASSERT_GE(runs.size(), 2u);
    EXPECT_NEAR(runs[0].second - runs[0].first + 1, 24, 2);
    EXPECT_NEAR(runs[1].first - runs[0].first, 26, 1);
    first_button = static_cast<float>(runs[0].first);
  }
  EXPECT_EQ(saved_preset(plugin), std::nullopt);  // "Init": no state text yet
  const std::string first = glorn_factory_presets().front().name;
  editor.click({first_button + 26.0f + 12.0f, 27.0f}, [&] { return saved_preset(plugin) == first; });  // "›"
  EXPECT_EQ(saved_preset(plugin), first) << saved_state(plugin);

  // The preset name opens the browser; the first card's star writes the favourites.
  editor.click({first_button + 54.0f + 40.0f, 27.0f}, [] { return true; });
  GlornBrowserState listed;
  const std::vector<const GlornBrowserEntry*> cards = glorn_browser_cards(listed);
  ASSERT_FALSE(cards.empty());
  // Browser frame (10, 52, ...): content from (20, 80); the grid from x 182, y 108, cards
  // (W - 6) / columns wide with the star 24 in from their right edge.
  const float in_right = 1270.0f - 10.0f;
  const std::size_t columns = glorn_browser_columns(in_right - 182.0f);
  const float card_right = 182.0f + (in_right - 182.0f - 6.0f) / static_cast<float>(columns) - 6.0f;
  const std::filesystem::path file = settings.settings() / "presets" / "glorn" / "glorn-favourites.txt";
  const auto contents = [&] {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  const auto starred = [&] { return std::filesystem::exists(file) && contents() == cards.front()->name; };
  editor.click({card_right - 14.0f, 108.0f + 13.0f}, starred);
  EXPECT_TRUE(starred()) << contents();
#endif
}

}  // namespace
}  // namespace brovane::testing
