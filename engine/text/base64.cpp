/*
 * Converts between bytes and Base64 text through two tables: the alphabet for encoding and a
 * reverse table, derived from it at compile time, for decoding. base64_encode packs three bytes
 * into four characters. base64_decode checks the length through base64_decoded_size and then
 * collects bits one character at a time. base64_decode_padded works in whole groups of four and
 * stops storing bytes at the limit, while the rest of the text is still checked.
 */
#include "engine/text/base64.hpp"

#include <algorithm>
#include <array>

namespace brovane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> v{};
  // -1 marks bytes outside the alphabet; the decoders test its sign.
  for (auto& e : v) e = -1;
  // The bound of 64 leaves out the array's closing zero byte.
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return v;
}
constexpr std::array<std::int8_t, 256> kValues = make_values();

std::string_view strip_padding(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounded up: 4 bytes need (16 + 2) / 3 = 6 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // One byte fills two characters and two bytes fill three; the unused low bits are zero, as the
  // decoders require.
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
  }
  return out;
}

std::optional<std::size_t> base64_decoded_size(std::string_view text) noexcept {
  text = strip_padding(text);
  const std::size_t rest = text.size() % 4;
  if (rest == 1) return std::nullopt;
  // Seven characters are one full group and three more: 3 + 2 = 5 bytes.
  return text.size() / 4 * 3 + (rest == 0 ? 0 : rest - 1);
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  text = strip_padding(text);
  const auto size = base64_decoded_size(text);
  if (!size) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(*size);
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char ch : text) {
    const int v = kValues[static_cast<unsigned char>(ch)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      // Dropping the written bits leaves at most 6 pending, so acc cannot overflow, and after the
      // loop it holds just the leftover bits.
      acc &= (1u << bits) - 1u;
    }
  }
  // The leftover bits of the last character carry no byte and must be zero.
  if (acc != 0) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode_padded(std::string_view text, std::size_t limit) {
  if (text.size() % 4 != 0) return std::nullopt;
  // A third "=" stays in the body and fails there as a character outside the alphabet.
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  const std::string_view body = text.substr(0, text.size() - pad);
  const std::size_t size = body.size() / 4 * 3 + (pad == 0 ? 0 : 3 - pad);
  std::vector<std::uint8_t> out(std::min(size, limit));
  // Whole groups of four while bytes are still wanted, then only the check.
  const std::size_t whole = body.size() / 4;
  // Groups are rounded up: a limit of 4 bytes needs (4 + 2) / 3 = 2.
  const std::size_t wanted = std::min(whole, (out.size() + 2) / 3);
  std::size_t i = 0;
  for (std::size_t g = 0; g < wanted; ++g, i += 4) {
    const int a = kValues[static_cast<unsigned char>(body[i])];
    const int b = kValues[static_cast<unsigned char>(body[i + 1])];
    const int c = kValues[static_cast<unsigned char>(body[i + 2])];
    const int d = kValues[static_cast<unsigned char>(body[i + 3])];
    // One -1 makes the combined value negative. The test has to come before the shifts, which
    // expect values from 0 to 63.
    if ((a | b | c | d) < 0) return std::nullopt;
    const auto v = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
    const std::size_t at = 3 * g;
    if (at + 3 <= out.size()) {
      out[at] = static_cast<std::uint8_t>(v >> 16);
      out[at + 1] = static_cast<std::uint8_t>(v >> 8);
      out[at + 2] = static_cast<std::uint8_t>(v);
    } else {
      // The limit falls inside this group, so its leading bytes alone are stored.
      for (std::size_t k = 0; at + k < out.size(); ++k) out[at + k] = static_cast<std::uint8_t>(v >> (16 - 8 * k));
    }
  }
  int bad = 0;
  for (; i < whole * 4; ++i) bad |= kValues[static_cast<unsigned char>(body[i])];
  if (bad < 0) return std::nullopt;
  if (pad > 0) {
    // The last group: 4 - pad characters carry 3 - pad bytes and leftover bits that must be zero.
    std::uint32_t acc = 0;
    for (; i < body.size(); ++i) {
      const int v = kValues[static_cast<unsigned char>(body[i])];
      if (v < 0) return std::nullopt;
      acc = (acc << 6) | static_cast<std::uint32_t>(v);
    }
    // One "=" means 18 bits for two bytes; two mean 12 bits for one byte.
    const int spare = pad == 1 ? 2 : 4;
    if ((acc & ((1u << spare) - 1u)) != 0) return std::nullopt;
    acc >>= spare;
    // Its bytes, as far as they are wanted.
    const std::size_t at = whole * 3;
    for (std::size_t k = 0; k < 3 - pad && at + k < out.size(); ++k) {
      out[at + k] = static_cast<std::uint8_t>(acc >> (8 * (2 - pad - k)));
    }
  }
  return out;
}

}  // namespace brovane
