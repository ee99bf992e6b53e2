/*
 * Builds a zip archive in memory from a list of entries. make_zip writes each local header and its
 * data to the output while gathering the matching central directory records in a second string,
 * then appends that directory and the end record. The overrides in Entry change the central
 * directory alone, and those in Options change the end record; local headers keep the true sizes.
 * A test can therefore state a false size, count or offset while the rest of the archive stays
 * consistent.
 */
#pragma once
// Zip archives written by the tests: entries stored or deflated (zlib, raw), with their
// recorded fields open to change so that the reader's checks can be reached.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brovane::thrumel::zip_fixture {

struct Entry {
  // Name and data are required and the rest falls back to a deflated regular file with true sizes,
  // so {"a", "1", 0} is a stored entry.
  Entry(std::string n, std::string d, std::uint16_t m = 8, std::optional<std::uint32_t> packed = {},
        std::optional<std::uint32_t> recorded = {}, std::uint32_t mode = 0100644, std::uint32_t c = 0)
      : name(std::move(n)), data(std::move(d)), method(m), packed_size(packed), size(recorded), unix_mode(mode), crc(c) {}
  std::string name;
  std::string data;
  std::uint16_t method = 8;
  std::optional<std::uint32_t> packed_size;  // recorded sizes when they should lie
  std::optional<std::uint32_t> size;
  std::uint32_t unix_mode = 0100644;
  std::uint32_t crc = 0;  // never checked by the reader
};

// Zip numbers are little-endian, so the low byte goes first, and bits above the 16th are dropped.
// Through put32, 0x04034b50 comes out as the bytes 50 4b 03 04.
inline void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

inline std::string deflate_raw(const std::string& data) {
  z_stream z{};
  // Negative window bits give a bare deflate stream without the zlib header and checksum, which is
  // the form zip method 8 holds.
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound covers the worst case, so the single deflate call with Z_FINISH can complete
  // without a loop.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Options {
  Options(std::string c = {}, std::optional<std::uint16_t> n = {}, std::optional<std::uint32_t> d = {})
      : comment(std::move(c)), count(n), directory(d) {}
  std::string comment;
  std::optional<std::uint16_t> count;      // recorded entry count
  std::optional<std::uint32_t> directory;  // recorded central directory offset
};

inline std::string make_zip(const std::vector<Entry>& entries, const Options& o = {}) {
  std::string out;
  std::string central;
  for (const Entry& e : entries) {
    // Only method 8 compresses. Under another number the bytes go in as given, which lets a test
    // name an unsupported method without having an encoder for it.
    const std::string packed = e.method == 8 ? deflate_raw(e.data) : e.data;
    // Taken before the header is written, because the central record must point at the header's
    // first byte.
    const auto local = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, e.method);
    put32(out, 0);
    put32(out, e.crc);
    put32(out, static_cast<std::uint32_t>(packed.size()));
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += packed;
    put32(central, 0x02014b50);
    // The upper byte names the host system, and 3 makes the upper half of the external attributes
    // a Unix mode. The symbolic link case depends on this.
    put16(central, 3u << 8 | 20);  // made on Unix
    put16(central, 20);
    put16(central, 0);
    put16(central, e.method);
    put32(central, 0);
    put32(central, e.crc);
    put32(central, e.packed_size.value_or(static_cast<std::uint32_t>(packed.size())));
    put32(central, e.size.value_or(static_cast<std::uint32_t>(e.data.size())));
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, e.unix_mode << 16);
    put32(central, local);
    central += e.name;
  }
  const auto directory = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The count appears twice, for this disk and for the whole archive, and an override changes both
  // alike.
  put16(out, o.count.value_or(static_cast<std::uint16_t>(entries.size())));
  put16(out, o.count.value_or(static_cast<std::uint16_t>(entries.size())));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, o.directory.value_or(directory));
  put16(out, static_cast<std::uint32_t>(o.comment.size()));
  out += o.comment;
  return out;
}

}  // namespace brovane::thrumel::zip_fixture
