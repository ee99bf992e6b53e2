/*
 * Bakes a font atlas in stages: describe each source font as a job, decide which codepoints it
 * supplies, rasterise the jobs on several threads, then pack and copy the glyphs on the calling
 * thread. A job is claimed by one thread, which writes only that job's buffers; the queue's two
 * atomics are what the threads share. Codepoints must be settled before the queue is built,
 * because it orders jobs by their counts, and the helpers must be joined before the layout reads
 * any glyph. Colour sources and failed jobs send the whole atlas to ImGui's builder, while a face
 * that cannot be opened fails the build.
 */
#include "panels/ui/atlas_builder.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_SYNTHESIS_H
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>
#include <sched.h>
#include <sys/mman.h>
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace brovane {

namespace {

// 26.6 fixed point up to whole pixels.
FT_Pos ceil_pixels(FT_Pos v) { return ((v + 63) & -64) / 64; }

// One source font of the atlas: what to rasterise, and the glyphs once rasterised.
struct SourceJob {
  // Points into atlas->ConfigData, so that vector must not grow while the jobs exist.
  const ImFontConfig* cfg = nullptr;
  unsigned flags = 0;  // the font's builder flags with the atlas's
  FT_Int32 load_flags = 0;
  FT_Render_Mode render_mode = FT_RENDER_MODE_NORMAL;
  bool multiply = false;
  // Filled only when `multiply` is set.
  unsigned char multiply_table[256] = {};
  int dst_index = -1;
  const ImWchar* ranges = nullptr;
  // The largest end of any range; it sizes the bit sets in choose_codepoints.
  int highest = 0;
  std::vector<ImWchar> codepoints;  // present in the face and not taken by an earlier source

  struct Glyph {
    // Stays false when the face fails to load or render the glyph. The entry is kept all the same,
    // so that glyphs[i] still belongs to codepoints[i].
    bool rendered = false;
    int width = 0;
    int height = 0;
    int offset_x = 0;
    int offset_y = 0;
    float advance_x = 0.0f;
    std::size_t pixels = 0;  // offset of its coverage rows in `pixels`
  };
  std::vector<Glyph> glyphs;  // one per codepoint
  // Coverage of the rendered glyphs back to back, each row exactly the glyph's width. Glyphs refer
  // to it by offset, as pointers would dangle when the vector grows.
  std::vector<unsigned char> pixels;
  float ascender = 0.0f;
  float descender = 0.0f;
};

void* ft_alloc(FT_Memory, long size) { return std::malloc(static_cast<std::size_t>(size)); }
void ft_free(FT_Memory, void* block) { std::free(block); }
void* ft_realloc(FT_Memory, long, long new_size, void* block) {
  return std::realloc(block, static_cast<std::size_t>(new_size));
}

// One thread's FreeType library with a face per font file it has met.
class Rasteriser {
 public:
  Rasteriser() {
    memory_.user = nullptr;
    memory_.alloc = &ft_alloc;
    memory_.free = &ft_free;
    memory_.realloc = &ft_realloc;
    // The default modules without the environment's properties, as ImGui's builder has.
    if (FT_New_Library(&memory_, &library_) != 0) {
      // A null library makes face_for return null, which fails the job this thread holds and with
      // it the threaded build.
      library_ = nullptr;
      return;
    }
    // FT_New_Library registers no modules, so without this call no font format could be opened.
    FT_Add_Default_Modules(library_);
  }
  ~Rasteriser() {
    // Faces belong to the library, so they are closed before it.
    for (const Face& f : faces_) FT_Done_Face(f.face);
    if (library_ != nullptr) FT_Done_Library(library_);
  }
  Rasteriser(const Rasteriser&) = delete;
  Rasteriser& operator=(const Rasteriser&) = delete;

  // The face of a source font with the Unicode character map, or null.
  FT_Face face_for(const ImFontConfig& cfg) {
    // Sources that differ only in size share one face. The size set on it is therefore whatever
    // the last job asked for, and each job has to request its own.
    for (const Face& f : faces_) {
      if (f.data == cfg.FontData && f.size == cfg.FontDataSize && f.index == cfg.FontNo) return f.face;
    }
    if (library_ == nullptr) return nullptr;
    FT_Face face = nullptr;
    // FreeType reads from the caller's bytes without copying them, so they must outlive this face.
    if (FT_New_Memory_Face(library_, static_cast<const FT_Byte*>(cfg.FontData),
                           static_cast<FT_Long>(cfg.FontDataSize), cfg.FontNo, &face) != 0) {
      return nullptr;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
      FT_Done_Face(face);
      return nullptr;
    }
    faces_.push_back({cfg.FontData, cfg.FontDataSize, cfg.FontNo, face});
    return face;
  }

  // Sizes the face and renders every glyph of the job into its coverage buffer.
  bool rasterise(SourceJob& job) {
    FT_Face face = face_for(*job.cfg);
    if (face == nullptr) return false;
    // A fractional size is cut to whole pixels: 13.65 becomes 13, requested as 13 * 64 = 832 in
    // 26.6 units.
    const auto pixel_height = static_cast<std::uint32_t>(job.cfg->SizePixels);
    FT_Size_RequestRec req;
    req.type = (job.flags & ImGuiFreeTypeBuilderFlags_Bitmap) != 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL
                                                                   : FT_SIZE_REQUEST_TYPE_REAL_DIM;
    req.width = 0;
    req.height = static_cast<FT_Long>(pixel_height * 64u);
    req.horiResolution = 0;
    req.vertResolution = 0;
    FT_Request_Size(face, &req);
    const FT_Size_Metrics& metrics = face->size->metrics;
    // Rounding is towards positive infinity for both signs: an ascender of 700 gives 704 / 64 =
    // 11, a descender of -200 gives -192 / 64 = -3.
    job.ascender = static_cast<float>(ceil_pixels(metrics.ascender));
    job.descender = static_cast<float>(ceil_pixels(metrics.descender));

    job.glyphs.assign(job.codepoints.size(), {});
    // Room for glyphs of half the em square each, about twice what text faces need, so
    // that the buffer is not copied as it grows.
    job.pixels.clear();
    job.pixels.reserve(job.codepoints.size() * pixel_height * pixel_height / 2);
    for (std::size_t i = 0; i < job.codepoints.size(); ++i) {
      const FT_UInt index = FT_Get_Char_Index(face, job.codepoints[i]);
      // A glyph that cannot be loaded is left out and the job goes on; returning false, as for an
      // unexpected format below, gives up the whole threaded build.
      if (index == 0 || FT_Load_Glyph(face, index, job.load_flags) != 0) continue;
      FT_GlyphSlot slot = face->glyph;
      if (slot->format != FT_GLYPH_FORMAT_OUTLINE && slot->format != FT_GLYPH_FORMAT_BITMAP) return false;
      // Both effects must come before rendering, since they reshape the outline. Emboldening also
      // widens the advance that is read further down.
      if ((job.flags & ImGuiFreeTypeBuilderFlags_Bold) != 0) FT_GlyphSlot_Embolden(slot);
      if ((job.flags & ImGuiFreeTypeBuilderFlags_Oblique) != 0) FT_GlyphSlot_Oblique(slot);
      if (FT_Render_Glyph(slot, job.render_mode) != 0) continue;
      const FT_Bitmap& bitmap = slot->bitmap;
      // Copied at once, because the face has a single glyph slot and the next load overwrites it.
      if (!copy_coverage(job, bitmap)) return false;
      SourceJob::Glyph& g = job.glyphs[i];
      g.rendered = true;
      g.width = static_cast<int>(bitmap.width);
      g.height = static_cast<int>(bitmap.rows);
      g.offset_x = slot->bitmap_left;
      // FreeType measures the bitmap's top upwards from the baseline while ImGui's y grows
      // downwards, so a top of 9 becomes -9.
      g.offset_y = -slot->bitmap_top;
      // Advances are rounded up to whole pixels: 450 in 26.6 units, a little over 7 pixels,
      // becomes 8.
      g.advance_x = static_cast<float>(ceil_pixels(slot->advance.x));
      // copy_coverage has just appended width * height bytes, so the glyph starts that far before
      // the end: an 8 x 10 glyph that brings the buffer to 500 bytes starts at 420.
      g.pixels = job.pixels.size() - static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height);
    }
    return true;
  }

 private:
  struct Face {
    const void* data;
    int size;
    int index;
    FT_Face face;
  };

  // Appends the bitmap's coverage, one byte a pixel, through the job's multiply table.
  static bool copy_coverage(SourceJob& job, const FT_Bitmap& bitmap) {
    const std::size_t w = bitmap.width;
    const std::size_t h = bitmap.rows;
    const unsigned char* src = bitmap.buffer;
    const unsigned char* table = job.multiply ? job.multiply_table : nullptr;
    std::vector<unsigned char>& out = job.pixels;
    switch (bitmap.pixel_mode) {
      case FT_PIXEL_MODE_GRAY:
        // Source rows lie `pitch` bytes apart, which can be more than the width; taking only w
        // bytes of each drops the row padding.
        for (std::size_t y = 0; y < h; ++y, src += bitmap.pitch) {
          if (table == nullptr) {
            out.insert(out.end(), src, src + w);
          } else {
            for (std::size_t x = 0; x < w; ++x) out.push_back(table[src[x]]);
          }
        }
        return true;
      case FT_PIXEL_MODE_MONO: {
        // One-bit pixels are either empty or full, so the two ends of the table are all that is
        // needed.
        const unsigned char off = table != nullptr ? table[0] : 0;
        const unsigned char on = table != nullptr ? table[255] : 255;
        for (std::size_t y = 0; y < h; ++y, src += bitmap.pitch) {
          // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 with mask 0x80
          // >> 2 = 0x20.
          for (std::size_t x = 0; x < w; ++x) out.push_back((src[x >> 3] & (0x80u >> (x & 7))) != 0 ? on : off);
        }
        return true;
      }
      default:
        return false;  // colour bitmaps are ImGui's builder's
    }
  }

  FT_MemoryRec_ memory_{};
  FT_Library library_ = nullptr;
  std::vector<Face> faces_;
};

// Counts the CPUs in the affinity mask, so a process confined to a few cores starts few threads.
// hardware_concurrency() may return 0 when it does not know, hence the lower bound of 1.
int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The jobs, largest first, for threads to take one at a time.
struct JobQueue {
  std::vector<SourceJob>& jobs;
  // Indices are sorted and the jobs stay put, because lay_out pairs jobs[j] with ConfigData[j].
  std::vector<std::size_t> order;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};

  explicit JobQueue(std::vector<SourceJob>& all) : jobs(all), order(all.size()) {
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Cost is estimated as pixel area times glyph count: 100 glyphs at 20 px (40000) go before 300
    // at 10 px (30000). Starting a large job last would leave the other threads idle while it
    // finishes.
    auto cost = [&](std::size_t i) {
      const double px = jobs[i].cfg->SizePixels;
      return px * px * static_cast<double>(jobs[i].codepoints.size());
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cost(a) > cost(b); });
  }
};

