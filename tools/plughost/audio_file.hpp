#pragma once
// WAV files for plughost: reading (through libsndfile, any channel count, the first two
// channels kept), writing 32-bit float WAV to a temporary name renamed into place, and
// the level figures render reports.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace brovane::plughost {

struct Audio {
  int rate = 0;
  std::vector<std::vector<float>> channels;  // one or two, all the same length
  std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// At most this many frames are read (ten minutes at 192 kHz).
inline constexpr std::size_t kMaxFrames = 192000u * 600u;

std::variant<Audio, std::string> read_audio(const std::string& path);

// Writes every channel as 32-bit float; the file appears only once complete. Empty on
// success, else the message.
std::string write_wav(const std::string& path, const Audio& audio);

struct Levels {
  double peak_dbfs = -180.0;
  double rms_dbfs = -180.0;
};

Levels measure(const Audio& audio);

// Gain reduction of `out` against `in`, from the RMS levels of 10 ms windows where the
// input is above -60 dBFS: the largest and the mean reduction in dB.
struct Reduction {
  double max_db = 0.0;
  double mean_db = 0.0;
  std::size_t windows = 0;
};

Reduction gain_reduction(const Audio& in, const Audio& out);

}  // namespace brovane::plughost
