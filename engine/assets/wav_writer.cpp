/*
 * Writes float channels as an interleaved WAV file of 8, 16 or 24-bit integers or 32-bit floats.
 * Arguments and sizes are checked first, so a refused call touches nothing on disk. The header and
 * samples then collect in one byte buffer, which goes out in pieces to a temporary file beside the
 * target. The target name is taken only after all bytes are written and the file is closed, by
 * hard link or by rename. Dither for 8 and 16 bits draws on the calling thread's generator, so
 * seeding that thread beforehand makes the output repeatable.
 */
#include "engine/assets/wav_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/assets/random.hpp"
#include "platform/files.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

using Result = OrMessage<Written>;

// A uniform draw in [0, 1) from the thread's generator.
float uniform_draw() {
  // Rounding 63 bits to a float gives exactly 1.0 for the highest draws; those are drawn again.
  for (;;) {
    const float u = static_cast<float>(thread_random_u64() >> 1) * 0x1p-63f;
    if (u != 1.0f) return u;
  }
}

void put_u16(std::vector<unsigned char>& b, std::uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void put_u32(std::vector<unsigned char>& b, std::uint32_t v) {
  put_u16(b, v & 0xffff);
  put_u16(b, v >> 16);
}
void put_tag(std::vector<unsigned char>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// Writes all of `size` bytes; errno is left set on failure.
bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

OrMessage<Written> write_wav_file(const std::string& path, const std::vector<std::vector<float>>& channels,
                                  unsigned channel_count, double sample_rate, std::uint16_t bits,
                                  WavTarget target_mode) {
  if (channel_count == 0) return Result::failure("cannot write a WAV file of 0 channels");
  if (channel_count > channels.size()) {
    return Result::failure("cannot write " + std::to_string(channel_count) + " channels: " +
                           std::to_string(channels.size()) + " given");
  }
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return Result::failure("cannot write " + std::to_string(bits) + "-bit WAV samples: 8, 16, 24 or 32 only");
  }
  // The header gives a frame's channels and bytes in 16 bits each.
  if (static_cast<std::uint64_t>(channel_count) * (bits / 8u) > 0xffffu) {
    return Result::failure("cannot write " + std::to_string(channel_count) + " channels of " + std::to_string(bits) +
                           "-bit samples: a WAV frame holds at most 65535 bytes");
  }
  // The first channel sets the length; longer ones are cut to it, shorter ones refused.
  const std::size_t frames = channels[0].size();
  for (unsigned c = 1; c < channel_count; ++c) {
    if (channels[c].size() < frames) {
      return Result::failure("channel " + std::to_string(c + 1) + " holds " + std::to_string(channels[c].size()) +
                             " samples, " + std::to_string(frames) + " needed");
    }
  }
  const std::uint64_t bytes_per_sample = bits / 8u;
  const std::uint64_t data_bytes = static_cast<std::uint64_t>(frames) * channel_count * bytes_per_sample;
  // 37 is the 36 header bytes that the RIFF size counts besides the data, plus one possible pad
  // byte, so that 32-bit field cannot wrap.
  if (data_bytes + 37 > 0xffffffffull) return Result::failure("audio too long for a WAV file (over 4 GiB)");

  const std::filesystem::path target(path);
  if (target.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return Result::failure(ec.message());
  }

  platform::TempFile tmp;
  if (!platform::open_temp_beside(tmp, path)) return Result::failure(std::strerror(errno));

  const bool is_float = bits == 32;
  const auto rate = saturating_cast<std::uint32_t>(std::trunc(sample_rate));
  const std::uint32_t block_align = channel_count * static_cast<std::uint32_t>(bytes_per_sample);
  std::vector<unsigned char> out;
  out.reserve(1u << 16);
  put_tag(out, "RIFF");
  const std::uint64_t pad = data_bytes & 1u;  // chunks are padded to an even length
  put_u32(out, static_cast<std::uint32_t>(36 + data_bytes + pad));
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_u32(out, 16);
  // Format 3 is IEEE float, 1 is integer PCM.
  put_u16(out, is_float ? 3 : 1);
  put_u16(out, channel_count);
  put_u32(out, rate);
  // Saturates like the rate: a very high rate times a wide frame would wrap.
  put_u32(out, saturating_cast<std::uint32_t>(static_cast<double>(rate) * block_align));
  put_u16(out, block_align);
  put_u16(out, bits);
  put_tag(out, "data");
  put_u32(out, static_cast<std::uint32_t>(data_bytes));

  // In double: near 2^22 a float steps by 0.5, which would round 24-bit samples one off.
  const double scale = static_cast<double>((1u << (bits - 1)) - 1u);
  const bool dither = bits <= 16;
  for (std::size_t i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channel_count; ++c) {
      const float x = channels[c][i];
      if (is_float) {
        put_u32(out, std::bit_cast<std::uint32_t>(x));
        continue;
      }
      double v = x;
      if (dither) {
        // The difference of two uniform draws has a triangular distribution and stays within one
        // quantisation step either way.
        const float u1 = uniform_draw();
        const float u2 = uniform_draw();
        v += (static_cast<double>(u1) - u2) / scale;
      }
      v = v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v;  // a NaN stays NaN and saturates to 0
      // Clamping came after the dither, so q stays within the scale on both sides: at 16 bits it
      // runs from -32767 to 32767, never -32768.
      const auto q = saturating_cast<std::int32_t>(round_half_away(v * scale));
      if (bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128, so -127 .. 127 is stored as 1 ..
        // 255.
        out.push_back(static_cast<unsigned char>(q + 128));
      } else {
        for (unsigned k = 0; k < bits / 8u; ++k) out.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(q) >> (8 * k)));
      }
    }
    // Checked once a frame, so the buffer can pass 64 KiB by part of a frame.
    if (out.size() >= (1u << 16)) {
      if (!write_all(tmp.fd, out.data(), out.size())) return Result::failure(std::strerror(errno));
      out.clear();
    }
  }
  // Three 8-bit mono frames give a data size of 3, one pad byte here and a RIFF size of 40: the
  // pad counts in the outer size only.
  if (pad) out.push_back(0);
  if (!write_all(tmp.fd, out.data(), out.size())) return Result::failure(std::strerror(errno));
  const int fd = tmp.fd;
  // Closed by hand because close can report a late write error; the descriptor leaves tmp first,
  // so that tmp does not hold a closed one.
  tmp.fd = -1;
  if (::close(fd) != 0) return Result::failure(std::strerror(errno));
  if (target_mode == WavTarget::fresh) {
    // A hard link fails where any name is taken; the temporary name is then removed.
    if (::link(tmp.path.c_str(), path.c_str()) != 0) {
      return Result::failure(errno == EEXIST ? std::string(kWavTargetExists) : std::string(std::strerror(errno)));
    }
    return Result::success(Written{});
  }
  // Replaces an existing target in one step; kept is set only once the temporary name is gone.
  if (::rename(tmp.path.c_str(), path.c_str()) != 0) return Result::failure(std::strerror(errno));
  tmp.kept = true;
  return Result::success(Written{});
}

}  // namespace brovane
