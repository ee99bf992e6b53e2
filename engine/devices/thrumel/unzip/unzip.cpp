/*
 * Unpacks a zip archive held in memory into named entries, using zlib for the deflated ones. It
 * finds the end record by searching back from the tail, then walks the central directory and puts
 * each file entry that passes the checks into a plan. Data is unpacked only when the whole
 * directory has passed, so a bad last entry costs no inflating. A failure at either stage returns
 * a message and no entries.
 */
#include "engine/devices/thrumel/unzip/unzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "engine/text/unicode.hpp"

namespace brovane::thrumel {
namespace unzip_detail {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxComment = 65535;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kInflateWindow = 32768;
constexpr std::uint32_t kUnixHost = 3;
constexpr std::uint32_t kModeTypeMask = 0170000;
constexpr std::uint32_t kModeLink = 0120000;

// Low byte first: 34 12 gives 0x1234. The unsigned char casts keep a byte such as 0xFF from being
// sign-extended over the other one. The caller must have checked that both bytes lie in the
// buffer.
std::uint32_t u16_at(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t u32_at(std::string_view b, std::size_t at) { return u16_at(b, at) | u16_at(b, at + 2) << 16; }

// Whether [at, at + n) lies inside the buffer.
bool inside(std::string_view b, std::uint64_t at, std::uint64_t n) { return at <= b.size() && n <= b.size() - at; }

// Backslashes become slashes here, before the caller looks for a trailing '/', so a name ending in
// a backslash also counts as a folder. Invalid UTF-8 is replaced, which leaves the name valid.
std::string entry_name(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (Utf8Decoded d : Utf8CodePoints(raw)) {
    if (d.valid && d.code_point == '\\') {
      out += '/';
    } else {
      append_utf8(out, d.valid ? d.code_point : kReplacementCharacter);
    }
  }
  return out;
}

std::string size_mismatch(std::string_view name) { return std::string(name) + ": size does not match the archive"; }

// Inflates into exactly `size` bytes: output one byte past the recorded size, or a stream
// that ends short of it, is a size mismatch.
OrMessage<std::string> inflate_entry(std::string_view name, std::string_view packed, std::uint64_t size) {
  std::string out;
  try {
    // The extra byte exposes a stream that is too long. For a recorded size of 100 the buffer
    // holds 101, and a stream with more to give brings out_at to 101 rather than appearing to fit.
    out.resize(static_cast<std::size_t>(size) + 1);
  } catch (const std::bad_alloc&) {
    return OrMessage<std::string>::failure("not enough memory to unpack " + std::string(name));
  }
  z_stream z{};
  // Negative window bits select raw deflate, as zip entries carry no zlib header or checksum
  // trailer.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    return OrMessage<std::string>::failure("cannot inflate " + std::string(name) + ": " + (z.msg ? z.msg : "no decoder"));
  }
  std::size_t in_at = 0;
  std::uint64_t out_at = 0;
  int rc = Z_OK;
  std::string fault;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      if (in_at == packed.size()) {
        fault = "the compressed data ends early";
        break;
      }
      const std::size_t n = std::min(kInflateWindow, packed.size() - in_at);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + in_at));
      z.avail_in = static_cast<uInt>(n);
      in_at += n;
    }
    const std::uint64_t room = out.size() - out_at;
    if (room == 0) break;  // one byte past the recorded size
    z.next_out = reinterpret_cast<Bytef*>(out.data() + out_at);
    z.avail_out = static_cast<uInt>(std::min<std::uint64_t>(room, std::numeric_limits<uInt>::max()));
    const uInt before = z.avail_out;
    rc = inflate(&z, Z_NO_FLUSH);
    out_at += before - z.avail_out;
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR only means no progress was possible, so the loop goes round to refill or to
    // report an early end.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) continue;  // needs more input
    if (rc != Z_OK) {
      fault = z.msg ? z.msg : zError(rc);
      break;
    }
  }
  inflateEnd(&z);
  if (!fault.empty()) return OrMessage<std::string>::failure("cannot inflate " + std::string(name) + ": " + fault);
  if (out_at != size) return OrMessage<std::string>::failure(size_mismatch(name));
  out.resize(static_cast<std::size_t>(size));
  return OrMessage<std::string>::success(std::move(out));
}

}  // namespace unzip_detail

