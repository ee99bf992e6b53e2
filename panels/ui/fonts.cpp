#include "panels/ui/fonts.hpp"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "panels/ui/atlas_builder.hpp"
#include "platform/files.hpp"

namespace brovane {

namespace {

// What the panels print: Latin-1, general punctuation (— … ·) and the few symbols they
// use (⅓ ⅔, arrows, − ∞ ≈ ≤ ≥, ⏵ ⏸, ■ ▲ ▶ ▼ ○ ●, ★ ☆, ♪ ♫, checks and crosses). Every glyph is
// rasterised at every baked size, so the list stays short.
const ImWchar kTextRanges[] = {
    0x0020, 0x00FF,  // Basic Latin + Latin-1 (· ± µ ° ×)
    0x2010, 0x2027,  // dashes, quotes, bullet, ellipsis
    0x2030, 0x203A,  // per mille, primes, angle quotes
    0x2153, 0x2154,  // thirds
    0x2190, 0x2199,  // arrows, diagonal ones included
    0x2212, 0x2212,  // minus
    0x221E, 0x221E,  // infinity
    0x2248, 0x2248,  // almost equal
    0x2264, 0x2265,  // less and greater or equal
    0x23F5, 0x23F5,  // play
    0x23F8, 0x23F8,  // pause
    0x25A0, 0x25A0,  // black square (stop)
    0x25B2, 0x25B2,  // up triangle
    0x25B6, 0x25B6,  // right triangle (play)
    0x25BC, 0x25BC,  // down triangle
    0x25CB, 0x25CB,  // circle
    0x25CF, 0x25CF,  // black circle
    0x2605, 0x2606,  // stars
    0x266A, 0x266B,  // notes
    0x2713, 0x2718,  // check marks and crosses
    0,
};
// What the symbol face adds where the text faces lack a glyph.
const ImWchar kSymbolRanges[] = {
    0x2153, 0x2154, 0x2190, 0x2199, 0x2212, 0x2212, 0x221E, 0x221E, 0x2248, 0x2248, 0x2264, 0x2265,
    0x23F5, 0x23F5, 0x23F8, 0x23F8, 0x25A0, 0x25A0, 0x25B2, 0x25B2, 0x25B6, 0x25B6, 0x25BC, 0x25BC, 0x25CB, 0x25CB,
    0x25CF, 0x25CF, 0x2605, 0x2606, 0x266A, 0x266B, 0x2713, 0x2718, 0,
};

std::string match_file(FcConfig* config, FcPattern* pattern) {
  std::string path;
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
      path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  return path;
}

std::string find_family(FcConfig* config, const char* family, bool bold) {
  FcPattern* p = FcPatternCreate();
  if (p == nullptr) return {};
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  std::string path = match_file(config, p);
  FcPatternDestroy(p);
  return path;
}

std::string find_symbols(FcConfig* config) {
  FcPattern* p = FcPatternCreate();
  if (p == nullptr) return {};
  if (FcCharSet* cs = FcCharSetCreate()) {
    for (FcChar32 c : {0x2190u, 0x2192u, 0x2248u, 0x25B2u, 0x25BCu}) FcCharSetAddChar(cs, c);
    FcPatternAddCharSet(p, FC_CHARSET, cs);
    FcCharSetDestroy(cs);
  }
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  std::string path = match_file(config, p);
  FcPatternDestroy(p);
  return path;
}

// A font file's bytes for the process's life: mapped read-only (FreeType touches only the
// tables and glyphs it needs, and the pages come from the file cache), or read into
// memory where the file cannot be mapped.
struct FontBytes {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::string copy;
};

// Far above any real font file, and within the int ImGui takes for a font's size.
constexpr std::size_t kMaxFontBytes = std::size_t{256} << 20;

bool map_file(const std::string& path, FontBytes& out) {
  // Non-blocking: a pipe under a font's name must not hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  void* p = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uint64_t>(st.st_size) <= kMaxFontBytes) {
    p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  if (p == MAP_FAILED) return false;
  out.data = static_cast<const unsigned char*>(p);
  out.size = static_cast<std::size_t>(st.st_size);
  return true;
}

bool read_file(const std::string& path, FontBytes& out) {
  std::optional<std::string> bytes = platform::read_text_file(path, kMaxFontBytes);
  if (!bytes || bytes->empty()) return false;
  out.copy = std::move(*bytes);
  out.data = reinterpret_cast<const unsigned char*>(out.copy.data());
  out.size = out.copy.size();
  return true;
}

// The five faces' bytes (ui, ui bold, num, num bold, sym), found once per process. A file
// chosen for two faces (often the symbol face is the proportional one) is taken once and
// both point at its bytes, so the atlas merges no face into itself.
struct FaceData {
  FontBytes bytes[5];
  const FontBytes* face[5] = {};
};

const FaceData& system_faces() {
  static const FaceData& faces = *[] {
    auto* d = new FaceData;
    const FontFiles& f = system_font_files();
    const std::string* paths[5] = {&f.ui, &f.ui_bold, &f.num, &f.num_bold, &f.sym};
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < i && d->face[i] == nullptr; ++j) {
        if (!paths[i]->empty() && *paths[i] == *paths[j]) d->face[i] = d->face[j];
      }
      if (d->face[i] != nullptr || paths[i]->empty()) continue;
      if (map_file(*paths[i], d->bytes[i]) || read_file(*paths[i], d->bytes[i])) d->face[i] = &d->bytes[i];
    }
    return d;
  }();
  return faces;
}

}  // namespace

