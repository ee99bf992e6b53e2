// glorn-calibrate [FILE]: levels Glorn's factory presets. Each preset's phrase is
// rendered through the engine and the level field of its header (the last one) is set
// so that the phrase's integrated loudness is -16 LUFS; the file is written back only
// when a level changed. FILE defaults to engine/devices/glorn/glorn_presets.txt.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/dynamics/limiter/level_fit.hpp"
#include "engine/devices/glorn/glorn_phrase.hpp"
#include "engine/devices/glorn/glorn_presets.hpp"
#include "engine/text/unicode.hpp"

namespace {

using namespace brovane;

}  // namespace

// Holds the preset file in two forms, parsed presets and raw lines, and walks them in step so that
// each header line meets its own preset. The fitted level replaces only that header, and all other
// text goes back as it was read. The exit status is 0 when every fit is within tolerance, 1 when
// some are not, and 2 when reading, parsing or writing fails.
int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "engine/devices/glorn/glorn_presets.txt";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "glorn-calibrate: cannot read %s\n", path.c_str());
    return 2;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const OrMessage<std::vector<GlornPreset>> parsed = parse_glorn_presets(text);
  if (!parsed) {
    std::fprintf(stderr, "glorn-calibrate: %s\n", parsed.message().c_str());
    return 2;
  }
  const std::vector<GlornPreset>& bank = parsed.value();

  std::vector<std::string> lines;
  // The bound includes text.size() so that a final newline yields an empty last line; joining with
  // newlines then gives back the same bytes.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.emplace_back(text.substr(at));
      break;
    }
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }

  std::size_t preset = 0, changed = 0, missed = 0;
  for (std::string& line : lines) {
    const std::string_view trimmed = trim_unicode_whitespace(line);
    if (!trimmed.starts_with('=')) continue;
    // The nth header belongs to the nth parsed preset. at() throws if the lines hold more headers
    // than the parser found presets.
    const GlornPreset& p = bank.at(preset++);
    const auto level = p.params.find("level_db");
    // The fit starts from the preset's own level, or from -6 dB where it names none.
    const double start = level != p.params.end() ? level->second : -6.0;
    const GlornLevelFit fit = fit_glorn_level(p.params, p.category, start);
    std::printf("%-28s %-9s %6.1f dB  %7.2f LUFS%s\n", p.name.c_str(), p.category.c_str(), fit.level_db, fit.lufs,
                fit.within ? "" : "  (outside 0.1 LU)");
    // A fit outside the tolerance is counted, but its level is still written.
    if (!fit.within) ++missed;
    const std::string rewritten = header_with_level(line, fit.level_db);
    if (rewritten != line) ++changed, line = rewritten;
  }

  if (changed > 0) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) out += '\n';
      out += lines[i];
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out;
    if (!file) {
      std::fprintf(stderr, "glorn-calibrate: cannot write %s\n", path.c_str());
      return 2;
    }
  }
  std::printf("%zu presets, %zu levels changed, %zu outside 0.1 LU\n", bank.size(), changed, missed);
  return missed == 0 ? 0 : 1;
}
