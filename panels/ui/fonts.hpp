#pragma once
// The toolkit's fonts: "ui" (proportional), "num" (monospace) and "sym" (a fallback for
// symbols merged into both), found through fontconfig and baked into one atlas at the
// display scale in every size panels use. Missing fonts leave the built-in font.
//
// Font files are chosen and mapped once per process, and each atlas is baked once per
// process for its scale and sizes (its glyphs rasterised on several threads) and shared
// by every editor that asks for the same (each GL context uploads its own texture of
// it). The shared atlases and the mapped files are never freed.
//
// ImGui keeps its current context and allocation count in globals, so only one thread
// at a time may call into it: a bake holds an ImGuiLock throughout, and so does every
// other caller while another thread may be baking.
#include <cstddef>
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

// Held while calling into ImGui; one thread may take it again inside its own hold.
class ImGuiLock {
 public:
  ImGuiLock();
  ~ImGuiLock();
  ImGuiLock(const ImGuiLock&) = delete;
  ImGuiLock& operator=(const ImGuiLock&) = delete;
};

// Starts baking the atlas for `options` on a worker thread, unless this process has it
// baked or being baked; Fonts for the same options then take that bake (waiting for it)
// instead of baking again. Destruction waits for the worker.
class FontPreload {
 public:
  explicit FontPreload(const FontOptions& options);
  ~FontPreload();
  FontPreload(const FontPreload&) = delete;
  FontPreload& operator=(const FontPreload&) = delete;

  float scale() const { return scale_; }
  // Whether this preload started a worker (false: baked before, being baked elsewhere,
  // or no thread could be started).
  bool started() const { return ticket_ != 0; }
  // Waits for the worker; afterwards the atlas is in the store unless the bake failed.
  void wait();

 private:
  float scale_ = 1.0f;
  unsigned long ticket_ = 0;
};

// Waits for every bake worker still running (for the plug-in file's deinit).
void join_font_workers();

// Whether the atlas for `options` is baked (not just being baked).
bool atlas_baked(const FontOptions& options);

// How many atlases this process has baked.
std::size_t baked_atlas_count();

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