struct BakedAtlas {
  struct Baked {
    FontFamily family;
    bool bold;
    float size;  // logical
    ImFont* font;
  };
  // What it was baked for.
  float scale = 1.0f;
  bool system_fonts = true;
  std::vector<float> sizes;

  ImFontAtlas* atlas = nullptr;
  std::vector<Baked> baked;
  FontFiles files;
  bool builtin_only = true;
};

namespace {

// Bakes every size of both families (regular and bold) into a new atlas.
BakedAtlas* bake_atlas(const FontOptions& options, float scale) {
  auto* out = new BakedAtlas;
  out->scale = scale;
  out->system_fonts = options.system_fonts;
  out->sizes = options.sizes;
  out->atlas = IM_NEW(ImFontAtlas)();
  ImFontAtlas* atlas = out->atlas;
  atlas->FontBuilderIO = threaded_freetype_builder();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;

  const FontBytes* faces[5] = {};
  if (options.system_fonts) {
    out->files = system_font_files();
    const FaceData& data = system_faces();
    for (int i = 0; i < 5; ++i) faces[i] = data.face[i];
    // A missing bold face falls back to the regular one of its family.
    if (faces[1] == nullptr) faces[1] = faces[0];
    if (faces[3] == nullptr) faces[3] = faces[2];
  }
  out->builtin_only = faces[0] == nullptr && faces[2] == nullptr;

  auto add = [&](const FontBytes* data, float px, const ImWchar* ranges,
                 bool merge) -> ImFont* {
    ImFontConfig cfg;
    cfg.FontData = nullptr;
    // "Owned" keeps the atlas from copying the face for every size (it copies bytes it
    // does not own); the bytes are the process's and outlive it, as the atlas is never
    // cleared or freed.
    cfg.FontDataOwnedByAtlas = true;
    cfg.MergeMode = merge;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = false;
    if (data == nullptr) {
      cfg.SizePixels = px;
      return atlas->AddFontDefault(&cfg);
    }
    // The atlas only reads them.
    return atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(data->data),
                                       static_cast<int>(data->size), px, &cfg, ranges);
  };

  for (float size : options.sizes) {
    if (!(size > 0.0f)) continue;
    const float px = size * scale;
    for (FontFamily family : {FontFamily::Proportional, FontFamily::Monospace}) {
      for (bool bold : {false, true}) {
        const int index = (family == FontFamily::Proportional ? 0 : 2) + (bold ? 1 : 0);
        const FontBytes* face = faces[index];
        // Without any face of this family, use the other family's before the built-in.
        if (face == nullptr) face = faces[family == FontFamily::Proportional ? 2 : 0];
        ImFont* font = add(face, px, kTextRanges, false);
        if (face != nullptr && faces[4] != nullptr && faces[4] != face) {
          add(faces[4], px, kSymbolRanges, true);
        }
        if (font != nullptr) out->baked.push_back({family, bold, size, font});
      }
    }
  }
  if (out->baked.empty()) {
    ImFont* font = add(nullptr, 13.0f * scale, nullptr, false);
    out->baked.push_back({FontFamily::Proportional, false, 13.0f, font});
  }
  // Editors upload the single-channel pixels Build() makes.
  atlas->Build();
  return out;
}

