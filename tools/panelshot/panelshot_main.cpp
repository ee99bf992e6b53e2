// panelshot: draws a panel scene to a PNG through an offscreen OpenGL context (EGL
// surfaceless, no display needed).
//
//   panelshot --out shot.png [--scene graph] [--device compressor] [--size 600x400]
//             [--scale 1] [--param id=value]... [--level slot=value]...
//             [--signal hz:amplitude] [--pointer x,y] [--list]
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/scenes.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/offscreen.hpp"

namespace {

using namespace brovane;

// Turns a command line into one picture: the options fill plain settings, a fake editor receives
// the parameters and meter data, and an offscreen renderer draws the chosen scene into a PNG.
// Nothing is built until all options are read, so their order does not matter, and the editor is
// complete before the first frame because the scene draws from it. A bad option ends the run
// through usage(), whose result 2 is the exit status; a failure to render or to write gives 1.
int usage(const char* why) {
  std::fprintf(stderr,
               "panelshot: %s\n"
               "usage: panelshot --out FILE.png [--scene NAME] [--device ID] [--size WxH]\n"
               "                 [--scale S] [--param ID=VALUE]... [--level SLOT=VALUE]...\n"
               "                 [--signal HZ:AMPLITUDE] [--pointer X,Y] [--clear] [--list]\n",
               why);
  return 2;
}

std::optional<double> number(std::string_view s) { return parse_decimal(s); }

// Splits at the first '=', so "gain=-3" gives "gain" and -3. An empty name or a value that is no
// number gives nothing. The name is a view into the argument, not a copy.
std::optional<std::pair<std::string_view, double>> pair_of(std::string_view arg) {
  const std::size_t eq = arg.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  const auto v = number(arg.substr(eq + 1));
  if (!v) return std::nullopt;
  return std::pair{arg.substr(0, eq), *v};
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  std::string scene_name = "graph";
  std::string device = "compressor";
  float width = 600.0f, height = 400.0f, scale = 1.0f;
  std::vector<std::pair<std::string, double>> params;
  std::vector<std::pair<int, double>> levels;
  std::optional<std::pair<double, double>> signal;
  std::optional<Vec2> pointer;  // where the pointer rests (the picture shows its hover)
  // --clear: a transparent ground (for images such as the device marks).
  Rgba ground = Rgba::hex(0x191b1e);

  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Taking a value moves `i` on, so the outer loop does not read that value as an option.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    // Acts as soon as it is reached: later options are not looked at and --out is not needed.
    if (a == "--list") {
      for (const PanelScene& s : panel_scenes()) {
        std::printf("%.*s\t%.*s\n", static_cast<int>(s.name.size()), s.name.data(),
                    static_cast<int>(s.about.size()), s.about.data());
      }
      return 0;
    }
    if (a == "--clear") {
      ground = Rgba{};
      continue;
    }
    // From here on every option takes a value, so a flag without one has to be handled above this
    // line.
    const auto v = value();
    if (!v) return usage("an option needs a value");
    if (a == "--out") {
      out = *v;
    } else if (a == "--scene") {
      scene_name = *v;
    } else if (a == "--device") {
      device = *v;
    } else if (a == "--size") {
      const std::size_t x = v->find('x');
      const auto w = x == std::string_view::npos ? std::nullopt : number(v->substr(0, x));
      const auto h = x == std::string_view::npos ? std::nullopt : number(v->substr(x + 1));
      // The ranges are written as a negated "inside" test, so a NaN, which fails every comparison,
      // is refused as well.
      if (!w || !h || !(*w >= 0 && *w <= 8192) || !(*h >= 0 && *h <= 8192)) return usage("--size wants WxH up to 8192");
      width = static_cast<float>(*w);
      height = static_cast<float>(*h);
    } else if (a == "--scale") {
      const auto s = number(*v);
      if (!s || !(*s > 0 && *s <= 4)) return usage("--scale wants a number in (0, 4]");
      scale = static_cast<float>(*s);
    } else if (a == "--param") {
      const auto p = pair_of(*v);
      if (!p) return usage("--param wants ID=VALUE");
      params.emplace_back(std::string(p->first), p->second);
    } else if (a == "--level") {
      const auto p = pair_of(*v);
      // from_chars leaves the slot at -1 when the text does not begin with a number, and the range
      // check below then refuses it.
      int slot = -1;
      if (p) std::from_chars(p->first.data(), p->first.data() + p->first.size(), slot);
      if (!p || slot < 0 || slot >= static_cast<int>(kLevelSlots)) return usage("--level wants SLOT=VALUE, slot 0..47");
      levels.emplace_back(slot, p->second);
    } else if (a == "--signal") {
      const std::size_t c = v->find(':');
      const auto hz = c == std::string_view::npos ? std::nullopt : number(v->substr(0, c));
      const auto amp = c == std::string_view::npos ? std::nullopt : number(v->substr(c + 1));
      if (!hz || !amp) return usage("--signal wants HZ:AMPLITUDE");
      signal = std::pair{*hz, *amp};
    } else if (a == "--pointer") {
      const std::size_t c = v->find(',');
      const auto x = c == std::string_view::npos ? std::nullopt : number(v->substr(0, c));
      const auto y = c == std::string_view::npos ? std::nullopt : number(v->substr(c + 1));
      if (!x || !y) return usage("--pointer wants X,Y");
      pointer = Vec2{static_cast<float>(*x), static_cast<float>(*y)};
    } else {
      return usage("unknown option");
    }
  }
  // Checked after the loop, since only then is it certain that no option has supplied it.
  if (out.empty()) return usage("--out is required");
  const PanelScene* scene = find_panel_scene(scene_name);
  if (scene == nullptr) return usage("no such scene (see --list)");

