#pragma once
// The toolkit's fonts: "ui" (proportional), "num" (monospace) and "sym" (a fallback for
// symbols merged into both), found through fontconfig and baked into one atlas at the
// display scale in every size panels use. Missing fonts leave the built-in font.
#include <memory>
#include <optional>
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

class Fonts {
 public:
  explicit Fonts(const FontOptions& options);
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  ImFontAtlas* atlas() const { return atlas_.get(); }
  float scale() const { return scale_; }
  const FontFiles& files() const { return files_; }
  bool builtin_only() const { return builtin_only_; }

  // The baked font nearest to `size` (logical points) of a family and weight.
  ImFont* pick(FontFamily family, float size, bool bold) const;

 private:
  struct Baked {
    FontFamily family;
    bool bold;
    float size;  // logical
    ImFont* font;
  };
  struct AtlasDeleter {
    void operator()(ImFontAtlas* a) const;
  };
  std::unique_ptr<ImFontAtlas, AtlasDeleter> atlas_;
  std::vector<std::vector<unsigned char>> file_data_;  // kept alive for the atlas
  std::vector<Baked> baked_;
  FontFiles files_;
  float scale_ = 1.0f;
  bool builtin_only_ = true;
};

}  // namespace brovane
