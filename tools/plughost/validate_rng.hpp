#pragma once
// Seeded randomness for validation: the same numbers from the same seed on every
// machine (xoshiro256** seeded through splitmix64; no standard distribution involved).
#include <cstdint>
#include <string_view>

namespace brovane::plughost::validate {

class Rng {
 public:
  explicit Rng(std::uint64_t seed);
  std::uint64_t next();
  double uniform();                        // [0, 1)
  double range(double lo, double hi);      // [lo, hi]
  std::uint32_t below(std::uint32_t n);    // [0, n), 0 when n is 0
  bool chance(double p) { return uniform() < p; }
  float sample() { return static_cast<float>(range(-1.0, 1.0)); }

 private:
  std::uint64_t s_[4];
};

// A seed for one named part of a run, from the run's seed.
std::uint64_t derive_seed(std::uint64_t seed, std::string_view name);

}  // namespace brovane::plughost::validate
