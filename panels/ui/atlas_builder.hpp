#pragma once
// An ImGui font atlas builder on FreeType that rasterises the glyphs of its source fonts
// on several threads, then packs and lays them out as ImGui's own FreeType builder does:
// the same texture, byte for byte, and the same glyph tables. An atlas that asks for
// colour glyphs, or a rasterising thread that fails, is built by ImGui's builder instead.
//
// Called through ImFontAtlas::Build() with the ImGui lock held; the extra threads call
// FreeType only, each with its own library and faces.
struct ImFontAtlas;
struct ImFontBuilderIO;

namespace brovane {

// The builder, for ImFontAtlas::FontBuilderIO; it uses as many threads as this process
// may run on at once (at most eight).
const ImFontBuilderIO* threaded_freetype_builder();

// Builds `atlas` with at most `threads` rasterising threads (the caller's included).
bool build_atlas_threaded(ImFontAtlas* atlas, int threads);

}  // namespace brovane
