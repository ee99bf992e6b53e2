// The threaded atlas builder gives exactly what ImGui's FreeType builder gives: the same
// texture bytes, the same glyph tables, at any thread count and for every option the
// toolkit's fonts or a font's config may set.
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panels/ui/atlas_builder.hpp"
#include "panels/ui/fonts.hpp"
#include "platform/files.hpp"

namespace brovane {
namespace {

std::string file_bytes(const std::string& path) {
  // Reads at most 64 MiB. A file that can't be read gives an empty string, which add_fonts takes
  // as a sign to use the built-in font.
  return platform::read_text_file(path, std::size_t{64} << 20).value_or(std::string());
}

// Ranges are inclusive pairs ended by a zero, so a single character is written as a pair with
// itself, as 0x2212 is here. ImGui keeps the pointer and not a copy, so these arrays must outlive
// the atlases; at namespace scope they do.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2190, 0x2199, 0x2212, 0x2212, 0x25B2, 0x25B2, 0};
// Overlaps kRanges on the arrows, 0x2212 and 0x25B2, and adds 0x221E and 0x25BC. The overlap
// matters: when fonts are merged, a glyph the first face supplied is kept, and both builders must
// settle that the same way.
const ImWchar kSymbols[] = {0x2190, 0x2199, 0x2212, 0x2212, 0x221E, 0x221E, 0x25B2, 0x25B2, 0x25BC, 0x25BC, 0};

struct Faces {
  std::string ui, ui_bold, num, sym;
};

// The files are read once, on the first call, and the strings then stay put until the program
// ends. The atlases point straight into these bytes, so they must not be changed or moved.
const Faces& faces() {
  static const Faces f = [] {
    const FontFiles& files = system_font_files();
    return Faces{file_bytes(files.ui), file_bytes(files.ui_bold), file_bytes(files.num), file_bytes(files.sym)};
  }();
  return f;
}

// Fills an atlas with the fonts of one case; `tweak` edits each config before it is added.
using Tweak = std::function<void(ImFontConfig&)>;
// Called with the same arguments for the reference atlas and for the atlas under test, so any
// difference between them comes from the builder and not from the input.
void add_fonts(ImFontAtlas& atlas, float scale, unsigned atlas_flags, const Tweak& tweak) {
  atlas.FontBuilderFlags = atlas_flags;
  auto add = [&](const std::string& face, float px, const ImWchar* ranges, bool merge) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;  // the test's bytes
    cfg.MergeMode = merge;
    cfg.OversampleH = cfg.OversampleV = 1;
    // Runs after the defaults above, so a case can override them.
    if (tweak) tweak(cfg);
    // A system that lacks one of the faces still adds a font in its place, so the number of fonts
    // stays the same.
    if (face.empty()) {
      cfg.SizePixels = px;
      atlas.AddFontDefault(&cfg);
      return;
    }
    // The cast is needed because ImGui takes a non-const pointer. As the atlas doesn't own the
    // data, it won't free it.
    atlas.AddFontFromMemoryTTF(const_cast<char*>(face.data()), static_cast<int>(face.size()), px, &cfg, ranges);
  };
  const Faces& f = faces();
  // Five sizes of three faces and the built-in font make 16 fonts. The merged symbol faces add
  // glyphs to those fonts and don't count as fonts of their own.
  for (float size : {8.8f, 9.5f, 11.0f, 12.0f, 24.0f}) {
    const float px = size * scale;
    for (const std::string* face : {&f.ui, &f.ui_bold, &f.num}) {
      add(*face, px, kRanges, false);
      // A merged config joins the font added just before it, so this call must directly follow its
      // face. A symbol face with the same bytes as the text face is left out.
      if (!f.sym.empty() && f.sym != *face) add(f.sym, px, kSymbols, true);
    }
  }
  add({}, 13.0f * scale, nullptr, false);  // the built-in font
}

void expect_same_atlas(ImFontAtlas& ours, ImFontAtlas& theirs) {
  unsigned char* a = nullptr;
  unsigned char* b = nullptr;
  int aw = 0, ah = 0, bw = 0, bh = 0;
  ours.GetTexDataAsAlpha8(&a, &aw, &ah);
  theirs.GetTexDataAsAlpha8(&b, &bw, &bh);
  // The sizes must stop the test when they differ, because the memcmp below uses one size for both
  // buffers and would read past the smaller one. The table sizes further down are asserted for the
  // same reason.
  ASSERT_EQ(aw, bw);
  ASSERT_EQ(ah, bh);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::memcmp(a, b, static_cast<std::size_t>(aw) * static_cast<std::size_t>(ah)), 0);
  EXPECT_EQ(ours.TexUvWhitePixel.x, theirs.TexUvWhitePixel.x);
  EXPECT_EQ(ours.TexUvWhitePixel.y, theirs.TexUvWhitePixel.y);
  EXPECT_EQ(std::memcmp(ours.TexUvLines, theirs.TexUvLines, sizeof(ours.TexUvLines)), 0);
  ASSERT_EQ(ours.Fonts.Size, theirs.Fonts.Size);
  for (int i = 0; i < ours.Fonts.Size; ++i) {
    SCOPED_TRACE("font " + std::to_string(i));
    const ImFont& x = *ours.Fonts[i];
    const ImFont& y = *theirs.Fonts[i];
    EXPECT_EQ(x.FontSize, y.FontSize);
    EXPECT_EQ(x.Ascent, y.Ascent);
    EXPECT_EQ(x.Descent, y.Descent);
    EXPECT_EQ(x.FallbackAdvanceX, y.FallbackAdvanceX);
    EXPECT_EQ(x.EllipsisChar, y.EllipsisChar);
    ASSERT_EQ(x.Glyphs.Size, y.Glyphs.Size);
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would count as different
    // here.
    EXPECT_EQ(std::memcmp(x.Glyphs.Data, y.Glyphs.Data, static_cast<std::size_t>(x.Glyphs.size_in_bytes())), 0);
    ASSERT_EQ(x.IndexAdvanceX.Size, y.IndexAdvanceX.Size);
    EXPECT_EQ(std::memcmp(x.IndexAdvanceX.Data, y.IndexAdvanceX.Data, static_cast<std::size_t>(x.IndexAdvanceX.size_in_bytes())), 0);
    ASSERT_EQ(x.IndexLookup.Size, y.IndexLookup.Size);
    EXPECT_EQ(std::memcmp(x.IndexLookup.Data, y.IndexLookup.Data, static_cast<std::size_t>(x.IndexLookup.size_in_bytes())), 0);
  }
}

