// plughost decode: an audio file through the plug-ins' own decoder, as a user would try
// one: its channels, rate and frames as JSON, optionally resampled, written out as raw
// floats or as WAV, and its overview.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/resample.hpp"
#include "engine/assets/wav_writer.hpp"
#include "engine/assets/pcm/pcm_cache.hpp"
#include "tools/plughost/commands.hpp"
#include "tools/plughost/read_number.hpp"

namespace brovane::plughost {
namespace {

constexpr const char* kUsage =
    "usage: plughost decode FILE [--rate R] [--raw OUT.f32] [--wav OUT.wav --bits 8|16|24|32]"
    " [--overview N]\n";

// Interleaved 32-bit floats in the machine's order.
bool write_raw(const std::string& path, const std::vector<std::vector<float>>& channels) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  const std::size_t frames = channels.empty() ? 0 : channels[0].size();
  // Writes one sample of each channel per frame and stops at the first failed write. The frame
  // count comes from the first channel, so the others must be at least as long.
  for (std::size_t i = 0; i < frames && ok; ++i) {
    for (const auto& ch : channels) ok = ok && std::fwrite(&ch[i], sizeof(float), 1, f) == 1;
  }
  // fclose stands first so that the file is closed even after a failed write; it also flushes
  // buffered samples, so its failure counts as a failed write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// Checks all options before it touches the audio. Exit code 2 means a usage error, 1 a failed
// decode or write. The JSON is printed last, so a failure leaves standard output empty, though an
// output file written earlier in the run stays.
int run_decode(std::span<const std::string> args) {
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& file = args[0];
  std::optional<double> rate;
  std::optional<std::size_t> overview;
  std::string raw_path, wav_path;
  // Matters only together with --wav; without it the value is parsed and then unused.
  unsigned bits = 24;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Each option takes a value, so arguments are consumed in pairs. This test precedes the name
    // checks: an unknown option in last place is reported as lacking a value.
    if (i + 1 >= args.size()) {
      std::cerr << "plughost decode: " << a << " needs a value\n" << kUsage;
      return 2;
    }
    const std::string& v = args[++i];
    bool ok = true;
    if (a == "--rate") {
      const auto r = read_number<double>(v);
      // The null test comes first because *r may be read only when parsing succeeded. A NaN fails
      // the comparison and is refused as well.
      ok = r && *r > 0.0;
      if (ok) rate = *r;
    } else if (a == "--raw") {
      raw_path = v;
    } else if (a == "--wav") {
      wav_path = v;
    } else if (a == "--bits") {
      const auto b = read_number<unsigned>(v);
      ok = b.has_value();
      if (ok) bits = *b;
    } else if (a == "--overview") {
      const auto n = read_number<std::size_t>(v);
      ok = n.has_value();
      if (ok) overview = *n;
    } else {
      std::cerr << "plughost decode: unknown option " << a << "\n" << kUsage;
      return 2;
    }
    if (!ok) {
      std::cerr << "plughost decode: bad value for " << a << ": " << v << "\n" << kUsage;
      return 2;
    }
  }

  auto decoded = decode_audio_file(file);
  if (!decoded) {
    std::cerr << decoded.message() << "\n";
    return 1;
  }
  DecodedAudio audio = std::move(decoded.value());
  if (rate) {
    // The old rate is an argument here, so sample_rate may change only afterwards. Resampling
    // precedes the JSON and both writers, so all of them describe the converted audio.
    audio.channels = resample_channels(audio.channels, audio.sample_rate, *rate);
    audio.sample_rate = *rate;
  }
  nlohmann::ordered_json out;
  out["channels"] = audio.channels.size();
  out["sample_rate"] = audio.sample_rate;
  out["frames"] = audio.channels.empty() ? 0 : audio.channels[0].size();
  if (!raw_path.empty() && !write_raw(raw_path, audio.channels)) {
    std::cerr << "cannot write " << raw_path << "\n";
    return 1;
  }
  if (!wav_path.empty()) {
    const auto written = write_wav_file(wav_path, audio.channels, static_cast<unsigned>(audio.channels.size()),
                                        audio.sample_rate, static_cast<std::uint16_t>(bits));
    if (!written) {
      std::cerr << written.message() << "\n";
      return 1;
    }
  }
  if (overview) {
    // Requested by path and not from the samples held here, so --rate does not change the
    // overview.
    const auto o = pcm_overview(file, *overview);
    if (!o) {
      std::cerr << o.message() << "\n";
      return 1;
    }
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    // Each point becomes a two-element array, the low value first.
    for (const auto& [lo, hi] : o.value().points) points.push_back({lo, hi});
    out["overview"] = {{"duration_s", o.value().duration_s}, {"points", points}};
  }
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace brovane::plughost
