#pragma once
// 64-bit widget ids built from a parent id and key parts (texts and numbers), and the
// keyed hash under them (SipHash-1-3 with zero keys). The same tuple in the same area
// gives the same id from frame to frame and run to run.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>

namespace brovane {

// SipHash with c compression and d finalisation rounds, fed incrementally.
template <int C, int D>
class SipHasher {
 public:
  SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
      : v0_(k0 ^ 0x736f6d6570736575ull),
        v1_(k1 ^ 0x646f72616e646f6dull),
        v2_(k0 ^ 0x6c7967656e657261ull),
        v3_(k1 ^ 0x7465646279746573ull) {}

  void write(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      tail_ |= static_cast<std::uint64_t>(p[i]) << (8 * ntail_);
      if (++ntail_ == 8) {
        compress(tail_);
        tail_ = 0;
        ntail_ = 0;
      }
    }
    length_ += size;
  }
  void write_u8(std::uint8_t v) { write(&v, 1); }
  void write_u32_le(std::uint32_t v) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    write(b, 4);
  }
  void write_u64_le(std::uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    write(b, 8);
  }

  std::uint64_t finish() const {
    SipHasher h = *this;
    const std::uint64_t b = (static_cast<std::uint64_t>(h.length_ & 0xff) << 56) | h.tail_;
    h.compress(b);
    h.v2_ ^= 0xff;
    for (int i = 0; i < D; ++i) h.round();
    return h.v0_ ^ h.v1_ ^ h.v2_ ^ h.v3_;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  void round() {
    v0_ += v1_; v1_ = rotl(v1_, 13); v1_ ^= v0_; v0_ = rotl(v0_, 32);
    v2_ += v3_; v3_ = rotl(v3_, 16); v3_ ^= v2_;
    v0_ += v3_; v3_ = rotl(v3_, 21); v3_ ^= v0_;
    v2_ += v1_; v1_ = rotl(v1_, 17); v1_ ^= v2_; v2_ = rotl(v2_, 32);
  }
  void compress(std::uint64_t m) {
    v3_ ^= m;
    for (int i = 0; i < C; ++i) round();
    v0_ ^= m;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  int ntail_ = 0;
  std::uint64_t length_ = 0;
};

using IdHasher = SipHasher<1, 3>;

class WidgetId {
 public:
  constexpr WidgetId() = default;
  constexpr explicit WidgetId(std::uint64_t value) : value_(value) {}

  // A root id from a salt text.
  static WidgetId root(std::string_view salt) { return WidgetId().with(salt); }

  // The id of a child: this id followed by the key parts. Texts and integers are
  // tagged, so ("a", 1) and ("a1") never collide by concatenation.
  template <typename... Parts>
  WidgetId with(const Parts&... parts) const {
    IdHasher h;
    h.write_u64_le(value_);
    (feed(h, parts), ...);
    return WidgetId(h.finish());
  }

  constexpr std::uint64_t value() const { return value_; }
  // The 32-bit form handed to ImGui (never 0, which ImGui reads as "no id").
  std::uint32_t folded() const {
    const auto f = static_cast<std::uint32_t>(value_ ^ (value_ >> 32));
    return f == 0 ? 1u : f;
  }
  friend constexpr bool operator==(WidgetId, WidgetId) = default;

 private:
  static void feed(IdHasher& h, std::string_view text) {
    h.write(text.data(), text.size());
    h.write_u8(0xff);
  }
  static void feed(IdHasher& h, const char* text) { feed(h, std::string_view(text)); }
  template <typename I>
    requires std::is_integral_v<I>
  static void feed(IdHasher& h, I v) {
    h.write_u8(0xfe);
    h.write_u64_le(static_cast<std::uint64_t>(v));
  }
  static void feed(IdHasher& h, WidgetId id) {
    h.write_u8(0xfd);
    h.write_u64_le(id.value_);
  }

  std::uint64_t value_ = 0;
};

}  // namespace brovane

template <>
struct std::hash<brovane::WidgetId> {
  std::size_t operator()(brovane::WidgetId id) const noexcept {
    return static_cast<std::size_t>(id.value());
  }
};