// Takes the next unclaimed job until none is left or one has failed.
void rasterise_jobs(Rasteriser& r, JobQueue& queue) {
  for (;;) {
    // The atomic increment hands each caller a different position. The counter may run past the
    // end, which just means there is nothing left.
    const std::size_t n = queue.next.fetch_add(1);
    // A position claimed after a failure is dropped undone; that is harmless, as the threaded
    // result is then discarded.
    if (n >= queue.order.size() || queue.failed.load()) return;
    SourceJob& job = queue.jobs[queue.order[n]];
    if (job.codepoints.empty()) continue;
    bool ok = false;
    // An exception escaping a helper's thread function would terminate the process, so running out
    // of memory, for one, is turned into a failed job.
    try {
      ok = r.rasterise(job);
    } catch (...) {
      ok = false;
    }
    if (!ok) {
      queue.failed = true;
      return;
    }
  }
}

// The glyphs each source contributes: ImGui's order (ascending codepoints) and rule (the
// first source that has a codepoint keeps it for their destination font).
bool choose_codepoints(ImFontAtlas* atlas, std::vector<SourceJob>& jobs, Rasteriser& r) {
  // One bit set per destination font, holding the codepoints its sources have claimed so far.
  std::vector<std::vector<std::uint32_t>> dst_sets(static_cast<std::size_t>(atlas->Fonts.Size));
  std::vector<int> dst_highest(dst_sets.size(), 0);
  for (SourceJob& job : jobs) {
    // The set is allocated at a font's first source but must also hold the codepoints of later
    // sources merged into it, so the maximum over all of them is needed beforehand.
    dst_highest[static_cast<std::size_t>(job.dst_index)] =
        std::max(dst_highest[static_cast<std::size_t>(job.dst_index)], job.highest);
  }
  for (SourceJob& job : jobs) {
    FT_Face face = r.face_for(*job.cfg);
    if (face == nullptr) return false;
    std::vector<std::uint32_t>& taken = dst_sets[static_cast<std::size_t>(job.dst_index)];
    // Rounds up to whole words with bit `highest` included: 255 needs 287 / 32 = 8 words, 256
    // needs 9.
    if (taken.empty()) taken.assign(static_cast<std::size_t>(dst_highest[static_cast<std::size_t>(job.dst_index)] + 32) / 32, 0u);
    std::vector<std::uint32_t> mine(static_cast<std::size_t>(job.highest + 32) / 32, 0u);
    for (const ImWchar* range = job.ranges; range[0] != 0 && range[1] != 0; range += 2) {
      // An int counter lets a range that ends at 0xFFFF finish even where ImWchar is 16 bits wide;
      // a counter of that type would wrap to 0 and loop forever.
      for (int c = range[0]; c <= static_cast<int>(range[1]); ++c) {
        const std::uint32_t bit = 1u << (c & 31);
        std::uint32_t& word = taken[static_cast<std::size_t>(c) >> 5];
        // Also drops repeats from overlapping ranges of the same source.
        if ((word & bit) != 0) continue;
        // A codepoint the face lacks is left unclaimed, so a later source merged into the same
        // font can still supply it.
        if (FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) == 0) continue;
        word |= bit;
        mine[static_cast<std::size_t>(c) >> 5] |= bit;
      }
    }
    // Reading the bits from low to high yields ascending codepoints whatever the order of the
    // ranges: word 2, bit 1 is codepoint 65.
    for (std::size_t w = 0; w < mine.size(); ++w) {
      for (std::uint32_t b = 0; b < 32; ++b) {
        if ((mine[w] & (1u << b)) != 0) job.codepoints.push_back(static_cast<ImWchar>((w << 5) + b));
      }
    }
  }
  return true;
}

