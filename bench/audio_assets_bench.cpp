// Recorded audio: rate conversion, the sample players' interpolated read, and decoding a
// minute of FLAC and of MP3 (fixtures made by Debian's ffmpeg at start-up).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/resample.hpp"
#include "engine/assets/pcm/pcm_buffer.hpp"

namespace {

// Times three stages of handling recorded audio: resampling, interpolated reads from a PCM buffer,
// and decoding compressed files. The first two work on seeded noise, so each run sees the same
// input. The decode runs share one body, which gets a file encoded by a child ffmpeg process,
// decodes it repeatedly and deletes it.
std::vector<std::vector<float>> noise_channels(std::size_t channels, std::size_t frames) {
  std::vector<std::vector<float>> ch(channels, std::vector<float>(frames));
  std::uint32_t x = 5;
  for (auto& c : ch) {
    for (float& v : c) {
      x = x * 1664525u + 1013904223u;
      // Dropping the low 8 bits leaves 24, which a float holds exactly, so values lie in [-0.5,
      // 0.5). The state runs on from one channel to the next, so the channels differ.
      v = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
  }
  return ch;
}

// ns per output sample and channel in the "time_per_sample" counter.
template <bool Vector>
void BM_Resample44to48(benchmark::State& state) {
  const auto in = noise_channels(2, 44100);
  std::size_t outputs = 0;
  for (auto _ : state) {
    auto out = Vector ? brovane::resample_channels(in, 44100.0, 48000.0)
                      : brovane::resample_channels_scalar(in, 44100.0, 48000.0);
    // Counts samples across both channels, so the inverted rate is time per sample per channel.
    outputs += out[0].size() * out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["time_per_sample"] =
      benchmark::Counter(static_cast<double>(outputs), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Resample44to48<true>)->Name("BM_Resample44to48")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample44to48<false>)->Name("BM_Resample44to48_Scalar")->Unit(benchmark::kMillisecond);

// A voice's block: 256 reads a semitone up; "time_per_read" per call.
void BM_PcmReadCubic(benchmark::State& state) {
  const brovane::PcmBuffer b = brovane::pcm_from_channels(noise_channels(2, 1 << 16), 48000.0f);
  double pos = 3.0;
  const double step = 1.0594630943592953;
  float block[256];
  std::size_t reads = 0;
  for (auto _ : state) {
    for (float& v : block) {
      v = brovane::pcm_read_cubic(b, 0, pos);
      pos += step;
    }
    // Checked once per block, not per read: a block advances about 271 frames, so one starting at
    // 65000 ends near 65271, still inside the 65536 frames.
    if (pos > 65000.0) pos -= 64000.0;
    reads += 256;
    benchmark::DoNotOptimize(block);
  }
  state.counters["time_per_read"] =
      benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PcmReadCubic);

// A minute of a stereo tone mix encoded once per process.
std::string minute_fixture(const char* ext, const char* codec) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("brovane-bench-minute-" + std::to_string(::getpid()) + "." + ext)).string();
  // The process id and extension keep concurrent programs and the two formats apart. decode_minute
  // deletes the file when it ends, so a later call encodes again.
  if (std::filesystem::exists(path)) return path;
  const pid_t pid = ::fork();
  // execlp returns only on failure; _exit then ends the child without running the parent's exit
  // handlers or flushing its copied buffers.
  if (pid == 0) {
    ::execlp("ffmpeg", "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=44100:duration=60", "-ac", "2", "-c:a", codec, path.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return path;
}

void decode_minute(benchmark::State& state, const char* ext, const char* codec) {
  const std::string path = minute_fixture(ext, codec);
  for (auto _ : state) {
    auto got = brovane::decode_audio_file(path);
    // The loop must be left after SkipWithError; breaking, not returning, still reaches the file
    // removal.
    if (!got) {
      state.SkipWithError(got.message().c_str());
      break;
    }
    benchmark::DoNotOptimize(got);
  }
  std::filesystem::remove(path);
}
void BM_DecodeMinuteFlac(benchmark::State& state) { decode_minute(state, "flac", "flac"); }
void BM_DecodeMinuteMp3(benchmark::State& state) { decode_minute(state, "mp3", "libmp3lame"); }
BENCHMARK(BM_DecodeMinuteFlac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMinuteMp3)->Unit(benchmark::kMillisecond);

}  // namespace
