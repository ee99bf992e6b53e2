#include "panels/ui/fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace brovane {

namespace {

// Latin-1, general punctuation (— … ·), arrows, maths (± ≈ − ≤ ≥), shapes and checks.
const ImWchar kTextRanges[] = {
    0x0020, 0x00FF,  // Basic Latin + Latin-1 (· ± µ ° ×)
    0x2010, 0x2027,  // dashes, quotes, bullet, ellipsis
    0x2030, 0x203A,  // per mille, primes, angle quotes
    0x2070, 0x209F,  // super- and subscripts
    0x2190, 0x21FF,  // arrows
    0x2200, 0x22FF,  // mathematical operators (− ≈ ≤ ≥ ∞)
    0x2300, 0x23FF,  // technical (⏵ ⏸)
    0x25A0, 0x25FF,  // geometric shapes (▲ ▼ ● ○)
    0x2600, 0x266F,  // misc symbols (♪ ♫)
    0x2713, 0x2718,  // check marks and crosses
    0,
};
// What the symbol face adds where the text faces lack a glyph.
const ImWchar kSymbolRanges[] = {
    0x2190, 0x21FF, 0x2200, 0x22FF, 0x2300, 0x23FF, 0x25A0, 0x25FF,
    0x2600, 0x266F, 0x2713, 0x2718, 0,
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

std::vector<unsigned char> read_file(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (path.empty()) return bytes;
  std::ifstream in(path, std::ios::binary);
  if (!in) return bytes;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) bytes.clear();
  return bytes;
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

void Fonts::AtlasDeleter::operator()(ImFontAtlas* a) const { IM_DELETE(a); }

Fonts::Fonts(const FontOptions& options) : scale_(options.scale > 0.0f ? options.scale : 1.0f) {
  atlas_.reset(IM_NEW(ImFontAtlas)());
  ImFontAtlas* atlas = atlas_.get();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;

  std::vector<unsigned char>* faces[5] = {};
  if (options.system_fonts) {
    // Fonts are chosen once per process (the store is never destroyed).
    static const FontFiles& found = *new FontFiles(find_system_fonts());
    files_ = found;
    const std::string* paths[5] = {&files_.ui, &files_.ui_bold, &files_.num, &files_.num_bold,
                                   &files_.sym};
    file_data_.resize(5);
    for (int i = 0; i < 5; ++i) {
      file_data_[i] = read_file(*paths[i]);
      if (!file_data_[i].empty()) faces[i] = &file_data_[i];
    }
    // A missing bold face falls back to the regular one of its family.
    if (faces[1] == nullptr) faces[1] = faces[0];
    if (faces[3] == nullptr) faces[3] = faces[2];
  }
  builtin_only_ = faces[0] == nullptr && faces[2] == nullptr;

  auto add = [&](std::vector<unsigned char>* data, float px, const ImWchar* ranges,
                 bool merge) -> ImFont* {
    ImFontConfig cfg;
    cfg.FontData = nullptr;
    cfg.FontDataOwnedByAtlas = false;
    cfg.MergeMode = merge;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = false;
    if (data == nullptr) {
      cfg.SizePixels = px;
      return atlas->AddFontDefault(&cfg);
    }
    return atlas->AddFontFromMemoryTTF(data->data(), static_cast<int>(data->size()), px, &cfg,
                                       ranges);
  };

  for (float size : options.sizes) {
    if (!(size > 0.0f)) continue;
    const float px = size * scale_;
    for (FontFamily family : {FontFamily::Proportional, FontFamily::Monospace}) {
      for (bool bold : {false, true}) {
        const int index = (family == FontFamily::Proportional ? 0 : 2) + (bold ? 1 : 0);
        std::vector<unsigned char>* face = faces[index];
        // Without any face of this family, use the other family's before the built-in.
        if (face == nullptr) face = faces[family == FontFamily::Proportional ? 2 : 0];
        ImFont* font = add(face, px, kTextRanges, false);
        if (face != nullptr && faces[4] != nullptr && faces[4] != face) {
          add(faces[4], px, kSymbolRanges, true);
        }
        if (font != nullptr) baked_.push_back({family, bold, size, font});
      }
    }
  }
  if (baked_.empty()) {
    ImFont* font = add(nullptr, 13.0f * scale_, nullptr, false);
    baked_.push_back({FontFamily::Proportional, false, 13.0f, font});
  }
  atlas->Build();
  unsigned char* pixels = nullptr;
  int w = 0;
  int h = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
}

Fonts::~Fonts() = default;

ImFont* Fonts::pick(FontFamily family, float size, bool bold) const {
  const Baked* best = nullptr;
  float best_score = 0.0f;
  for (const Baked& b : baked_) {
    float score = std::fabs(b.size - size);
    if (b.family != family) score += 1000.0f;
    if (b.bold != bold) score += 100.0f;
    if (best == nullptr || score < best_score) {
      best = &b;
      best_score = score;
    }
  }
  return best != nullptr ? best->font : nullptr;
}

}  // namespace brovane
