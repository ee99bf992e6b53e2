#pragma once
// Zarv's custom wavetables ("User 1" to "User 3"): the record kept in the instance's state
// text, its reader and writer, its packed partials decoded into spectra, and the playable
// table and preview built from them.
//
// Packed partials: frames one after another, each of `harm` partials of 4 bytes (the
// counts clamped to 1..32 and 1..1023); partial k of frame f at byte 4 (f harm + k) is a
// little-endian 16-bit magnitude (/ 65535) and a 16-bit phase (x 2 pi / 65536), and plays
// as harmonic k + 1. "data" is strict padded Base64 of those bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/devices/zarv/wavetable/wavetable.hpp"
#include "engine/json/record.hpp"

namespace brovane::zarv {

inline constexpr std::uint64_t kUserTableMaxFrames = 32;
inline constexpr std::uint64_t kUserTableMaxPartials = 1023;

struct UserTable {
  std::string name;
  std::string about;
  std::uint64_t frames = 0;
  std::uint64_t harm = 0;
  std::string data;

  bool operator==(const UserTable&) const = default;
};

// The five fields, all required, written in this order; also read as an array of the five.
const json::Record<UserTable>& json_shape(std::type_identity<UserTable>);

json::Result<UserTable> read_user_table(std::string_view text);
std::string write_user_table(const UserTable& table);

// One spectrum per frame (1 to 32). Data that is not Base64 decodes as no bytes; partials
// past the end of the data stay zero. Only the bytes the clamped counts reach are decoded.
std::vector<HarmonicSpectrum> decode_user_table(const UserTable& table);

// The playable table of the decoded frames, normalised as the built-in ones; none only
// when its memory cannot be had.
WavetablePtr build_user_table(const UserTable& table, RecipeAllocate allocate = nullptr);
// One preview frame per decoded frame.
WavetablePreview user_table_preview(const UserTable& table);

}  // namespace brovane::zarv
