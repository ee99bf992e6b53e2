/*
 * Turns a user wavetable record into spectra, and those into a playable table or a preview.
 * Decoding unpacks Base64 into runs of magnitudes and phases, which a vector loop writes as
 * complex bins; each spectrum is then levelled by spectrum_to_frame before the table or preview is
 * made. Short or malformed data gives zero partials instead of an error, and an exception on the
 * way ends as a null table or an empty preview.
 */
#include "engine/devices/zarv/wavetable/user_table.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/devices/zarv/wavetable/recipe_lanes.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/text/base64.hpp"

namespace brovane::zarv {
namespace user_table {

// bins[k + 1] = amp[k] (cos, sin)(2 pi turns[k]) for k below n; both runs hold whole
// vectors of eight past n.
namespace {
[[gnu::always_inline]] inline void place_partials_body(const float* amp, const float* turns, std::size_t n, std::complex<float>* bins) {
  using recipe_lanes::f32x8;
  for (std::size_t k = 0; k < n; k += 8) {
    // The last load can reach past n (n = 1023 reads up to index 1023), so the store loop below
    // stops at n and drops the surplus lanes.
    f32x8 a, p;
    std::memcpy(&a, amp + k, sizeof a);
    std::memcpy(&p, turns + k, sizeof p);
    const f32x8 re = a * recipe_lanes::cos_2pi(p);
    const f32x8 im = a * recipe_lanes::sin_2pi(p);
    for (std::size_t j = 0; j < 8 && k + j < n; ++j) bins[k + j + 1] = {re[j], im[j]};
  }
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, place_partials, (const float* amp, const float* turns, std::size_t n, std::complex<float>* bins), (amp, turns, n, bins))

std::vector<HarmonicSpectrum> normalised(const UserTable& table) {
  std::vector<HarmonicSpectrum> spectra = decode_user_table(table);
  for (HarmonicSpectrum& s : spectra) s = spectrum_to_frame(s);
  return spectra;
}

}  // namespace user_table

const json::Record<UserTable>& json_shape(std::type_identity<UserTable>) {
  // Never deleted, so the reference stays valid even while other statics are being destroyed.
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
  // A count of 0 becomes 1, so at least one frame is returned; the byte limit below peaks at 32 *
  // 1023 * 4 = 130944.
  const std::size_t frames = std::clamp<std::uint64_t>(table.frames, 1, kUserTableMaxFrames);
  const std::size_t harm = std::clamp<std::uint64_t>(table.harm, 1, kUserTableMaxPartials);
  const std::vector<std::uint8_t> bytes =
      base64_decode_padded(table.data, frames * harm * 4).value_or(std::vector<std::uint8_t>{});
  std::vector<HarmonicSpectrum> spectra(frames);
  // Not cleared between frames: values left past n may be loaded but never reach a bin.
  std::array<float, kUserTableMaxPartials + 9> amp{}, turns{};
  for (std::size_t f = 0; f < frames; ++f) {
    // The partials of this frame that the data reaches.
    const std::size_t first = f * harm;
    const std::size_t given = bytes.size() / 4;
    // The test keeps the unsigned subtraction from wrapping. With harm 4 and 24 bytes, given is 6:
    // frame 0 takes 4 partials, frame 1 takes 2, later frames none.
    const std::size_t n = given > first ? std::min(harm, given - first) : 0;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint8_t* b = bytes.data() + 4 * (first + k);
      amp[k] = static_cast<float>(b[0] | (b[1] << 8)) / 65535.0f;
      // Bytes 00 40 make 16384, a quarter turn, which puts the whole magnitude in the imaginary
      // part.
      turns[k] = static_cast<float>(b[2] | (b[3] << 8)) * (1.0f / 65536.0f);  // P / 65536 of a cycle
    }
    user_table::place_partials(amp.data(), turns.data(), n, spectra[f].data());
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
