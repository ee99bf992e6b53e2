/*
 * Moves audio between files and one vector of floats per channel, and computes levels in dB from
 * those vectors. Files hold interleaved frames, so both directions copy through a flat buffer in
 * which sample c of frame i sits at i * channels + c. Failures come back as text: in place of the
 * audio when reading, as a non-empty string when writing. The level functions touch no files and
 * share one dB conversion.
 */
#include "tools/plughost/audio_file.hpp"

#include "platform/files.hpp"

#include <sndfile.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace brovane::plughost {
namespace {

// The floor keeps log10 away from zero: silence gives 20 * -9 = -180 dB, the value Levels starts
// with.
double to_db(double linear) { return 20.0 * std::log10(std::max(linear, 1e-9)); }

}  // namespace

std::variant<Audio, std::string> read_audio(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  // A failed open leaves no handle to ask, so the null argument fetches the library's own last
  // error.
  if (!f) return "cannot read " + path + ": " + sf_strerror(nullptr);
  if (info.channels < 1 || info.samplerate <= 0) {
    sf_close(f);
    return path + " has no audio";
  }
  // The limit counts frames, not time, so a 48 kHz file may run forty minutes. The unsigned cast
  // also turns a negative count into a huge one, which is refused here before it can size the
  // buffer.
  if (static_cast<std::uint64_t>(info.frames) > kMaxFrames) {
    sf_close(f);
    return path + " is longer than plughost reads (ten minutes at 192 kHz)";
  }
  const auto frames = static_cast<std::size_t>(info.frames);
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> interleaved(frames * channels);
  const sf_count_t got = sf_readf_float(f, interleaved.data(), static_cast<sf_count_t>(frames));
  sf_close(f);
  if (got < 0) return "cannot read " + path;
  Audio a;
  a.rate = info.samplerate;
  const std::size_t kept = std::min<std::size_t>(channels, 2);
  // Sized by the frames delivered, not by the header's count, so a short read gives shorter audio
  // without a silent tail.
  a.channels.assign(kept, std::vector<float>(static_cast<std::size_t>(got)));
  for (std::size_t i = 0; i < static_cast<std::size_t>(got); ++i) {
    for (std::size_t c = 0; c < kept; ++c) a.channels[c][i] = interleaved[i * channels + c];
  }
  return a;
}

std::string write_wav(const std::string& path, const Audio& audio) {
  if (audio.channels.empty() || audio.rate <= 0) return "nothing to write to " + path;
  brovane::platform::TempFile tmp;
  if (!brovane::platform::open_temp_beside(tmp, path, ".wav.tmp")) {
    return "cannot write " + path + ": " + std::strerror(errno);
  }
  SF_INFO info{};
  info.samplerate = audio.rate;
  info.channels = static_cast<int>(audio.channels.size());
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open_fd(tmp.fd, SFM_WRITE, &info, SF_TRUE);
  if (!f) return "cannot write " + path + ": " + sf_strerror(nullptr);
  tmp.fd = -1;  // the writer closes it
  const std::size_t frames = audio.frames();
  const std::size_t channels = audio.channels.size();
  std::vector<float> interleaved(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    // frames() measures the first channel only, so every other channel must be at least as long.
    for (std::size_t c = 0; c < channels; ++c) interleaved[i * channels + c] = audio.channels[c][i];
  }
  const sf_count_t put = sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(frames));
  // Closing can still fail, so its result is checked before the rename puts the file under its
  // final name.
  const int closed = sf_close(f);
  if (put != static_cast<sf_count_t>(frames) || closed != 0) return "cannot write " + path;
  if (::rename(tmp.path.c_str(), path.c_str()) != 0) return "cannot write " + path + ": " + std::strerror(errno);
  tmp.kept = true;
  return {};
}

// The RMS pools the samples of all channels: one channel held at 1.0 beside a silent one gives
// sqrt(0.5), about -3 dBFS, with a peak of 0 dBFS.
Levels measure(const Audio& audio) {
  double peak = 0.0, sum = 0.0;
  std::size_t n = 0;
  for (const auto& ch : audio.channels) {
    for (float v : ch) {
      peak = std::max(peak, static_cast<double>(std::fabs(v)));
      sum += static_cast<double>(v) * v;
      ++n;
    }
  }
  Levels l;
  l.peak_dbfs = to_db(peak);
  l.rms_dbfs = to_db(n ? std::sqrt(sum / static_cast<double>(n)) : 0.0);
  return l;
}

Reduction gain_reduction(const Audio& in, const Audio& out) {
  Reduction r;
  // 480 frames at 48 kHz. The minimum of 1 keeps the loop below advancing at rates under 100. The
  // input's rate sets the window for both signals.
  const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(in.rate) / 100);
  const std::size_t frames = std::min(in.frames(), out.frames());
  double total = 0.0;
  auto rms = [&](const Audio& a, std::size_t from, std::size_t to) {
    double sum = 0.0;
    std::size_t n = 0;
    for (const auto& ch : a.channels) {
      for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(ch[i]) * ch[i];
        ++n;
      }
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  };
  // Only whole windows count; a shorter remainder at the end is ignored.
  for (std::size_t start = 0; start + window <= frames; start += window) {
    const double in_db = to_db(rms(in, start, start + window));
    if (in_db < -60.0) continue;
    // A window that got louder counts as 0 and still enters the mean: reductions of 6 dB and -3 dB
    // average to 3 dB.
    const double reduction = std::max(0.0, in_db - to_db(rms(out, start, start + window)));
    r.max_db = std::max(r.max_db, reduction);
    total += reduction;
    ++r.windows;
  }
  if (r.windows) r.mean_db = total / static_cast<double>(r.windows);
  return r;
}

}  // namespace brovane::plughost