std::recursive_mutex& imgui_mutex() {
  static std::recursive_mutex& m = *new std::recursive_mutex;
  return m;
}
thread_local int imgui_depth = 0;  // this thread's holds of imgui_mutex()

// Lets go of this thread's holds of the ImGui lock for a scope (while it waits for a
// thread that needs the lock), then takes them again.
class ImGuiUnlocked {
 public:
  ImGuiUnlocked() : held_(imgui_depth) {
    for (int i = 0; i < held_; ++i) imgui_mutex().unlock();
    imgui_depth = 0;
  }
  ~ImGuiUnlocked() {
    for (int i = 0; i < held_; ++i) imgui_mutex().lock();
    imgui_depth = held_;
  }
  ImGuiUnlocked(const ImGuiUnlocked&) = delete;
  ImGuiUnlocked& operator=(const ImGuiUnlocked&) = delete;

 private:
  int held_;
};

// An atlas of the store: baked, or being baked while `atlas` is null.
struct StoreEntry {
  float scale = 1.0f;
  bool system_fonts = true;
  std::vector<float> sizes;
  const BakedAtlas* atlas = nullptr;

  bool is_for(const FontOptions& options, float s) const {
    return scale == s && system_fonts == options.system_fonts && sizes == options.sizes;
  }
};

struct Worker {
  unsigned long ticket;
  std::thread thread;
};

struct AtlasStore {
  std::mutex mutex;
  std::condition_variable changed;  // an entry was baked or given up
  std::vector<StoreEntry> entries;
  std::vector<Worker> workers;
  unsigned long next_ticket = 1;
  std::size_t bakes = 0;

  StoreEntry* find(const FontOptions& options, float scale) {
    for (StoreEntry& e : entries) {
      if (e.is_for(options, scale)) return &e;
    }
    return nullptr;
  }
  void claim(const FontOptions& options, float scale) {
    entries.push_back({scale, options.system_fonts, options.sizes, nullptr});
  }
};

AtlasStore& atlas_store() {
  static AtlasStore& store = *new AtlasStore;
  return store;
}

// Bakes an atlas this thread claimed and files it; a failed bake gives the claim up, so
// that a waiter bakes instead.
const BakedAtlas* bake_claimed(const FontOptions& options, float scale) {
  AtlasStore& store = atlas_store();
  BakedAtlas* baked = nullptr;
  try {
    ImGuiLock imgui;
    baked = bake_atlas(options, scale);
  } catch (...) {
    {
      std::lock_guard lock(store.mutex);
      auto& e = store.entries;
      e.erase(std::remove_if(e.begin(), e.end(),
                             [&](const StoreEntry& x) { return x.atlas == nullptr && x.is_for(options, scale); }),
              e.end());
    }
    store.changed.notify_all();
    throw;
  }
  {
    std::lock_guard lock(store.mutex);
    store.find(options, scale)->atlas = baked;
    ++store.bakes;
  }
  store.changed.notify_all();
  return baked;
}

const BakedAtlas* shared_atlas(const FontOptions& options, float scale) {
  AtlasStore& store = atlas_store();
  std::unique_lock lock(store.mutex);
  for (;;) {
    const StoreEntry* e = store.find(options, scale);
    if (e == nullptr) break;
    if (e->atlas != nullptr) return e->atlas;
    // Another thread bakes it: wait, leaving ImGui to that thread.
    lock.unlock();
    {
      ImGuiUnlocked away;
      std::unique_lock wait(store.mutex);
      store.changed.wait(wait, [&] {
        const StoreEntry* now = store.find(options, scale);
        return now == nullptr || now->atlas != nullptr;
      });
    }
    lock.lock();
  }
  store.claim(options, scale);
  lock.unlock();
  return bake_claimed(options, scale);
}

void join(std::thread& thread) {
  if (!thread.joinable()) return;
  ImGuiUnlocked away;  // the worker may still need the ImGui lock
  thread.join();
}

}  // namespace

FontFiles find_system_fonts() {
  // A private configuration: the process-wide one may belong to the host.
  FontFiles f;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return f;
  f.ui = find_family(config, "sans-serif", false);
  f.ui_bold = find_family(config, "sans-serif", true);
  f.num = find_family(config, "monospace", false);
  f.num_bold = find_family(config, "monospace", true);
  f.sym = find_symbols(config);
  FcConfigDestroy(config);
  return f;
}

