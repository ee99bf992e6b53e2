/*
 * Produces the repeatable random numbers the validation checks draw on. A seed is spread over four
 * words of state, each draw advances that state, and the other draws are shaped from the same
 * 64-bit output, so the order of calls decides every value.
 */
#include "tools/plughost/validate_rng.hpp"

#include <algorithm>

namespace brovane::plughost::validate {

namespace {
std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

Rng::Rng(std::uint64_t seed) {
  for (auto& s : s_) s = splitmix(seed);
}

std::uint64_t Rng::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Rng::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

double Rng::range(double lo, double hi) {
  // Written as a negation so that a NaN bound also returns lo.
  if (!(hi > lo)) return lo;
  // The divisor is 2^53 - 1, the largest value left after the shift, so hi itself can be drawn.
  const double v = lo + (hi - lo) * (static_cast<double>(next() >> 11) * (1.0 / 9007199254740991.0));
  return std::clamp(v, lo, hi);
}

std::uint32_t Rng::below(std::uint32_t n) {
  if (n == 0) return 0;
  return static_cast<std::uint32_t>((next() >> 32) % n);
}

std::uint64_t derive_seed(std::uint64_t seed, std::string_view name) {
  // FNV-1a over the name, with the seed mixed into the starting value.
  std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
  for (unsigned char c : name) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace brovane::plughost::validate