// The atlas pixels. A texture of 2 MB or more starts on a 2 MB boundary and is hinted to
// huge pages before its first touch: a fault per 2 MB instead of one per 4 KB page (a
// hint changes no byte). ImGui frees the pixels with its allocator, which is the C
// library's free(), so memory from aligned_alloc may go back that way.
unsigned char* allocate_pixels(std::size_t size) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  if (size < kHuge) return static_cast<unsigned char*>(IM_ALLOC(size));
  // aligned_alloc is given a multiple of its alignment, so 3 MB is rounded up to 4 MB.
  const std::size_t rounded = (size + kHuge - 1) & ~(kHuge - 1);
  void* p = std::aligned_alloc(kHuge, rounded);
  if (p == nullptr) return static_cast<unsigned char*>(IM_ALLOC(size));
  (void)madvise(p, rounded, MADV_HUGEPAGE);
  return static_cast<unsigned char*>(p);
}

// Packs the rasterised glyphs, fills the texture and the fonts' glyph tables.
void lay_out(ImFontAtlas* atlas, std::vector<SourceJob>& jobs) {
  std::size_t total_glyphs = 0;
  // Counted first so that `rects` is allocated once; job_rects keeps pointers into it that growth
  // would invalidate.
  for (const SourceJob& job : jobs) total_glyphs += job.codepoints.size();
  std::vector<stbrp_rect> rects(total_glyphs);  // zeroed: unrendered glyphs stay 0 x 0
  std::vector<stbrp_rect*> job_rects(jobs.size(), nullptr);

  const int padding = atlas->TexGlyphPadding;
  int total_surface = 0;
  std::size_t used = 0;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    SourceJob& job = jobs[j];
    if (job.codepoints.empty()) continue;
    job_rects[j] = rects.data() + used;
    used += job.codepoints.size();
    for (std::size_t i = 0; i < job.glyphs.size(); ++i) {
      const SourceJob::Glyph& g = job.glyphs[i];
      if (!g.rendered) continue;
      stbrp_rect& r = job_rects[j][i];
      // The padding is added once per axis, and the glyph is later drawn that far in from the
      // rectangle's top left, which keeps neighbours apart.
      r.w = static_cast<stbrp_coord>(g.width + padding);
      r.h = static_cast<stbrp_coord>(g.height + padding);
      total_surface += r.w * r.h;
    }
  }

  // ImGui's width from the surface, its skyline packer, its custom rectangles first.
  const int surface_sqrt = static_cast<int>(ImSqrt(static_cast<float>(total_surface))) + 1;
  atlas->TexHeight = 0;
  if (atlas->TexDesiredWidth > 0) {
    atlas->TexWidth = atlas->TexDesiredWidth;
  } else {
    // A surface of 600000 pixels gives a root of 775, which is past 1024 * 0.7 = 716.8 but short
    // of 1433.6, so the width is 1024.
    atlas->TexWidth = (surface_sqrt >= 4096 * 0.7f)   ? 4096
                      : (surface_sqrt >= 2048 * 0.7f) ? 2048
                      : (surface_sqrt >= 1024 * 0.7f) ? 1024
                                                      : 512;
  }
  const int kTexHeightMax = 1024 * 32;
  // The packer keeps its skyline in these nodes, so they must live as long as `pack` is in use.
  std::vector<stbrp_node> nodes(static_cast<std::size_t>(atlas->TexWidth - padding));
  stbrp_context pack;
  stbrp_init_target(&pack, atlas->TexWidth, kTexHeightMax, nodes.data(), static_cast<int>(nodes.size()));
  ImFontAtlasBuildPackCustomRects(atlas, &pack);
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    const SourceJob& job = jobs[j];
    if (job.codepoints.empty()) continue;
    const int n = static_cast<int>(job.codepoints.size());
    // One call per source, in source order. The packer sorts the rectangles of a call by height,
    // so a single call for all sources would place glyphs differently.
    stbrp_pack_rects(&pack, job_rects[j], n);
    for (int i = 0; i < n; ++i) {
      if (job_rects[j][i].was_packed) atlas->TexHeight = std::max(atlas->TexHeight, job_rects[j][i].y + job_rects[j][i].h);
    }
  }

  // A lowest edge of 700 gives a height of 1024, or 701 with the flag. Texture coordinates depend
  // on this value, so no glyph can be added before it is final.
  atlas->TexHeight = (atlas->Flags & ImFontAtlasFlags_NoPowerOfTwoHeight) != 0
                         ? atlas->TexHeight + 1
                         : ImUpperPowerOfTwo(atlas->TexHeight);
  atlas->TexUvScale = ImVec2(1.0f / static_cast<float>(atlas->TexWidth), 1.0f / static_cast<float>(atlas->TexHeight));
  const std::size_t tex_size = static_cast<std::size_t>(atlas->TexWidth) * static_cast<std::size_t>(atlas->TexHeight);
  atlas->TexPixelsAlpha8 = allocate_pixels(tex_size);
  // Clears the gaps between glyphs, which the copies below never write.
  std::memset(atlas->TexPixelsAlpha8, 0, tex_size);

  for (std::size_t j = 0; j < jobs.size(); ++j) {
    SourceJob& job = jobs[j];
    if (job.codepoints.empty()) continue;
    ImFontConfig& cfg = atlas->ConfigData[static_cast<int>(j)];
    ImFont* dst = cfg.DstFont;
    // Must precede the use of dst->Ascent: it sets the metrics for a font's first source and
    // leaves them alone for merged ones, so merged glyphs sit on the first source's baseline.
    ImFontAtlasBuildSetupFont(atlas, dst, &cfg, job.ascender, job.descender);
    const float off_x = cfg.GlyphOffset.x;
    // Moves glyphs from baseline-relative to line-top-relative positions: with an ascent of 12, a
    // glyph offset of -9 starts at y = 3.
    const float off_y = cfg.GlyphOffset.y + IM_ROUND(dst->Ascent);
    for (std::size_t i = 0; i < job.glyphs.size(); ++i) {
      const stbrp_rect& r = job_rects[j][i];
      if (r.w == 0 && r.h == 0) continue;
      const SourceJob::Glyph& g = job.glyphs[i];
      const int tx = r.x + padding;
      const int ty = r.y + padding;
      const float x0 = static_cast<float>(g.offset_x) + off_x;
      const float y0 = static_cast<float>(g.offset_y) + off_y;
      const float x1 = x0 + static_cast<float>(g.width);
      const float y1 = y0 + static_cast<float>(g.height);
      const float tw = static_cast<float>(atlas->TexWidth);
      const float th = static_cast<float>(atlas->TexHeight);
      dst->AddGlyph(&cfg, job.codepoints[i], x0, y0, x1, y1, static_cast<float>(tx) / tw,
                    static_cast<float>(ty) / th, static_cast<float>(tx + g.width) / tw,
                    static_cast<float>(ty + g.height) / th, g.advance_x);
      const unsigned char* src = job.pixels.data() + g.pixels;
      unsigned char* out = atlas->TexPixelsAlpha8 + static_cast<std::size_t>(ty) * static_cast<std::size_t>(atlas->TexWidth) + static_cast<std::size_t>(tx);
      // The source advances by the glyph's width and the destination by a full texture row.
      for (int y = 0; y < g.height; ++y, src += g.width, out += atlas->TexWidth) {
        std::memcpy(out, src, static_cast<std::size_t>(g.width));
      }
    }
    // Done with this source's coverage.
    std::vector<unsigned char>().swap(job.pixels);
  }
  atlas->TexPixelsUseColors = false;
}