const FontFiles& system_font_files() {
  // Chosen once per process: fontconfig's answers do not change while it runs.
  static const FontFiles& found = *new FontFiles(find_system_fonts());
  return found;
}

ImGuiLock::ImGuiLock() {
  imgui_mutex().lock();
  ++imgui_depth;
}

ImGuiLock::~ImGuiLock() {
  --imgui_depth;
  imgui_mutex().unlock();
}

FontPreload::FontPreload(const FontOptions& options)
    : scale_(options.scale > 0.0f ? options.scale : 1.0f) {
  AtlasStore& store = atlas_store();
  std::lock_guard lock(store.mutex);
  if (store.find(options, scale_) != nullptr) return;
  store.claim(options, scale_);
  const unsigned long ticket = store.next_ticket++;
  try {
    store.workers.push_back({ticket, std::thread()});
    store.workers.back().thread = std::thread([options, scale = scale_] {
      try {
        (void)bake_claimed(options, scale);
      } catch (...) {
        // Given up: whoever asks next bakes on its own thread.
      }
    });
  } catch (...) {
    if (!store.workers.empty() && store.workers.back().ticket == ticket) store.workers.pop_back();
    store.entries.pop_back();
    store.changed.notify_all();
    return;
  }
  ticket_ = ticket;
}

FontPreload::~FontPreload() { wait(); }

void FontPreload::wait() {
  if (ticket_ == 0) return;
  std::thread thread;
  {
    AtlasStore& store = atlas_store();
    std::lock_guard lock(store.mutex);
    auto& w = store.workers;
    const auto it = std::find_if(w.begin(), w.end(), [&](const Worker& x) { return x.ticket == ticket_; });
    if (it != w.end()) {
      thread = std::move(it->thread);
      w.erase(it);
    }
  }
  ticket_ = 0;
  join(thread);
}

void join_font_workers() {
  std::vector<Worker> workers;
  {
    AtlasStore& store = atlas_store();
    std::lock_guard lock(store.mutex);
    workers.swap(store.workers);
  }
  for (Worker& w : workers) join(w.thread);
}

bool atlas_baked(const FontOptions& options) {
  AtlasStore& store = atlas_store();
  std::lock_guard lock(store.mutex);
  const StoreEntry* e = store.find(options, options.scale > 0.0f ? options.scale : 1.0f);
  return e != nullptr && e->atlas != nullptr;
}

std::size_t baked_atlas_count() {
  AtlasStore& store = atlas_store();
  std::lock_guard lock(store.mutex);
  return store.bakes;
}

Fonts::Fonts(const FontOptions& options) : scale_(options.scale > 0.0f ? options.scale : 1.0f) {
  baked_ = shared_atlas(options, scale_);
}

ImFontAtlas* Fonts::atlas() const { return baked_->atlas; }
const FontFiles& Fonts::files() const { return baked_->files; }
bool Fonts::builtin_only() const { return baked_->builtin_only; }

ImFont* Fonts::pick(FontFamily family, float size, bool bold) const {
  // A panel asks for the same few sizes every frame: the last answers are kept per thread
  // (atlases live for the whole process, so their address names them).
  struct PickMemo {
    const BakedAtlas* atlas = nullptr;
    float size = 0.0f;
    FontFamily family = FontFamily::Proportional;
    bool bold = false;
    ImFont* font = nullptr;
  };
  thread_local std::array<PickMemo, 16> memo{};
  std::uint32_t size_bits = 0;
  std::memcpy(&size_bits, &size, sizeof size_bits);
  const std::uint32_t h = (size_bits ^ (size_bits >> 13) ^ (static_cast<std::uint32_t>(family) << 3) ^
                           (bold ? 0x9u : 0u)) * 0x9E3779B1u;
  PickMemo& m = memo[h >> 28];
  if (m.atlas == baked_ && m.atlas != nullptr && m.size == size && m.family == family && m.bold == bold) return m.font;
  const BakedAtlas::Baked* best = nullptr;
  float best_score = 0.0f;
  for (const BakedAtlas::Baked& b : baked_->baked) {
    float score = std::fabs(b.size - size);
    if (b.family != family) score += 1000.0f;
    if (b.bold != bold) score += 100.0f;
    if (best == nullptr || score < best_score) {
      best = &b;
      best_score = score;
    }
  }
  ImFont* font = best != nullptr ? best->font : nullptr;
  m = PickMemo{baked_, size, family, bold, font};
  return font;
}

}  // namespace brovane
