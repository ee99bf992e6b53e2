#pragma once
// Audio files for the decoder tests, made in a temporary folder: tone sources written by
// the engine's own WAV writer, and every other container and codec encoded from them by
// Debian's ffmpeg.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/audio_decode.hpp"
#include "engine/assets/wav_writer.hpp"

namespace brovane::asset_test {

// A folder removed with everything in it when the fixture ends.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brovane-assets-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a program with arguments (no shell); true when it exits with 0.
inline bool run_program(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ffmpeg -i in [codec arguments...] out, quietly.
inline bool ffmpeg_convert(const std::string& in, const std::vector<std::string>& codec, const std::string& out) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", in};
  argv.insert(argv.end(), codec.begin(), codec.end());
  argv.push_back(out);
  return run_program(argv);
}

// Sines of the given frequencies, one per channel, at `amplitude`.
inline std::vector<std::vector<float>> tones(const std::vector<double>& freqs, double rate, std::size_t frames,
                                             float amplitude) {
  std::vector<std::vector<float>> ch;
  for (double f : freqs) {
    std::vector<float> c(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      c[i] = amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * f * static_cast<double>(i) / rate));
    }
    ch.push_back(std::move(c));
  }
  return ch;
}

// The amplitude of frequency f in x[begin, end) (a single-bin correlation).
inline double tone_amplitude(const std::vector<float>& x, double f, double rate, std::size_t begin, std::size_t end) {
  double re = 0.0, im = 0.0;
  for (std::size_t i = begin; i < end; ++i) {
    const double w = 2.0 * 3.14159265358979 * f * static_cast<double>(i) / rate;
    re += x[i] * std::cos(w);
    im += x[i] * std::sin(w);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(end - begin);
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 16-bit PCM WAV header for `frames` frames of `channels` channels (the data follows).
inline std::string wav16_header(unsigned channels, unsigned rate, std::uint64_t frames) {
  auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  auto u16 = [](std::uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  const auto data = static_cast<std::uint32_t>(frames * channels * 2);
  return "RIFF" + u32(36 + data) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(channels) + u32(rate) +
         u32(rate * channels * 2) + u16(channels * 2) + u16(16) + "data" + u32(data);
}

// Sanitizer runtimes reserve terabytes of address space for themselves: limits on it and
// its peak say nothing about the code under test there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// The process's address space in bytes from /proc/self/status: "VmSize" now, "VmPeak" the
// most so far (a forked child starts its peak afresh). 0 when unreadable.
inline std::uint64_t address_space(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

// Lets the address space grow by at most `bytes` from now on.
inline bool limit_address_space_growth(std::uint64_t bytes) {
  const std::uint64_t now = address_space("VmSize");
  const rlimit limit{now + bytes, now + bytes};
  return now > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace brovane::asset_test
