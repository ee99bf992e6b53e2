#pragma once
// The toolkit's fonts: "ui" (proportional), "num" (monospace) and "sym" (a fallback for
// symbols merged into both), found through fontconfig and baked into one atlas at the
// display scale in every size panels use. Missing fonts leave the built-in font.
//
// Font files are chosen and read once per process, and each atlas is baked once per
// process for its scale and sizes and shared by every editor that asks for the same
// (each GL context uploads its own texture of it). The shared atlases are never freed.
#include <string>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace brovane {

enum class FontFamily : unsigned char { Proportional, Monospace };

struct FontOptions {
  float scale = 1.0f;        // pixels per logical point
  bool system_fonts = true;  // false: the built-in font only (fast, for logic tests)
  // Logical sizes to bake; text at other sizes scales the nearest bake.
  std::vector<float> sizes = {8.0f, 8.5f, 8.8f, 9.0f, 9.5f, 10.0f, 10.5f, 11.0f,
                              11.5f, 12.0f, 13.0f, 15.0f, 18.0f, 24.0f};
};

// The font files fontconfig chose (empty when not found).
struct FontFiles {
  std::string ui;
  std::string ui_bold;
  std::string num;
  std::string num_bold;
  std::string sym;
};

// Asks fontconfig for sans-serif and monospace (regular and bold) and for a face that
// has the arrows and maths symbols the panels print.
FontFiles find_system_fonts();
// find_system_fonts() once per process.
const FontFiles& system_font_files();

struct BakedAtlas;

// One editor's view of a shared atlas.
class Fonts {
 public:
  // Bakes the atlas for these options, or takes the one baked before. Safe to call
  // from several threads at once.
  explicit Fonts(const FontOptions& options);
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // Shared: read it freely, but only one thread at a time may run a frame with it
  // (editors run on the host's main thread).
  ImFontAtlas* atlas() const;
  float scale() const { return scale_; }
  const FontFiles& files() const;
  bool builtin_only() const;

  // The baked font nearest to `size` (logical points) of a family and weight.
  ImFont* pick(FontFamily family, float size, bool bold) const;

 private:
  const BakedAtlas* baked_ = nullptr;
  float scale_ = 1.0f;
};

}  // namespace brovane