// Builds the atlas from its configuration again; nothing rasterised here is reused.
bool build_with_imgui(ImFontAtlas* atlas) {
  return ImGuiFreeType::GetBuilderForFreeType()->FontBuilder_Build(atlas);
}

bool build_default(ImFontAtlas* atlas) { return build_atlas_threaded(atlas, std::min(usable_cpus(), 8)); }

}  // namespace

bool build_atlas_threaded(ImFontAtlas* atlas, int threads) {
  // The clamp on the thread count also relies on this, as its upper bound is the number of jobs.
  IM_ASSERT(atlas->ConfigData.Size > 0);
  for (const ImFontConfig& cfg : atlas->ConfigData) {
    if (((cfg.FontBuilderFlags | atlas->FontBuilderFlags) & ImGuiFreeTypeBuilderFlags_LoadColor) != 0) {
      return build_with_imgui(atlas);
    }
  }

  // Registers ImGui's own rectangles, which lay_out packs ahead of the glyphs and
  // ImFontAtlasBuildFinish fills in.
  ImFontAtlasBuildInit(atlas);
  atlas->TexID = nullptr;
  atlas->TexWidth = atlas->TexHeight = 0;
  atlas->TexUvScale = ImVec2(0.0f, 0.0f);
  atlas->TexUvWhitePixel = ImVec2(0.0f, 0.0f);
  atlas->ClearTexData();

  std::vector<SourceJob> jobs(static_cast<std::size_t>(atlas->ConfigData.Size));
  for (int s = 0; s < atlas->ConfigData.Size; ++s) {
    const ImFontConfig& cfg = atlas->ConfigData[s];
    SourceJob& job = jobs[static_cast<std::size_t>(s)];
    job.cfg = &cfg;
    for (int f = 0; f < atlas->Fonts.Size && job.dst_index < 0; ++f) {
      if (cfg.DstFont == atlas->Fonts[f]) job.dst_index = f;
    }
    if (job.dst_index < 0) return false;
    job.flags = cfg.FontBuilderFlags | atlas->FontBuilderFlags;
    job.load_flags = (job.flags & ImGuiFreeTypeBuilderFlags_Bitmap) == 0 ? FT_LOAD_NO_BITMAP : 0;
    if ((job.flags & ImGuiFreeTypeBuilderFlags_NoHinting) != 0) job.load_flags |= FT_LOAD_NO_HINTING;
    if ((job.flags & ImGuiFreeTypeBuilderFlags_NoAutoHint) != 0) job.load_flags |= FT_LOAD_NO_AUTOHINT;
    if ((job.flags & ImGuiFreeTypeBuilderFlags_ForceAutoHint) != 0) job.load_flags |= FT_LOAD_FORCE_AUTOHINT;
    // FreeType's load targets are values of one field, not independent flags, so exactly one is
    // added; light hinting wins when both flags are set.
    if ((job.flags & ImGuiFreeTypeBuilderFlags_LightHinting) != 0) {
      job.load_flags |= FT_LOAD_TARGET_LIGHT;
    } else if ((job.flags & ImGuiFreeTypeBuilderFlags_MonoHinting) != 0) {
      job.load_flags |= FT_LOAD_TARGET_MONO;
    } else {
      job.load_flags |= FT_LOAD_TARGET_NORMAL;
    }
    // Separate from mono hinting: this flag selects one-bit rendering, which copy_coverage expands
    // to a byte per pixel.
    job.render_mode = (job.flags & ImGuiFreeTypeBuilderFlags_Monochrome) != 0 ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
    job.multiply = cfg.RasterizerMultiply != 1.0f;
    if (job.multiply) ImFontAtlasBuildMultiplyCalcLookupTable(job.multiply_table, cfg.RasterizerMultiply);
    job.ranges = cfg.GlyphRanges != nullptr ? cfg.GlyphRanges : atlas->GetGlyphRangesDefault();
    for (const ImWchar* range = job.ranges; range[0] != 0 && range[1] != 0; range += 2) {
      job.highest = std::max(job.highest, static_cast<int>(range[1]));
    }
  }

  bool fall_back = false;
  {
    Rasteriser mine;
    // A face ImGui's builder could not open fails the build there too.
    if (!choose_codepoints(atlas, jobs, mine)) return false;

    // Built only now because its ordering reads the codepoint counts.
    JobQueue queue(jobs);
    std::vector<std::thread> helpers;
    // More threads than sources would find no work: 8 threads for 3 sources means two helpers and
    // the caller. Zero or negative requests become 1.
    const int wanted = std::clamp(threads, 1, static_cast<int>(jobs.size()));
    try {
      for (int t = 1; t < wanted; ++t) {
        helpers.emplace_back([&] {
          // A FreeType library must not be used from several threads at once, so each helper has
          // its own and opens its own faces.
          Rasteriser theirs;
          rasterise_jobs(theirs, queue);
        });
      }
    } catch (...) {
      // Fewer threads: the ones started and this one take every job.
    }
    rasterise_jobs(mine, queue);
    // The helpers hold references to `queue` and `jobs`, so they must end before either is read as
    // finished or goes out of scope.
    for (std::thread& t : helpers) t.join();
    // Every job was taken and done unless one failed.
    fall_back = queue.failed.load();
  }
  if (fall_back) return build_with_imgui(atlas);
  lay_out(atlas, jobs);
  // Comes after the layout, since it draws into the allocated texture and builds the fonts' lookup
  // tables from the glyphs added there.
  ImFontAtlasBuildFinish(atlas);
  return true;
}

const ImFontBuilderIO* threaded_freetype_builder() {
  static const ImFontBuilderIO io{&build_default};
  return &io;
}

}  // namespace brovane
