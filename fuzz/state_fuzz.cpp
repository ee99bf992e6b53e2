// Fuzz target: a saved state as a host hands it over, through the stream reader and the
// state parser. The first byte shapes the stream: bits 0-5 the bytes per read (0: as
// many as asked for), bit 6 a read error at the end, bit 7 a read that reports more than
// it was asked for. The rest is the state text.
//
// Beyond not crashing: the reader returns exactly the bytes (or fails on a faulty
// stream), and a state that parses is written and parsed again to the same contents.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "clap-plugins/state.hpp"

namespace {

struct Stream {
  std::string_view bytes;
  std::size_t at = 0;
  std::size_t piece = 0;
  bool error_at_end = false;
  bool lie = false;
  clap_istream_t stream{this, [](const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
                          auto& self = *static_cast<Stream*>(s->ctx);
                          std::size_t n = std::min<std::size_t>(size, self.bytes.size() - self.at);
                          if (self.piece > 0) n = std::min(n, self.piece);
                          if (n == 0) return self.error_at_end ? -1 : 0;
                          std::memcpy(buffer, self.bytes.data() + self.at, n);
                          self.at += n;
                          if (self.lie) return static_cast<std::int64_t>(size) + 1;
                          return static_cast<std::int64_t>(n);
                        }};
};

// A value that is not finite is written as null and read back as NaN: either way the
// parameter loads as its default.
bool same(double a, double b) { return a == b || (!std::isfinite(a) && !std::isfinite(b)); }

bool same(const brovane::Saved& a, const brovane::Saved& b) {
  if (a.format != b.format || a.version != b.version || a.plugin != b.plugin || a.engine != b.engine ||
      a.state != b.state || a.params.size() != b.params.size())
    return false;
  for (auto i = a.params.begin(), j = b.params.begin(); i != a.params.end(); ++i, ++j) {
    if (i->first != j->first || !same(i->second, j->second)) return false;
  }
  return true;
}

// Keeps each run fast; the 256 MiB cap itself is a unit test.
constexpr std::size_t kCap = std::size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Stream s;
  s.piece = data[0] & 0x3F;
  s.error_at_end = (data[0] & 0x40) != 0;
  s.lie = (data[0] & 0x80) != 0;
  s.bytes = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);

  const brovane::OrMessage<std::string> read = brovane::read_state_stream(&s.stream, kCap);
  if (s.error_at_end || (s.lie && !s.bytes.empty())) {
    if (read) std::abort();  // a faulty stream must be refused
    return 0;
  }
  if (!read) {
    if (s.bytes.size() <= kCap) std::abort();  // a good stream within the cap must be read
    return 0;
  }
  if (read.value() != s.bytes) std::abort();

  const brovane::OrMessage<brovane::Saved> parsed = brovane::parse_saved(read.value());
  if (!parsed) return 0;
  const std::string written = brovane::write_saved_json(parsed.value());
  const brovane::OrMessage<brovane::Saved> again = brovane::parse_saved(written);
  if (!again || !same(parsed.value(), again.value())) std::abort();
  if (brovane::write_saved_json(again.value()) != written) std::abort();
  return 0;
}