TEST(AtlasBuilder, BuildsWhatImGuisFreeTypeBuilderBuilds) {
  if (faces().ui.empty()) GTEST_SKIP() << "no system font";
  struct Case {
    const char* what;
    float scale;
    unsigned atlas_flags;
    Tweak tweak;
  };
  const Case cases[] = {
      {"the toolkit's light hinting at scale 1", 1.0f, ImGuiFreeTypeBuilderFlags_LightHinting, {}},
      {"the toolkit's light hinting at scale 2", 2.0f, ImGuiFreeTypeBuilderFlags_LightHinting, {}},
      {"fractional scale", 1.5f, ImGuiFreeTypeBuilderFlags_LightHinting, {}},
      {"default hinting, snapped advances", 1.25f, 0,
       [](ImFontConfig& c) {
         c.PixelSnapH = true;
         c.GlyphMinAdvanceX = 7.0f;
       }},
      {"synthetic bold and oblique, brightened", 1.0f,
       ImGuiFreeTypeBuilderFlags_Bold | ImGuiFreeTypeBuilderFlags_Oblique | ImGuiFreeTypeBuilderFlags_NoHinting,
       [](ImFontConfig& c) {
         c.RasterizerMultiply = 1.4f;
         c.GlyphOffset = ImVec2(0.5f, -1.0f);
       }},
      {"monochrome with strong hinting", 1.0f,
       ImGuiFreeTypeBuilderFlags_Monochrome | ImGuiFreeTypeBuilderFlags_MonoHinting, {}},
      {"forced auto-hinter", 1.0f, ImGuiFreeTypeBuilderFlags_ForceAutoHint | ImGuiFreeTypeBuilderFlags_LightHinting, {}},
  };
  // Held for the whole test, because ImGui's globals are shared with whatever else in the process
  // uses ImGui.
  ImGuiLock imgui;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImFontAtlas theirs;
    add_fonts(theirs, c.scale, c.atlas_flags, c.tweak);
    // Must be set before Build, which uses the builder it finds here.
    theirs.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ASSERT_TRUE(theirs.Build());
    // The reference is built once per case, but each thread count gets a fresh atlas, so nothing
    // from an earlier build can hide a fault in a later one.
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      ImFontAtlas ours;
      add_fonts(ours, c.scale, c.atlas_flags, c.tweak);
      ASSERT_TRUE(build_atlas_threaded(&ours, threads));
      expect_same_atlas(ours, theirs);
    }
  }
}

TEST(AtlasBuilder, FontDataFreeTypeCannotOpenFailsTheBuild) {
  // ImGui's builder gives up on such an atlas; so must this one, leaving no texture.
  std::vector<unsigned char> junk(4096, 0x5a);
  ImGuiLock imgui;
  ImFontAtlas atlas;
  ImFontConfig cfg;
  cfg.FontDataOwnedByAtlas = false;
  // Adding a font only records the pointer and the settings; the bytes are first parsed by the
  // build, which is why the failure is expected there. The junk is declared before the atlas and
  // so outlives it.
  atlas.AddFontFromMemoryTTF(junk.data(), static_cast<int>(junk.size()), 13.0f, &cfg);
  EXPECT_FALSE(build_atlas_threaded(&atlas, 4));
  EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
}

}  // namespace
}  // namespace brovane
