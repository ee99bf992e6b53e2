#include "engine/devices/zarv/wavetable/user_table.hpp"

#include <algorithm>
#include <cmath>

#include "engine/text/base64.hpp"

namespace brovane::zarv {
namespace user_table {

std::vector<HarmonicSpectrum> normalised(const UserTable& table) {
  std::vector<HarmonicSpectrum> spectra = decode_user_table(table);
  for (HarmonicSpectrum& s : spectra) s = spectrum_to_frame(s);
  return spectra;
}

}  // namespace user_table

const json::Record<UserTable>& json_shape(std::type_identity<UserTable>) {
  static const auto& shape = *new json::Record<UserTable>(json::Record<UserTable>("UserTable")
                                                              .required("name", &UserTable::name)
                                                              .required("about", &UserTable::about)
                                                              .required("frames", &UserTable::frames, json::usize)
                                                              .required("harm", &UserTable::harm, json::usize)
                                                              .required("data", &UserTable::data));
  return shape;
}

json::Result<UserTable> read_user_table(std::string_view text) { return json::read_as<UserTable>(text); }

std::string write_user_table(const UserTable& table) { return json::write_as(table); }

std::vector<HarmonicSpectrum> decode_user_table(const UserTable& table) {
  const std::size_t frames = std::clamp<std::uint64_t>(table.frames, 1, kUserTableMaxFrames);
  const std::size_t harm = std::clamp<std::uint64_t>(table.harm, 1, kUserTableMaxPartials);
  const std::vector<std::uint8_t> bytes =
      base64_decode_padded(table.data, frames * harm * 4).value_or(std::vector<std::uint8_t>{});
  std::vector<HarmonicSpectrum> spectra(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t k = 0; k < harm; ++k) {
      const std::size_t b = 4 * (f * harm + k);
      if (b + 4 > bytes.size()) break;
      const auto magnitude = static_cast<std::uint16_t>(bytes[b] | (bytes[b + 1] << 8));
      const auto phase = static_cast<std::uint16_t>(bytes[b + 2] | (bytes[b + 3] << 8));
      const float a = static_cast<float>(magnitude) / 65535.0f;
      const float p = static_cast<float>(phase) * (1.0f / 65536.0f) * 6.2831855f;
      spectra[f][k + 1] = {a * std::cos(p), a * std::sin(p)};
    }
  }
  return spectra;
}

WavetablePtr build_user_table(const UserTable& table, RecipeAllocate allocate) {
  try {
    return build_wavetable(user_table::normalised(table), allocate);
  } catch (...) {
    return nullptr;
  }
}

WavetablePreview user_table_preview(const UserTable& table) {
  try {
    return preview_of(user_table::normalised(table));
  } catch (...) {
    return {};
  }
}

}  // namespace brovane::zarv
