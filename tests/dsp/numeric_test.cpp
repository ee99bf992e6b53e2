// The saturating float-to-integer conversion and the rounding rule behind every
// rounded count (meter periods, delay lengths, latencies).
#include "engine/numeric.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace brovane {
namespace {

// Checks two numeric helpers on hand-picked values: each table row is converted to three integer
// types in turn, and the rounding results are compared for exact equality. The inputs crowd the
// places where a plain float-to-integer cast is undefined behaviour in C++: NaN, infinities and
// values past the target's range. The calls share no state, so rows can be added or moved freely.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SaturatingCast, NaNZeroOutOfRangeToTheLimitsElseTruncated) {
  using U32 = std::uint32_t;
  using I64 = std::int64_t;
  using U64 = std::uint64_t;
  constexpr U32 kU32Max = std::numeric_limits<U32>::max();
  struct Case {
    double v;
    U32 u32;
    I64 i64;
    U64 u64;
  };
  // 2^63 is one above the largest int64, so that row saturates in the I64 column while U64 still
  // holds it exactly as 1 << 63.
  const Case cases[] = {
      {kNaN, 0, 0, 0},
      {-kNaN, 0, 0, 0},
      {kInf, kU32Max, std::numeric_limits<I64>::max(), std::numeric_limits<U64>::max()},
      {-kInf, 0, std::numeric_limits<I64>::min(), 0},
      {0.0, 0, 0, 0},
      {-0.0, 0, 0, 0},
      {3.9, 3, 3, 3},
      {-3.9, 0, -3, 0},
      {-1e-300, 0, 0, 0},
      {4294967295.0, kU32Max, 4294967295, 4294967295u},
      {4294967295.9, kU32Max, 4294967295, 4294967295u},
      {4294967296.0, kU32Max, 4294967296, 4294967296u},
      {9223372036854775808.0, kU32Max, std::numeric_limits<I64>::max(), U64{1} << 63},
      {-9223372036854775808.0, 0, std::numeric_limits<I64>::min(), 0},
      {18446744073709551616.0, kU32Max, std::numeric_limits<I64>::max(),
       std::numeric_limits<U64>::max()},
      {1e300, kU32Max, std::numeric_limits<I64>::max(), std::numeric_limits<U64>::max()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(saturating_cast<U32>(c.v), c.u32) << c.v;
    EXPECT_EQ(saturating_cast<I64>(c.v), c.i64) << c.v;
    EXPECT_EQ(saturating_cast<U64>(c.v), c.u64) << c.v;
  }
  // Single-precision inputs and narrow targets.
  EXPECT_EQ(saturating_cast<U32>(3e9f), 3000000000u);
  EXPECT_EQ(saturating_cast<U32>(5e9f), kU32Max);
  EXPECT_EQ(saturating_cast<std::int8_t>(200.0f), 127);
  EXPECT_EQ(saturating_cast<std::int8_t>(-200.0f), -128);
  // -128.9 is below -128, yet truncation alone already lands in range, so both rules agree on
  // -128.
  EXPECT_EQ(saturating_cast<std::int8_t>(-128.9f), -128);
  EXPECT_EQ(saturating_cast<std::uint8_t>(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
  EXPECT_EQ(round_half_away(2.5), 3.0);
  EXPECT_EQ(round_half_away(-2.5), -3.0);
  EXPECT_EQ(round_half_away(367.5), 368.0);  // 44100 / 120
  // This is the largest double below 0.5. Computing floor(x + 0.5) would fail here, because the
  // sum rounds up to 1.0.
  EXPECT_EQ(round_half_away(0.49999999999999994), 0.0);
  // A result of -0.0 passes too, since it compares equal to 0.0.
  EXPECT_EQ(round_half_away(-0.4), 0.0);
}

}  // namespace
}  // namespace brovane
