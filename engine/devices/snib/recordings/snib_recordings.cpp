/*
 * Stores cut audio as WAV files in one recordings folder and tells whether a path lies directly in
 * that folder. A save finds and creates the folder, levels a copy of the channels, and builds a
 * file name from the cleaned display name and a random tag. It then writes the file and loads it
 * back through the same path text it returns. Failures come back as messages or empty results, and
 * a name already taken leads to another tag.
 */
#include "engine/devices/snib/recordings/snib_recordings.hpp"

#include <cmath>
#include <cstdint>
#include <system_error>

#include "engine/assets/pcm/pcm_cache.hpp"
#include "engine/assets/random.hpp"
#include "engine/assets/wav_writer.hpp"
#include "engine/text/unicode.hpp"
#include "platform/folders.hpp"

namespace brovane::snib {
namespace {

// With 31 letters in 6 places there are 887,503,681 tags, so running through 16 taken names in a
// row is very unlikely; the limit keeps the loop finite.
constexpr int kRecordingTagTries = 16;

std::string recordings_trim_underscores(std::string stem) {
  const std::size_t first = stem.find_first_not_of('_');
  // A name of nothing but underscores becomes empty, and the file is then called "_snib_" plus the
  // tag.
  if (first == std::string::npos) return {};
  const std::size_t last = stem.find_last_not_of('_');
  return stem.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::filesystem::path> snib_recordings_dir() {
  if (auto env = platform::env_value("BROVANE_SNIBS_DIR")) return std::filesystem::path(*env);
  std::optional<std::filesystem::path> base = platform::music_dir();
  if (!base) {
    std::error_code ec;
    // The error_code overload reports a missing working folder through ec instead of throwing.
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec || cwd.empty()) return std::nullopt;
    base = std::move(cwd);
  }
  return *base / "Brovane" / "Snibs";
}

void random_letters(std::size_t count, std::string& out) {
  constexpr std::uint64_t n = kTagAlphabet.size();
  // Lemire's multiply-and-shift; the low parts below 2^64 mod 31 are drawn again.
  constexpr std::uint64_t threshold = (0 - n) % n;
  for (std::size_t i = 0; i < count; ++i) {
    for (;;) {
      const unsigned __int128 m = static_cast<unsigned __int128>(thread_random_u64()) * n;
      // The threshold works out as 16, since 2^64 leaves 16 when divided by 31. Without the redraw
      // some letters would come up slightly more often; the high half of the product is then an
      // index from 0 to 30.
      if (static_cast<std::uint64_t>(m) < threshold) continue;
      out.push_back(kTagAlphabet[static_cast<std::size_t>(m >> 64)]);
      break;
    }
  }
}

std::string recording_file_tag(std::string_view prefix) {
  std::string tag(prefix);
  tag.push_back('_');
  random_letters(6, tag);
  return tag;
}

// "My Song (1)" becomes "My_Song__1_", which the trim in save_snib_recording shortens to
// "My_Song__1".
std::string sanitize_recording_stem(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const Utf8Decoded d : Utf8CodePoints(text)) {
    const char32_t cp = d.code_point;
    if (d.valid && (cp == U'-' || is_unicode_letter(cp) || is_unicode_digit(cp))) {
      append_utf8(out, cp);
    } else {
      out.push_back('_');
    }
  }
  return out;
}

OrMessage<std::string> save_snib_recording(const std::vector<std::vector<float>>& channels, double rate,
                                           std::string_view display_name) {
  using Result = OrMessage<std::string>;
  const std::optional<std::filesystem::path> folder = snib_recordings_dir();
  if (!folder) return Result::failure("cannot find a folder for recordings: no Music folder and no working folder");
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  if (ec) return Result::failure("cannot make " + utf8_lossy(folder->string()) + ": " + ec.message());
  if (channels.empty()) return Result::failure("no audio to keep");

  float peak = 0.0f;
  for (const auto& ch : channels) {
    for (const float x : ch) {
      // A NaN sample is left out of the peak, so it cannot spoil the gain for the others.
      if (!std::isnan(x)) peak = std::max(peak, std::fabs(x));
    }
  }
  // A peak of 0.5 gives a gain of 1.78. At 0.00001 or less the audio keeps its level, which avoids
  // dividing by zero on silence and blowing up faint noise.
  const float gain = peak > 0.00001f ? 0.89f / peak : 1.0f;
  std::vector<std::vector<float>> scaled = channels;
  if (gain != 1.0f) {
    for (auto& ch : scaled) {
      for (float& x : ch) x *= gain;
    }
  }

  // The stem carries no separator: every character other than letters, digits and "-"
  // became "_", so the file lands directly in the folder.
  const std::string stem = recordings_trim_underscores(sanitize_recording_stem(display_name));
  for (int attempt = 0; attempt < kRecordingTagTries; ++attempt) {
    const std::filesystem::path path = *folder / (stem + "_" + recording_file_tag("snib") + ".wav");
    const auto written = write_wav_file(path.string(), scaled, static_cast<unsigned>(scaled.size()), rate, 24,
                                        WavTarget::fresh);
    if (!written.ok()) {
      // Only a taken name is worth another tag; other write errors would meet the next attempt
      // too, so they end the save.
      if (written.message() == kWavTargetExists) continue;
      return Result::failure(written.message());
    }
    std::string text = utf8_lossy(path.string());
    const auto loaded = load_pcm_file(text);
    if (!loaded.ok()) return Result::failure(loaded.message());
    return Result::success(std::move(text));
  }
  return Result::failure("cannot find a free name for the recording in " + utf8_lossy(folder->string()));
}

bool inside_snib_recordings(std::string_view path) {
  const std::optional<std::filesystem::path> folder = snib_recordings_dir();
  if (!folder || path.empty()) return false;
  std::error_code ec;
  // The weak form also resolves paths whose last parts do not exist yet, so a folder or file not
  // yet made can still be compared.
  const std::filesystem::path dir = std::filesystem::weakly_canonical(*folder, ec);
  if (ec) return false;
  const std::filesystem::path file = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
  if (ec) return false;
  // A file in a subfolder fails here, because its parent is the subfolder and not the folder
  // itself.
  return file.has_filename() && file.parent_path() == dir;
}

}  // namespace brovane::snib