OrMessage<std::vector<ZipEntry>> unzip_pack(std::string_view b) {
  using namespace unzip_detail;
  using Out = OrMessage<std::vector<ZipEntry>>;
  // Also keeps the subtraction for `end` from wrapping.
  if (b.size() < kEndSize) return Out::failure("not a zip archive");
  // The comment after the end record has a 16-bit length, which bounds the search. For 100000
  // bytes it runs from 99978 down to 34443.
  const std::size_t lowest = b.size() > kEndSize + kMaxComment ? b.size() - kEndSize - kMaxComment : 0;
  std::size_t end = b.size() - kEndSize;
  for (;;) {
    if (u32_at(b, end) == kEndSignature) break;
    if (end == lowest) return Out::failure("not a zip archive");
    --end;
  }
  const std::uint32_t count = u16_at(b, end + 10);
  const std::uint32_t directory = u32_at(b, end + 16);
  if (directory == 0xFFFFFFFFu) return Out::failure("zip64 archives are not supported");
  // What the whole archive may unpack to; every claim is checked before anything is
  // allocated for it.
  const std::uint64_t budget = std::min(kZipMaxTotalBytes, static_cast<std::uint64_t>(b.size()) * kZipMaxRatio);
  std::uint64_t claimed = 0;
  struct Planned {
    std::string name;
    std::uint32_t method;
    // A view into `b`, so planning copies no entry data.
    std::string_view packed;
    std::uint64_t size;
  };
  try {
    std::vector<Planned> plan;
    std::uint64_t at = directory;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!inside(b, at, 4)) return Out::failure("zip is truncated");
      if (u32_at(b, at) != kCentralSignature) return Out::failure("broken zip central directory");
      if (!inside(b, at, kCentralSize)) return Out::failure("zip is truncated");
      const std::size_t h = static_cast<std::size_t>(at);
      const std::uint32_t host = u16_at(b, h + 4) >> 8;
      const std::uint32_t method = u16_at(b, h + 10);
      const std::uint64_t packed_size = u32_at(b, h + 20);
      const std::uint64_t size = u32_at(b, h + 24);
      const std::uint32_t name_len = u16_at(b, h + 28);
      const std::uint32_t extra_len = u16_at(b, h + 30);
      const std::uint32_t comment_len = u16_at(b, h + 32);
      const std::uint32_t attributes = u32_at(b, h + 38);
      const std::uint64_t local = u32_at(b, h + 42);
      if (!inside(b, at + kCentralSize, name_len)) return Out::failure("zip is truncated");
      std::string name = entry_name(b.substr(h + kCentralSize, name_len));
      // Moved on before the folder `continue`, or the next round would read the same record again.
      // The new position is checked at the top of that round.
      at += kCentralSize + name_len + extra_len + comment_len;
      if (name.ends_with('/')) continue;
      // For Unix hosts the upper 16 bits hold the file mode. Attributes 0xA1FF0000 give 0120777,
      // whose type bits 0120000 mean a symbolic link, and the whole pack is refused.
      if (host == kUnixHost && ((attributes >> 16) & kModeTypeMask) == kModeLink) {
        return Out::failure("unsafe path in pack: " + name);
      }
      if (!inside(b, local, 4)) return Out::failure("zip is truncated");
      if (u32_at(b, static_cast<std::size_t>(local)) != kLocalSignature) return Out::failure("broken zip entry " + name);
      if (!inside(b, local, kLocalSize)) return Out::failure("zip is truncated");
      const std::size_t l = static_cast<std::size_t>(local);
      // The lengths come from the local header, as its extra field may differ from the central
      // one. Local offset 100 with an 8-byte name and 4 extra bytes gives 142.
      const std::uint64_t start = local + kLocalSize + u16_at(b, l + 26) + u16_at(b, l + 28);
      if (!inside(b, start, packed_size)) return Out::failure("zip is truncated");
      if (method != 0 && method != 8) {
        return Out::failure(name + ": zip compression method " + std::to_string(method) + " is not supported");
      }
      if (method == 0 && packed_size != size) return Out::failure(size_mismatch(name));
      // `claimed` does not exceed `budget`, so the subtraction cannot wrap. With a budget of 1000
      // and 700 claimed, 400 more is refused.
      if (size > kZipMaxEntryBytes || size > budget - claimed) {
        return Out::failure(name + ": the pack unpacks to too much data");
      }
      claimed += size;
      plan.push_back({std::move(name), method,
                      b.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(packed_size)), size});
    }
    std::vector<ZipEntry> out;
    out.reserve(plan.size());
    for (Planned& p : plan) {
      ZipEntry e;
      if (p.method == 0) {
        e.data.assign(p.packed);
      } else {
        OrMessage<std::string> data = inflate_entry(p.name, p.packed, p.size);
        if (!data) return Out::failure(data.message());
        e.data = std::move(data).value();
      }
      // Moved only now because inflate_entry and its failure message need the name.
      e.name = std::move(p.name);
      out.push_back(std::move(e));
    }
    return Out::success(std::move(out));
  } catch (const std::bad_alloc&) {
    return Out::failure("not enough memory to unpack the pack");
  }
}

}  // namespace brovane::thrumel
