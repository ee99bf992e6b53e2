// Atlas builds whose glyphs are rasterised on several threads, for the thread sanitizer:
// they give the bytes of a one-thread build.
#include <imgui.h>
#include <imgui_freetype.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panels/ui/atlas_builder.hpp"
#include "panels/ui/fonts.hpp"
#include "platform/files.hpp"

namespace brovane {
namespace {

// A read that yields no value becomes an empty string, which the test treats as a missing font and
// skips.
std::string file_bytes(const std::string& path) {
  return platform::read_text_file(path, std::size_t{64} << 20).value_or(std::string());
}

// The atlas borrows the bytes of face, so face must outlive it. The loop adds one font for each
// size below first_px + 40: a first_px of 9 gives eight, 9, 14, 19 and so on to 44.
std::unique_ptr<ImFontAtlas> atlas_of(const std::string& face, float first_px) {
  auto atlas = std::make_unique<ImFontAtlas>();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  for (float px = first_px; px < first_px + 40.0f; px += 5.0f) {
    ImFontConfig cfg;
    // Without this the atlas would free memory that belongs to the string.
    cfg.FontDataOwnedByAtlas = false;
    atlas->AddFontFromMemoryTTF(const_cast<char*>(face.data()), static_cast<int>(face.size()), px, &cfg);
  }
  return atlas;
}

TEST(AtlasBakeRace, ThreadedBuildGivesTheOneThreadBytes) {
  const std::string face = file_bytes(system_font_files().ui);
  if (face.empty()) GTEST_SKIP() << "no system font";
  ImGuiLock imgui;
  for (int threads : {2, 4, 8}) {
    SCOPED_TRACE(threads);
    std::unique_ptr<ImFontAtlas> threaded = atlas_of(face, 9.0f);
    std::unique_ptr<ImFontAtlas> single = atlas_of(face, 9.0f);
    ASSERT_TRUE(build_atlas_threaded(threaded.get(), threads));
    ASSERT_TRUE(build_atlas_threaded(single.get(), 1));
    // Sizes must match before the bytes are compared: the memcmp length comes from the one-thread
    // atlas, and a smaller threaded texture would be read past its end.
    ASSERT_EQ(threaded->TexWidth, single->TexWidth);
    ASSERT_EQ(threaded->TexHeight, single->TexHeight);
    EXPECT_EQ(std::memcmp(threaded->TexPixelsAlpha8, single->TexPixelsAlpha8,
                          static_cast<std::size_t>(single->TexWidth) * static_cast<std::size_t>(single->TexHeight)),
              0);
  }
}

}  // namespace
}  // namespace brovane