  // Built after parsing, so --param reaches the chosen device even when it stands before --device.
  FakeEditor editor(device);
  for (const auto& [id, v] : params) {
    // An unknown id is only reported; the run goes on and still makes a picture.
    if (!editor.index_of(id)) std::fprintf(stderr, "panelshot: %s is not a parameter of %s\n", id.c_str(), device.c_str());
    edit_param(editor, id, v, false);
  }
  // Synthetic meter data: the given readouts, and the signal in every lane.
  MeterTapWriter writer = meter_tap_new(4, 2);
  for (const auto& [slot, v] : levels) writer.tap->set_level(static_cast<std::size_t>(slot), static_cast<float>(v));
  if (signal) {
    const double rate = 48000.0;
    // Every lane is filled over its whole ring with the same sine, starting at phase 0, so all
    // lanes agree. At 1000 Hz a cycle is 48 samples, and sample 12 is the first peak, at the given
    // amplitude.
    for (std::size_t lane = 0; lane < writer.tap->lane_count(); ++lane) {
      MeterRing& ring = writer.tap->lane(lane);
      for (std::size_t k = 0; k < ring.length(); ++k) {
        ring.push(static_cast<float>(signal->second * std::sin(2.0 * M_PI * signal->first * static_cast<double>(k) / rate)));
      }
    }
  }
  editor.set_meter_tap(writer.tap);

  // The fonts and the frame input below get the same scale, so the text matches the size it is
  // drawn at.
  UiContext ui(FontOptions{.scale = scale});
  std::string error;
  std::unique_ptr<OffscreenRenderer> renderer = OffscreenRenderer::create(ui, error);
  if (!renderer) {
    std::fprintf(stderr, "panelshot: %s\n", error.c_str());
    return 1;
  }
  FrameInput input;
  input.width = width;
  input.height = height;
  input.scale = scale;
  // A fixed time instead of the clock, so the same command draws its frames at the same moments on
  // every run.
  input.time = 1.0;
  input.pointer = pointer;
  const Rect area{0.0f, 0.0f, width, height};
  // Both renders call this on the same editor and area, so only the time differs between the two
  // frames.
  auto build = [&](Ui& root) { scene->draw(editor, root, area); };
  // Two frames: the first settles memory and animations, the second is the picture.
  renderer->render(input, build, ground);
  input.time += 1.0 / 60.0;
  const RgbaImage image = renderer->render(input, build, ground);
  if (!write_png(out, image, error)) {
    std::fprintf(stderr, "panelshot: %s\n", error.c_str());
    return 1;
  }
  // The size printed is that of the finished image, not the one asked for with --size.
  std::printf("%s %dx%d\n", out.c_str(), image.width, image.height);
  return 0;
}
