/*
 * Lets CLAP state code read and write through a host's IBStream, turning 64-bit sizes into the
 * stream's 32-bit ones.
 */
#include "clap-plugins/vst3/stream_adapters.hpp"

#include <algorithm>
#include <cstdint>

namespace brovane::vst3bridge {
namespace {

// 1 GiB fits a signed 32-bit count, so the casts below cannot overflow.
constexpr std::uint64_t kMaxChunk = 1u << 30;

std::int64_t CLAP_ABI read_some(const clap_istream_t* s, void* buffer, std::uint64_t size) {
  auto* self = static_cast<StreamReader*>(s->ctx);
  const auto want = static_cast<vst3::int32>(std::min(size, kMaxChunk));
  vst3::int32 got = 0;
  // Bytes delivered before a failure are still handed over; -1 is returned only if there are none.
  // A successful read of 0 means the end of the stream.
  if (self->stream->read(buffer, want, &got) != vst3::kResultOk) return got > 0 ? got : -1;
  return got < 0 ? -1 : got;
}

std::int64_t CLAP_ABI write_all(const clap_ostream_t* s, const void* buffer, std::uint64_t size) {
  auto* self = static_cast<StreamWriter*>(s->ctx);
  auto* bytes = static_cast<char*>(const_cast<void*>(buffer));
  std::uint64_t done = 0;
  while (done < size) {
    const auto want = static_cast<vst3::int32>(std::min(size - done, kMaxChunk));
    vst3::int32 wrote = 0;
    if (self->stream->write(bytes + done, want, &wrote) != vst3::kResultOk || wrote != want) {
      self->failed = true;
      return -1;
    }
    done += static_cast<std::uint64_t>(wrote);
  }
  return static_cast<std::int64_t>(size);
}

}  // namespace

// The CLAP stream stores this object's address, so a copied or moved adapter would still point at
// the old one.
StreamReader::StreamReader(vst3::IBStream* s) : stream(s), clap{this, read_some} {}

StreamWriter::StreamWriter(vst3::IBStream* s) : stream(s), clap{this, write_all} {}

}  // namespace brovane::vst3bridge
